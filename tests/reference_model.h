// A plain reading of linemac's language, for the tests and the fuzzer to
// compare the real thing with: a stack of frames, names looked up one by
// one, every body line substituted byte by byte, nothing packed or cached.
#ifndef LINEMAC_TESTS_REFERENCE_MODEL_H_
#define LINEMAC_TESTS_REFERENCE_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace linemac {

/// Where an output line came from: the input line of its text, and the uses
/// that replayed it, innermost first (each its macro's name and the input
/// line of the #usemacro).
struct ModelOrigin {
  int64_t line = 0;
  std::vector<std::pair<std::string, int64_t>> uses;
};

struct ModelResult {
  bool overflow = false;   // the run ends with "Stack overflow"
  bool cut_short = false;  // the output outgrew the limit, and the run stopped there
  std::string output;      // what reaches the output file: whole 128-byte blocks after an overflow
  std::vector<ModelOrigin> origins;  // of every line the run wrote, cut short or not
};

/// What linemac makes of `input` with at most `depth` active expansions
/// holding at most `memory` bytes; the model stops once its output holds
/// more than `output_limit` bytes.
ModelResult ModelPreprocess(std::string_view input, size_t depth, size_t memory,
                            size_t output_limit = SIZE_MAX);

}  // namespace linemac

#endif  // LINEMAC_TESTS_REFERENCE_MODEL_H_
