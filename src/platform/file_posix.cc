// The POSIX file backend: open/read/write/close, with errno mapped to the
// conditions the failure report knows, the same-file check done by device and
// inode, and advisory locks taken, before the output is truncated.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "core/file.h"
#include "platform/write_fully.h"

namespace linemac {

namespace {

// The directory part of `path`: "." for a bare name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path that a chain of symbolic links at `path` ends at; `path` itself
// when it is no link.
std::string FollowLinks(std::string path) {
  constexpr int kMaxLinks = 40;  // the system's own limit on a chain
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    ssize_t size = readlink(path.c_str(), target.data(), target.size());
    if (size <= 0) break;
    target.resize(static_cast<size_t>(size));
    path = target[0] == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  return path;
}

// A missing file is "not found" when its directory exists, also where the
// path is a dangling link; otherwise a directory on the path is missing.
bool ParentExists(const std::string& path) {
  struct stat info;
  return stat(DirectoryOf(FollowLinks(path)).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

IoError FromErrno(int number, const std::string& path) {
  switch (number) {
    case ENOENT:
      return {ParentExists(path) ? IoCondition::kFileNotFound : IoCondition::kPathNotFound, number};
    case ENOTDIR:
      return {IoCondition::kPathNotFound, number};
    case EMFILE:
    case ENFILE:
      return {IoCondition::kTooManyOpenFiles, number};
    case EACCES:
    case EPERM:
    case EISDIR:
      return {IoCondition::kAccessDenied, number};
    default:
      return IoError::Other(number);
  }
}

// Opens `path`, repeating the call when a signal interrupts it.
int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes an advisory lock (LOCK_SH or LOCK_EX) without waiting, so that
// cooperating runs cannot write a file another one reads or writes. Only a
// lock held elsewhere refuses; a file system without locks goes on without.
bool Lock(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

// An open file descriptor, closed on destruction unless Close ran.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  IoError Close() {
    int result = close(fd_);
    fd_ = -1;
    // After EINTR the descriptor is gone on Linux; nothing is left to repeat.
    return result < 0 && errno != EINTR ? IoError::Other(errno) : IoError::Ok();
  }

 private:
  int fd_;
};

class PosixInput : public InputHandle {
 public:
  explicit PosixInput(Descriptor fd) : fd_(std::move(fd)) {}

  IoError Read(char* buffer, size_t capacity, size_t* got) override {
    ssize_t count;
    do {
      count = read(fd_.get(), buffer, capacity);
    } while (count < 0 && errno == EINTR);
    *got = count < 0 ? 0 : static_cast<size_t>(count);
    return count < 0 ? IoError::Other(errno) : IoError::Ok();
  }

  // read(2) alone, called in tail position: its return goes straight back
  // to the block loop. Each frame that a system call returns through
  // costs a mispredicted return, since the kernel leaves the return stack
  // of the processor's predictor holding its own addresses.
  ptrdiff_t TryRead(char* buffer, size_t capacity) override {
    return read(fd_.get(), buffer, capacity);
  }

  IoError FinishRead(char* buffer, size_t capacity, size_t* got) override {
    int error = errno;  // the failed read's: nothing has run since
    if (error == EINTR) return Read(buffer, capacity, got);
    *got = 0;
    return IoError::Other(error);
  }

  IoError Close() override { return fd_.Close(); }

 private:
  Descriptor fd_;
};

class PosixOutput : public OutputHandle {
 public:
  PosixOutput(Descriptor fd, FileKind kind) : fd_(std::move(fd)), kind_(kind) {}

  FileKind Kind() override { return kind_; }

  IoError Write(const char* data, size_t size) override {
    auto write_once = [this](const char* bytes, size_t count, size_t* written) {
      ssize_t result;
      do {
        result = write(fd_.get(), bytes, count);
      } while (result < 0 && errno == EINTR);
      *written = result < 0 ? 0 : static_cast<size_t>(result);
      return result < 0 ? IoError::Other(errno) : IoError::Ok();
    };
    return WriteFully(write_once, data, size, IoError::Other(EIO));
  }

  // write(2) alone, as TryRead.
  ptrdiff_t TryWrite(const char* data, size_t size) override {
    return write(fd_.get(), data, size);
  }

  IoError FinishWrite(const char* data, size_t size, ptrdiff_t done) override {
    if (done < 0) {
      int error = errno;  // the failed write's: nothing has run since
      return error == EINTR ? Write(data, size) : IoError::Other(error);
    }
    // As Write: a write that takes nothing fails, a short one goes on.
    if (done == 0) return IoError::Other(EIO);
    return Write(data + done, size - static_cast<size_t>(done));
  }

  IoError Close() override { return fd_.Close(); }

 private:
  Descriptor fd_;
  FileKind kind_;
};

FileKind KindOf(const struct stat& info) {
  if (S_ISCHR(info.st_mode)) return FileKind::kCharDevice;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileKind::kPipe;
  return FileKind::kDisk;
}

class PosixFileSystem : public FileSystem {
 public:
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    Descriptor fd(OpenRetrying(path, O_RDONLY));
    if (fd.get() < 0) return FromErrno(errno, path);
    struct stat info;
    if (fstat(fd.get(), &info) < 0) return IoError::Other(errno);
    // Linux opens a directory for reading; a file it is not.
    if (S_ISDIR(info.st_mode)) return {IoCondition::kAccessDenied, EISDIR};
    if (S_ISREG(info.st_mode)) {
      if (!Lock(fd.get(), LOCK_SH)) return IoError::Other(kSharingViolation);
      input_ = info;
    }
    *file = std::make_unique<PosixInput>(std::move(fd));
    return IoError::Ok();
  }

  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override {
    // Opened without truncation, so that the input file, should it be this
    // one, is refused before it loses its content.
    Descriptor fd(OpenRetrying(path, O_WRONLY | O_CREAT));
    if (fd.get() < 0) return FromErrno(errno, path);
    struct stat info;
    if (fstat(fd.get(), &info) < 0) return IoError::Other(errno);
    if (S_ISREG(info.st_mode)) {
      if (input_ && info.st_dev == input_->st_dev && info.st_ino == input_->st_ino) {
        return IoError::Other(kSharingViolation);
      }
      if (!Lock(fd.get(), LOCK_EX)) return IoError::Other(kSharingViolation);
      if (IoError error = Empty(fd.get(), info); error.failed()) return error;
    }
    *file = std::make_unique<PosixOutput>(std::move(fd), KindOf(info));
    return IoError::Ok();
  }

 private:
  // Truncates the locked output, whose `info` was taken at its opening, to
  // nothing. One that is empty already is only given the times a truncation
  // gives it: on ext4, truncating a file to nothing makes its close wait
  // until every block written since has a place on the disk, which for a
  // new output of 100 MB is a tenth of a second.
  static IoError Empty(int fd, const struct stat& info) {
    if (info.st_size != 0) return ftruncate(fd, 0) < 0 ? IoError::Other(errno) : IoError::Ok();
    const struct timespec modified_now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return futimens(fd, modified_now) < 0 ? IoError::Other(errno) : IoError::Ok();
  }

  std::optional<struct stat> input_;  // the input, when it is a regular file
};

}  // namespace

std::unique_ptr<FileSystem> CreateFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::unique_ptr<FileSystem> CreateUtf8FileSystem() { return CreateFileSystem(); }

IoError OpenStandardInput(std::unique_ptr<InputHandle>* file) {
  Descriptor fd(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  if (fd.get() < 0) return IoError::Other(errno);
  *file = std::make_unique<PosixInput>(std::move(fd));
  return IoError::Ok();
}

}  // namespace linemac
