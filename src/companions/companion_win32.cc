// The companions' platform layer on Windows: the command line read as wide
// characters and passed on in UTF-8, UTF-8 paths made wide again for the
// standard library, the C streams in binary mode, and a console written in
// wide characters so that any name shows as it is.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "companions/companion_platform.h"
#include "platform/wide_text_win32.h"

namespace linemac {

namespace {

// The most characters given to one WriteConsoleW.
constexpr size_t kConsoleChunk = 16384;

// The file a console's Ctrl-C, Ctrl-Break or close removes: made before the
// handler is added, read by it on its own thread.
std::atomic<const wchar_t*>& InterruptedPath() {
  static std::atomic<const wchar_t*> path{nullptr};
  return path;
}

// Removes the file where the system lets it go while it is open, and passes
// the event on to the default handler, which ends the process. Where it
// stays, the next run for the same output removes it.
BOOL WINAPI RemoveOnConsoleEvent(DWORD) {
  if (const wchar_t* path = InterruptedPath().load()) DeleteFileW(path);
  return FALSE;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool WriteToConsole(StandardStream stream, std::string_view utf8, bool* written) {
  bool error = stream == StandardStream::kError;
  HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
  std::fflush(error ? stderr : stdout);
  std::wstring wide = WideFromUtf8(utf8);
  const wchar_t* next = wide.data();
  *written = true;
  for (size_t left = wide.size(); left > 0 && *written;) {
    DWORD count = 0;
    DWORD chunk = static_cast<DWORD>(left < kConsoleChunk ? left : kConsoleChunk);
    *written = WriteConsoleW(out, next, chunk, &count, nullptr) && count > 0;
    next += count;
    left -= count;
  }
  return true;
}

int LastWriteError() {
  switch (_doserrno) {
    case ERROR_NO_DATA:  // what Windows says for a pipe whose reader has gone
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:  // what Wine says for it
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return errno != 0 ? errno : EIO;
  }
}

bool StandardInputWaiting() {
  DWORD available = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  return GetFileType(in) == FILE_TYPE_PIPE &&
         PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

std::filesystem::path PathFromUtf8(const std::string& utf8) { return WideFromUtf8(utf8); }

bool ReplaceableByRename(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  // Opened as linemac opens an output, but never created nor truncated, and
  // a link as itself.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION info;
  bool replaceable =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      info.nNumberOfLinks == 1 &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  CloseHandle(handle);
  return replaceable;
}

bool CreateNewFile(const std::string& path, unsigned) {
  HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle != INVALID_HANDLE_VALUE && CloseHandle(handle);
}

void RemoveIfAbandoned(const std::filesystem::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return;
  // A file that a writer holds open, without leave to delete, stays.
  DeleteFileW(path.c_str());
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  auto* copy = new wchar_t[wide.size() + 1];
  wide.copy(copy, wide.size());
  copy[wide.size()] = L'\0';
  InterruptedPath().store(copy);
  SetConsoleCtrlHandler(RemoveOnConsoleEvent, TRUE);
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  SetConsoleCtrlHandler(RemoveOnConsoleEvent, FALSE);
  delete[] InterruptedPath().exchange(nullptr);
}

ToolRun RunTool(const std::vector<std::string>&, const ToolBytes&) { return {ENOSYS, 0}; }

}  // namespace linemac
