// Reads the language case file.
#include "language_cases.h"

#include <fstream>
#include <string_view>

namespace linemac {

namespace {

// Splits the case file line by line with a small state machine: a header opens a case, its input
// follows, then a marker line, the expected output and perhaps a report. Input and report text go
// straight into the newest case, while output lines wait in a list until Finish adds them at the
// next header or the end of the file.
constexpr std::string_view kCaseStart = "=== ";
constexpr std::string_view kOutputStart = "---";
constexpr std::string_view kNoFinalLf = "--- no final LF";
constexpr std::string_view kReportStart = "--- report";

enum class Section { kIntroduction, kInput, kOutput, kReport };

void Finish(std::vector<LanguageCase>& cases, std::vector<std::string>& output_lines) {
  // The first header arrives before any case exists.
  if (cases.empty()) return;
  // Empty lines at the end only separate cases.
  while (!output_lines.empty() && output_lines.back().empty()) output_lines.pop_back();
  for (const std::string& line : output_lines) cases.back().output += line + "\r\n";
  output_lines.clear();
}

}  // namespace

std::vector<LanguageCase> ReadLanguageCases(const std::string& path) {
  std::vector<LanguageCase> cases;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  Section section = Section::kIntroduction;
  std::vector<std::string> output_lines;
  while (std::getline(in, line)) {
    // Tested in every section, so no line of a case may begin with this prefix.
    if (line.starts_with(kCaseStart)) {
      Finish(cases, output_lines);
      cases.push_back({line.substr(kCaseStart.size()), "", "", ""});
      section = Section::kInput;
    } else if (section == Section::kInput && (line == kOutputStart || line == kNoFinalLf)) {
      // Each input line was stored with an LF, so "a\nb\n" becomes "a\nb".
      if (line == kNoFinalLf && !cases.back().input.empty()) cases.back().input.pop_back();
      section = Section::kOutput;
    } else if (section == Section::kInput) {
      cases.back().input += line + "\n";
    } else if (section == Section::kOutput && line == kReportStart) {
      section = Section::kReport;
    } else if (section == Section::kOutput) {
      // Held back because only the case's end shows whether an empty line is trailing or part of
      // the output.
      output_lines.push_back(line);
    } else if (section == Section::kReport && !line.empty()) {
      // Its first line ends in LF, its second in CR LF.
      cases.back().report += cases.back().report.empty() ? line + "\n" : line + "\r\n";
    }
  }
  // No header follows the last case to flush its output.
  Finish(cases, output_lines);
  return cases;
}

}  // namespace linemac
