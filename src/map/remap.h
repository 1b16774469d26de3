// Another tool's messages about linemac's output, rewritten to name the
// input lines the output lines came from.
#ifndef LINEMAC_REMAP_H_
#define LINEMAC_REMAP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "map/origins.h"

namespace linemac {

/// The output lines that `messages` refer to as OUTPUT:LINE:, OUTPUT:LINE:COL:
/// or OUTPUT(LINE), OUTPUT being `output` where it starts a line or follows a
/// blank, a quote or a parenthesis.
std::set<int64_t> ReferencedLines(std::string_view messages, std::string_view output);

/// `messages` with every such reference rewritten to INPUT:LINE: (or
/// INPUT(LINE)) of its origin in `origins`, and after the line, for each
/// reference rewritten, a note "INPUT:LINE: note: in the expansion of 'NAME'
/// used here" for each use on the way (after INPUT(LINE) the notes take the
/// message's own separator, as in "INPUT(LINE) : note: ..."), with a note
/// that counts the uses an origin leaves out; lines without a reference to
/// `output` pass through unchanged.
std::string Remap(std::string_view messages, std::string_view input, std::string_view output,
                  const std::map<int64_t, Origin>& origins);

/// Remap for messages that arrive in pieces and may never end. A line that
/// refers to no output line passes at once while nothing is held; from the
/// first one that does, lines are held until Flush or until kRemapBatch
/// bytes are held, and then written rewritten, with the origins that
/// `lookup` gives for the output lines they refer to. A line longer than
/// kRemapLongestLine passes unchanged, as it comes.
class MessageRemapper {
 public:
  using Lookup = std::function<std::map<int64_t, Origin>(const std::set<int64_t>& lines)>;
  using Writer = std::function<void(std::string_view text)>;

  static constexpr size_t kRemapBatch = 1 << 20;
  static constexpr size_t kRemapLongestLine = 1 << 20;

  MessageRemapper(std::string input, std::string output, Lookup lookup, Writer write)
      : input_(std::move(input)),
        output_(std::move(output)),
        lookup_(std::move(lookup)),
        write_(std::move(write)) {}

  /// Takes the next bytes of the messages.
  void Add(std::string_view bytes);
  /// Writes the lines held; with `end`, the messages have ended, and a last
  /// line without its LF is taken too.
  void Flush(bool end);

 private:
  void TakeLine(std::string_view line);

  const std::string input_;
  const std::string output_;
  const Lookup lookup_;
  const Writer write_;
  std::string partial_;       // the line begun, not yet ended
  bool passing_ = false;      // inside a line too long to hold: it passes as it comes
  std::string held_;          // whole lines held back for one lookup
  std::set<int64_t> wanted_;  // the output lines they refer to
};

}  // namespace linemac

#endif  // LINEMAC_REMAP_H_
