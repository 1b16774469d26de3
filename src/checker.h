// linemac-check's core: runs linemac's own preprocessor on a file with an
// observer that turns every silent surprise into a diagnostic with a line.
#ifndef LINEMAC_CHECKER_H_
#define LINEMAC_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "preprocessor.h"

namespace linemac {

enum class Severity { kError, kWarning, kNote };

/// A further location that explains a diagnostic.
struct DiagnosticNote {
  int64_t line = 0;
  std::string message;
};

struct Diagnostic {
  int64_t line = 0;   // the input line (a line ends at LF); 0: the file as a whole
  size_t column = 0;  // a byte column from 1; 0 with line 0
  Severity severity = Severity::kWarning;
  std::string tag;  // stable: editors and scripts key on it
  std::string message;
  std::vector<DiagnosticNote> notes;
};

struct CheckResult {
  std::vector<Diagnostic> diagnostics;  // in the order of their lines
  size_t omitted = 0;                   // diagnostics past the limit, not kept
};

/// The most diagnostics kept for one file, so that memory stays bounded.
inline constexpr size_t kMaxDiagnostics = 10'000;

/// Checks the file at `path`, opened through `files`; nothing is written.
/// `limits` are the run's bounds on nesting, as in linemac itself.
/// `key` keys the hash of macro names, as in linemac.
CheckResult CheckFile(FileSystem& files, const std::string& path, ExpansionLimits limits = {},
                      const HashKey& key = {});
/// Checks `text` as the content of a file.
CheckResult CheckText(std::string_view text, ExpansionLimits limits = {});

/// "FILE:LINE:COL: SEVERITY: MESSAGE [TAG]" and a line for each note.
std::string FormatGcc(std::string_view file, const Diagnostic& diagnostic);
/// One JSON object on one line: file, line, column, severity, tag, message, notes.
std::string FormatJson(std::string_view file, const Diagnostic& diagnostic);

}  // namespace linemac

#endif  // LINEMAC_CHECKER_H_
