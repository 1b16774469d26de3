// The playground's one run: linemac on a text, with what linemac-map and
// linemac-check tell of it, for a page that has no file system.
#ifndef LINEMAC_PLAYGROUND_H_
#define LINEMAC_PLAYGROUND_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/hash_key.h"

namespace linemac {

/// Everything one run of the playground shows.
struct PlaygroundResult {
  /// The bytes that reached linemac's output file: after a failure, the
  /// whole 128-byte blocks written before it, as in a file.
  std::string output;
  /// One JSON object: "status" and "report" as linemac gives them (the
  /// report names the module `linemac`), "origins" (each output line's, as
  /// linemac-map's line map writes them, less the file, up to a limit),
  /// "more_origins" (the lines past it), "diagnostics"
  /// (linemac-check's, each with its "length" and "fix" where it has one)
  /// and "omitted" (the warnings and notes past the checker's cap). Strings
  /// keep their bytes as the companions' JSON does: a byte that is not part
  /// of valid UTF-8 as the lone surrogate \udcXX.
  std::string json;
};

/// Runs linemac on `input` with its own limits, the output failing as a
/// full disk past `output_limit` bytes, and checks the same text. The
/// origins of the first `origin_limit` lines are kept: a runaway's writes
/// the page could never show must not take its memory.
PlaygroundResult RunPlayground(std::string_view input, const HashKey& key,
                               size_t output_limit = SIZE_MAX, size_t origin_limit = SIZE_MAX);

/// A JSON array of the lines that the use on input line `line` (from 1)
/// writes, cut as a hover shows them ("…" where there was more).
std::string PlaygroundExpansion(std::string_view input, int64_t line, const HashKey& key);

}  // namespace linemac

#endif  // LINEMAC_PLAYGROUND_H_
