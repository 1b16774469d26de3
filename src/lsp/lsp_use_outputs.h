// What each use at the top level writes, kept from the run of a document's
// analysis as a hover shows it, so that a hover on such a use needs no run
// of its own.
#ifndef LINEMAC_LSP_USE_OUTPUTS_H_
#define LINEMAC_LSP_USE_OUTPUTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file.h"

namespace linemac {

class TopLevelOutputs {
 public:
  /// Keeps at most `max_lines` lines of each use, each cut to
  /// `max_line_bytes` as UseExpansion cuts them.
  TopLevelOutputs(size_t max_lines, size_t max_line_bytes)
      : max_lines_(max_lines), max_line_bytes_(max_line_bytes) {}

  // The run's events, as its observer is told them.
  /// A use at the top level, on `line` (from 0), of a name `defined` or not.
  void OnUse(int64_t line, bool defined);
  /// The end of the expansion of the use at the top level.
  void OnExpansionEnd() { keeping_ = kNone; }
  void OnOutputLine();

  /// The output to run with, which must end before this does.
  std::unique_ptr<OutputHandle> Output();

  /// After the run: where it did not run to its end, nothing is kept.
  void Finish(bool complete);

  /// The lines that the use at the top level on `line` writes, as
  /// UseExpansion gives them with these bounds; nothing where the run had
  /// no such use, or it was not kept.
  std::optional<std::vector<std::string>> Lines(int64_t line) const;

 private:
  static constexpr size_t kNone = SIZE_MAX;
  struct Use {
    int64_t line = 0;
    size_t told = 0;       // of its output lines
    bool more = false;     // it writes more than max_lines_
    size_t first = kNone;  // of its lines in ends_
    size_t end = kNone;
  };
  struct Wanted {
    uint64_t output_line = 0;
    size_t use = 0;
  };
  class Writer;
  void Write(std::string_view bytes);

  const size_t max_lines_;
  const size_t max_line_bytes_;
  std::vector<Use> uses_;
  std::vector<Wanted> wanted_;  // the output lines kept, in order
  std::string text_;            // the lines kept, one after the other
  std::vector<size_t> ends_;    // where each of them ends in text_
  size_t keeping_ = kNone;      // the use whose lines are kept
  bool only_next_ = false;      // of an undefined name: its "NO MACRO" line
  uint64_t output_line_ = 0;    // told so far
  uint64_t written_line_ = 1;   // the one whose bytes come next
  size_t next_wanted_ = 0;      // in wanted_, the next to be written
  std::string line_;            // what is kept of the one being written
};

}  // namespace linemac

#endif  // LINEMAC_LSP_USE_OUTPUTS_H_
