// The POSIX entry point: argv -> run -> report and exit status.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "file.h"
#include "report.h"
#include "run.h"

namespace {

// The file name of the running executable as the system reports it, so a
// renamed binary reports its new name.
std::string ModuleName(const char* argv0) {
  char path[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", path, sizeof path);
  std::string_view name =
      size > 0 ? std::string_view(path, size) : std::string_view(argv0 ? argv0 : "");
  return std::string(linemac::BaseName(name));
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t count = write(fd, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to say anything
    }
    text.remove_prefix(static_cast<size_t>(count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto files = linemac::CreateFileSystem();
  linemac::RunResult result =
      linemac::Run(arguments, *files, ModuleName(argc > 0 ? argv[0] : nullptr));
  WriteAll(STDOUT_FILENO, result.report);
  return result.status;
}
