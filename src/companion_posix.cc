// The companions' platform layer on POSIX systems: arguments and paths are
// bytes, and the streams are bytes already.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "companion_platform.h"

namespace linemac {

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

}  // namespace linemac
