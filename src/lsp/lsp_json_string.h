// JSON strings read without the JSON library's lexer, which takes a long
// string one character at a time: a document's whole text arrives as one.
#ifndef LINEMAC_LSP_JSON_STRING_H_
#define LINEMAC_LSP_JSON_STRING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace linemac {

/// The offset in `json` of the quote that closes the string whose first
/// byte (after its opening quote) is at `begin`: the first quote with an
/// even number of backslashes before it since `begin`; npos where there is
/// none.
size_t JsonStringEnd(std::string_view json, size_t begin);

/// Appends to `*out` the string that `raw`, the bytes between a JSON
/// string's quotes, stands for, and returns true; returns false where JSON
/// does not take `raw` as a string's content: a control character, a
/// backslash before anything but one of `"\/bfnrtu`, a \u without four hex
/// digits, a surrogate \u escape outside a high and low pair, a quote
/// without a backslash, or bytes that are not UTF-8 (an overlong form, a
/// surrogate, past U+10FFFF, a sequence cut short). Then `*out` holds
/// some of it.
bool DecodeJsonString(std::string_view raw, std::string* out);

}  // namespace linemac

#endif  // LINEMAC_LSP_JSON_STRING_H_
