// A diagnostic of a companion program, and the two formats in which editors
// and scripts read it.
#ifndef LINEMAC_DIAGNOSTIC_H_
#define LINEMAC_DIAGNOSTIC_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

enum class Severity { kError, kWarning, kNote };

/// The severity's name in every format: "error", "warning", "note".
constexpr std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

/// A further location that explains a diagnostic.
struct DiagnosticNote {
  int64_t line = 0;
  std::string message;
};

/// An edit of the diagnostic's line that resolves it: the bytes from column
/// `begin` up to column `end` (counted as the diagnostic's column is; equal
/// for an insertion) become `replacement`.
struct DiagnosticFix {
  size_t begin = 0;
  size_t end = 0;
  std::string replacement;
  std::string title;  // what the edit does, for an editor's menu
};

struct Diagnostic {
  /// The line of the file, counted from 1, a line ending at LF (a CR does
  /// not end one); 0: the file as a whole.
  int64_t line = 0;
  /// The byte column from 1 in that line of the file, every byte counted,
  /// the CRs that linemac drops from the line included; 0 with line 0.
  size_t column = 0;
  Severity severity = Severity::kWarning;
  std::string tag;  // stable: editors and scripts key on it
  /// The names and lines that it quotes hold their bytes as they are
  /// (QuoteBytes): each format shows them in its own way.
  std::string message;
  std::vector<DiagnosticNote> notes;
  std::optional<DiagnosticFix> fix;  // where the rule knows the edit
  /// The bytes of that line, from the column, that the diagnostic is about
  /// (a name, an escape, a directive word), or 0 where it points at a
  /// place only. The gcc and JSON formats show the column alone.
  size_t length = 0;
};

/// A JSON string of `text`, quotes included: valid UTF-8 as it is, control
/// characters escaped, and each byte XX that is not part of valid UTF-8 as
/// the lone surrogate \udcXX, which decoders that know the convention
/// (Python's "surrogateescape") turn back into the byte.
std::string JsonString(std::string_view text);

/// "FILE:LINE:COL: SEVERITY: MESSAGE [TAG]" and a line for each note, the
/// bytes of messages that a terminal would not show escaped as \xNN (Shown).
std::string FormatGcc(std::string_view file, const Diagnostic& diagnostic);
/// One JSON object on one line: file, line, column, severity, tag, message,
/// notes. Strings hold the bytes as JsonString writes them.
std::string FormatJson(std::string_view file, const Diagnostic& diagnostic);

}  // namespace linemac

#endif  // LINEMAC_DIAGNOSTIC_H_
