#include "lsp/lsp_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_lines.h"

namespace linemac {
namespace {

// Every text of up to seven bytes from "a", CR and LF.
std::vector<std::string> SmallTexts() {
  std::vector<std::string> texts{""};
  for (size_t from = 0, size = 0; size < 7; ++size) {
    size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : {'a', '\r', '\n'}) texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

TEST(DocumentLinesTest, EachOffsetHasItsPlaceInBothCountings) {
  for (const std::string& text : SmallTexts()) {
    DocumentLines lines(text);
    std::vector<size_t> client = ClientStarts(text);
    ASSERT_EQ(lines.ClientLineCount(), static_cast<int64_t>(client.size()))
        << testing::PrintToString(text);
    int64_t line = 0;
    size_t byte = 0;  // linemac's place: bytes since the last LF that are not CRs
    for (size_t offset = 0; offset <= text.size(); ++offset) {
      SCOPED_TRACE(testing::PrintToString(text) + " at " + std::to_string(offset));
      BytePosition place = lines.PositionOf(offset);
      EXPECT_EQ(place.line, line);
      EXPECT_EQ(place.byte, byte);
      bool at_crlf =
          offset > 0 && offset < text.size() && text[offset] == '\n' && text[offset - 1] == '\r';
      size_t shown = at_crlf ? offset - 1 : offset;  // between CR and LF: the line's end
      ClientPosition position = lines.ClientOf(offset);
      ASSERT_LT(position.line, static_cast<int64_t>(client.size()));
      EXPECT_EQ(client[static_cast<size_t>(position.line)] + position.byte, shown);
      EXPECT_EQ(lines.OffsetOfClient(position), shown);
      if (offset < text.size() && text[offset] != '\r' && text[offset] != '\n') {
        EXPECT_EQ(lines.OffsetOf(place), offset);
        EXPECT_EQ(lines.EndOffsetOf({line, byte + 1}), offset + 1);
      }
      if (offset == text.size()) break;
      if (text[offset] == '\n') {
        ++line;
        byte = 0;
      } else if (text[offset] != '\r') {
        ++byte;
      }
    }
  }
}

// A line's end: the offset after its last byte that is not a CR.
TEST(DocumentLinesTest, LinesAsLinemacReadsThem) {
  const std::string text = "a\rb\r\n\r\rc\r";
  DocumentLines lines(text);
  ASSERT_EQ(lines.LineCount(), 2);
  EXPECT_EQ(lines.Line(0), "ab");
  EXPECT_EQ(lines.Line(1), "c");
  EXPECT_EQ(lines.Line(2), "");
  EXPECT_EQ(lines.OffsetOf({0, 2}), 3u);     // right after b, before the CR LF
  EXPECT_EQ(lines.EndOffsetOf({1, 0}), 5u);  // the start of the line
  EXPECT_EQ(lines.OffsetOf({1, 0}), 7u);     // c, after the CRs before it
  EXPECT_EQ(lines.OffsetOf({1, 1}), 8u);
  std::vector<std::string> client;
  for (int64_t line = 0; line < lines.ClientLineCount(); ++line)
    client.emplace_back(lines.ClientLine(line));
  EXPECT_EQ(client, (std::vector<std::string>{"a", "b", "", "", "c", ""}));
}

}  // namespace
}  // namespace linemac
