// The Win32 file backend: CreateFileA, ReadFile, WriteFile, GetFileType and
// CloseHandle, with the system's error codes passed on unchanged.
#include <windows.h>

#include "file.h"

namespace linemac {

namespace {

// Sorts a system code into a condition that callers can tell apart, and keeps the number beside it
// in every case, the default included.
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

// Call this straight after the call that failed: another API call in between may overwrite the
// thread's last error.
IoError LastError() { return FromWindowsCode(GetLastError()); }

// The handle is marked invalid even when closing fails, so the destructor doesn't close it a
// second time; by then the system may have given the same value to another object. The assignment
// leaves the last error alone, so it can still be read afterwards.
IoError CloseOnce(HANDLE& handle) {
  BOOL closed = CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  return closed ? IoError::Ok() : LastError();
}

class Win32Input : public InputHandle {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle) {}
  // Covers a handle dropped without Close, as when an exception ends the run. A failure here goes
  // unreported, since a destructor has no way to return it.
  ~Win32Input() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  IoError Read(char* buffer, size_t capacity, size_t* got) override {
    DWORD count = 0;
    *got = 0;
    // At the end of a file ReadFile succeeds with a count of 0, so the end reaches the caller as
    // Ok with `*got` at 0. A broken pipe is made to look the same.
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(capacity), &count, nullptr)) {
      DWORD code = GetLastError();
      return code == ERROR_BROKEN_PIPE ? IoError::Ok()
                                       : FromWindowsCode(code);  // the writer is gone: the end
    }
    *got = count;
    return IoError::Ok();
  }

  IoError Close() override { return CloseOnce(handle_); }

 private:
  HANDLE handle_;
};

class Win32Output : public OutputHandle {
 public:
  explicit Win32Output(HANDLE handle) : handle_(handle) {}
  ~Win32Output() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  FileKind Kind() override {
    switch (GetFileType(handle_)) {
      case FILE_TYPE_DISK:
        return FileKind::kDisk;
      case FILE_TYPE_CHAR:
        return FileKind::kCharDevice;
      case FILE_TYPE_PIPE:
        return FileKind::kPipe;
      // GetFileType also answers "unknown" when it fails, so a failed query ends here too and is
      // not reported as an error.
      default:
        return FileKind::kUnknown;
    }
  }

  IoError Write(const char* data, size_t size) override {
    while (size > 0) {
      DWORD count = 0;
      // If 60 of 100 bytes are taken, the next round offers the remaining 40. On an error, what
      // earlier rounds wrote stays in the file.
      if (!WriteFile(handle_, data, static_cast<DWORD>(size), &count, nullptr)) return LastError();
      if (count == 0) return IoError::Other(ERROR_WRITE_FAULT);  // no progress: never loop forever
      data += count;  // a short write is finished with the rest
      size -= count;
    }
    return IoError::Ok();
  }

  IoError Close() override { return CloseOnce(handle_); }

 private:
  HANDLE handle_;
};

class Win32FileSystem : public FileSystem {
 public:
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, which is also the value
    // that marks a closed handle in these classes.
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<Win32Input>(handle);
    return IoError::Ok();
  }

  // The input is held open against writers, so naming it here fails with the
  // system's sharing violation before anything is truncated.
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override {
    // CREATE_ALWAYS empties an existing file, so the input must already be open for its share mode
    // to protect it. Others may read the output while it is written, but not open it for writing.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<Win32Output>(handle);
    return IoError::Ok();
  }
};

}  // namespace

std::unique_ptr<FileSystem> CreateFileSystem() { return std::make_unique<Win32FileSystem>(); }

}  // namespace linemac
