#include "core/short_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace linemac {
namespace {

// Every size around the one-, four-, eight-, sixteen- and thirty-two-byte
// moves: the bytes copied are the source's, and not one byte past them is
// written.
TEST(ShortCopyTest, CopiesExactlyTheBytesAsked) {
  std::string from;
  for (int i = 0; i < 80; ++i) from.push_back(static_cast<char>('A' + i % 58));
  for (size_t size = 0; size <= 72; ++size) {
    std::string to(96, '.');
    CopyShort(to.data() + 4, from.data(), size);
    EXPECT_EQ(to.substr(0, 4), "....") << "size " << size;
    EXPECT_EQ(to.substr(4, size), from.substr(0, size)) << "size " << size;
    EXPECT_EQ(to.substr(4 + size), std::string(92 - size, '.')) << "size " << size;
  }
}

}  // namespace
}  // namespace linemac
