#include "core/find_byte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace linemac {
namespace {

// The first byte sought at every place of stretches of every size around
// the 4-, 8-, 16- and 32-byte steps, with another after it, and the byte
// sought past the stretch, found if the stretch were read too far.
TEST(FindByteTest, FindsTheFirstWhereverItLies) {
  for (size_t size = 0; size <= 100; ++size) {
    for (size_t at = 0; at <= size; ++at) {  // at == size: none in the field
      std::string text(size + 16, ' ');
      std::fill(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), 'x');
      if (at < size) text[at] = ' ';
      if (at + 3 < size) text[at + 3] = ' ';
      const char* found = FindByte(text.data(), text.data() + size, ' ');
      EXPECT_EQ(found - text.data(), static_cast<std::ptrdiff_t>(at))
          << "size " << size << " at " << at;
    }
  }
}

}  // namespace
}  // namespace linemac
