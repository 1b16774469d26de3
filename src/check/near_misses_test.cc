#include "check/near_misses.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace linemac {
namespace {

// The near-miss of a dropped line, its word cut as linemac cuts it: from
// after the '#' to the first blank.
std::optional<NearMiss> Find(std::string_view line) {
  std::string_view word = line.substr(1, line.find(' ') - 1);
  if (!MayBeNearMiss(line, word)) return std::nullopt;
  return FindNearMiss(line, word);
}

// The shapes that the checker fixtures leave out: a byte other than a tab or
// a name's after the directive word (shown as it is; each format escapes
// it), another case after blanks, one byte too many or swapped; and words
// that are no near-miss, however close. Each edit makes the directive.
TEST(NearMissesTest, EveryShapeAndWhatIsNone) {
  struct Case {
    std::string_view line;
    size_t offset;
    const char* message;  // null: none
    const char* fixed;    // the line once the edit is made
  } cases[] = {
      {"#macro-x", 6,
       "'#macro-x': the byte '-' after '#macro' does not end the word, so the line is dropped; "
       "put a blank after '#macro'",
       "#macro x"},
      {"#endmacro\x01", 9,
       "'#endmacro\x01': the byte '\x01' after '#endmacro' does not end the word, so the line "
       "is dropped; put a blank after '#endmacro'",
       "#endmacro "},
      {"#usemacro2 x", 9,
       "'#usemacro2': the directive word runs into the name, so the line is dropped; put a "
       "blank after '#usemacro'",
       "#usemacro 2 x"},
      {"#   ENDMACRO x", 1,
       "a blank after '#' makes '#   ENDMACRO' a comment: the line is dropped; write "
       "'#endmacro'",
       "#endmacro x"},
      {"#umsemacro", 1,
       "'#umsemacro' is not a directive, so the line is dropped; did you mean '#usemacro'?",
       "#usemacro"},
      {"#mcaro y", 1, "'#mcaro' is not a directive, so the line is dropped; did you mean '#macro'?",
       "#macro y"},
      {"#Usemacro y", 1,
       "'#Usemacro' is not a directive: directive words are case-sensitive, so the line is "
       "dropped; write '#usemacro'",
       "#usemacro y"},
      {"#macro\tm", 6,
       "'#macro\tm': a tab after '#macro' does not end the word, so the line is dropped; put a "
       "blank after '#macro'",
       "#macro m"},
      {"#   usemacro2", 0, nullptr, nullptr},  // after blanks, only the word itself
      {"#  macros are here", 0, nullptr, nullptr},
      {"#mac", 0, nullptr, nullptr},  // too short to be a misspelling
      {"#makro2", 0, nullptr, nullptr},
      {"#", 0, nullptr, nullptr},
      {"#   ", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<NearMiss> miss = Find(c.line);
    if (!c.message) {
      EXPECT_FALSE(miss) << c.line << ": " << miss->message;
      continue;
    }
    ASSERT_TRUE(miss) << c.line;
    EXPECT_EQ(miss->offset, c.offset) << c.line;
    EXPECT_EQ(miss->message, c.message) << c.line;
    std::string fixed(c.line);
    fixed.replace(miss->edit_begin, miss->edit_end - miss->edit_begin, miss->replacement);
    EXPECT_EQ(fixed, c.fixed) << c.line;
  }
}

// MayBeNearMiss turns lines away by their first byte and their length
// before any rule is tried: it lets through every line that some rule
// takes. The lines: every directive word, in both cases, one byte changed,
// added or taken away anywhere (by a letter, a digit, a tab or a '-'), two
// neighbours swapped, or run on; after the '#' or after blanks, then the end
// or a blank.
TEST(NearMissesTest, QuickTestKeepsEveryNearMiss) {
  std::vector<std::string> words;
  const std::string kBytes = "aemuxEMU7\t-";
  for (std::string directive : {"macro", "endmacro", "usemacro"}) {
    std::string upper = directive;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (const std::string& word : {directive, upper, directive.substr(0, 1) + upper.substr(1)}) {
      words.push_back(word);
      for (size_t at = 0; at <= word.size(); ++at) {
        if (at < word.size()) words.push_back(word.substr(0, at) + word.substr(at + 1));
        if (at + 1 < word.size())
          words.push_back(word.substr(0, at) + word[at + 1] + word[at] + word.substr(at + 2));
        for (char c : kBytes) {
          words.push_back(word.substr(0, at) + c + word.substr(at));
          if (at < word.size()) words.push_back(word.substr(0, at) + c + word.substr(at + 1));
        }
      }
    }
  }
  size_t found = 0;
  for (const std::string& word : words) {
    for (const char* before : {"", " ", "   "}) {
      for (const char* after : {"", " x", "x"}) {
        std::string line = "#" + std::string(before) + word + after;
        std::string_view cut = std::string_view(line).substr(1, line.find(' ') - 1);
        if (!FindNearMiss(line, cut)) continue;
        ++found;
        EXPECT_TRUE(MayBeNearMiss(line, cut)) << line;
      }
    }
  }
  EXPECT_GT(found, words.size() / 2);  // most of the lines are near-misses
}

}  // namespace
}  // namespace linemac
