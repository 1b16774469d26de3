// A file system of one input, a text in memory, whose output goes to a
// handle that the caller makes: what a run inside the server reads and
// writes instead of files.
#ifndef LINEMAC_LSP_TEXT_INPUT_FILES_H_
#define LINEMAC_LSP_TEXT_INPUT_FILES_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/file.h"
#include "core/text_files.h"

namespace linemac {

/// Opens `text` as the input named `input`; each output created is
/// `make_output()`, a std::unique_ptr<OutputHandle>.
template <typename MakeOutput>
class TextInputFiles : public FileSystem {
 public:
  TextInputFiles(std::string input, std::string_view text, MakeOutput make_output)
      : input_(std::move(input), text), make_output_(std::move(make_output)) {}
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    return input_.OpenInput(path, file);
  }
  IoError CreateOutput(const std::string&, std::unique_ptr<OutputHandle>* file) override {
    *file = make_output_();
    return IoError::Ok();
  }

 private:
  TextFileSystem input_;
  MakeOutput make_output_;
};

}  // namespace linemac

#endif  // LINEMAC_LSP_TEXT_INPUT_FILES_H_
