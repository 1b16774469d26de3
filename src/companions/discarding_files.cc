// A file system that opens inputs through another and discards every output.
#include "companions/discarding_files.h"

namespace linemac {

namespace {

class DiscardedOutput : public OutputHandle {
 public:
  FileKind Kind() override { return FileKind::kDiscarded; }
  IoError Write(const char*, size_t) override { return IoError::Ok(); }
  ptrdiff_t TryWrite(const char*, size_t size) override { return static_cast<ptrdiff_t>(size); }
  IoError Close() override { return IoError::Ok(); }
};

}  // namespace

IoError DiscardingFiles::OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) {
  return files_.OpenInput(path, file);
}

IoError DiscardingFiles::CreateOutput(const std::string&, std::unique_ptr<OutputHandle>* file) {
  *file = std::make_unique<DiscardedOutput>();
  return IoError::Ok();
}

}  // namespace linemac
