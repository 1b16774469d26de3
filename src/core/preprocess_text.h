// Runs linemac from a byte string to a byte string, with no file of the
// system's own involved.
#ifndef LINEMAC_PREPROCESS_TEXT_H_
#define LINEMAC_PREPROCESS_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expansion_limits.h"
#include "core/hash_key.h"

namespace linemac {

struct TextResult {
  int status = 0;
  std::string output;  // the bytes that reached the output file
  std::string report;  // the failure report, empty after a completed run
};

/// Runs on `input`; output past `output_limit` bytes fails as a full disk.
/// `key` keys the hash of macro names; the output never depends on it.
TextResult PreprocessText(std::string_view input, const HashKey& key,
                          size_t output_limit = SIZE_MAX, ExpansionLimits limits = {});

}  // namespace linemac

#endif  // LINEMAC_PREPROCESS_TEXT_H_
