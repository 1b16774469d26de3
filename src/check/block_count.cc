// Line counts of raw blocks, sixteen bytes at a time where SSE2 is there.
#include "check/block_count.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linemac {

namespace {
constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;
constexpr unsigned char kLastOdd = 0x1F;  // US

// Whether `c` is one of the control bytes from VT (after LF) to US, among
// which a CR and a Ctrl-Z are: the few others only take a block the longer
// way.
constexpr bool IsOdd(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte > '\n' && byte <= kLastOdd;
}
static_assert(IsOdd(kCr) && IsOdd(kCtrlZ) && !IsOdd('\n') && !IsOdd('\t') && !IsOdd(' '));
}  // namespace

BlockCount CountBlockPortable(const char* bytes, size_t size) {
  BlockCount count;
  for (size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      ++count.lines;
      count.after_last = 0;
      continue;
    }
    ++count.after_last;
    count.odd |= IsOdd(c);
  }
  return count;
}

#if defined(__SSE2__)

namespace {

constexpr size_t kLanes = 16;
// A byte lane counts at most 255 LFs, one a chunk.
constexpr size_t kMostChunks = 255;

// Adds the LFs of `chunks` chunks of 16 bytes from `bytes` to `count`, and
// whether an odd byte is among them. Inlined with a constant count, the loop is unrolled for the
// usual block.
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
size_t AfterLastLf(const char* bytes, size_t size) {
  const __m128i lf = _mm_set1_epi8('\n');
  for (size_t at = size;; at -= kLanes) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - kLanes));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf))))
      return size - at + static_cast<size_t>(std::countl_zero(bits)) - 16;
  }
}

}  // namespace

BlockCount CountBlock(const char* bytes, size_t size) {
  constexpr size_t kBlock = 128;  // what linemac reads at a time
  BlockCount count;
  size_t done = 0;
  if (size == kBlock) {
    CountChunks(bytes, kBlock / kLanes, count);
    done = kBlock;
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

#else

BlockCount CountBlock(const char* bytes, size_t size) { return CountBlockPortable(bytes, size); }

#endif

}  // namespace linemac
