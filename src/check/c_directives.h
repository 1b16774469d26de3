// Lines of C source that linemac drops: those whose '#' starts a directive
// of the C preprocessor. A C file run through linemac loses its #include,
// #define and #ifdef lines; a blank before the '#' keeps them.
#ifndef LINEMAC_C_DIRECTIVES_H_
#define LINEMAC_C_DIRECTIVES_H_

#include <optional>
#include <string_view>

namespace linemac {

/// The directive word of the C preprocessor that the dropped line `line`
/// (it starts with '#') holds, or none: right after the '#', one of the
/// words the C preprocessor knows, then the end of the line or a byte that
/// cannot go on a name ("#include<stdio.h>"); after blanks or tabs, only
/// those that do not start an assembler's comment too ("# define", not
/// "# if").
std::optional<std::string_view> CDirectiveWord(std::string_view line);

/// Whether CDirectiveWord can find a word where blanks or tabs follow the
/// '#' and `c` is the first byte after them.
bool MayStartCDirectiveWord(char c);

}  // namespace linemac

#endif  // LINEMAC_C_DIRECTIVES_H_
