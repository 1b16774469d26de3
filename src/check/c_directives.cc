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

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::optional<std::string_view> CDirectiveWord(std::string_view line) {
  size_t start = line.find_first_not_of(" \t", 1);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(start);
  size_t size = 0;
  while (size < rest.size() && IsNameByte(rest[size])) ++size;
  std::string_view word = rest.substr(0, size);
  const auto* found = std::find(std::begin(kCDirectiveWords), std::end(kCDirectiveWords), word);
  if (found == std::end(kCDirectiveWords)) return std::nullopt;
  return word;
}

}  // namespace linemac
