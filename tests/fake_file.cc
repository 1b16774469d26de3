// In-memory files with injected failures.
#include "fake_file.h"

#include <algorithm>
#include <cstring>

#include "platform/write_fully.h"

namespace linemac {

namespace {
// Keeps files as strings in a map and serves them through input and output handles. Opens, reads,
// writes and closes go through FakeFileSystem::Call, which numbers them per operation and returns
// an injected error when one is due. The handles refer back to the file system for its limits and
// counters, and to the map's own strings for the bytes, so both must outlive them. A read or write
// can run whole, or as an attempt followed by its finishing call.
constexpr int kNoProgress = 5;
}  // namespace

class FakeFileSystem::Input : public InputHandle {
 public:
  Input(FakeFileSystem& files, const std::string& contents) : files_(files), contents_(contents) {}

  IoError Read(char* buffer, size_t capacity, size_t* got) override {
    *got = 0;
    // Counted before any bytes are handed out, so an injected failure leaves `pos_` where it was
    // and a later read loses nothing.
    IoError error = files_.Call(FileOperation::kRead);
    if (error.failed()) return error;
    *got = std::min({capacity, contents_.size() - pos_, files_.read_limit_});
    std::memcpy(buffer, contents_.data() + pos_, *got);
    pos_ += *got;
    return error;
  }

  // The attempt keeps its failure for FinishRead, as a system keeps errno.
  ptrdiff_t TryRead(char* buffer, size_t capacity) override {
    size_t got = 0;
    failure_ = Read(buffer, capacity, &got);
    return failure_.failed() ? -1 : static_cast<ptrdiff_t>(got);
  }

  IoError FinishRead(char* /*buffer*/, size_t /*capacity*/, size_t* got) override {
    *got = 0;
    return failure_;
  }

  IoError Close() override { return files_.Call(FileOperation::kCloseInput); }

 private:
  FakeFileSystem& files_;
  const std::string& contents_;
  size_t pos_ = 0;
  IoError failure_;
};

class FakeFileSystem::Output : public OutputHandle {
 public:
  Output(FakeFileSystem& files, std::string& contents) : files_(files), contents_(contents) {}

  FileKind Kind() override { return files_.output_kind_; }

  IoError Write(const char* data, size_t size) override {
    IoError error = Begin(size);
    if (error.failed()) return error;
    return Finish(data, size);
  }

  // The first attempt alone; FinishWrite makes the others.
  ptrdiff_t TryWrite(const char* data, size_t size) override {
    failure_ = Begin(size);
    if (failure_.failed()) return -1;
    // May take less than `size`, even 0; the caller passes the count on to FinishWrite as `done`.
    size_t taken = Take(data, size);
    return static_cast<ptrdiff_t>(taken);
  }

  IoError FinishWrite(const char* data, size_t size, ptrdiff_t done) override {
    if (done < 0) return failure_;
    if (done == 0) return IoError::Other(kNoProgress);
    // Goes on without Begin, so a write split in two still counts as one call and one recorded
    // size. With a chunk of 4, a write of 10 bytes gives `done` = 4 here, leaving 6 from `data +
    // 4`.
    return Finish(data + done, size - static_cast<size_t>(done));
  }

  IoError Close() override { return files_.Call(FileOperation::kCloseOutput); }

 private:
  // Counts the write, and tells whether it fails at once.
  IoError Begin(size_t size) {
    IoError error = files_.Call(FileOperation::kWrite);
    if (error.failed()) return error;
    // A write that does not fit is refused whole, with nothing stored: at a limit of 10 with 8
    // bytes held, 3 more fail and 2 pass. Subtracting avoids the overflow that adding `size` could
    // cause.
    if (size > files_.write_limit_ - contents_.size()) return IoError::Other(kDiskFull);
    if (files_.record_write_sizes_) files_.write_sizes_.push_back(size);
    return IoError::Ok();
  }
  // Each attempt takes at most the set number of bytes, as a pipe or a
  // device may; the loop that finishes the write is the backends' own.
  size_t Take(const char* data, size_t size) {
    size_t taken = std::min(size, files_.write_chunk_);
    contents_.append(data, taken);
    return taken;
  }
  IoError Finish(const char* data, size_t size) {
    auto write_once = [this](const char* bytes, size_t count, size_t* written) {
      *written = Take(bytes, count);
      return IoError::Ok();
    };
    return WriteFully(write_once, data, size, IoError::Other(kNoProgress));
  }

  IoError failure_;
  FakeFileSystem& files_;
  std::string& contents_;
};

void FakeFileSystem::AddFile(const std::string& path, std::string contents) {
  files_[path] = std::move(contents);
}

const std::string* FakeFileSystem::Contents(const std::string& path) const {
  auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

void FakeFileSystem::FailAt(FileOperation operation, int nth, IoError error) {
  // `nth` counts from the file system's first call of the operation, not from here: after two
  // reads, 3 means the next one.
  faults_.push_back({operation, nth, error});
}

IoError FakeFileSystem::Call(FileOperation operation) {
  // Counted first, so the first call is number 1. Failed calls count too, and a fault fires once
  // because the count moves past it.
  int call = ++calls_[static_cast<size_t>(operation)];
  for (const Fault& fault : faults_) {
    if (fault.operation == operation && fault.nth == call) {
      fault_fired_ = true;
      return fault.error;
    }
  }
  return IoError::Ok();
}

IoError FakeFileSystem::OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) {
  IoError error = Call(FileOperation::kOpenInput);
  if (error.failed()) return error;
  auto found = files_.find(path);
  if (found == files_.end()) return {IoCondition::kFileNotFound, 2};
  input_path_ = path;
  *file = std::make_unique<Input>(*this, found->second);
  return error;
}

IoError FakeFileSystem::CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) {
  IoError error = Call(FileOperation::kCreateOutput);
  if (error.failed()) return error;
  // Emptying the string that an open Input reads from would pull its bytes away, so the path last
  // opened for input is refused, even after that input is closed.
  if (path == input_path_) return IoError::Other(kSharingViolation);
  // Creates the entry or reuses it. Map elements stay in place as others are added, so the
  // Output's reference holds and Contents sees each write at once.
  std::string& contents = files_[path];
  contents.clear();
  *file = std::make_unique<Output>(*this, contents);
  return error;
}

}  // namespace linemac
