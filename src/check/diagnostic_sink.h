// Where a check's diagnostics gather: each one kept once, and warnings and
// notes bounded in number, so that a file with a million faulty lines keeps
// memory bounded. Errors are always kept.
#ifndef LINEMAC_DIAGNOSTIC_SINK_H_
#define LINEMAC_DIAGNOSTIC_SINK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "check/diagnostic.h"

namespace linemac {

class DiagnosticSink {
 public:
  /// Keeps at most `max_kept` warnings and notes.
  explicit DiagnosticSink(size_t max_kept) : max_kept_(max_kept) {}

  /// Adds a diagnostic and returns it, for notes to be added; returns null
  /// where one with the same line, column, tag and message was added before,
  /// or where it is a warning or a note and `max_kept` are kept already.
  Diagnostic* Add(int64_t line, size_t column, Severity severity, std::string_view tag,
                  std::string message);

  /// The diagnostics kept, in the order added.
  size_t size() const { return diagnostics_.size(); }
  Diagnostic& operator[](size_t index) { return diagnostics_[index]; }
  std::vector<Diagnostic>::iterator begin() { return diagnostics_.begin(); }
  std::vector<Diagnostic>::iterator end() { return diagnostics_.end(); }

  /// The warnings and notes past `max_kept`, repeats of kept ones included:
  /// an upper bound of those left out.
  size_t omitted() const { return omitted_; }

  /// The diagnostics kept, by line and then column, those on the same place
  /// in the order added; the sink is left empty.
  std::vector<Diagnostic> TakeInOrder();

 private:
  const size_t max_kept_;
  std::vector<Diagnostic> diagnostics_;
  std::unordered_set<std::string> seen_;
  size_t kept_ = 0;  // warnings and notes kept
  size_t omitted_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_DIAGNOSTIC_SINK_H_
