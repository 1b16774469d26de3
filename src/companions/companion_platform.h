// What the companion programs need from the operating system beyond files:
// their command line and paths in UTF-8, their standard streams as bytes, a
// look at whether standard input has more waiting, what an output path is,
// a temporary file removed when a signal ends the process, and another
// program run with its output read. One backend per platform defines it;
// linemac itself links neither.
#ifndef LINEMAC_COMPANION_PLATFORM_H_
#define LINEMAC_COMPANION_PLATFORM_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// The program's arguments, its own name first, in UTF-8 where the system
/// has a wide command line (Windows), else as `argv` gives them.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// Has the standard streams carry bytes unchanged: no CR added before LF on
/// output, none taken away on input.
void UseBinaryStandardStreams();

/// The standard streams a companion writes.
enum class StandardStream { kOutput, kError };

/// Where `stream` is a console that takes wide text (Windows), writes `utf8`
/// to it as such, sets `*written` to whether that worked and returns true;
/// else returns false and the caller writes the bytes as they are.
bool WriteToConsole(StandardStream stream, std::string_view utf8, bool* written);

/// The errno value that says why the last write to a standard stream failed
/// (on Windows from the system's own code: a reader gone is EPIPE, a full
/// disk ENOSPC, where the C library says only EINVAL).
int LastWriteError();

/// Whether standard input has bytes to read without waiting.
bool StandardInputWaiting();

/// A path named in UTF-8, as the standard library's file functions take it.
std::filesystem::path PathFromUtf8(const std::string& utf8);

/// Whether the output at `path` (UTF-8) may be written as a new file that is
/// then renamed over it: nothing is there yet, or a regular file, not a
/// link, that this process could open for writing and lock as linemac does,
/// with one name, owned by this process's user, without setuid or setgid
/// bits, so that the new file is what writing it would have left. Anything
/// else (a device, a pipe, a link, a directory, a file linemac would refuse,
/// another user's file, a hard link) is written in place, to fare as it
/// fares with linemac.
bool ReplaceableByRename(const std::string& path);

/// Creates the file at `path` (UTF-8), which must not exist yet, with at most
/// the permissions `mode` (less the umask's; Windows has none); returns
/// whether it did.
bool CreateNewFile(const std::string& path, unsigned mode);

/// Removes the file at `path` if it is a regular file, not a link,
/// that no running process holds open for writing as linemac holds an output
/// (locked, or on Windows open without leave to delete it): the file of a
/// writer that has gone.
void RemoveIfAbandoned(const std::filesystem::path& path);

/// While one lives, the signals that ask a process to end (SIGINT, SIGTERM,
/// SIGHUP; on Windows a console's Ctrl-C, Ctrl-Break or close) first remove
/// the file at `path` (UTF-8), then end the process as they would have.
/// Signals the process ignores stay ignored. One at a time.
class RemovedOnInterrupt {
 public:
  explicit RemovedOnInterrupt(const std::string& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
};

/// How a program that RunTool ran ended.
struct ToolRun {
  int error = 0;   // the errno value that kept it from starting; 0 when it ran
  int status = 0;  // its exit status, or 128 + the number of the signal that ended it
};

/// What a program wrote: the bytes as they came on `stream`, and whether
/// more of that stream was waiting already.
using ToolBytes = std::function<void(StandardStream stream, std::string_view bytes, bool more)>;

/// Runs `arguments` (the program, looked for on the PATH where it names no
/// folder, then its arguments, in UTF-8) with this process's standard input
/// and environment, and with the signals this process ignores for its own
/// sake (a closed pipe, the file-size limit) back at their defaults; tells
/// `on_bytes` of everything it writes on its standard output and error,
/// through pipes, until it has ended. Where the platform runs no programs so
/// (Windows, in this build), returns error ENOSYS at once.
ToolRun RunTool(const std::vector<std::string>& arguments, const ToolBytes& on_bytes);

}  // namespace linemac

#endif  // LINEMAC_COMPANION_PLATFORM_H_
