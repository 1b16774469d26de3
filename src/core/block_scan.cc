// The block scan: SSE2 compares on x86-64, portable word arithmetic elsewhere.
#include "core/block_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linemac {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
constexpr uint64_t kHigh = 0x8080808080808080;
constexpr size_t kWordBytes = 8;

// Clears the bits of the bytes past `size`.
void KeepFirst(BlockMask& mask, size_t size) {
  if (size >= kScanBlockSize) return;
  if (size >= 64) {
    mask.words[1] &= (uint64_t{1} << (size - 64)) - 1;
  } else {
    mask.words[0] &= (uint64_t{1} << size) - 1;
    mask.words[1] = 0;
  }
}

// The word's eight bytes with byte i in bits 8i..8i+7, whatever the byte order.
uint64_t LoadWord(const char* bytes) {
  uint64_t word = 0;
  for (size_t i = 0; i < kWordBytes; ++i)
    word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return word;
}

// One bit a byte of `word` equal to `byte`, bit i for byte i. Exact: adding
// 0x7f to each byte's low seven bits never carries into the next byte.
uint64_t MatchBits(uint64_t word, unsigned char byte) {
  uint64_t diff = word ^ (kOnes * byte);
  uint64_t nonzero = ((diff & kLow7) + kLow7) | diff;
  uint64_t zero_high = ~nonzero & kHigh;  // the top bit of each equal byte
  // Gathers the eight top bits into the multiply's top byte, byte i to bit i.
  return ((zero_high >> 7) * 0x0102040810204080) >> 56;
}

}  // namespace

BlockMarks ScanBlockPortable(const char* block, size_t size) {
  BlockMarks marks;
  for (size_t i = 0; i < kScanBlockSize / kWordBytes; ++i) {
    uint64_t word = LoadWord(block + i * kWordBytes);
    constexpr size_t kWordsPerMaskWord = 64 / kWordBytes;
    size_t shift = (i % kWordsPerMaskWord) * kWordBytes;
    marks.lf.words[i / kWordsPerMaskWord] |= MatchBits(word, '\n') << shift;
    marks.cr.words[i / kWordsPerMaskWord] |= MatchBits(word, '\r') << shift;
  }
  KeepFirst(marks.lf, size);
  KeepFirst(marks.cr, size);
  return marks;
}

#if defined(__SSE2__)

BlockMarks ScanBlock(const char* block, size_t size) {
  constexpr size_t kLane = 16;
  constexpr size_t kLanes = kScanBlockSize / kLane;
  constexpr size_t kLanesPerMaskWord = 64 / kLane;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  BlockMarks marks;
  // CRs are rare: their compares are gathered into one test, and their
  // bits are only taken for a block that holds one.
  __m128i any_cr = _mm_setzero_si128();
  for (size_t i = 0; i < kLanes; ++i) {
    __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i * kLane));
    auto lf_bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lane, lf)));
    any_cr = _mm_or_si128(any_cr, _mm_cmpeq_epi8(lane, cr));
    marks.lf.words[i / kLanesPerMaskWord] |= uint64_t{lf_bits} << (i % kLanesPerMaskWord * kLane);
  }
  KeepFirst(marks.lf, size);
  if (_mm_movemask_epi8(any_cr) == 0) [[likely]]
    return marks;
  for (size_t i = 0; i < kLanes; ++i) {
    __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i * kLane));
    auto cr_bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lane, cr)));
    marks.cr.words[i / kLanesPerMaskWord] |= uint64_t{cr_bits} << (i % kLanesPerMaskWord * kLane);
  }
  KeepFirst(marks.cr, size);
  return marks;
}

#else

BlockMarks ScanBlock(const char* block, size_t size) { return ScanBlockPortable(block, size); }

#endif

}  // namespace linemac
