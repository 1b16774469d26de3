#include "core/command_line.h"

#include <gtest/gtest.h>

namespace linemac {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, SplitsWords) {
  struct Case {
    const char* text;
    Words words;
  } cases[] = {
      {"linemac", {"linemac"}},
      {"linemac in out", {"linemac", "in", "out"}},
      {"  linemac\t in \r\n out  ", {"linemac", "in", "out"}},
      {"", {}},
      // Pairs of quotes between words are no words
      {"linemac \"\" out", {"linemac", "out"}},
      {"linemac \"\"\"\" \"\" a", {"linemac", "a"}},
      // Quoted stretches keep blanks and join with unquoted pieces
      {"\"C:\\Program Files\\linemac.exe\" \"my file\" out",
       {"C:\\Program Files\\linemac.exe", "my file", "out"}},
      {"linemac a\"b c\"d \"e\"f\"g\"", {"linemac", "ab cd", "efg"}},
      {"linemac a\"\"b", {"linemac", "ab"}},
      {"linemac \"tab\there\"", {"linemac", "tab\there"}},
      // No escape character
      {"linemac a\\\"b c\\\" d", {"linemac", "a\\b c\\", "d"}},
      {"linemac dir\\", {"linemac", "dir\\"}},
      // An unclosed quote runs to the end
      {"linemac \"open to the end", {"linemac", "open to the end"}},
      {"linemac x \"", {"linemac", "x"}},
      // Bytes 128 to 255 are word characters
      {"linemac \xE9t\xE9", {"linemac", "\xE9t\xE9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
}

// A double-byte code page where 0x81 leads a two-byte character.
const char* NextDoubleByte(const char* p) {
  return static_cast<unsigned char>(*p) == 0x81 && p[1] != '\0' ? p + 2 : p + 1;
}

TEST(CommandLineTest, SecondByteOfADoubleByteCharacterIsNeverASeparatorOrQuote) {
  EXPECT_EQ(SplitCommandLine("p a\x81 b\x81\"c \"d\x81\"e\" f", NextDoubleByte),
            (Words{"p", "a\x81 b\x81\"c", "d\x81\"e", "f"}));
}

}  // namespace
}  // namespace linemac
