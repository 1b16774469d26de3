// A plain reading of linemac's language, for the tests and the fuzzer to
// compare the real thing with: a stack of frames, names looked up one by
// one, every body line substituted byte by byte, nothing packed or cached.
#ifndef LINEMAC_TESTS_REFERENCE_MODEL_H_
#define LINEMAC_TESTS_REFERENCE_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace linemac {

struct ModelResult {
  bool overflow = false;   // the run ends with "Stack overflow"
  bool cut_short = false;  // the output outgrew the limit, and the run stopped there
  std::string output;      // what reaches the output file: whole 128-byte blocks after an overflow
};

/// What linemac makes of `input` with at most `depth` active expansions
/// holding at most `memory` bytes; the model stops once its output holds
/// more than `output_limit` bytes.
ModelResult ModelPreprocess(std::string_view input, size_t depth, size_t memory,
                            size_t output_limit = SIZE_MAX);

}  // namespace linemac

#endif  // LINEMAC_TESTS_REFERENCE_MODEL_H_
