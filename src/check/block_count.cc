// Line counts of raw blocks, a byte at a time.
#include "check/block_count.h"

namespace linemac {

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
    count.odd |= IsOddByte(c);
  }
  return count;
}

}  // namespace linemac
