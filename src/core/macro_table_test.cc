#include "core/macro_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemac {
namespace {

TEST(MacroTableTest, FirstDefinitionWins) {
  MacroTable table(HashKey{3, 4});
  EXPECT_EQ(table.Find("m"), -1);
  const std::string long_name(100, 'n');
  table.Define("m", 0);
  table.Define("", 3);
  table.Define(long_name, 7);
  table.Define("m", 9);
  table.Define(long_name, 12);
  EXPECT_EQ(table.Find("m"), 0);
  EXPECT_EQ(table.Find(""), 3);
  EXPECT_EQ(table.Find(long_name), 7);
  EXPECT_EQ(table.Find(long_name + "x"), -1);
  EXPECT_EQ(table.Find("M"), -1);
  EXPECT_EQ(table.MacroCount(), 5);
}

TEST(MacroTableTest, KeepsEveryNameAsItGrows) {
  MacroTable table(HashKey{3, 4});
  // Each name is looked up as soon as it is defined, and "m0" after it, so
  // that the name found last keeps changing while the slots move.
  for (int i = 0; i < 50'000; ++i) {
    table.Define("m" + std::to_string(i) + std::string(i % 50, 'x'), i);
    ASSERT_EQ(table.Find("m" + std::to_string(i) + std::string(i % 50, 'x')), i) << i;
    ASSERT_EQ(table.Find("m0"), 0) << i;
  }
  for (int i = 0; i < 50'000; ++i) {
    ASSERT_EQ(table.Find("m" + std::to_string(i) + std::string(i % 50, 'x')), i) << i;
  }
  EXPECT_EQ(table.Find("m50000"), -1);
}

TEST(MacroTableTest, ClustersThatWrapSurviveGrowth) {
  // Names whose hash ends in 0xFE have their home in the last slots at every
  // size up to 256, so their cluster runs past the end and wraps around
  // while the table grows (and is rehashed in place) from 16 slots to 512;
  // names with other homes are mixed in.
  const HashKey key{3, 4};
  std::vector<std::string> names;
  for (int i = 0; names.size() < 300; ++i) {
    std::string name = "w" + std::to_string(i);
    if ((HashName(key, name) & 0xFF) == 0xFE || i % 512 == 0) names.push_back(name);
  }
  MacroTable table(key);
  for (size_t i = 0; i < names.size(); ++i) {
    table.Define(names[i], static_cast<int64_t>(i));
    for (size_t j = 0; j <= i; ++j)
      ASSERT_EQ(table.Find(names[j]), static_cast<int64_t>(j)) << i << " " << j;
  }
  EXPECT_EQ(table.Find("w-none"), -1);
}

TEST(SipHashTest, ReferenceVector) {
  // The reference test of SipHash-2-4: key 00..0f, message 00..0e.
  HashKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string message;
  for (char c = 0; c < 15; ++c) message += c;
  EXPECT_EQ((SipHash<2, 4>(key, message)), 0xa129ca6149be45e5ull);
  EXPECT_EQ((SipHash<2, 4>(key, "")), 0x726fdb47dd0e0e31ull);
}

TEST(MacroTableTest, SlotsDependOnTheKey) {
  // Under two keys the same names fall into other slots: no input can be
  // built to collide without knowing the key.
  const HashKey a{1, 2};
  const HashKey b{3, 4};
  int moved = 0;
  for (int i = 0; i < 64; ++i) {
    std::string name = "name" + std::to_string(i);
    if ((HashName(a, name) & 0xFFFF) != (HashName(b, name) & 0xFFFF)) ++moved;
  }
  EXPECT_GT(moved, 60);
  // Lookups find every name whatever the key.
  MacroTable table(b);
  table.Define("x", 5);
  EXPECT_EQ(table.Find("x"), 5);
}

}  // namespace
}  // namespace linemac
