#include "lsp/lsp_positions.h"

#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_message.h"

namespace linemac {
namespace {

using nlohmann::json;

// UTF-8 is taken only where the client lists it among its encodings.
TEST(LspPositionsTest, NegotiatedEncoding) {
  const struct {
    json capabilities;
    std::string name;
  } cases[] = {
      {json::object(), "utf-16"},
      {{{"general", json::object()}}, "utf-16"},
      {{{"general", {{"positionEncodings", {"utf-16"}}}}}, "utf-16"},
      {{{"general", {{"positionEncodings", {"utf-32"}}}}}, "utf-16"},
      {{{"general", {{"positionEncodings", {"utf-8"}}}}}, "utf-8"},
      {{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}, "utf-8"},
      // Not a list of names, or not where the protocol puts them.
      {{{"general", {{"positionEncodings", "utf-8"}}}}, "utf-16"},
      {{{"general", {{"positionEncodings", {{{"name", "utf-8"}}}}}}}, "utf-16"},
      {{{"general", "utf-8"}}, "utf-16"},
      {{{"positionEncodings", {"utf-8"}}}, "utf-16"},
      {"utf-8", "utf-16"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodingName(NegotiateEncoding(&c.capabilities)), c.name) << c.capabilities.dump();
  EXPECT_EQ(NegotiateEncoding(nullptr), PositionEncoding::kUtf16);
}

// A character past U+FFFF is two UTF-16 units; a byte that is not part of
// valid UTF-8 is one unit in either encoding, and the next byte starts over.
TEST(LspPositionsTest, CharacterCounts) {
  const struct {
    std::string text;
    size_t utf16, utf8;
  } cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"caf\xc3\xa9", 4, 5},
      {"\xe2\x82\xac", 1, 3},
      {"\xf0\x9f\x98\x80x", 3, 5},
      {"\xff", 1, 1},
      {"\xf0\x9f\x98", 3, 3},      // cut short
      {"\xc0\x80", 2, 2},          // overlong
      {"\xed\xa0\x80", 3, 3},      // a surrogate
      {"\xf4\x90\x80\x80", 4, 4},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    const std::string row = testing::PrintToString(c.text);
    EXPECT_EQ(CharacterCount(c.text, PositionEncoding::kUtf16), c.utf16) << row;
    EXPECT_EQ(CharacterCount(c.text, PositionEncoding::kUtf8), c.utf8) << row;
    // Counting back finds the line's end.
    EXPECT_EQ(LineByte(c.text, static_cast<int64_t>(c.utf16), PositionEncoding::kUtf16),
              c.text.size())
        << row;
    EXPECT_EQ(LineByte(c.text, static_cast<int64_t>(c.utf8), PositionEncoding::kUtf8),
              c.text.size())
        << row;
  }
}

// The client's lines end at CR LF, LF or a lone CR; linemac's only at LF.
TEST(LspPositionsTest, PlacesBothWays) {
  const std::string text =
      "a\r\n\xf0\x9f\x98\x80"
      "c\rd\n";
  DocumentLines lines(text);
  const ClientPlaces utf16(lines, PositionEncoding::kUtf16);
  const ClientPlaces utf8(lines, PositionEncoding::kUtf8);
  const struct {
    size_t offset;
    json utf16, utf8;
  } positions[] = {
      {0, {{"line", 0}, {"character", 0}}, {{"line", 0}, {"character", 0}}},
      {1, {{"line", 0}, {"character", 1}}, {{"line", 0}, {"character", 1}}},
      {2, {{"line", 0}, {"character", 1}}, {{"line", 0}, {"character", 1}}},  // inside CR LF
      {3, {{"line", 1}, {"character", 0}}, {{"line", 1}, {"character", 0}}},
      {7, {{"line", 1}, {"character", 2}}, {{"line", 1}, {"character", 4}}},
      {8, {{"line", 1}, {"character", 3}}, {{"line", 1}, {"character", 5}}},  // the lone CR
      {9, {{"line", 2}, {"character", 0}}, {{"line", 2}, {"character", 0}}},
      {11, {{"line", 3}, {"character", 0}}, {{"line", 3}, {"character", 0}}},
      {99, {{"line", 3}, {"character", 0}}, {{"line", 3}, {"character", 0}}},
  };
  for (const auto& p : positions) {
    EXPECT_EQ(utf16.Position(p.offset), p.utf16) << p.offset;
    EXPECT_EQ(utf8.Position(p.offset), p.utf8) << p.offset;
  }
  // Bytes 0 to 4 of linemac's line 1 ("\xf0\x9f\x98\x80" "cd", the CR gone).
  EXPECT_EQ(utf16.Range(int64_t{1}, 0, 4), json({{"start", {{"line", 1}, {"character", 0}}},
                                                 {"end", {{"line", 1}, {"character", 2}}}}));

  const struct {
    json position;
    int64_t line;
    size_t byte;
  } places[] = {
      {{{"line", 1}, {"character", 2}}, 1, 4},
      {{{"line", 1}, {"character", 1}}, 1, 4},  // inside the character: its end
      {{{"line", 2}, {"character", 1}}, 1, 6},  // after the lone CR, on linemac's line
      {{{"line", 0}, {"character", 9}}, 0, 1},
      {{{"line", 7}, {"character", 0}}, 2, 0},
  };
  for (const auto& p : places) {
    BytePosition place = utf16.PlaceOf(p.position);
    EXPECT_EQ(place.line, p.line) << p.position.dump();
    EXPECT_EQ(place.byte, p.byte) << p.position.dump();
  }
  EXPECT_THROW(utf16.PlaceOf({{"line", 0}, {"character", "1"}}), BadParams);
}

}  // namespace
}  // namespace linemac
