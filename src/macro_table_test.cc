/*
 * Checks that MacroTable keeps the first start given for a name and still finds every name after
 * growing many times.
 */
#include "macro_table.h"

#include <gtest/gtest.h>

#include <string>

namespace linemac {
namespace {

TEST(MacroTableTest, FirstDefinitionWins) {
  MacroTable table;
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
  // Counts all five Define calls, including the two repeats.
  EXPECT_EQ(table.MacroCount(), 5);
}

TEST(MacroTableTest, KeepsEveryNameAsItGrows) {
  MacroTable table;
  // Names run from 2 to 55 characters. 65,536 slots take at most 49,152 names, so the table ends
  // at 131,072.
  for (int i = 0; i < 50'000; ++i)
    table.Define("m" + std::to_string(i) + std::string(i % 50, 'x'), i);
  for (int i = 0; i < 50'000; ++i) {
    ASSERT_EQ(table.Find("m" + std::to_string(i) + std::string(i % 50, 'x')), i) << i;
  }
  EXPECT_EQ(table.Find("m50000"), -1);
}

}  // namespace
}  // namespace linemac
