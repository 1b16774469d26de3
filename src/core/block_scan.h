// Finds the line-end bytes of one input block in a single pass.
#ifndef LINEMAC_BLOCK_SCAN_H_
#define LINEMAC_BLOCK_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linemac {

inline constexpr size_t kScanBlockSize = 128;

/// One bit a byte of a block: bit i of words[i / 64] stands for byte i.
struct BlockMask {
  uint64_t words[2] = {0, 0};

  /// The first marked byte at or after `from` (below kScanBlockSize), or
  /// kScanBlockSize when there is none.
  size_t NextFrom(size_t from) const {
    if (from < 64) {
      if (uint64_t low = words[0] >> from) return from + std::countr_zero(low);
      from = 64;
    }
    uint64_t high = words[1] >> (from - 64);
    return high ? from + std::countr_zero(high) : kScanBlockSize;
  }

  /// Clears the bits of the bytes from `size` on.
  void KeepFirst(size_t size) {
    if (size >= kScanBlockSize) return;
    if (size >= 64) {
      words[1] &= (uint64_t{1} << (size - 64)) - 1;
    } else {
      words[0] &= (uint64_t{1} << size) - 1;
      words[1] = 0;
    }
  }
};

/// The LFs and CRs among a block's first `size` bytes; the bytes after them
/// are read but never marked.
struct BlockMarks {
  BlockMask lf;
  BlockMask cr;
};

/// The eight-bytes-at-a-time scan, built on every target so that it is
/// tested everywhere.
BlockMarks ScanBlockPortable(const char* block, size_t size);

/// Scans `block`, which holds kScanBlockSize readable bytes, with vector
/// compares where the target has them (SSE2), else eight bytes at a time.
/// Inline, so that the marks go straight to where the reader keeps them.
inline BlockMarks ScanBlock(const char* block, size_t size) {
#if defined(__SSE2__)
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
  marks.lf.KeepFirst(size);
  if (_mm_movemask_epi8(any_cr) == 0) [[likely]]
    return marks;
  for (size_t i = 0; i < kLanes; ++i) {
    __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i * kLane));
    auto cr_bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lane, cr)));
    marks.cr.words[i / kLanesPerMaskWord] |= uint64_t{cr_bits} << (i % kLanesPerMaskWord * kLane);
  }
  marks.cr.KeepFirst(size);
  return marks;
#else
  return ScanBlockPortable(block, size);
#endif
}

}  // namespace linemac

#endif  // LINEMAC_BLOCK_SCAN_H_
