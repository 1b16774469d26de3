// The platform file interface: everything linemac needs from the operating
// system's files, and nothing more. One backend per platform defines it.
#ifndef LINEMAC_FILE_H_
#define LINEMAC_FILE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "core/io_error.h"

namespace linemac {

/// What the operating system says an open output file is.
enum class FileKind {
  kDisk,        // written in whole blocks
  kCharDevice,  // a terminal or the like: written at every line end
  kPipe,        // written in whole blocks
  kDiscarded,   // read by nothing: what is written goes nowhere, and no write fails
};

/// An input file opened for reading.
class InputHandle {
 public:
  virtual ~InputHandle() = default;
  /// Reads up to `capacity` bytes; `*got` is 0 at the end of the file.
  virtual IoError Read(char* buffer, size_t capacity, size_t* got) = 0;
  /// One attempt at Read, for the block loops: the count read (0 at the end
  /// of the file), or -1 when it did not succeed. It does no more than the
  /// system's own call, which can then return straight into the loop, past
  /// no frame of ours. After -1, FinishRead does Read's work from how the
  /// attempt ended. A handle without such an attempt returns -1.
  virtual ptrdiff_t TryRead(char* /*buffer*/, size_t /*capacity*/) { return -1; }
  /// Read, called straight after TryRead returned -1, with its arguments.
  virtual IoError FinishRead(char* buffer, size_t capacity, size_t* got) {
    return Read(buffer, capacity, got);
  }
  /// Releases the file. Called at most once.
  virtual IoError Close() = 0;
};

/// An output file opened for writing.
class OutputHandle {
 public:
  virtual ~OutputHandle() = default;
  virtual FileKind Kind() = 0;
  /// Writes all `size` bytes, or fails; a partial write is never reported as done.
  virtual IoError Write(const char* data, size_t size) = 0;
  /// One attempt at Write, for the block loops, as TryRead is for Read: the
  /// count written (which may be short, or 0), or -1 when it did not
  /// succeed. A handle without such an attempt returns -1.
  virtual ptrdiff_t TryWrite(const char* /*data*/, size_t /*size*/) { return -1; }
  /// Write's work, called straight after TryWrite with its arguments
  /// returned `done`, short of `size`: writes the rest, or fails.
  virtual IoError FinishWrite(const char* data, size_t size, ptrdiff_t /*done*/) {
    return Write(data, size);
  }
  /// Releases the file. Called at most once.
  virtual IoError Close() = 0;
};

/// Opens the run's two files. An object of this kind serves one run.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing file for reading; a directory is refused.
  virtual IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) = 0;
  /// Creates or truncates a file for writing. Fails with kSharingViolation,
  /// before anything is truncated, when it is the file opened as input, and
  /// refuses a file whose kind the system cannot tell.
  virtual IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) = 0;
};

/// The operating system's file system, paths in the system's own encoding
/// (on Windows the ANSI code page, as linemac has always taken them).
std::unique_ptr<FileSystem> CreateFileSystem();

/// The operating system's file system, paths in UTF-8 whatever the system's
/// encoding (on POSIX systems the same as CreateFileSystem).
std::unique_ptr<FileSystem> CreateUtf8FileSystem();

/// The process's standard input, read from where it stands: it is not
/// opened again by name, so what a parent process has read stays read.
/// Closing the handle leaves the standard input itself open.
IoError OpenStandardInput(std::unique_ptr<InputHandle>* file);

}  // namespace linemac

#endif  // LINEMAC_FILE_H_
