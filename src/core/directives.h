// The directive language's own words, for the core and for the companions
// that explain it.
#ifndef LINEMAC_DIRECTIVES_H_
#define LINEMAC_DIRECTIVES_H_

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

}  // namespace linemac

#endif  // LINEMAC_DIRECTIVES_H_
