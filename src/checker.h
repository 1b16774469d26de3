// linemac-check's core: runs linemac's own preprocessor on a file with an
// observer that turns every silent surprise into a diagnostic with a line.
#ifndef LINEMAC_CHECKER_H_
#define LINEMAC_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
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
  size_t omitted = 0;                   // warnings and notes past the limit, not kept
};

/// The most warnings and notes kept for one file, so that memory stays
/// bounded; errors are always kept.
inline constexpr size_t kMaxDiagnostics = 10'000;
/// The most bytes of a name or a line that a diagnostic quotes; a longer one
/// is cut there and ends in "…".
inline constexpr size_t kExcerptBytes = 64;
/// The most body lines that one use at the top level may replay before the
/// check stops with an expansion-limit error: linemac itself goes on, for
/// days where an expansion doubles at every level.
inline constexpr uint64_t kMaxReplayedLines = 10'000'000;

struct CheckLimits {
  ExpansionLimits expansion;  // the run's bounds on nesting, as in linemac itself
  uint64_t replayed_lines = kMaxReplayedLines;
};

/// Checks the file at `path`, opened through `files`; nothing is written.
/// `key` keys the hash of macro names, as in linemac.
CheckResult CheckFile(FileSystem& files, const std::string& path, const CheckLimits& limits = {},
                      const HashKey& key = {});
/// Checks what `input` reads from where it stands, such as standard input.
CheckResult CheckInput(std::unique_ptr<InputHandle> input, const CheckLimits& limits = {},
                       const HashKey& key = {});
/// Checks `text` as the content of a file.
CheckResult CheckText(std::string_view text, const CheckLimits& limits = {});

/// "FILE:LINE:COL: SEVERITY: MESSAGE [TAG]" and a line for each note.
std::string FormatGcc(std::string_view file, const Diagnostic& diagnostic);
/// One JSON object on one line: file, line, column, severity, tag, message,
/// notes. Strings hold valid UTF-8 as it is and each other byte XX as \udcXX.
std::string FormatJson(std::string_view file, const Diagnostic& diagnostic);

}  // namespace linemac

#endif  // LINEMAC_CHECKER_H_
