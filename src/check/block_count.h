// Counts the lines of a block of raw input and tells whether it may hold a
// byte that the checker reads closer: a CR or a Ctrl-Z.
#ifndef LINEMAC_BLOCK_COUNT_H_
#define LINEMAC_BLOCK_COUNT_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/block_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linemac {

/// Sixteen bytes, so that it comes back in registers.
struct BlockCount {
  size_t lines = 0;         // the LFs
  uint32_t after_last = 0;  // the bytes after the last LF, or all of them where none
  // A control byte from VT to US is among them: a CR or a Ctrl-Z may be.
  bool odd = false;
};

/// The byte-at-a-time count, built on every target so that it is tested
/// everywhere.
BlockCount CountBlockPortable(const char* bytes, size_t size);

/// What linemac reads at a time, and so the size of nearly every block.
inline constexpr size_t kWholeBlock = 128;

namespace block_count {

inline constexpr char kCr = '\r';
inline constexpr char kCtrlZ = 26;
inline constexpr unsigned char kLastOdd = 0x1F;  // US

}  // namespace block_count

/// Whether `c` is one of the control bytes from VT (after LF) to US, among
/// which a CR and a Ctrl-Z are: the few others only take a block the longer
/// way.
constexpr bool IsOddByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte > '\n' && byte <= block_count::kLastOdd;
}
static_assert(IsOddByte(block_count::kCr) && IsOddByte(block_count::kCtrlZ) && !IsOddByte('\n') &&
              !IsOddByte('\t') && !IsOddByte(' '));

#if defined(__SSE2__)
namespace block_count {

constexpr size_t kLanes = 16;
// A byte lane counts at most 255 LFs, one a chunk.
constexpr size_t kMostChunks = 255;

// Adds the LFs of `chunks` chunks of 16 bytes from `bytes` to `count`, and
// whether an odd byte is among them. Inlined with a constant count, the loop
// is unrolled for the usual block.
[[gnu::always_inline]] inline void CountChunks(const char* bytes, size_t chunks,
                                               BlockCount& count) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i first_odd = _mm_set1_epi8('\n' + 1);
  // A match is -1: taking it away counts up.
  __m128i lanes = _mm_setzero_si128();
  // The least byte less VT, wrapping: below 0x1F - VT + 1 where one is odd.
  __m128i least = _mm_set1_epi8(-1);
  for (size_t i = 0; i < chunks; ++i) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i * kLanes));
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, lf));
    least = _mm_min_epu8(least, _mm_sub_epi8(chunk, first_odd));
  }
  __m128i totals = _mm_sad_epu8(lanes, _mm_setzero_si128());
  count.lines += static_cast<size_t>(_mm_cvtsi128_si32(totals)) +
                 static_cast<size_t>(_mm_extract_epi16(totals, 4));
  // Odd where some lane is at most US - VT.
  __m128i bound = _mm_set1_epi8(kLastOdd - '\n' - 1);
  count.odd |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, bound), least)) != 0;
}

// The bytes after the last LF of the `size` bytes from `bytes`, a whole
// number of chunks that hold one.
inline size_t AfterLastLf(const char* bytes, size_t size) {
  const __m128i lf = _mm_set1_epi8('\n');
  for (size_t at = size;; at -= kLanes) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - kLanes));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf))))
      return size - at + static_cast<size_t>(std::countl_zero(bits)) - 16;
  }
}

}  // namespace block_count

/// Counts `size` bytes (below 4 GiB: a block) from `bytes`, with vector
/// compares where the target has them (SSE2), else a byte at a time (the
/// portable count). Inline, for the scan of every block.
[[gnu::always_inline]] inline BlockCount CountBlock(const char* bytes, size_t size) {
  using block_count::AfterLastLf;
  using block_count::CountChunks;
  using block_count::kLanes;
  using block_count::kMostChunks;
  BlockCount count;
  size_t done = 0;
  if (size == kWholeBlock) {
    CountChunks(bytes, kWholeBlock / kLanes, count);
    done = kWholeBlock;
  } else {
    while (size - done >= kLanes) {
      size_t chunks = std::min((size - done) / kLanes, kMostChunks);
      CountChunks(bytes + done, chunks, count);
      done += chunks * kLanes;
    }
  }
  count.after_last = static_cast<uint32_t>(count.lines > 0 ? AfterLastLf(bytes, done) : done);
  if (done == size) return count;
  // The bytes short of a chunk, one at a time.
  BlockCount tail = CountBlockPortable(bytes + done, size - done);
  count.lines += tail.lines;
  count.after_last = tail.lines > 0 ? tail.after_last : count.after_last + tail.after_last;
  count.odd |= tail.odd;
  return count;
}

/// CountBlock of kWholeBlock bytes, the usual block: unrolled, and with no
/// call.
[[gnu::always_inline]] inline BlockCount CountWholeBlock(const char* bytes) {
  BlockCount count;
  block_count::CountChunks(bytes, kWholeBlock / block_count::kLanes, count);
  count.after_last = static_cast<uint32_t>(
      count.lines > 0 ? block_count::AfterLastLf(bytes, kWholeBlock) : kWholeBlock);
  return count;
}

#else
inline BlockCount CountBlock(const char* bytes, size_t size) {
  return CountBlockPortable(bytes, size);
}
inline BlockCount CountWholeBlock(const char* bytes) {
  return CountBlockPortable(bytes, kWholeBlock);
}
#endif

namespace block_count {

// The set bits of two words: with SSE2 both are counted at once, a bit
// pair, a nibble and then a byte at a time, for a target that may have no
// popcount instruction (whose count is then a library call).
[[gnu::always_inline]] inline size_t CountBits(uint64_t low, uint64_t high) {
#if defined(__SSE2__)
  __m128i x = _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
  x = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi8(0x55)));
  x = _mm_add_epi8(_mm_and_si128(x, _mm_set1_epi8(0x33)),
                   _mm_and_si128(_mm_srli_epi16(x, 2), _mm_set1_epi8(0x33)));
  x = _mm_and_si128(_mm_add_epi8(x, _mm_srli_epi16(x, 4)), _mm_set1_epi8(0x0F));
  __m128i sums = _mm_sad_epu8(x, _mm_setzero_si128());
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
#else
  return static_cast<size_t>(std::popcount(low) + std::popcount(high));
#endif
}

}  // namespace block_count

/// Whether the kWholeBlock bytes from `bytes` hold a Ctrl-Z.
[[gnu::always_inline]] inline bool HoldsCtrlZ(const char* bytes) {
#if defined(__SSE2__)
  const __m128i ctrl_z = _mm_set1_epi8(block_count::kCtrlZ);
  __m128i any = _mm_setzero_si128();
  for (size_t i = 0; i < kWholeBlock / 16; ++i)
    any = _mm_or_si128(
        any,
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i * 16)), ctrl_z));
  return _mm_movemask_epi8(any) != 0;
#else
  return std::memchr(bytes, block_count::kCtrlZ, kWholeBlock) != nullptr;
#endif
}

/// CountWholeBlock from the LFs and CRs that the reader found in the block
/// (`marks`): only a CR makes it odd, and a Ctrl-Z is not looked for.
[[gnu::always_inline]] inline BlockCount CountMarkedBlock(const BlockMarks& marks) {
  static_assert(kWholeBlock == kScanBlockSize);
  const uint64_t* lf = marks.lf.words;
  BlockCount count;
  count.lines = block_count::CountBits(lf[0], lf[1]);
  // The last LF stands at 127 less the zeros above it.
  count.after_last = static_cast<uint32_t>(lf[1] != 0   ? std::countl_zero(lf[1])
                                           : lf[0] != 0 ? 64 + std::countl_zero(lf[0])
                                                        : kWholeBlock);
  count.odd = (marks.cr.words[0] | marks.cr.words[1]) != 0;
  return count;
}

}  // namespace linemac

#endif  // LINEMAC_BLOCK_COUNT_H_
