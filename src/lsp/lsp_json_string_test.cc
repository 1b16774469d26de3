// Strings read apart from the JSON library must read as it reads them: the
// same text where it takes a string, a refusal where it does not, and the
// same messages around them.
#include "lsp/lsp_json_string.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lsp/lsp_message.h"

namespace linemac {
namespace {

using nlohmann::json;

// What the JSON library makes of the string with content `raw`, or nothing.
std::optional<std::string> LibraryReading(const std::string& raw) {
  json value = json::parse("\"" + raw + "\"", nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value.get<std::string>();
}

// Contents of strings, each tried at every place against an eight-byte
// word, with plain bytes before and after it.
const char* const kContents[] = {
    "plain",
    "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xef\xbf\xbf \x7f",
    R"(\" \\ \/ \b \f \n \r \t)",
    R"(\u0000 \u0041 \u00e9 \u20AC \uFFFF \uD83D\uDE00 \udbff\udfff)",
    "\\uD83D",         // a high surrogate alone
    "\\uD83Dx",        // not followed by an escape
    "\\uD83D\\n",      // nor by \u
    "\\uD83D\\u0041",  // nor by a low surrogate
    "\\uDE00",         // a low surrogate first
    "\\u12",
    "\\u12G4",
    "\\",
    "\\x",
    "\\U0041",
    "\\'",
    "\x01",
    "\x1f",
    "\t",
    "\n",
    "\"",
    "\x80",
    "\xbf",
    "\xc0\x80",
    "\xc1\xbf",
    "\xc2",
    "\xc2\x41",
    "\xe0\x80\x80",
    "\xe0\x9f\xbf",
    "\xed\xa0\x80",
    "\xed\xbf\xbf",
    "\xef\xbf",
    "\xf0\x80\x80\x80",
    "\xf0\x8f\xbf\xbf",
    "\xf4\x90\x80\x80",
    "\xf5\x80\x80\x80",
    "\xff",
    "\xfe",
};

TEST(LspJsonStringTest, DecodesAsTheLibraryDoes) {
  for (const char* content : kContents) {
    for (size_t before = 0; before < 9; ++before) {
      for (size_t after : {size_t{0}, size_t{3}, size_t{70}}) {
        std::string raw = std::string(before, 'a') + content + std::string(after, 'z');
        std::optional<std::string> expected = LibraryReading(raw);
        std::string decoded = "kept ";
        bool taken = DecodeJsonString(raw, &decoded);
        EXPECT_EQ(taken, expected.has_value()) << raw;
        if (taken && expected) {
          EXPECT_EQ(decoded, "kept " + *expected) << raw;
        }
      }
    }
  }
}

TEST(LspJsonStringTest, StringEnds) {
  const struct {
    std::string json;
    size_t begin, end;
  } cases[] = {
      {R"("abc")", 1, 4},
      {R"("a\"b")", 1, 5},
      {R"("a\\"b")", 1, 4},
      {R"("a\\\"b")", 1, 7},
      {R"("\\")", 1, 3},
      {R"(x\"a")", 3, 4},  // a backslash before `begin` escapes nothing
      {R"("abc)", 1, std::string::npos},
      {R"("ab\")", 1, std::string::npos},
  };
  for (const auto& test : cases)
    EXPECT_EQ(JsonStringEnd(test.json, test.begin), test.end) << test.json;
}

// Long string values are decoded apart; the message is the one the library
// reads, wherever they stand and whatever stands around them.
TEST(LspJsonStringTest, MessagesReadAsTheLibraryReadsThem) {
  const std::string text(100, 't');
  const std::string escaped = std::string(70, 'e') + R"(\n\u00e9\uD83D\uDE00\"\\)";
  const std::string with_keys = R"({"textDocument":{"uri":"file:///a","text":")" + text +
                                R"("},"list":["short",")" + escaped + R"(",1,null,")" + text +
                                R"("],")" + text + R"(":")" + escaped + R"("})";
  const std::string bodies[] = {
      R"({"params":{"textDocument":{"text":")" + text + R"("}}})",
      with_keys,
      // A long key stays a key, with blanks before its colon too.
      "{\"" + text + "\" \t\r\n : \"" + text + "\" , \"b\":\"" + escaped + "\"}",
      // The later of two members of one name is kept.
      R"({"text":")" + text + R"(","text":")" + escaped + R"("})",
      R"({"text":")" + escaped + R"(","text":0})",
      "\"" + text + "\"",
      "[\"" + text + "\",[[[\"" + escaped + "\"]]],\"\"]",
  };
  for (const std::string& body : bodies) {
    ClientMessage message = ParseMessage(body);
    EXPECT_EQ(message.kind, ClientMessage::Kind::kJson) << body;
    EXPECT_EQ(message.value, json::parse(body)) << body;
  }
}

// A message that the library does not take stays one it does not take,
// however its long strings read; one nested too deep is told as such.
TEST(LspJsonStringTest, RefusedMessagesStayRefused) {
  const std::string text(100, 't');
  const struct {
    std::string body;
    ClientMessage::Kind kind;
  } cases[] = {
      {R"({"text":")" + text + "\x01\"}", ClientMessage::Kind::kNotJson},
      {R"({"text":")" + text + R"(\uD800"})", ClientMessage::Kind::kNotJson},
      {R"({"text":")" + text + "\xc0\x80\"}", ClientMessage::Kind::kNotJson},
      {R"({"text":")" + text + "}", ClientMessage::Kind::kNotJson},  // never closed
      {R"({"text":")" + text + R"(",})", ClientMessage::Kind::kNotJson},
      {R"({"text":")" + text + R"(" "x":1})", ClientMessage::Kind::kNotJson},
      {R"({"a":x,"text":")" + text + R"("})", ClientMessage::Kind::kNotJson},
      {R"({"text":")" + text + R"("}})", ClientMessage::Kind::kNotJson},
      {R"({"text":")" + text + R"(","deep":)" + std::string(70, '[') + std::string(70, ']') + "}",
       ClientMessage::Kind::kTooDeep},
  };
  for (const auto& test : cases) {
    ClientMessage message = ParseMessage(test.body);
    EXPECT_EQ(message.kind, test.kind) << test.body;
  }
  // Just within the bound, the long string is read as usual.
  std::string nested = std::string(63, '[') + "{\"text\":\"" + text + "\"}" + std::string(63, ']');
  ClientMessage message = ParseMessage(nested);
  EXPECT_EQ(message.kind, ClientMessage::Kind::kJson);
  EXPECT_EQ(message.value, json::parse(nested));
}

}  // namespace
}  // namespace linemac
