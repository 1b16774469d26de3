#include "core/short_copy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace linemac {
namespace {

// Every size around the one-, four-, eight-, sixteen- and thirty-two-byte
// moves, for each copy up to its most: the bytes copied are the source's,
// and not one byte past them is written.
TEST(ShortCopyTest, CopiesExactlyTheBytesAsked) {
  struct Copy {
    const char* name;
    void (*copy)(char*, const char*, size_t);
    size_t most;
  } copies[] = {
      {"CopyShort", CopyShort, 72},
      {"CopyShortLongFirst", CopyShortLongFirst, 72},
      {"CopyUpTo128", CopyUpTo128, 128},
  };
  std::string from;
  for (int i = 0; i < 140; ++i) from.push_back(static_cast<char>('A' + i % 58));
  for (const Copy& c : copies) {
    for (size_t size = 0; size <= c.most; ++size) {
      std::string to(c.most + 24, '.');
      c.copy(to.data() + 4, from.data(), size);
      std::string where = std::string(c.name) + " size " + std::to_string(size);
      EXPECT_EQ(to.substr(0, 4), "....") << where;
      EXPECT_EQ(to.substr(4, size), from.substr(0, size)) << where;
      EXPECT_EQ(to.substr(4 + size), std::string(c.most + 20 - size, '.')) << where;
    }
  }
}

}  // namespace
}  // namespace linemac
