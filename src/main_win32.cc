// The Windows entry point: the command line as one text -> run -> report on
// standard output and exit status.
#include <windows.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "file.h"
#include "report.h"
#include "run.h"

namespace {

const char* NextChar(const char* p) { return CharNextA(p); }

std::string ModuleName() {
  char path[MAX_PATH + 1];
  DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(linemac::BaseName(std::string_view(path, size)));
}

void WriteReport(const std::string& report) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const char* data = report.data();
  size_t size = report.size();
  while (size > 0) {
    DWORD count = 0;
    if (!WriteFile(out, data, static_cast<DWORD>(size), &count, nullptr) || count == 0) return;
    data += count;
    size -= count;
  }
}

}  // namespace

int main() {
  std::vector<std::string> arguments = linemac::SplitCommandLine(GetCommandLineA(), NextChar);
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
  auto files = linemac::CreateFileSystem();
  linemac::RunResult result = linemac::Run(arguments, *files, ModuleName());
  if (!result.report.empty()) WriteReport(result.report);
  return result.status;
}
