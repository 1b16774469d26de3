// The Windows entry point: the command line as one text -> run -> report on
// standard output and exit status.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "file.h"
#include "report.h"
#include "run.h"

namespace {

const char* NextChar(const char* p) { return CharNextA(p); }

std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The program's full file name; the buffer grows until the name fits.
std::string ModulePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD size = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size < path.size()) return path.substr(0, size);  // it fitted, with its NUL
    path.resize(2 * path.size());
  }
}

void WriteReport(std::string_view report) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!report.empty()) {
    DWORD count = 0;
    if (!WriteFile(out, report.data(), static_cast<DWORD>(report.size()), &count, nullptr) ||
        count == 0)
      return;
    report.remove_prefix(count);
  }
}

}  // namespace

int main() {
  std::string module_path;
  linemac::RunResult result = linemac::RunGuarded([&] {
    module_path = ModulePath();
    std::vector<std::string> arguments = linemac::SplitCommandLine(GetCommandLineA(), NextChar);
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
    auto files = linemac::CreateFileSystem();
    return linemac::Run(arguments, *files);
  });
  if (result.failure) {
    // Should memory have run out before the name was had, its first MAX_PATH
    // characters are what there is.
    char fallback[MAX_PATH + 1];
    std::string_view name = module_path;
    if (name.empty())
      name = std::string_view(fallback, GetModuleFileNameA(nullptr, fallback, MAX_PATH));
    WriteReport(linemac::ReportBuffer(*result.failure, BaseName(name)).text());
  }
  return result.status;
}
