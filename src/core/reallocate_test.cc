#include "core/reallocate.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace linemac {
namespace {

// A block grown and shrunk across the size from which it has pages of its
// own, and on through sizes that remapping moves: every byte it held before
// each step is still there, and the bytes it has gained can be written.
TEST(ReallocateTest, KeepsTheBytesAcrossEverySizeItPasses) {
  const size_t sizes[] = {
      1,       100,         kMappedFrom - 1, kMappedFrom, kMappedFrom + 1, 3 * kMappedFrom, 1 << 20,
      5 << 20, kMappedFrom, kMappedFrom - 1, 10,          12 << 20};
  std::unique_ptr<uint8_t[], FreeBlock> block;
  size_t filled = 0;
  auto value = [](size_t at) { return static_cast<uint8_t>(at * 131 + at / 251); };
  for (size_t size : sizes) {
    Reallocate(block, size);
    size_t kept = std::min(filled, size);
    for (size_t at = 0; at < kept; ++at) {
      if (block[at] != value(at)) {
        FAIL() << "byte " << at << " lost growing to " << size;
      }
    }
    for (size_t at = kept; at < size; ++at) block[at] = value(at);
    filled = size;
  }
}

}  // namespace
}  // namespace linemac
