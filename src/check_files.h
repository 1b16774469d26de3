// The files of a check: the input as linemac would open it, and an output
// that goes nowhere.
#ifndef LINEMAC_CHECK_FILES_H_
#define LINEMAC_CHECK_FILES_H_

#include <memory>
#include <string>

#include "file.h"

namespace linemac {

class CheckFiles : public FileSystem {
 public:
  /// The input from `files`, opened by its path.
  explicit CheckFiles(FileSystem& files) : files_(files) {}

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override;
  /// Every output is discarded; no file is created.
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override;

 private:
  FileSystem& files_;
};

}  // namespace linemac

#endif  // LINEMAC_CHECK_FILES_H_
