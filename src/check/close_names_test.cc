#include "check/close_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace linemac {
namespace {

// Each way a name comes close to a defined one, the first defined of
// several, and the names that get no suggestion.
TEST(CloseNamesTest, SuggestsTheFirstCloseName) {
  CloseNames names;
  for (std::string_view name : {"epilogue", "prologue", "swap", "swab", "ab", "Load"})
    names.Add(name);
  names.Add(std::string(65, 'x'));  // too long to be kept
  struct Case {
    std::string_view use;
    const char* suggested;  // null: none
  } cases[] = {
      {"epilouge", "epilogue"},                    // two neighbours swapped
      {"epiloge", "epilogue"},                     // one taken away
      {"prologues", "prologue"},                   // one added
      {"swop", "swap"},                            // one changed; "swab" is defined later
      {"sWAP", "swap"},                            // the case of its letters
      {"LOAD", "Load"},                            // every letter in another case
      {"swaps", "swap"},         {"swa", "swap"},  // of "swap" and "swab", the first defined
      {"abc", nullptr},                            // "ab" is too short to be kept
      {"zz", nullptr},                             // too short to get one
      {"epilog", nullptr},                         // two edits away
  };
  std::string near_long = std::string(64, 'x') + "y";  // one changed from the long one
  EXPECT_FALSE(names.Find(near_long));
  for (const Case& c : cases) {
    std::optional<std::string_view> found = names.Find(c.use);
    if (!c.suggested) {
      EXPECT_FALSE(found) << c.use << ": " << *found;
      continue;
    }
    ASSERT_TRUE(found) << c.use;
    EXPECT_EQ(*found, c.suggested) << c.use;
  }
}

// The finds of one check stop suggesting once they have compared with
// kMaxNameComparisons names.
TEST(CloseNamesTest, ComparisonsAreBounded) {
  CloseNames names;
  constexpr int kNames = 1000;
  for (int i = 0; i < kNames; ++i) names.Add("a" + std::to_string(1000 + i));
  EXPECT_EQ(names.Find("a100x"), "a1000");
  // Each find of a name close to none compares with every name of its size.
  for (uint64_t compared = 1; compared < kMaxNameComparisons; compared += kNames)
    EXPECT_FALSE(names.Find("zzzzz"));
  EXPECT_FALSE(names.Find("a100x"));
}

}  // namespace
}  // namespace linemac
