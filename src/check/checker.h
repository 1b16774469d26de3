// linemac-check's core: runs linemac's own preprocessor on a file with an
// observer that turns every silent surprise into a diagnostic with a line.
#ifndef LINEMAC_CHECKER_H_
#define LINEMAC_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "check/diagnostic.h"
#include "core/expansion_limits.h"
#include "core/file.h"
#include "core/hash_key.h"

namespace linemac {

struct CheckResult {
  std::vector<Diagnostic> diagnostics;  // in the order of their lines
  size_t omitted = 0;                   // warnings and notes past the limit, not kept
};

/// The most warnings and notes kept for one file, so that memory stays
/// bounded; errors are always kept.
inline constexpr size_t kMaxDiagnostics = 10'000;
/// The most body lines that one use at the top level may replay before the
/// check stops with an expansion-limit error: linemac itself goes on, for
/// days where an expansion doubles at every level.
inline constexpr uint64_t kMaxReplayedLines = 10'000'000;

struct CheckLimits {
  ExpansionLimits expansion;  // the run's bounds on nesting, as in linemac itself
  uint64_t replayed_lines = kMaxReplayedLines;
};

/// Checks the file at `path`, opened through `files`; nothing is written.
/// `key` keys the hash of macro names, as in linemac.
CheckResult CheckFile(FileSystem& files, const std::string& path, const CheckLimits& limits,
                      const HashKey& key);

}  // namespace linemac

#endif  // LINEMAC_CHECKER_H_
