// Splitting a command line handed over as one text (as Windows does) into
// the program's name and its arguments.
#ifndef LINEMAC_COMMAND_LINE_H_
#define LINEMAC_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace linemac {

/// Returns the address of the character after the one at `p`; for a
/// double-byte character that skips both bytes. `p` is never at the end.
using NextCharFunction = const char* (*)(const char* p);

/// Steps one byte: the rule for single-byte code pages.
const char* NextSingleByte(const char* p);

/// Splits the NUL-terminated `text` into words: characters 1 to 32 and pairs
/// of double quotes are skipped before each word; a word runs to the next
/// character 1 to 32 outside a quoted stretch; quotes are dropped and quoted
/// and unquoted pieces join; there is no escape character. The first word is
/// the program's name. Empty words are left out.
std::vector<std::string> SplitCommandLine(const char* text,
                                          NextCharFunction next_char = NextSingleByte);

}  // namespace linemac

#endif  // LINEMAC_COMMAND_LINE_H_
