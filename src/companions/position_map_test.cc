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
    auto [record, added] = map.FindOrAdd(position);
    ASSERT_TRUE(added) << position;
    EXPECT_EQ(record->position, position);
    record->value = position * 7;
    EXPECT_FALSE(map.FindOrAdd(position).second);
  }
  map.FindOrAdd(int64_t{1} << 40).first->value = -1;
  for (StorePosition position = 0; position < 30'000; position += 3) {
    ASSERT_NE(map.Find(position), nullptr) << position;
    ASSERT_EQ(map.Find(position)->value, position * 7);
    ASSERT_EQ(map.Find(position + 1), nullptr) << position + 1;
  }
  EXPECT_EQ(map.Find(int64_t{1} << 40)->value, -1);
  StorePosition expected = 0;
  for (const Record& record : map.records()) {
    if (record.position == int64_t{1} << 40) break;
    ASSERT_EQ(record.position, expected);
    expected += 3;
  }
  EXPECT_EQ(expected, 30'000);
  EXPECT_EQ(map.records().size(), 10'001u);
}

}  // namespace
}  // namespace linemac
