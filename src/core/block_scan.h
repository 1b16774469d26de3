// Finds the line-end bytes of one input block in a single pass.
#ifndef LINEMAC_BLOCK_SCAN_H_
#define LINEMAC_BLOCK_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>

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
};

/// The LFs and CRs among a block's first `size` bytes; the bytes after them
/// are read but never marked.
struct BlockMarks {
  BlockMask lf;
  BlockMask cr;
};

/// Scans `block`, which holds kScanBlockSize readable bytes, with vector
/// compares where the target has them (SSE2), else eight bytes at a time.
BlockMarks ScanBlock(const char* block, size_t size);

/// The eight-bytes-at-a-time scan, built on every target so that it is
/// tested everywhere.
BlockMarks ScanBlockPortable(const char* block, size_t size);

}  // namespace linemac

#endif  // LINEMAC_BLOCK_SCAN_H_
