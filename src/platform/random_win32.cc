// The key of the name index from BCryptGenRandom.
// bcrypt.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <chrono>
#include <cstdint>

#include "core/random_key.h"

namespace linemac {

HashKey SystemRandomKey() {
  HashKey key;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&key), sizeof key,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0) {
    return key;
  }
  key.k0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  key.k1 = reinterpret_cast<uintptr_t>(&key) ^ GetCurrentProcessId();
  return key;
}

}  // namespace linemac
