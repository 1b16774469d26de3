// The key of the name index from getrandom(2).
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "core/random_key.h"

namespace linemac {

HashKey SystemRandomKey() {
  HashKey key;
  if (getrandom(&key, sizeof key, 0) == static_cast<ssize_t>(sizeof key)) return key;
  key.k0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  key.k1 = reinterpret_cast<uintptr_t>(&key) ^ static_cast<uint64_t>(getpid());
  return key;
}

}  // namespace linemac
