// The C preprocessor's directive words, as a dropped line holds them.
#include "check/c_directives.h"

#include <algorithm>
#include <iterator>

namespace linemac {

namespace {

constexpr std::string_view kCDirectiveWords[] = {
    "include", "define", "if",     "ifdef", "ifndef", "else",
    "elif",    "endif",  "pragma", "error", "undef",  "line",
};
// After blanks, "# if the flag is set" is as likely an assembler's comment
// (GNU as on x86 starts them with '#') as C: only the words that no comment
// starts with count there.
constexpr std::string_view kWordsAfterBlanks[] = {
    "include", "define", "ifdef", "ifndef", "elif", "endif", "pragma", "undef",
};

constexpr size_t kLongestWord = [] {
  size_t longest = 0;
  for (std::string_view word : kCDirectiveWords) longest = std::max(longest, word.size());
  return longest;
}();

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether some word of `words` starts with `c`.
template <typename Words>
bool StartsAWord(const Words& words, char c) {
  return std::any_of(std::begin(words), std::end(words),
                     [c](std::string_view word) { return word[0] == c; });
}

}  // namespace

bool MayStartCDirectiveWord(char c) { return StartsAWord(kWordsAfterBlanks, c); }

std::optional<std::string_view> CDirectiveWord(std::string_view line) {
  size_t start = 1;  // past the blanks, most often none, after the '#'
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  if (start == line.size()) return std::nullopt;
  // Most comments fail at their first byte; and past the longest word's
  // length plus one, a name is no word.
  if (!(start == 1 ? StartsAWord(kCDirectiveWords, line[start])
                   : StartsAWord(kWordsAfterBlanks, line[start])))
    return std::nullopt;
  std::string_view rest = line.substr(start, kLongestWord + 1);
  size_t size = 0;
  while (size < rest.size() && IsNameByte(rest[size])) ++size;
  std::string_view word = rest.substr(0, size);
  auto known = [word](const auto& words) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
  };
  if (!(start == 1 ? known(kCDirectiveWords) : known(kWordsAfterBlanks))) return std::nullopt;
  return word;
}

}  // namespace linemac
