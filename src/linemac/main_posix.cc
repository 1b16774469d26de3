// The POSIX entry point: argv -> run -> report and exit status.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/file.h"
#include "core/process_setup.h"
#include "core/random_key.h"
#include "core/report.h"
#include "core/run.h"
#include "platform/write_fully.h"

namespace {

// The file name of the running executable as the system reports it, so a
// renamed binary reports its new name. Only '/' separates directories here:
// a backslash is an ordinary byte of a name. Nothing is allocated.
std::string_view ModuleName(const char* argv0, char (&buffer)[PATH_MAX]) {
  ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
  std::string_view path = size > 0 ? std::string_view(buffer, static_cast<size_t>(size))
                                   : std::string_view(argv0 ? argv0 : "");
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Writes all of `text` to descriptor `fd`, or as much as it takes.
void WriteAll(int fd, std::string_view text) {
  auto write_once = [fd](const char* data, size_t size, size_t* written) {
    ssize_t count;
    do {
      count = write(fd, data, size);
    } while (count < 0 && errno == EINTR);
    *written = count < 0 ? 0 : static_cast<size_t>(count);
    return count < 0 ? linemac::IoError::Other(errno) : linemac::IoError::Ok();
  };
  // Nowhere is left to say anything when it fails.
  linemac::WriteFully(write_once, text.data(), text.size(), linemac::IoError::Other(EIO));
}

void WriteReport(const linemac::Failure& failure, std::string_view module) {
  // The exit status must tell of the failure even when nobody reads the report.
  std::signal(SIGPIPE, SIG_IGN);
  linemac::ReportBuffer report(failure, module);
  WriteAll(STDOUT_FILENO, report.text());
}

// Called where memory runs out, even where no exception could be made any
// more: reports and ends the run. Nothing here allocates. The output file's
// buffer is dropped unwritten, as after any failure.
[[noreturn]] void OutOfMemory() {
  char module_buffer[PATH_MAX];
  WriteReport(linemac::Failure::OutOfMemory(), ModuleName(program_invocation_name, module_buffer));
  _exit(linemac::kExitFailure);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can open a file: the report must never go into one.
  linemac::PrepareProcess();
  std::set_new_handler(OutOfMemory);
  // A file-size limit makes the write fail with EFBIG, reported like any
  // other failed write, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  char module_buffer[PATH_MAX];
  std::string_view module = ModuleName(argc > 0 ? argv[0] : nullptr, module_buffer);
  linemac::RunResult result = linemac::RunGuarded([&] {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto files = linemac::CreateFileSystem();
    return linemac::Run(arguments, *files, {}, nullptr, linemac::SystemRandomKey());
  });
  if (result.failure) WriteReport(*result.failure, module);
  return result.status;
}
