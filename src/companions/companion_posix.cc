// The companions' platform layer on POSIX systems: arguments and paths are
// bytes, and the streams are bytes already.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "companions/companion_platform.h"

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
