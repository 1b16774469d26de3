// Counts the lines of a block of raw input and tells whether it may hold a
// byte that the checker reads closer: a CR or a Ctrl-Z.
#ifndef LINEMAC_BLOCK_COUNT_H_
#define LINEMAC_BLOCK_COUNT_H_

#include <cstddef>
#include <cstdint>

namespace linemac {

/// Sixteen bytes, so that it comes back in registers.
struct BlockCount {
  size_t lines = 0;         // the LFs
  uint32_t after_last = 0;  // the bytes after the last LF, or all of them where none
  // A control byte from VT to US is among them: a CR or a Ctrl-Z may be.
  bool odd = false;
};

/// Counts `size` bytes (below 4 GiB: a block) from `bytes`, with vector compares where the target
/// has them (SSE2), else a byte at a time.
BlockCount CountBlock(const char* bytes, size_t size);

/// The byte-at-a-time count, built on every target so that it is tested
/// everywhere.
BlockCount CountBlockPortable(const char* bytes, size_t size);

}  // namespace linemac

#endif  // LINEMAC_BLOCK_COUNT_H_
