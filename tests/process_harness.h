// Runs the linemac binary as a child process for the end-to-end tests: in a
// scratch directory, with limits, its standard output captured and its
// resource use measured. LINEMAC_BIN names the binary; with LINEMAC_RUNNER
// set (to "wine"), it is a Windows build run through it.
#ifndef LINEMAC_TESTS_PROCESS_HARNESS_H_
#define LINEMAC_TESTS_PROCESS_HARNESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// A setting from the environment, with the build's own paths as defaults.
std::string Env(const char* name);
/// The build's default for a setting, or empty: each test program's own,
/// generated with it (tests/CMakeLists.txt).
std::string_view DefaultEnv(std::string_view name);
bool UnderWine();
bool Sanitized();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);

/// How a child ended.
struct Outcome {
  int status = -1;  // exit status, or -1 when killed
  int signal = 0;   // the signal that killed it
  std::string stdout_bytes;
  std::string stderr_bytes;  // what the child (or the runner, such as Wine) said on stderr
  std::chrono::duration<double> elapsed{};
  long peak_kilobytes = 0;  // the child's peak resident memory
};

struct Limits {
  std::optional<rlim_t> address_space;
  std::optional<rlim_t> open_files;
  std::optional<rlim_t> file_size;
  std::optional<rlim_t> stack;
  bool as_nobody = false;  // when root, run as an unprivileged user
};

/// A scratch directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A started child: its pid, the read end of its standard output, the
/// unnamed file that takes its standard error, and when it began.
struct Child {
  pid_t pid = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::chrono::steady_clock::time_point start;
};

/// Whether `binary` is a Windows program, started through LINEMAC_RUNNER.
bool IsWindowsProgram(const std::string& binary);

/// `binary` as a shell command line starts it: quoted, after the runner for
/// a Windows program.
std::string ShellWord(const std::string& binary);

/// Starts `binary` (LINEMAC_BIN when empty) in `dir` with `arguments`.
Child Start(const std::string& dir, const std::vector<std::string>& arguments,
            const Limits& limits = {}, const std::string& binary = "");
/// Reads the child's standard output to its end, waits for it, then reads
/// what it wrote on standard error.
Outcome Finish(const Child& child);
/// Waits, up to `seconds`, until the child `pid` is blocked in the system
/// call numbered `syscall` (as /proc/PID/syscall tells); false when it never is.
bool WaitUntilBlockedIn(pid_t pid, long syscall, double seconds = 10);
/// Start and Finish.
Outcome RunIn(const std::string& dir, const std::vector<std::string>& arguments,
              const Limits& limits = {}, const std::string& binary = "");

}  // namespace linemac

#endif  // LINEMAC_TESTS_PROCESS_HARNESS_H_
