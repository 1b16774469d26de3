// An in-memory file system that can be told to fail any operation, hand out
// reads and take writes in small pieces, and record what was written: the
// test double behind every failure test.
#ifndef LINEMAC_TESTS_FAKE_FILE_H_
#define LINEMAC_TESTS_FAKE_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"

namespace linemac {

enum class FileOperation {
  kOpenInput,
  kCreateOutput,
  kRead,
  kWrite,
  kCloseInput,
  kCloseOutput,
  kCount,  // the number of operations, not one of them
};

class FakeFileSystem : public FileSystem {
 public:
  void AddFile(const std::string& path, std::string contents);
  /// The file's bytes, or nullptr when there is no such file.
  const std::string* Contents(const std::string& path) const;

  /// Makes call number `nth` (from 1) of `operation` fail with `error`.
  void FailAt(FileOperation operation, int nth, IoError error);
  /// Whether a failure set with FailAt has been handed out.
  bool FaultFired() const { return fault_fired_; }
  /// The kind every created output reports.
  void SetOutputKind(FileKind kind) { output_kind_ = kind; }
  /// Reads hand out at most this many bytes, to imitate pipes and devices.
  void SetReadLimit(size_t limit) { read_limit_ = limit; }
  /// Writes that would take the output past `limit` bytes fail as a full disk.
  void SetWriteLimit(size_t limit) { write_limit_ = limit; }
  /// Each attempt to write takes at most `bytes` bytes; 0 makes writes stall.
  void SetWriteChunk(size_t bytes) { write_chunk_ = bytes; }
  /// Keeps the size of every write from now on, for WriteSizes().
  void RecordWriteSizes() { record_write_sizes_ = true; }
  const std::vector<size_t>& WriteSizes() const { return write_sizes_; }

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override;
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override;

 private:
  class Input;
  class Output;
  friend class Input;
  friend class Output;

  // The error for this call of `operation`, counting it.
  IoError Call(FileOperation operation);

  std::map<std::string, std::string> files_;
  std::string input_path_;
  struct Fault {
    FileOperation operation;
    int nth;
    IoError error;
  };
  std::vector<Fault> faults_;
  bool fault_fired_ = false;
  std::array<int, static_cast<size_t>(FileOperation::kCount)> calls_{};
  FileKind output_kind_ = FileKind::kDisk;
  size_t read_limit_ = SIZE_MAX;
  size_t write_limit_ = SIZE_MAX;
  size_t write_chunk_ = SIZE_MAX;
  bool record_write_sizes_ = false;
  std::vector<size_t> write_sizes_;
};

}  // namespace linemac

#endif  // LINEMAC_TESTS_FAKE_FILE_H_
