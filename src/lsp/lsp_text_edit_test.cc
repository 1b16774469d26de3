#include "lsp/lsp_text_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace linemac {
namespace {

// Lines end where the client ends them: at CR LF, LF or a lone CR. A place
// inside a character, in either encoding, is the character's end.
TEST(LspTextEditTest, ByteOffsets) {
  const std::string text = "ab\r\ncaf\xc3\xa9\xf0\x9f\x98\x80x\rq\xffr\n\nlast";
  const struct {
    int64_t line, character;
    size_t utf16, utf8;
  } cases[] = {
      {0, 0, 0, 0},    {0, 2, 2, 2},   {0, 3, 2, 2},    // past the end: before the CR LF
      {1, 0, 4, 4},    {1, 3, 7, 7},   {1, 4, 9, 9},    // é is one unit, two bytes
      {1, 5, 13, 9},   {1, 6, 13, 13}, {1, 7, 14, 13},  // 😀 is two units, four bytes
      {1, 8, 14, 13},  {1, 9, 14, 13}, {1, 10, 14, 14}, {1, 12, 14, 14},
      {2, 0, 15, 15},                   // after the lone CR
      {2, 2, 17, 17},  {2, 3, 18, 18},  // a byte that is not UTF-8 counts one
      {3, 0, 19, 19},  {3, 5, 19, 19}, {4, 2, 22, 22},  {5, 0, 24, 24},
      {99, 0, 24, 24}, {-1, 3, 0, 0},  {0, -4, 0, 0},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ByteOffset(text, {test.line, test.character}, PositionEncoding::kUtf16), test.utf16)
        << test.line << ":" << test.character;
    EXPECT_EQ(ByteOffset(text, {test.line, test.character}, PositionEncoding::kUtf8), test.utf8)
        << test.line << ":" << test.character;
  }
}

TEST(LspTextEditTest, ReplaceRange) {
  const struct {
    std::string text;
    CharacterPosition start, end;
    std::string replacement, result;
    PositionEncoding encoding = PositionEncoding::kUtf16;
  } cases[] = {
      {"ab\ncd\n", {0, 1}, {1, 1}, "X", "aXd\n"},
      {"ab\ncd\n", {1, 0}, {1, 0}, "new\n", "ab\nnew\ncd\n"},
      {"ab\ncd\n", {2, 0}, {2, 0}, "end", "ab\ncd\nend"},
      {"ab\r\ncd", {0, 2}, {1, 0}, "", "abcd"},    // joins the lines, CR LF and all
      {"ab\rcd", {0, 9}, {1, 0}, "\n", "ab\ncd"},  // a lone CR replaced by LF
      {"abc", {0, 2}, {0, 1}, "X", "abXc"},        // an end before the start
      {"", {0, 0}, {0, 0}, "x\n", "x\n"},
      // A start or an end inside a character is the character's end.
      {"#usemacro \xc3\xa9x\n",
       {0, 11},
       {0, 12},
       "Y",
       "#usemacro \xc3\xa9Yx\n",
       PositionEncoding::kUtf8},
      {"#usemacro \xc3\xa9x\n", {0, 10}, {0, 11}, "Y", "#usemacro Yx\n", PositionEncoding::kUtf8},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ReplaceRange(test.text, test.start, test.end, test.replacement, test.encoding),
              test.result)
        << test.text;
  }
}

}  // namespace
}  // namespace linemac
