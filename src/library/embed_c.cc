// The library's C entry points, over the same in-memory run as the C++ ones.
// No exception leaves them: each is caught here and becomes a status.
#include <linemac/linemac_c.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/preprocess_text.h"
#include "core/random_key.h"

namespace {

// What a result's texts point into: the run's own strings, moved here, so
// that a large output is never copied.
struct HeldTexts {
  std::string output;
  std::string report;
};

void Clear(linemac_result* result) { *result = linemac_result{nullptr, 0, nullptr, 0, nullptr}; }

linemac_status Preprocess(std::string_view input, const linemac_key* key, size_t output_limit,
                          linemac_result* result) {
  linemac::HashKey hash_key =
      key != nullptr ? linemac::HashKey{key->k0, key->k1} : linemac::SystemRandomKey();
  linemac::TextResult run = linemac::PreprocessText(input, hash_key, output_limit);
  auto* held = new HeldTexts{std::move(run.output), std::move(run.report)};
  *result = linemac_result{held->output.data(), held->output.size(), held->report.data(),
                           held->report.size(), held};
  return run.status == 0 ? LINEMAC_OK : LINEMAC_FAILED;
}

}  // namespace

extern "C" linemac_status linemac_preprocess(const char* input, size_t input_size,
                                             const linemac_key* key, size_t output_limit,
                                             linemac_result* result) {
  if (result == nullptr) return LINEMAC_INVALID_ARGUMENT;
  Clear(result);
  if (input == nullptr && input_size != 0) return LINEMAC_INVALID_ARGUMENT;
  try {
    return Preprocess(std::string_view(input, input_size), key, output_limit, result);
  } catch (const std::bad_alloc&) {
    return LINEMAC_NO_MEMORY;
  } catch (const std::length_error&) {  // a string longer than it can be
    return LINEMAC_NO_MEMORY;
  } catch (...) {
    return LINEMAC_INTERNAL_ERROR;
  }
}

extern "C" void linemac_result_free(linemac_result* result) {
  if (result == nullptr) return;
  delete static_cast<HeldTexts*>(result->internal);
  Clear(result);
}
