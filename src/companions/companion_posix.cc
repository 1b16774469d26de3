// The companions' platform layer on POSIX systems: arguments and paths are
// bytes, and the streams are bytes already.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "companions/companion_platform.h"

extern char** environ;  // the environment a tool is started with

namespace linemac {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What a signal handler reaches: the one thing it may read is a lock-free
// atomic, so the path to remove is made before the handlers are installed
// and stays until they are gone.
struct Interrupted {
  std::atomic<const char*> path{nullptr};
  struct sigaction previous[kSignalCount];
  bool installed[kSignalCount] = {};
};
static_assert(std::atomic<const char*>::is_always_lock_free);

Interrupted& TheInterrupted() {
  static Interrupted interrupted;
  return interrupted;
}

// Removes the file (unlink is async-signal-safe) and ends the process by the
// same signal, now with its default action: SA_RESETHAND has restored it, and
// the signal, blocked while this runs, arrives on return.
void RemoveAndEnd(int signal) {
  if (const char* path = TheInterrupted().path.load()) unlink(path);
  raise(signal);
}

// The block in which a tool's output is read.
constexpr size_t kToolBlock = 64 << 10;

// A pipe's two ends, closed on exec and when it goes.
class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    CloseReader();
    CloseWriter();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool made() const { return ends_[0] >= 0; }
  int reader() const { return ends_[0]; }
  int writer() const { return ends_[1]; }
  void CloseReader() { Close(ends_[0]); }
  void CloseWriter() { Close(ends_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int ends_[2];
};

// Starts `arguments` with its standard output and error on the pipes'
// writing ends; returns 0 or the errno value that kept it from starting.
int Spawn(const std::vector<std::string>& arguments, const Pipe& output, const Pipe& error,
          pid_t* pid) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, output.writer(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error.writer(), STDERR_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  int started = posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// Whether `fd` has bytes (or its end) to read without waiting.
bool Waiting(int fd) {
  pollfd descriptor{fd, POLLIN, 0};
  return poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLIN | POLLHUP));
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStandardStreams() {}

bool WriteToConsole(StandardStream, std::string_view, bool*) { return false; }

int LastWriteError() { return errno != 0 ? errno : EIO; }

bool StandardInputWaiting() {
  pollfd descriptor{STDIN_FILENO, POLLIN, 0};
  return poll(&descriptor, 1, 0) > 0 && (descriptor.revents & POLLIN);
}

std::filesystem::path PathFromUtf8(const std::string& utf8) { return utf8; }

bool ReplaceableByRename(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return false;
  // Without waiting: should the file have become a FIFO meanwhile, its open
  // fails instead of waiting for a reader.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool replaceable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                     info.st_uid == geteuid() && !(info.st_mode & (S_ISUID | S_ISGID)) &&
                     (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK);
  close(fd);  // and the lock with it
  return replaceable;
}

bool CreateNewFile(const std::string& path, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
  return fd >= 0 && close(fd) == 0;
}

void RemoveIfAbandoned(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  // The lock is held until the name is gone, so that no writer starts on it
  // meanwhile.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
    unlink(path.c_str());
  close(fd);
}

ToolRun RunTool(const std::vector<std::string>& arguments, const ToolBytes& on_bytes) {
  if (arguments.empty()) return {EINVAL, 0};
  Pipe output, error;
  if (!output.made() || !error.made()) return {errno, 0};
  pid_t pid = -1;
  if (int started = Spawn(arguments, output, error, &pid); started != 0) return {started, 0};
  output.CloseWriter();
  error.CloseWriter();
  // Both streams are read as they come, so that the tool never waits on a
  // full pipe that nobody reads.
  pollfd streams[2] = {{output.reader(), POLLIN, 0}, {error.reader(), POLLIN, 0}};
  const StandardStream kinds[2] = {StandardStream::kOutput, StandardStream::kError};
  std::vector<char> block(kToolBlock);
  for (int open = 2; open > 0;) {
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(streams[i].fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        streams[i].fd = -1;  // ignored by poll from now on
        --open;
        continue;
      }
      on_bytes(kinds[i], std::string_view(block.data(), static_cast<size_t>(got)),
               Waiting(streams[i].fd));
    }
  }
  output.CloseReader();
  error.CloseReader();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {0, 1};
  }
  if (WIFSIGNALED(status)) return {0, 128 + WTERMSIG(status)};
  return {0, WEXITSTATUS(status)};
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) {
  Interrupted& interrupted = TheInterrupted();
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  interrupted.path.store(copy);
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction& previous = interrupted.previous[i];
    interrupted.installed[i] = sigaction(kEndingSignals[i], nullptr, &previous) == 0 &&
                               previous.sa_handler != SIG_IGN &&
                               sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  Interrupted& interrupted = TheInterrupted();
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (interrupted.installed[i]) sigaction(kEndingSignals[i], &interrupted.previous[i], nullptr);
    interrupted.installed[i] = false;
  }
  delete[] interrupted.path.exchange(nullptr);
}

}  // namespace linemac
