// In-memory files for the byte-string entry point.
#include "core/text_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace linemac {

namespace {

// The number goes out beside the condition, in the place where the Win32 backend puts the system's
// own code.
constexpr int kFileNotFound = 2;

class TextInput : public InputHandle {
 public:
  explicit TextInput(std::string_view bytes) : bytes_(bytes) {}

  IoError Read(char* buffer, size_t capacity, size_t* got) override {
    *got = std::min(capacity, bytes_.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (*got > 0) std::memcpy(buffer, bytes_.data(), *got);
    // Shrinking the view is the only read position kept; once it is empty, each further Read
    // succeeds with `*got` at 0, which marks the end.
    bytes_.remove_prefix(*got);
    return IoError::Ok();
  }

  IoError Close() override { return IoError::Ok(); }

 private:
  std::string_view bytes_;  // what is left to read
};

class TextOutput : public OutputHandle {
 public:
  TextOutput(std::string& bytes, size_t limit) : bytes_(bytes), limit_(limit) {}

  FileKind Kind() override { return FileKind::kDisk; }

  IoError Write(const char* data, size_t size) override {
    // Subtracting avoids the overflow that adding `size` could cause. The string is cleared at
    // creation and grows only here, so it stays within the limit. With a limit of 10 and 8 bytes
    // held, a write of 3 fails and appends nothing.
    if (size > limit_ - bytes_.size()) return IoError::Other(kDiskFull);
    bytes_.append(data, size);
    return IoError::Ok();
  }

  IoError Close() override { return IoError::Ok(); }

 private:
  std::string& bytes_;
  size_t limit_;
};

}  // namespace

const std::string* TextFileSystem::Output(const std::string& path) const {
  auto found = outputs_.find(path);
  return found == outputs_.end() ? nullptr : &found->second;
}

std::string TextFileSystem::TakeOutput(const std::string& path) {
  auto found = outputs_.find(path);
  return found == outputs_.end() ? std::string() : std::move(found->second);
}

IoError TextFileSystem::OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) {
  if (path != input_path_) return {IoCondition::kFileNotFound, kFileNotFound};
  *file = std::make_unique<TextInput>(input_);
  return IoError::Ok();
}

IoError TextFileSystem::CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) {
  if (path == input_path_) return IoError::Other(kSharingViolation);
  // Map entries stay put as others are added, so the handle's reference holds while further
  // outputs are created. The file system must outlive the handle.
  std::string& bytes = outputs_[path];
  bytes.clear();
  *file = std::make_unique<TextOutput>(bytes, output_limit_);
  return IoError::Ok();
}

}  // namespace linemac
