#include "core/expansion_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace linemac {
namespace {

// The budget is charged the bytes on the stack, exactly: nothing for chunk
// slack, so that texts whose sizes add up to the limit all fit, whatever
// their sizes; popping gives every byte back, and each text stays in place.
TEST(ArgumentStackTest, ChargesTheBytesHeld) {
  constexpr size_t kLarge = ArgumentStack::kLargeText;
  struct Case {
    const char* what;
    std::vector<size_t> sizes;
  } cases[] = {
      {"short texts filling chunks", std::vector<size_t>(200, 1000)},
      {"texts that straddle the chunk size",
       std::vector<size_t>(20, ArgumentStack::kChunkSize / 2 + 1)},
      {"at the large-text edge", {kLarge, kLarge + 1, 1, kLarge, kLarge + 1, 7}},
      {"large and short in turn", {100'000, 3, 100'000, 3, 0, 100'000, 3}},
  };
  for (const Case& c : cases) {
    size_t total = 0;
    for (size_t size : c.sizes) total += size;
    MemoryBudget budget(total);
    ArgumentStack stack(budget);
    std::vector<ArgumentStack::Mark> marks(c.sizes.size());
    std::vector<std::string> texts;
    std::vector<const char*> places;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      texts.emplace_back(c.sizes[i], static_cast<char>('a' + i % 26));
      places.push_back(stack.Push(texts.back(), &marks[i]));
    }
    EXPECT_EQ(budget.held(), total) << c.what;
    ArgumentStack::Mark refused;
    EXPECT_THROW(stack.Push("x", &refused), NestingTooDeep) << c.what;
    for (size_t i = c.sizes.size(); i-- > 0;) {
      EXPECT_EQ(std::string_view(places[i], c.sizes[i]), texts[i]) << c.what << " " << i;
      stack.Pop(marks[i]);
    }
    EXPECT_EQ(budget.held(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace linemac
