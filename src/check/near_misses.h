// Dropped lines that come close to a directive: "# macro", "#Macro",
// "#usemacroswap", "#usemacr". linemac drops each one without a word; the
// checker says which directive it was likely meant to be.
#ifndef LINEMAC_NEAR_MISSES_H_
#define LINEMAC_NEAR_MISSES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace linemac {

/// A dropped line that is close to a directive: where to point, and why;
/// and the edit that makes it the directive: the bytes from `edit_begin` up
/// to `edit_end` (offsets in the line) become `replacement`.
struct NearMiss {
  size_t offset;  // in the line
  size_t length;  // of the bytes from there that are amiss
  std::string message;
  size_t edit_begin;
  size_t edit_end;
  std::string replacement;
  std::string title;  // what the edit does
};

/// Whether a dropped line (it starts with '#') whose word is `word` can be
/// a near-miss at all: a test that the words of ordinary comments fail
/// quickly, before FindNearMiss tries every rule.
bool MayBeNearMiss(std::string_view line, std::string_view word);

/// Whether a dropped line whose '#' blanks follow can be a near-miss where
/// `c` is the first byte after them: MayBeNearMiss fails on it otherwise.
bool MayStartNearMissWord(char c);

/// The near-miss that the dropped line `line`, with its word `word`, is, or
/// none: the first shape of near-miss that fits any directive word.
std::optional<NearMiss> FindNearMiss(std::string_view line, std::string_view word);

/// Whether `word` becomes `target` by one byte changed, added or taken
/// away, or two neighbours swapped.
bool OneEditAway(std::string_view word, std::string_view target);

}  // namespace linemac

#endif  // LINEMAC_NEAR_MISSES_H_
