// The functions the WebAssembly module exports to JavaScript. The caller
// writes the input into the module's memory (linemac_web_alloc), runs it, and
// reads the result's bytes where linemac_web_output and linemac_web_json
// point, until the next call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "core/random_key.h"
#include "web/playground.h"

namespace {

linemac::PlaygroundResult last;
std::string last_expansion;

}  // namespace

extern "C" {

/// A block of `size` bytes for the input, freed by linemac_web_free.
void* linemac_web_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void linemac_web_free(void* block) { std::free(block); }

/// Runs the playground on `size` bytes at `input`, output past
/// `output_limit` bytes failing as a full disk, the origins of
/// `origin_limit` lines kept (0: no limit). Returns 0, or 1 where even the
/// result could not be held.
int linemac_web_run(const char* input, size_t size, size_t output_limit, size_t origin_limit) {
  last = {};
  try {
    last = linemac::RunPlayground(std::string_view(input, size), linemac::SystemRandomKey(),
                                  output_limit == 0 ? SIZE_MAX : output_limit,
                                  origin_limit == 0 ? SIZE_MAX : origin_limit);
  } catch (const std::bad_alloc&) {
    last = {};
    return 1;
  }
  return 0;
}

const char* linemac_web_output() { return last.output.data(); }
size_t linemac_web_output_size() { return last.output.size(); }
const char* linemac_web_json() { return last.json.data(); }
size_t linemac_web_json_size() { return last.json.size(); }

/// The expansion of the use on `line` (from 1) of the input, as a JSON array
/// of lines; its bytes at linemac_web_expansion.
int linemac_web_expand(const char* input, size_t size, int32_t line) {
  last_expansion.clear();
  try {
    last_expansion = linemac::PlaygroundExpansion(std::string_view(input, size), line,
                                                  linemac::SystemRandomKey());
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

const char* linemac_web_expansion() { return last_expansion.data(); }
size_t linemac_web_expansion_size() { return last_expansion.size(); }

}  // extern "C"
