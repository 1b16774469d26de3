// A diagnostic of a companion program, and the two formats in which editors
// and scripts read it.
#ifndef LINEMAC_DIAGNOSTIC_H_
#define LINEMAC_DIAGNOSTIC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

/// A JSON string of `text`, quotes included: valid UTF-8 as it is, control
/// characters escaped, and each byte XX that is not part of valid UTF-8 as
/// the lone surrogate \udcXX, which decoders that know the convention
/// (Python's "surrogateescape") turn back into the byte.
std::string JsonString(std::string_view text);

/// "FILE:LINE:COL: SEVERITY: MESSAGE [TAG]" and a line for each note.
std::string FormatGcc(std::string_view file, const Diagnostic& diagnostic);
/// One JSON object on one line: file, line, column, severity, tag, message,
/// notes. Strings hold valid UTF-8 as it is and each other byte XX as \udcXX.
std::string FormatJson(std::string_view file, const Diagnostic& diagnostic);

}  // namespace linemac

#endif  // LINEMAC_DIAGNOSTIC_H_
