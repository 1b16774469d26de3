// The gcc and JSON formats of a diagnostic.
#include "check/diagnostic.h"

#include <cstdio>

#include "companions/excerpt.h"

namespace linemac {

namespace {

// Appends the \u escape of `code`, below 0x10000.
void AppendUnicodeEscape(std::string& json, uint32_t code) {
  // A backslash, 'u', four hex digits and the terminating null take 7 of the 8 bytes.
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
  json += escape;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    uint32_t code = 0;
    size_t size = Utf8Sequence(text, &code);
    if (size == 0) {
      AppendUnicodeEscape(json, 0xDC00 + static_cast<unsigned char>(text[0]));
      size = 1;
    } else if (code == '"' || code == '\\') {
      json += '\\';
      json += static_cast<char>(code);
    } else if (code < 32 || code == 127) {
      AppendUnicodeEscape(json, code);
    } else {
      // A sequence of several bytes is copied whole, never split.
      json += text.substr(0, size);
    }
    text.remove_prefix(size);
  }
  return json + "\"";
}

// Appends every piece to `text`, one after the other.
template <typename... Pieces>
void Append(std::string& text, const Pieces&... pieces) {
  (text.append(pieces), ...);
}

std::string FormatGcc(std::string_view file, const Diagnostic& diagnostic) {
  std::string text(file);
  if (diagnostic.line > 0)
    Append(text, ":", std::to_string(diagnostic.line), ":", std::to_string(diagnostic.column));
  Append(text, ": ", SeverityName(diagnostic.severity), ": ", Shown(diagnostic.message), " [",
         diagnostic.tag, "]\n");
  // A note has no column of its own, and its line is printed even when it is 0.
  for (const DiagnosticNote& note : diagnostic.notes)
    Append(text, file, ":", std::to_string(note.line), ": note: ", Shown(note.message), "\n");
  return text;
}

// Unlike the gcc format, this one writes line and column even when both are 0. The diagnostic's
// fix and length are not written.
std::string FormatJson(std::string_view file, const Diagnostic& diagnostic) {
  std::string json;
  Append(json, "{\"file\":", JsonString(file), ",\"line\":", std::to_string(diagnostic.line),
         ",\"column\":", std::to_string(diagnostic.column),
         ",\"severity\":", JsonString(SeverityName(diagnostic.severity)),
         ",\"tag\":", JsonString(diagnostic.tag), ",\"message\":", JsonString(diagnostic.message),
         ",\"notes\":[");
  for (size_t i = 0; i < diagnostic.notes.size(); ++i) {
    const DiagnosticNote& note = diagnostic.notes[i];
    // The comma goes before each note but the first, so no notes give an empty array and the last
    // has none trailing.
    Append(json, i ? "," : "", "{\"file\":", JsonString(file),
           ",\"line\":", std::to_string(note.line), ",\"message\":", JsonString(note.message), "}");
  }
  json += "]}\n";
  return json;
}

}  // namespace linemac
