// The command-line splitting rules.
#include "core/command_line.h"

namespace linemac {

namespace {

bool IsSeparator(char c) {
  auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

}  // namespace

const char* NextSingleByte(const char* p) { return p + 1; }

std::vector<std::string> SplitCommandLine(const char* text, NextCharFunction next_char) {
  std::vector<std::string> words;
  const char* p = text;
  for (;;) {
    // Separators and pairs of quotes before a word, in any mix.
    while (*p != '\0') {
      if (IsSeparator(*p)) {
        ++p;
      } else if (p[0] == '"' && p[1] == '"') {
        p += 2;
      } else {
        break;
      }
    }
    if (*p == '\0') return words;
    std::string word;
    bool quoted = false;
    while (*p != '\0' && (quoted || !IsSeparator(*p))) {
      const char* next = next_char(p);
      if (next <= p) next = p + 1;  // always move on, whatever the stepping says
      if (next - p > 1) {
        word.append(p, next);  // the second byte is never a quote or a separator
      } else if (*p == '"') {
        quoted = !quoted;
      } else {
        word += *p;
      }
      p = next;
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
}

}  // namespace linemac
