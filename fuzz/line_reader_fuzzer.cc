// Reads arbitrary bytes as lines, in blocks of every size from 1 to 128, and
// compares them with a plain model of the reading rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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
  if (lines != ModelLines(bytes)) std::abort();
  return 0;
}
