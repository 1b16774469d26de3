// The run driver: takes the paths, opens the files, feeds every input line
// to the preprocessor, closes the files and says how the run ended.
#ifndef LINEMAC_RUN_H_
#define LINEMAC_RUN_H_

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/expansion_limits.h"
#include "core/failure.h"
#include "core/file.h"
#include "core/hash_key.h"
#include "core/observer.h"

namespace linemac {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

struct RunResult {
  int status = kExitSuccess;
  std::optional<Failure> failure;  // empty after a completed run
};

/// Runs linemac on `arguments` (the words after the program's name; empty
/// ones are skipped), telling `observer`, if any, how each line fares.
/// `key` keys the hash of macro names; the program draws it at random.
RunResult Run(const std::vector<std::string>& arguments, FileSystem& files, ExpansionLimits limits,
              Observer* observer, const HashKey& key);

/// Calls `run` (which returns a RunResult) and turns memory running out
/// anywhere in it into the out-of-memory failure. The entry points put all
/// their work in it, from taking the arguments on.
template <typename Body>
RunResult RunGuarded(const Body& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return {kExitFailure, Failure::OutOfMemory()};
  }
}

}  // namespace linemac

#endif  // LINEMAC_RUN_H_
