// Reads arbitrary bytes as lines, in blocks of every size from 1 to 128, and
// compares them with a plain model of the reading rules; then reads them the
// way a run with no observer does, passing lines to the output, and compares
// what was written and what was left with the model's lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/directives.h"
#include "core/line_channel.h"
#include "fake_file.h"

namespace {

// The rules, written out simply: the input ends where no byte is left or a
// Ctrl-Z stands next; a line runs to the next LF; no CR is ever kept.
std::vector<std::string> ModelLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != '\x1A') {
    std::string line;
    while (pos < bytes.size() && bytes[pos] != '\n') {
      if (bytes[pos] != '\r') line += bytes[pos];
      ++pos;
    }
    if (pos < bytes.size()) ++pos;  // the LF
    lines.push_back(line);
  }
  return lines;
}

bool IsDefinitionOrUse(std::string_view line) {
  return line.starts_with('#') && (linemac::HasDirectiveWord(line, linemac::kMacroWord) ||
                                   linemac::HasDirectiveWord(line, linemac::kUseMacroWord));
}

// Every ordinary line with CR LF: what the passed lines and the ordinary
// lines left must write together.
std::string ModelOutput(const std::vector<std::string>& lines) {
  std::string output;
  for (const std::string& line : lines)
    if (!line.empty() && line[0] != '#') output += line + "\r\n";
  return output;
}

void CheckPassedLines(const std::string& bytes, size_t read_limit,
                      const std::vector<std::string>& model) {
  linemac::FakeFileSystem files;
  files.AddFile("in", bytes);
  files.SetReadLimit(read_limit);
  linemac::InputFile input;
  input.Open(files, "in");
  linemac::OutputFile output;
  output.Create(files, "out");
  size_t left_directives = 0;
  std::string_view line;
  for (linemac::InputFile::Passed kind;
       (kind = input.PassLines(output, &line)) != linemac::InputFile::Passed::kEnd;) {
    if (kind == linemac::InputFile::Passed::kUse &&
        !(line.starts_with('#') && linemac::HasDirectiveWord(line, linemac::kUseMacroWord)))
      std::abort();
    if (!line.empty() && line[0] != '#') output.PutLine(line);
    if (IsDefinitionOrUse(line)) ++left_directives;
  }
  if (!input.AtEndOfInput()) std::abort();
  output.Close();
  input.Close();
  size_t model_directives = 0;
  for (const std::string& line : model) model_directives += IsDefinitionOrUse(line) ? 1 : 0;
  if (input.lines_read() != static_cast<int64_t>(model.size())) std::abort();
  if (left_directives != model_directives) std::abort();
  if (*files.Contents("out") != ModelOutput(model)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  size_t read_limit = data[0] % linemac::kBlockSize + 1;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  linemac::FakeFileSystem files;
  files.AddFile("in", bytes);
  files.SetReadLimit(read_limit);
  linemac::InputFile input;
  input.Open(files, "in");
  std::vector<std::string> lines;
  while (!input.AtEndOfInput()) lines.emplace_back(input.ReadLine());
  input.Close();
  std::vector<std::string> model = ModelLines(bytes);
  if (lines != model) std::abort();
  CheckPassedLines(bytes, read_limit, model);
  return 0;
}
