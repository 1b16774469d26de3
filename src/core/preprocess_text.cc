// The byte-string entry point, over in-memory files.
#include "core/preprocess_text.h"

#include "core/report.h"
#include "core/run.h"
#include "core/text_files.h"

namespace linemac {

TextResult PreprocessText(std::string_view input, const HashKey& key, size_t output_limit,
                          ExpansionLimits limits) {
  TextFileSystem files("fin", input, output_limit);
  RunResult run = Run({}, files, limits, nullptr, key);
  // The output moves into the result: copied, a large one would be held twice.
  return {run.status, files.TakeOutput("fout"),
          run.failure ? FormatReport(*run.failure, "linemac") : std::string()};
}

}  // namespace linemac
