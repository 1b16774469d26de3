// The output formats by name, and the writer that puts a check's diagnostics
// together in one of them.
#include "check/output_format.h"

#include <array>
#include <utility>

#include "check/github_format.h"

namespace linemac {

// Finds a format by its name and frames a stream of diagnostics in it. The caller joins the text
// of Start, each Next and Finish in that order; Last does the work of a final Next and Finish at
// once. Only SARIF has text around its diagnostics and depends on the count in written_, which
// Next alone advances.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, OutputFormat>, 4> kNames = {{
      {"gcc", OutputFormat::kGcc},
      {"json", OutputFormat::kJson},
      {"sarif", OutputFormat::kSarif},
      {"github", OutputFormat::kGithub},
  }};
  for (const auto& [known, format] : kNames)
    if (known == name) return format;
  return std::nullopt;
}

std::string DiagnosticWriter::Start() const {
  return format_ == OutputFormat::kSarif ? SarifLogStart() : "";
}

std::string DiagnosticWriter::Format(std::string_view file, const Diagnostic& diagnostic) const {
  switch (format_) {
    case OutputFormat::kGcc:
      break;
    case OutputFormat::kJson:
      return FormatJson(file, diagnostic);
    case OutputFormat::kSarif:
      // The separator leads a result rather than trailing it, so the log can be closed after any
      // result without a stray comma.
      return std::string(written_ > 0 ? kSarifResultSeparator : "") +
             SarifResult(file, diagnostic, paths_);
    case OutputFormat::kGithub:
      return FormatGithub(file, diagnostic);
  }
  return FormatGcc(file, diagnostic);
}

std::string DiagnosticWriter::Next(std::string_view file, const Diagnostic& diagnostic) {
  std::string text = Format(file, diagnostic);
  // Counted after formatting, so that the first SARIF result still sees 0.
  ++written_;
  return text;
}

std::string DiagnosticWriter::Last(std::string_view file, const Diagnostic& diagnostic) const {
  return Format(file, diagnostic) + Finish();
}

std::string DiagnosticWriter::Finish() const {
  return format_ == OutputFormat::kSarif ? SarifLogEnd() : "";
}

}  // namespace linemac
