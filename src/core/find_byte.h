// The first place of one byte in a short stretch of text, without a call.
#ifndef LINEMAC_FIND_BYTE_H_
#define LINEMAC_FIND_BYTE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linemac {

#if defined(__SSE2__)
/// The places of a byte among the `size` (4 to 15) bytes at `at`, as bits
/// (bit i for byte i), from one compare with `wanted` (the byte in every
/// lane) of two overlapping loads: the first eight bytes and the last eight,
/// or four and four.
inline unsigned MatchesInShortStretch(const char* at, size_t size, __m128i wanted) {
  __m128i chunk;
  size_t half;
  if (size >= 8) {
    half = 8;
    uint64_t head, tail;
    std::memcpy(&head, at, 8);
    std::memcpy(&tail, at + size - 8, 8);
    chunk = _mm_set_epi64x(static_cast<int64_t>(tail), static_cast<int64_t>(head));
  } else {
    half = 4;
    uint32_t head, tail;
    std::memcpy(&head, at, 4);
    std::memcpy(&tail, at + size - 4, 4);
    chunk = _mm_cvtsi64_si128(static_cast<int64_t>(uint64_t{tail} << 32 | head));
  }
  auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
  unsigned low = bits & ((1u << half) - 1);
  // The second load's byte i stands at size - half + i; those below half
  // are the first's again.
  unsigned high = (bits >> half & ((1u << half) - 1)) >> (2 * half - size);
  return low | high << half;
}
#endif

/// The first `byte` in [begin, end), or end. On x86-64 one 16-byte compare
/// takes sixteen bytes: a stretch of sixteen or more in whole loads (two a
/// step while more than 32 bytes are left), its last sixteen loaded again
/// where they overlap those compared; one of 4 to 15 bytes in one compare
/// of its first and last halves (eight and eight, or four and four); fewer,
/// and elsewhere, a plain loop. For the names and short lines that a call
/// to memchr would cost more than they hold.
inline const char* FindByte(const char* begin, const char* end, char byte) {
#if defined(__SSE2__)
  const auto size = static_cast<size_t>(end - begin);
  const __m128i wanted = _mm_set1_epi8(byte);
  auto matches = [&](__m128i chunk) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
  };
  if (size >= 16) {
    const char* at = begin;
    // Thirty-two bytes a step while more than that are left: the two
    // compares are tested at once, and told apart only where one matches.
    for (; end - at > 32; at += 32) {
      __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
      __m128i second =
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), wanted);
      if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) {
        auto found = static_cast<unsigned>(_mm_movemask_epi8(first));
        if (found != 0) return at + std::countr_zero(found);
        return at + 16 + std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(second)));
      }
    }
    for (; end - at > 16; at += 16) {
      unsigned found = matches(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
      if (found != 0) return at + std::countr_zero(found);
    }
    at = end - 16;
    unsigned found = matches(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    return found != 0 ? at + std::countr_zero(found) : end;
  }
  if (size >= 4) {
    unsigned found = MatchesInShortStretch(begin, size, wanted);
    return found != 0 ? begin + std::countr_zero(found) : end;
  }
#endif
  return std::find(begin, end, byte);
}

}  // namespace linemac

#endif  // LINEMAC_FIND_BYTE_H_
