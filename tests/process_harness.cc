// The child-process harness of the end-to-end tests.
#include "process_harness.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace linemac {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  if (value) return value;
  return std::string(DefaultEnv(name));
}

bool UnderWine() { return !Env("LINEMAC_RUNNER").empty(); }
bool Sanitized() { return !Env("LINEMAC_SANITIZED").empty(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

TempDir::TempDir() {
  std::string pattern = (Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR")) + "/linemac-e2e-XXXXXX";
  path_ = mkdtemp(pattern.data()) ? pattern : "";
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  if (path_.empty()) return;
  std::error_code error;
  // Tests take permissions away; give them back so that everything goes.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

bool IsWindowsProgram(const std::string& binary) { return UnderWine() && binary.ends_with(".exe"); }

std::string ShellWord(const std::string& binary) {
  std::string quoted = "'" + binary + "'";
  return IsWindowsProgram(binary) ? Env("LINEMAC_RUNNER") + " " + quoted : quoted;
}

namespace {

void SetLimit(int resource, const std::optional<rlim_t>& value) {
  if (!value) return;
  rlimit limit{*value, *value};
  setrlimit(resource, &limit);
}

}  // namespace

Child Start(const std::string& dir, const std::vector<std::string>& arguments, const Limits& limits,
            const std::string& binary) {
  std::vector<std::string> words;
  std::string program = binary.empty() ? Env("LINEMAC_BIN") : binary;
  if (IsWindowsProgram(program)) words.push_back(Env("LINEMAC_RUNNER"));
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Child child;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return child;
  // Standard error goes to an unnamed file rather than a second pipe, so that
  // a chatty child can never block while only its standard output is read.
  child.stderr_fd = open(std::filesystem::temp_directory_path().c_str(), O_TMPFILE | O_RDWR, 0600);
  child.start = std::chrono::steady_clock::now();
  child.pid = fork();
  if (child.pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (child.stderr_fd >= 0) dup2(child.stderr_fd, STDERR_FILENO);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
    close_range(3, ~0U, 0);  // nothing inherited from the test process
    // The dispositions a user's shell gives, whatever this process inherited.
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    SetLimit(RLIMIT_STACK, limits.stack);
    SetLimit(RLIMIT_AS, limits.address_space);
    SetLimit(RLIMIT_NOFILE, limits.open_files);
    SetLimit(RLIMIT_FSIZE, limits.file_size);
    if (limits.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  child.stdout_fd = pipe_fds[0];
  return child;
}

Outcome Finish(const Child& child) {
  Outcome outcome;
  char buffer[4096];
  ssize_t count;
  while ((count = read(child.stdout_fd, buffer, sizeof buffer)) > 0)
    outcome.stdout_bytes.append(buffer, static_cast<size_t>(count));
  close(child.stdout_fd);
  int status = 0;
  rusage usage{};
  wait4(child.pid, &status, 0, &usage);
  outcome.elapsed = std::chrono::steady_clock::now() - child.start;
  outcome.peak_kilobytes = usage.ru_maxrss;
  if (child.stderr_fd >= 0) {
    lseek(child.stderr_fd, 0, SEEK_SET);
    while ((count = read(child.stderr_fd, buffer, sizeof buffer)) > 0)
      outcome.stderr_bytes.append(buffer, static_cast<size_t>(count));
    close(child.stderr_fd);
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

Outcome RunIn(const std::string& dir, const std::vector<std::string>& arguments,
              const Limits& limits, const std::string& binary) {
  Outcome outcome = Finish(Start(dir, arguments, limits, binary));
  // Now and then Wine fails to start a program at all and exits with 1
  // before it ran. linemac itself never ends with 1 and nothing on a standard
  // output that is still open, and would do it again on the same input, so
  // one more try under Wine hides none of its faults.
  bool linemac = binary.empty() || binary == Env("LINEMAC_BIN");
  for (int retry = 0; retry < 2 && linemac && IsWindowsProgram(Env("LINEMAC_BIN")) &&
                      outcome.status == 1 && outcome.stdout_bytes.empty();
       ++retry) {
    std::fprintf(stderr, "wine: exit 1 with no output (stderr: \"%s\"); run again\n",
                 outcome.stderr_bytes.c_str());
    outcome = Finish(Start(dir, arguments, limits, binary));
  }
  return outcome;
}

bool WaitUntilBlockedIn(pid_t pid, long syscall, double seconds) {
  std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // "NR arg1 ...": the call it is in; "running" while it runs.
    std::string state = ReadFile(path);
    if (!state.empty() && state != "running\n" &&
        std::strtol(state.c_str(), nullptr, 10) == syscall)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace linemac
