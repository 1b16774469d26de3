// The directive language's own words, for the core and for the companions
// that explain it.
#ifndef LINEMAC_DIRECTIVES_H_
#define LINEMAC_DIRECTIVES_H_

#include <cstring>
#include <string_view>

namespace linemac {

/// The directive words, after the '#'. Compared byte for byte.
inline constexpr std::string_view kMacroWord = "macro";
inline constexpr std::string_view kEndMacroWord = "endmacro";
inline constexpr std::string_view kUseMacroWord = "usemacro";
/// The line that ends a body being read, exactly.
inline constexpr std::string_view kTerminator = "#endmacro";
/// What a use of an undefined name writes before the name.
inline constexpr std::string_view kNoMacro = "NO MACRO ";

/// Whether the word after the '#' that `line` starts with is `word`: the
/// bytes after the '#' up to the first blank or the end of the line. The
/// preprocessor has tested the '#' already; a companion tests it first.
inline bool HasDirectiveWord(std::string_view line, std::string_view word) {
  return line.size() > word.size() && std::memcmp(line.data() + 1, word.data(), word.size()) == 0 &&
         (line.size() == word.size() + 1 || line[word.size() + 1] == ' ');
}

}  // namespace linemac

#endif  // LINEMAC_DIRECTIVES_H_
