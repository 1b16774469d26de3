// GitHub Actions workflow commands.
#include "check/github_format.h"

#include "companions/excerpt.h"

namespace linemac {

namespace {

// `text` with each of `escaped` written as %XX, as the runner's escapes are.
std::string Escape(std::string_view text, std::string_view escaped) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (escaped.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

// A command's message.
std::string EscapeData(std::string_view text) { return Escape(text, "%\r\n"); }

// A property's value: ',' would end it, and "::" the properties.
std::string EscapeProperty(std::string_view text) { return Escape(text, "%\r\n:,"); }

// A note is a notice: the runner knows no other name for it.
std::string_view CommandName(Severity severity) {
  return severity == Severity::kNote ? "notice" : SeverityName(severity);
}

std::string Command(std::string_view name, std::string_view file, int64_t line, size_t column,
                    std::string_view tag, std::string_view message) {
  std::string command = "::" + std::string(name) + " file=" + EscapeProperty(file);
  if (line > 0) command += ",line=" + std::to_string(line);
  if (line > 0 && column > 0) command += ",col=" + std::to_string(column);
  return command + ",title=" + EscapeProperty(tag) + "::" + EscapeData(Shown(message)) + "\n";
}

}  // namespace

std::string FormatGithub(std::string_view file, const Diagnostic& diagnostic) {
  std::string commands = Command(CommandName(diagnostic.severity), file, diagnostic.line,
                                 diagnostic.column, diagnostic.tag, diagnostic.message);
  for (const DiagnosticNote& note : diagnostic.notes)
    commands += Command("notice", file, note.line, 0, diagnostic.tag, note.message);
  return commands;
}

}  // namespace linemac
