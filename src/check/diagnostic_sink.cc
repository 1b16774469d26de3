// Diagnostics kept once each, and bounded.
#include "check/diagnostic_sink.h"

#include <algorithm>
#include <utility>

namespace linemac {

// Add appends to diagnostics_ and records a key in seen_ against repeats; TakeInOrder sorts what
// was kept and hands it over. The pointer that Add returns reaches into the vector, so a later Add
// may invalidate it.
Diagnostic* DiagnosticSink::Add(int64_t line, size_t column, Severity severity,
                                std::string_view tag, std::string message) {
  if (severity != Severity::kError && kept_ == max_kept_) {
    ++omitted_;  // repeats of a kept one included: the count is an upper bound
    return nullptr;
  }
  // Severity is not in the key: an error that repeats a kept warning's place, tag and message is
  // not added.
  std::string key =
      std::to_string(line) + ":" + std::to_string(column) + ":" + std::string(tag) + ":" + message;
  if (!seen_.insert(key).second) return nullptr;
  if (severity != Severity::kError) ++kept_;
  Diagnostic& diagnostic = diagnostics_.emplace_back();
  diagnostic.line = line;
  diagnostic.column = column;
  diagnostic.severity = severity;
  diagnostic.tag = tag;
  diagnostic.message = std::move(message);
  return &diagnostic;
}

std::vector<Diagnostic> DiagnosticSink::TakeInOrder() {
  std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
  std::vector<Diagnostic> taken = std::move(diagnostics_);
  // A moved-from vector has unspecified contents, so emptying it takes this call.
  diagnostics_.clear();
  return taken;
}

}  // namespace linemac
