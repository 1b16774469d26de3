// SipHash, the keyed hash of names: with a secret key, no input can be built
// whose names share slots of the name index.
#ifndef LINEMAC_SIPHASH_H_
#define LINEMAC_SIPHASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/hash_key.h"

namespace linemac {

namespace siphash_detail {

constexpr uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// One load where the machine is little-endian: the byte-by-byte form is
// not always folded into one.
template <typename Word>
Word LittleEndian(const unsigned char* p) {
  Word value = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&value, p, sizeof value);
#else
  for (int i = sizeof value - 1; i >= 0; --i) value = (value << 8) | p[i];
#endif
  return value;
}

inline uint64_t LittleEndian64(const unsigned char* p) { return LittleEndian<uint64_t>(p); }
inline uint32_t LittleEndian32(const unsigned char* p) { return LittleEndian<uint32_t>(p); }

}  // namespace siphash_detail

/// The `size` (below 8) bytes at `p` as a little-endian word, the bytes
/// above them zero: two overlapping loads, or three single bytes, that read
/// only those bytes and take no loop.
inline uint64_t ShortWord(const unsigned char* p, size_t size) {
  using siphash_detail::LittleEndian32;
  if (size >= 4) {
    return LittleEndian32(p) | static_cast<uint64_t>(LittleEndian32(p + size - 4))
                                   << (8 * (size - 4));
  }
  if (size == 0) return 0;
  return p[0] | static_cast<uint64_t>(p[size / 2]) << (8 * (size / 2)) |
         static_cast<uint64_t>(p[size - 1]) << (8 * (size - 1));
}

namespace siphash_detail {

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

namespace siphash_detail {

inline State Start(const HashKey& key) {
  return State{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
               key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
}

template <int C>
void Absorb(State& s, uint64_t word) {
  s.v3 ^= word;
  for (int i = 0; i < C; ++i) s.Round();
  s.v0 ^= word;
}

template <int D>
uint64_t Finish(State& s) {
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace siphash_detail

/// The state SipHash starts from under one key, the key mixed in: kept by
/// whoever hashes many messages under that key, which then start from it at
/// no cost.
struct SipHashStart {
  explicit SipHashStart(const HashKey& key) : state(siphash_detail::Start(key)) {}
  siphash_detail::State state;
};

/// SipHash-C-D of `data` under the key of `start`: C rounds per 8-byte
/// word, D at the end.
template <int C, int D>
uint64_t SipHash(const SipHashStart& start, std::string_view data) {
  using siphash_detail::LittleEndian64;
  siphash_detail::State s = start.state;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  size_t whole = size - size % 8;
  for (size_t i = 0; i < whole; i += 8) siphash_detail::Absorb<C>(s, LittleEndian64(p + i));
  siphash_detail::Absorb<C>(s,
                            static_cast<uint64_t>(size) << 56 | ShortWord(p + whole, size - whole));
  return siphash_detail::Finish<D>(s);
}

/// SipHash-C-D of a message of `size` bytes, at most 8, given as the
/// little-endian word `word` of its bytes with zeros above them (ShortWord):
/// the same value as SipHash's, without its loop or its loads.
template <int C, int D>
uint64_t SipHashOfWord(const SipHashStart& start, size_t size, uint64_t word) {
  siphash_detail::State s = start.state;
  uint64_t last = static_cast<uint64_t>(size) << 56;
  if (size == 8) {
    siphash_detail::Absorb<C>(s, word);
  } else {
    last |= word;
  }
  siphash_detail::Absorb<C>(s, last);
  return siphash_detail::Finish<D>(s);
}

/// The hash of a macro name: SipHash-1-3, fast on short names.
inline uint64_t HashName(const SipHashStart& start, std::string_view name) {
  return SipHash<1, 3>(start, name);
}

/// HashName of a name of `size` bytes, at most 8, given as its word.
inline uint64_t HashShortName(const SipHashStart& start, size_t size, uint64_t word) {
  return SipHashOfWord<1, 3>(start, size, word);
}

}  // namespace linemac

#endif  // LINEMAC_SIPHASH_H_
