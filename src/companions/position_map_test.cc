/*
 * Fills a PositionMap with 10,000 close positions and then 65 beyond 4 GiB, and checks lookups,
 * misses and the order of the records. The far positions repeat the low 32 bits of near ones, so
 * their index tags are equal and only the position in the record tells them apart.
 */
#include "companions/position_map.h"

#include <gtest/gtest.h>

namespace linemac {
namespace {

struct Record {
  StorePosition position = -1;
  int64_t value = 0;
};

TEST(PositionMapTest, FindsEveryRecordAsItGrowsAndKeepsTheOrderAdded) {
  PositionMap<Record, &Record::position> map;
  // Positions in small steps, as bodies are stored, and one far apart.
  for (StorePosition position = 0; position < 30'000; position += 3) {
    Record& record = map.AddLast(position, position * 7);
    EXPECT_EQ(record.position, position);
    EXPECT_EQ(map.back().value, position * 7);
    ASSERT_NE(map.Find(position), nullptr) << position;
  }
  // Its low 32 bits are 0, the tag of position 0 as well.
  map.AddLast(int64_t{1} << 40, int64_t{-1});
  // Past 4 GiB, positions whose low bits are those of a smaller one.
  for (int64_t high = 1; high <= 64; ++high) map.AddLast((high << 41) + 3, high);
  for (StorePosition position = 0; position < 30'000; position += 3) {
    ASSERT_NE(map.Find(position), nullptr) << position;
    ASSERT_EQ(map.Find(position)->value, position * 7);
    ASSERT_EQ(map.Find(position + 1), nullptr) << position + 1;
  }
  EXPECT_EQ(map.Find(int64_t{1} << 40)->value, -1);
  for (int64_t high = 1; high <= 64; ++high) {
    ASSERT_NE(map.Find((high << 41) + 3), nullptr) << high;
    EXPECT_EQ(map.Find((high << 41) + 3)->value, high);
    // Shares its tag with the stored position 6, so a search that trusted the tag would wrongly
    // find that record.
    EXPECT_EQ(map.Find((high << 41) + 6), nullptr) << high;
  }
  EXPECT_EQ(map.Find(3)->value, 21);
  StorePosition expected = 0;
  for (const Record& record : map.records()) {
    if (record.position == int64_t{1} << 40) break;
    ASSERT_EQ(record.position, expected);
    expected += 3;
  }
  EXPECT_EQ(expected, 30'000);
  // 10,000 near ones, the one at 1 << 40 and 64 above it.
  EXPECT_EQ(map.records().size(), 10'065u);
}

}  // namespace
}  // namespace linemac
