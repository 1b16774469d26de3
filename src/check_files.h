// The files of a check: the input as linemac would open it, or a handle
// given, and an output that goes nowhere.
#ifndef LINEMAC_CHECK_FILES_H_
#define LINEMAC_CHECK_FILES_H_

#include <memory>
#include <string>

#include "file.h"

namespace linemac {

class CheckFiles : public FileSystem {
 public:
  /// The input from `files`, opened by its path.
  explicit CheckFiles(FileSystem& files) : files_(&files) {}
  /// The input `input`, already open, whatever the path.
  explicit CheckFiles(std::unique_ptr<InputHandle> input) : input_(std::move(input)) {}

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override;
  /// Every output is discarded; no file is created.
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override;

 private:
  FileSystem* files_ = nullptr;
  std::unique_ptr<InputHandle> input_;
};

}  // namespace linemac

#endif  // LINEMAC_CHECK_FILES_H_
