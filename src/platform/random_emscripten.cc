// The key of the name index from getentropy, which WebAssembly's runtime
// fills from the browser's or node's random source.
#include <sys/random.h>

#include <chrono>
#include <cstddef>  // sys/random.h of this libc needs size_t first
#include <cstdint>

#include "core/random_key.h"

namespace linemac {

HashKey SystemRandomKey() {
  HashKey key;
  if (getentropy(&key, sizeof key) == 0) return key;
  key.k0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  key.k1 = reinterpret_cast<uintptr_t>(&key);
  return key;
}

}  // namespace linemac
