#include "core/use_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace linemac {
namespace {

TEST(UseLineTest, SplitsTheNameFromTheArguments) {
  struct Case {
    std::string_view fields;
    std::string_view name;
    std::string_view arguments;
  } cases[] = {
      {"m a,b", "m", "a,b"},
      {"m", "m", ""},
      {"", "", ""},
      {" a", "", "a"},
      {"m  a", "m", " a"},
      {"m ", "m", ""},
      {"m\ta b", "m\ta", "b"},
      {"name x y", "name", "x y"},
  };
  for (const Case& c : cases) {
    UseFields use = SplitUse(c.fields);
    EXPECT_EQ(use.name, c.name) << c.fields;
    EXPECT_EQ(use.arguments, c.arguments) << c.fields;
  }
}

// The commas wherever a 16-byte compare and the bytes after the last one
// put them, and never more than ten.
TEST(UseLineTest, FindsTheCommasUpToTheTenth) {
  std::vector<std::string> texts = {"", "a", ",", "a,b", ",,", std::string(100, ',')};
  // Every size up to three compares, with a comma at each place, and one at the end.
  for (size_t size = 1; size <= 48; ++size) {
    for (size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      text[at] = ',';
      texts.push_back(text);
      text.back() = ',';
      texts.push_back(text);
    }
  }
  std::string spread(200, 'y');
  for (size_t at = 3; at < spread.size(); at += 13) spread[at] = ',';
  texts.push_back(spread);
  for (const std::string& text : texts) {
    std::vector<size_t> expected;
    for (size_t i = 0; i < text.size() && expected.size() < kArgumentCount; ++i)
      if (text[i] == ',') expected.push_back(i);
    uint32_t narrow[kArgumentCount];
    size_t wide[kArgumentCount];
    int found = FindCommas(text, narrow);
    ASSERT_EQ(found, static_cast<int>(expected.size())) << text;
    ASSERT_EQ(FindCommas(text, wide), found) << text;
    for (int i = 0; i < found; ++i) {
      EXPECT_EQ(narrow[i], expected[i]) << text;
      EXPECT_EQ(wide[i], expected[i]) << text;
    }
  }
}

// The padded searches give what SplitUse and FindCommas give, whatever the
// padding holds: here blanks and commas, which must never be found.
TEST(UseLineTest, PaddedSearchesIgnoreThePadding) {
  std::vector<std::string> texts = {"", "m", "m ", " ", "m a,b", "m  a", "name x y", ",,,"};
  for (size_t size = 1; size <= 40; ++size) {
    for (size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      text[at] = ' ';
      texts.push_back(text);
      for (size_t comma = at + 1; comma < size; comma += 3) text[comma] = ',';
      texts.push_back(text);
    }
  }
  texts.push_back("m " + std::string(30, ','));
  for (const std::string& text : texts) {
    std::string padded = text + std::string(kUseLinePadding, ',');
    for (size_t i = text.size(); i < padded.size(); i += 2) padded[i] = ' ';
    UseFields use = SplitUse(text);
    ASSERT_EQ(NameSizeOfPadded(padded.data(), text.size()), use.name.size()) << text;

    std::string_view arguments = use.arguments;
    std::string args_padded = std::string(arguments) + std::string(kUseLinePadding, ',');
    uint32_t expected[kArgumentCount];
    uint32_t found[kArgumentCount];
    int commas = FindCommas(arguments, expected);
    ASSERT_EQ(FindCommasPadded(args_padded.data(), arguments.size(), found), commas) << text;
    for (int i = 0; i < commas; ++i) EXPECT_EQ(found[i], expected[i]) << text;

    // Each piece is the argument that FindCommas's ends give: the tenth
    // comma ends the text, and those not given are empty, at its end.
    ArgumentPiece pieces[kArgumentCount];
    SplitArgumentsPadded(args_padded.data(), arguments.size(), pieces);
    size_t end = commas == kArgumentCount ? expected[kArgumentCount - 1] : arguments.size();
    size_t begin = 0;
    for (int i = 0; i < kArgumentCount; ++i) {
      size_t stop = i < commas ? expected[i] : end;
      EXPECT_EQ(pieces[i].begin, begin) << text << " " << i;
      EXPECT_EQ(pieces[i].size, stop - begin) << text << " " << i;
      begin = std::min(stop + 1, end);
    }
    // Counted only, they take the same bytes: one argument more than the
    // commas, at most ten, none in an empty text.
    size_t used = SIZE_MAX;
    int given = CountArgumentsPadded(args_padded.data(), arguments.size(), &used);
    EXPECT_EQ(used, end) << text;
    EXPECT_EQ(given, arguments.empty() ? 0 : std::min(commas + 1, kArgumentCount)) << text;
  }
}

}  // namespace
}  // namespace linemac
