// The key of the hash of macro names.
#ifndef LINEMAC_HASH_KEY_H_
#define LINEMAC_HASH_KEY_H_

#include <cstdint>

namespace linemac {

/// A 128-bit hash key. The program draws it at random for every run
/// (SystemRandomKey); tests choose their own.
struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

}  // namespace linemac

#endif  // LINEMAC_HASH_KEY_H_
