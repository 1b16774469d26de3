// The Win32 file backend: CreateFileA (or CreateFileW for UTF-8 paths),
// ReadFile, WriteFile, GetFileType and CloseHandle, with the system's error
// codes passed on unchanged.
#include <windows.h>

#include <utility>

#include "core/file.h"
#include "platform/wide_text_win32.h"
#include "platform/write_fully.h"

namespace linemac {

namespace {

// Keeps the raw number beside the condition: ERROR_ACCESS_DENIED gives kAccessDenied and 5, while
// a code without a case here, such as ERROR_SHARING_VIOLATION, goes through IoError::Other as 32.
IoError FromWindowsCode(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return {IoCondition::kFileNotFound, static_cast<int>(code)};
    case ERROR_PATH_NOT_FOUND:
      return {IoCondition::kPathNotFound, static_cast<int>(code)};
    case ERROR_TOO_MANY_OPEN_FILES:
      return {IoCondition::kTooManyOpenFiles, static_cast<int>(code)};
    case ERROR_ACCESS_DENIED:
      return {IoCondition::kAccessDenied, static_cast<int>(code)};
    default:
      return IoError::Other(static_cast<int>(code));
  }
}

// The system keeps one error value per thread and later calls may overwrite it, so this belongs
// right after the call that failed.
IoError LastError() { return FromWindowsCode(GetLastError()); }

// An open file handle, closed on destruction unless Close ran.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  // A copy would close the same handle a second time, perhaps after the system has given its
  // number to another object.
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    // INVALID_HANDLE_VALUE stands for owning nothing, the state that Close and Release leave
    // behind.
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  IoError Close() {
    BOOL closed = CloseHandle(handle_);
    // Cleared even when CloseHandle failed, so that the destructor does not try again.
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? IoError::Ok() : LastError();
  }

 private:
  HANDLE handle_;
};

class Win32Input : public InputHandle {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle) {}

  IoError Read(char* buffer, size_t capacity, size_t* got) override {
    DWORD count = 0;
    *got = 0;
    if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(capacity), &count, nullptr)) {
      // On a broken pipe *got is still 0, so the caller sees success without bytes, just as at the
      // end of a disk file.
      DWORD code = GetLastError();
      // A pipe whose writer is gone is at its end.
      return code == ERROR_BROKEN_PIPE ? IoError::Ok() : FromWindowsCode(code);
    }
    *got = count;
    return IoError::Ok();
  }

  IoError Close() override { return handle_.Close(); }

 private:
  OwnedHandle handle_;
};

// The number reported for an output whose kind the system cannot tell.
constexpr int kUnknownFileKind = 105;

class Win32Output : public OutputHandle {
 public:
  Win32Output(HANDLE handle, FileKind kind) : handle_(handle), kind_(kind) {}

  FileKind Kind() override { return kind_; }

  IoError Write(const char* data, size_t size) override {
    // If the system takes 60 of 100 bytes, `written` is 60 and WriteFully calls again with the
    // remaining 40.
    auto write_once = [this](const char* bytes, size_t count, size_t* written) {
      DWORD done = 0;
      BOOL ok = WriteFile(handle_.get(), bytes, static_cast<DWORD>(count), &done, nullptr);
      *written = done;
      return ok ? IoError::Ok() : LastError();
    };
    // ERROR_WRITE_FAULT covers a WriteFile that succeeds but takes nothing, when GetLastError has
    // no failure to report.
    return WriteFully(write_once, data, size, IoError::Other(ERROR_WRITE_FAULT));
  }

  // The destructor drops the result of CloseHandle, so a failure to close shows only through this
  // call.
  IoError Close() override { return handle_.Close(); }

 private:
  OwnedHandle handle_;
  FileKind kind_;
};

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(bool utf8_paths) : utf8_paths_(utf8_paths) {}

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    HANDLE handle = Open(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<Win32Input>(handle);
    return IoError::Ok();
  }

  // The input is held open against writers, so naming it here fails with the
  // system's sharing violation before anything is truncated.
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override {
    HANDLE handle = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    // Owns the handle until its kind is known, so that the default case closes it. Release then
    // passes it on to Win32Output, since two owners would both close it.
    OwnedHandle owned(handle);
    FileKind kind;
    switch (GetFileType(handle)) {
      case FILE_TYPE_DISK:
        kind = FileKind::kDisk;
        break;
      case FILE_TYPE_CHAR:
        kind = FileKind::kCharDevice;
        break;
      case FILE_TYPE_PIPE:
        kind = FileKind::kPipe;
        break;
      default:
        return IoError::Other(kUnknownFileKind);  // closed again on the way out
    }
    *file = std::make_unique<Win32Output>(owned.Release(), kind);
    return IoError::Ok();
  }

 private:
  // Others may read the file meanwhile, never write it.
  HANDLE Open(const std::string& path, DWORD access, DWORD disposition) const {
    // CreateFileA reads the bytes in the process's current code page; the way through UTF-16 does
    // not depend on that setting.
    if (!utf8_paths_) {
      return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::wstring wide = WideFromUtf8(path);
    return CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  bool utf8_paths_;
};

}  // namespace

std::unique_ptr<FileSystem> CreateFileSystem() { return std::make_unique<Win32FileSystem>(false); }

std::unique_ptr<FileSystem> CreateUtf8FileSystem() {
  return std::make_unique<Win32FileSystem>(true);
}

IoError OpenStandardInput(std::unique_ptr<InputHandle>* file) {
  HANDLE standard = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE copy = INVALID_HANDLE_VALUE;
  // A process without a standard input gets null, which sets no error code, so a fixed one is
  // reported for both cases.
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE)
    return FromWindowsCode(ERROR_INVALID_HANDLE);
  // Win32Input closes what it holds, so it gets a duplicate and the process's own standard handle
  // stays open. Both share one file position.
  if (!DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return LastError();
  *file = std::make_unique<Win32Input>(copy);
  return IoError::Ok();
}

}  // namespace linemac
