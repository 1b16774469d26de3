// An in-memory file system for a run from bytes to bytes: one input file
// whose bytes are given, and the outputs kept in memory.
#ifndef LINEMAC_TEXT_FILES_H_
#define LINEMAC_TEXT_FILES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/file.h"

namespace linemac {

class TextFileSystem : public FileSystem {
 public:
  /// `input` is the file at `input_path`; the bytes must outlive the run.
  /// Writes that would take an output past `output_limit` bytes fail as a
  /// full disk would.
  TextFileSystem(std::string input_path, std::string_view input, size_t output_limit = SIZE_MAX)
      : input_path_(std::move(input_path)), input_(input), output_limit_(output_limit) {}

  /// The bytes written to `path`, or nullptr when nothing created it.
  const std::string* Output(const std::string& path) const;
  /// The bytes written to `path`, moved out of the file system, so that a
  /// large output is never held twice; empty when nothing created it.
  std::string TakeOutput(const std::string& path);

  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override;
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override;

 private:
  std::string input_path_;
  std::string_view input_;
  size_t output_limit_;
  std::map<std::string, std::string> outputs_;
};

}  // namespace linemac

#endif  // LINEMAC_TEXT_FILES_H_
