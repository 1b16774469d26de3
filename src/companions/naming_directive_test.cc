#include "companions/naming_directive.h"

#include <gtest/gtest.h>

#include <string>

namespace linemac {
namespace {

// What each line is read as: "word name@offset", with "+" where the name's
// place is in the line, or "none".
std::string Read(std::string_view line) {
  std::optional<NamingDirective> directive = ReadNamingDirective(line);
  if (!directive) return "none";
  return std::string(directive->word) + " '" + std::string(directive->name) + "'@" +
         std::to_string(directive->name_offset) + (directive->name_place ? "+" : "");
}

TEST(NamingDirectiveTest, ReadsTheWordAndTheNameFieldAsLinemacDoes) {
  struct Case {
    const char* line;
    const char* read;
  } cases[] = {
      {"#usemacro m a,b", "usemacro 'm'@10+"},
      {"#macro a b c", "macro 'a'@7+"},
      {"#macro a\\b", "macro 'a\\b'@7+"},
      // The empty name: no blank, one blank, two blanks before a name.
      {"#usemacro", "usemacro ''@9"},
      {"#usemacro ", "usemacro ''@10+"},
      {"#macro  a", "macro ''@7+"},
      // Not a #macro or #usemacro line.
      {"#endmacro", "none"},
      {"#usemacrom", "none"},
      {"#macro\tx", "none"},
      {"# macro x", "none"},
      {"#Macro x", "none"},
      {"usemacro m", "none"},
      {"#use\\0 m", "none"},
      {"", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.line), c.read) << c.line;
}

}  // namespace
}  // namespace linemac
