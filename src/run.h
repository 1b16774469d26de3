// The run driver: takes the paths, opens the files, feeds every input line
// to the preprocessor, closes the files and says how the run ended.
#ifndef LINEMAC_RUN_H_
#define LINEMAC_RUN_H_

#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "preprocessor.h"

namespace linemac {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

struct RunResult {
  int status = kExitSuccess;
  std::string report;  // empty after a completed run
};

/// Runs linemac on `arguments` (the words after the program's name; empty
/// ones are skipped). `module_name` is the name the report gives the program.
RunResult Run(const std::vector<std::string>& arguments, FileSystem& files,
              std::string_view module_name, ExpansionLimits limits = {});

}  // namespace linemac

#endif  // LINEMAC_RUN_H_
