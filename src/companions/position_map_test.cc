#include "companions/position_map.h"

#include <gtest/gtest.h>

#include <string>

namespace linemac {
namespace {

TEST(PositionMapTest, FindsEveryRecordAsItGrowsAndKeepsTheOrderAdded) {
  PositionMap<std::string> map;
  // Positions in small steps, as bodies are stored, and a few far apart.
  for (StorePosition position = 0; position < 30'000; position += 3) {
    auto [record, added] = map.FindOrAdd(position);
    ASSERT_TRUE(added) << position;
    *record = std::to_string(position);
    EXPECT_FALSE(map.FindOrAdd(position).second);
  }
  map[int64_t{1} << 40] = "far";
  for (StorePosition position = 0; position < 30'000; position += 3)
    ASSERT_EQ(map[position], std::to_string(position));
  EXPECT_EQ(map[int64_t{1} << 40], "far");
  StorePosition expected = 0;
  for (const auto& [position, record] : map) {
    if (position == int64_t{1} << 40) break;
    ASSERT_EQ(position, expected);
    expected += 3;
  }
  EXPECT_EQ(expected, 30'000);
}

}  // namespace
}  // namespace linemac
