// The byte-string entry point, over the in-memory file system.
#include "preprocess_text.h"

#include "memory_file.h"
#include "report.h"
#include "run.h"

namespace linemac {

TextResult PreprocessText(std::string_view input, size_t output_limit, ExpansionLimits limits) {
  MemoryFileSystem files;
  files.SetWriteLimit(output_limit);
  files.AddFile("fin", std::string(input));
  RunResult run = Run({}, files, limits);
  // A null pointer becomes empty output. Otherwise the text is copied into the result, since
  // `files` does not outlive this function.
  const std::string* output = files.Contents("fout");
  return {run.status, output ? *output : std::string(),
          run.failure ? FormatReport(*run.failure, "linemac") : std::string()};
}

}  // namespace linemac
