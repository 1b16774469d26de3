// The shapes of a near-miss, each a rule tried on every directive word.
#include "check/near_misses.h"

#include <algorithm>
#include <iterator>

#include "companions/excerpt.h"
#include "core/directives.h"

namespace linemac {

namespace {

constexpr std::string_view kDirectiveWords[] = {kUseMacroWord, kEndMacroWord, kMacroWord};

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != lower[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr size_t kLongest =
    std::max({kUseMacroWord.size(), kEndMacroWord.size(), kMacroWord.size()});
// Shorter words are ordinary comments, not misspelt directive words.
constexpr size_t kShortestMisspelt = 4;
static_assert(kShortestMisspelt <=
                  std::min({kUseMacroWord.size(), kEndMacroWord.size(), kMacroWord.size()}),
              "a word as long as a directive word in another case is never too short");

// Whether `c` is the first byte of a directive word in some case.
bool StartsADirectiveWord(char c) {
  char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return std::any_of(std::begin(kDirectiveWords), std::end(kDirectiveWords),
                     [lower](std::string_view directive) { return directive[0] == lower; });
}

// The directive as the user should write it, '#' included, in quotes.
std::string Written(std::string_view directive) { return "'#" + std::string(directive) + "'"; }

// Each shape of a near-miss: given the dropped line (it starts with '#'), its
// word and a directive word, the near-miss, if the line has this shape.
using NearMissRule = std::optional<NearMiss> (*)(std::string_view line, std::string_view word,
                                                 std::string_view directive);

// "# macro": blanks between the '#' and a directive word.
std::optional<NearMiss> BlankAfterHash(std::string_view line, std::string_view word,
                                       std::string_view directive) {
  if (!word.empty()) return std::nullopt;
  size_t start = line.find_first_not_of(' ', 1);
  if (start == std::string_view::npos) return std::nullopt;
  // The word after the blanks is the directive's, in any case: as many
  // bytes, then a blank or the end. Only that many are looked at.
  std::string_view next = line.substr(start);
  if (next.size() < directive.size() ||
      (next.size() > directive.size() && next[directive.size()] != ' '))
    return std::nullopt;
  next = next.substr(0, directive.size());
  if (!EqualsIgnoringCase(next, directive)) return std::nullopt;
  return NearMiss{1,
                  start - 1 + next.size(),
                  "a blank after '#' makes " + QuoteBytes(line.substr(0, start + next.size())) +
                      " a comment: the line is dropped; write " + Written(directive),
                  1,
                  start + next.size(),
                  std::string(directive),
                  "Write " + Written(directive)};
}

// "#Macro": directive words are case-sensitive.
std::optional<NearMiss> OtherCase(std::string_view line, std::string_view word,
                                  std::string_view directive) {
  if (word.empty() || !EqualsIgnoringCase(word, directive)) return std::nullopt;
  return NearMiss{1,
                  word.size(),
                  QuoteBytes(line.substr(0, 1 + word.size())) +
                      " is not a directive: directive words are case-sensitive, so the line "
                      "is dropped; write " +
                      Written(directive),
                  1,
                  1 + word.size(),
                  std::string(directive),
                  "Write " + Written(directive)};
}

// "#usemacroswap", "#macro<TAB>x": the word does not end after the directive.
std::optional<NearMiss> RunTogether(std::string_view line, std::string_view word,
                                    std::string_view directive) {
  if (word.size() <= directive.size() || !word.starts_with(directive)) return std::nullopt;
  char next = word[directive.size()];
  bool name_like =
      (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || IsDigit(next) || next == '_';
  std::string written = QuoteBytes(line.substr(0, 1 + word.size()));
  std::string what;  // what keeps the word going
  if (name_like) {
    what = "the directive word runs into the name";
  } else {
    std::string byte =
        next == '\t' ? "a tab" : "the byte " + QuoteBytes(std::string_view(&next, 1));
    what = byte + " after " + Written(directive) + " does not end the word";
  }
  // The blank goes in place of a byte that ends nothing, and before a name.
  size_t after = 1 + directive.size();
  return NearMiss{
      after,
      word.size() - directive.size(),
      written + ": " + what + ", so the line is dropped; put a blank after " + Written(directive),
      after,
      name_like ? after : after + 1,
      " ",
      "Put a blank after " + Written(directive)};
}

// "#usemacr", "#macor": a directive word misspelt by one byte.
std::optional<NearMiss> Misspelt(std::string_view line, std::string_view word,
                                 std::string_view directive) {
  if (word.size() < kShortestMisspelt || !OneEditAway(word, directive)) return std::nullopt;
  return NearMiss{1,
                  word.size(),
                  QuoteBytes(line.substr(0, 1 + word.size())) +
                      " is not a directive, so the line is dropped; did you mean " +
                      Written(directive) + "?",
                  1,
                  1 + word.size(),
                  std::string(directive),
                  "Change to " + Written(directive)};
}

// Tried in this order, each for every directive word.
constexpr NearMissRule kNearMisses[] = {BlankAfterHash, OtherCase, RunTogether, Misspelt};

}  // namespace

// Tells most comment lines from near-misses by a byte or two and a length,
// before any rule is tried. After blanks that follow the '#', only a blank
// after '#' can fit: the next word is a directive word in some case, so its
// first byte is one's and it is exactly as long. Otherwise the word is
// misspelt (no shorter than kShortestMisspelt, at most one byte longer than
// a directive word), in another case (as long as one) or runs on after one
// (starts with it).
bool MayStartNearMissWord(char c) { return StartsADirectiveWord(c); }

bool MayBeNearMiss(std::string_view line, std::string_view word) {
  if (word.empty()) {
    size_t start = line.find_first_not_of(' ', 1);
    if (start == std::string_view::npos || !StartsADirectiveWord(line[start])) return false;
    std::string_view next = line.substr(start, kLongest + 1);  // enough to tell that it is longer
    size_t size = std::min(next.find(' '), next.size());
    return std::any_of(std::begin(kDirectiveWords), std::end(kDirectiveWords),
                       [size](std::string_view directive) { return directive.size() == size; });
  }
  if (word.size() < kShortestMisspelt) return false;
  if (word.size() <= kLongest + 1) return true;
  return std::any_of(std::begin(kDirectiveWords), std::end(kDirectiveWords),
                     [word](std::string_view directive) {
                       return word[0] == directive[0] && word.starts_with(directive);
                     });
}

bool OneEditAway(std::string_view word, std::string_view target) {
  size_t prefix = 0;
  while (prefix < word.size() && prefix < target.size() && word[prefix] == target[prefix]) ++prefix;
  std::string_view a = word.substr(prefix), b = target.substr(prefix);
  if (a.size() == b.size()) {
    if (a.empty()) return false;                  // the same word
    if (a.substr(1) == b.substr(1)) return true;  // one changed
    return a.size() >= 2 && a[0] == b[1] && a[1] == b[0] && a.substr(2) == b.substr(2);
  }
  if (a.size() + 1 == b.size()) return a == b.substr(1);  // one missing
  if (a.size() == b.size() + 1) return a.substr(1) == b;  // one too many
  return false;
}

std::optional<NearMiss> FindNearMiss(std::string_view line, std::string_view word) {
  for (NearMissRule rule : kNearMisses) {
    for (std::string_view directive : kDirectiveWords) {
      if (std::optional<NearMiss> miss = rule(line, word, directive)) return miss;
    }
  }
  return std::nullopt;
}

}  // namespace linemac
