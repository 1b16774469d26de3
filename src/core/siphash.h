// SipHash, the keyed hash of names: with a secret key, no input can be built
// whose names share slots of the name index.
#ifndef LINEMAC_SIPHASH_H_
#define LINEMAC_SIPHASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/hash_key.h"

namespace linemac {

namespace siphash_detail {

constexpr uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

inline uint64_t LittleEndian64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;  // compilers make this one load on little-endian machines
}

struct State {
  uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
  }
};

}  // namespace siphash_detail

/// SipHash-C-D of `data` under `key`: C rounds per 8-byte word, D at the end.
template <int C, int D>
uint64_t SipHash(const HashKey& key, std::string_view data) {
  using siphash_detail::LittleEndian64;
  siphash_detail::State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
                          key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  size_t whole = size - size % 8;
  auto absorb = [&s](uint64_t word) {
    s.v3 ^= word;
    for (int i = 0; i < C; ++i) s.Round();
    s.v0 ^= word;
  };
  for (size_t i = 0; i < whole; i += 8) absorb(LittleEndian64(p + i));
  uint64_t last = static_cast<uint64_t>(size) << 56;
  for (size_t i = whole; i < size; ++i) last |= static_cast<uint64_t>(p[i]) << (8 * (i - whole));
  absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

/// The hash of a macro name: SipHash-1-3, fast on short names.
inline uint64_t HashName(const HashKey& key, std::string_view name) {
  return SipHash<1, 3>(key, name);
}

}  // namespace linemac

#endif  // LINEMAC_SIPHASH_H_
