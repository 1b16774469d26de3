// What the companion programs need from the operating system beyond files:
// their command line and paths in UTF-8, their standard streams as bytes, and
// a look at whether standard input has more waiting. One backend per
// platform defines it; linemac itself links neither.
#ifndef LINEMAC_COMPANION_PLATFORM_H_
#define LINEMAC_COMPANION_PLATFORM_H_

#include <filesystem>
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

}  // namespace linemac

#endif  // LINEMAC_COMPANION_PLATFORM_H_
