// Files for a run whose output nobody reads: the input opened as linemac
// would open it, and every output discarded.
#ifndef LINEMAC_DISCARDING_FILES_H_
#define LINEMAC_DISCARDING_FILES_H_

#include <memory>
#include <string>

#include "core/file.h"

namespace linemac {

class DiscardingFiles : public FileSystem {
 public:
  /// The input from `files`, opened by its path.
  explicit DiscardingFiles(FileSystem& files) : files_(files) {}

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override;
  /// Every output is discarded; no file is created.
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override;

 private:
  FileSystem& files_;
};

}  // namespace linemac

#endif  // LINEMAC_DISCARDING_FILES_H_
