#include "lsp/lsp_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace linemac {
namespace {

using Bodies = std::vector<std::optional<std::string>>;

// What the reader gives for `input`, read `chunk` bytes at a time, until it
// says the input has ended.
Bodies ReadAll(const std::string& input, size_t chunk) {
  size_t at = 0;
  MessageReader reader([&](char* buffer, size_t size) {
    size_t take = std::min({size, chunk, input.size() - at});
    std::copy_n(input.data() + at, take, buffer);
    at += take;
    return take;
  });
  Bodies bodies;
  do {
    bodies.push_back(reader.Next());
  } while (bodies.back() && bodies.size() < 20);
  return bodies;
}

const std::string kNext = Frame("{\"next\":1}");
constexpr std::nullopt_t kEnd = std::nullopt;

struct FramingCase {
  std::string input;
  Bodies bodies;  // an empty body is a message lost, answered as a parse error
};

TEST(LspFramingTest, HeaderShapesAndWhatFollows) {
  const FramingCase cases[] = {
      // The field's name in any case; its value with blanks around it.
      {"content-length: 2\r\n\r\n{}" + kNext, {"{}", "{\"next\":1}", kEnd}},
      {"CONTENT-LENGTH: 2\r\n\r\n{}" + kNext, {"{}", "{\"next\":1}", kEnd}},
      {"Content-Length: 2 \r\n\r\n{}" + kNext, {"{}", "{\"next\":1}", kEnd}},
      {"Content-Length:\t2\t\r\n\r\n{}" + kNext, {"{}", "{\"next\":1}", kEnd}},
      {"Content-Length:2\r\n\r\n{}" + kNext, {"{}", "{\"next\":1}", kEnd}},
      {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}" +
           kNext,
       {"{}", "{\"next\":1}", kEnd}},
      {"Content-Length: 0\r\n\r\n" + kNext, {"", "{\"next\":1}", kEnd}},
      // A length with a body that is no message: skipped by its length.
      {"Content-Length: 3\r\n\r\nabc" + kNext, {"abc", "{\"next\":1}", kEnd}},
      {"Content-Length: 12\r\n\r\n{\"a\":\"\r\n\r\n\"}" + kNext,
       {"{\"a\":\"\r\n\r\n\"}", "{\"next\":1}", kEnd}},
      // No usable length: one message lost, then the next Content-Length.
      {"Content-Length: +2\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: -2\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: 0x2\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: 2x\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: 1e1\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: \r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: 2 2\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Lenght: 2\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Type: text\r\n\r\n{}" + kNext, {"", "{\"next\":1}", kEnd}},
      {"garbage" + kNext, {"", "{\"next\":1}", kEnd}},
      {"content-length: -1\r\n\r\nx"
       "Content-Length: zz\r\n\r\ny" +
           kNext,
       {"", "{\"next\":1}", kEnd}},
      {std::string(70000, 'x') + kNext, {"", "{\"next\":1}", kEnd}},
      {"Content-Length: 2\r\n\r\n{}content-length: 1 \r\n\r\n7", {"{}", "7", kEnd}},
      // The input ends inside a message.
      {"Content-Length: 9\r\n\r\n{}", {kEnd}},
      {"Content-Length: 9", {kEnd}},
      {"Content-Length: -1\r\n\r\n{}", {"", kEnd}},
      {"Content-Length: 99999999999999999999999\r\n\r\n{}", {kEnd}},
  };
  for (const FramingCase& test : cases) {
    for (size_t chunk : {1, 3, 1 << 16}) {
      EXPECT_EQ(ReadAll(test.input, chunk), test.bodies)
          << "input: " << test.input.substr(0, 80) << "\nchunk: " << chunk;
    }
  }
}

// Buffered says a whole message is in, so that Next will not wait for input.
TEST(LspFramingTest, BufferedOnlyWhenNextNeedsNoInput) {
  const struct {
    std::string first;  // read before the first Next
    bool buffered;      // after the first Next
  } cases[] = {
      {kNext + kNext, true},
      {kNext + "Content-Length: 5\r\n\r\n{}", false},
      {kNext + "content-length: 2 ", false},
      {kNext + "Content-Length: x\r\n\r\n", true},  // answered at once
      {"Content-Length: x\r\n\r\n{}", false},       // lost, then waits for the next header
      {"Content-Length: x\r\n\r\n{}" + kNext, true},
  };
  for (const auto& test : cases) {
    bool given = false;
    MessageReader reader([&](char* buffer, size_t size) -> size_t {
      if (given) return 0;
      given = true;
      EXPECT_LE(test.first.size(), size);
      std::copy(test.first.begin(), test.first.end(), buffer);
      return test.first.size();
    });
    reader.Next();
    EXPECT_EQ(reader.Buffered(), test.buffered) << test.first;
  }
}

TEST(LspFramingTest, FramingSurvivesABadHeader) {
  std::string input = "Content-Lenght: 2\r\n\r\n" + Frame("{\"a\":1}") + "Content-Length: 9";
  size_t at = 0;
  MessageReader reader([&](char* buffer, size_t size) {
    size_t take = std::min<size_t>({size, 3, input.size() - at});
    std::copy_n(input.data() + at, take, buffer);
    at += take;
    return take;
  });
  EXPECT_EQ(reader.Next(), std::string());  // answered as a parse error
  EXPECT_EQ(reader.Next(), std::string("{\"a\":1}"));
  EXPECT_EQ(reader.Next(), std::nullopt);  // the input ended inside a header
}

TEST(LspFramingTest, FrameWritesTheLengthInBytes) {
  EXPECT_EQ(Frame("{\"a\":\"\xc3\xa9\"}"), "Content-Length: 10\r\n\r\n{\"a\":\"\xc3\xa9\"}");
}

}  // namespace
}  // namespace linemac
