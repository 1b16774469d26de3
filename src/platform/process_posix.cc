// Process set-up on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/process_setup.h"

namespace linemac {

namespace {
// Allocations of this size and more are mapped on their own.
constexpr int kDirectAllocation = 64 << 10;
}  // namespace

void PrepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the one that is missing.
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
#if defined(__GLIBC__)
  // glibc otherwise raises its threshold as large blocks are freed.
  mallopt(M_MMAP_THRESHOLD, kDirectAllocation);
#endif
}

void ReportBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void ReportFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace linemac
