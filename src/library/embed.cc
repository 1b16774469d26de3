// The library's public entry points, over the in-memory run.
#include <linemac/linemac.h>

#include "core/preprocess_text.h"
#include "core/random_key.h"

namespace linemac {

NameKey RandomNameKey() {
  HashKey key = SystemRandomKey();
  return {key.k0, key.k1};
}

Result Preprocess(std::string_view input, const NameKey& key, size_t output_limit) {
  TextResult run = PreprocessText(input, HashKey{key.k0, key.k1}, output_limit);
  return {run.status, std::move(run.output), std::move(run.report)};
}

Result Preprocess(std::string_view input) { return Preprocess(input, RandomNameKey()); }

}  // namespace linemac
