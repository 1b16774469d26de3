// An incremental change to a document's text, at positions as the client
// counts them.
#ifndef LINEMAC_LSP_TEXT_EDIT_H_
#define LINEMAC_LSP_TEXT_EDIT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lsp_positions.h"

namespace linemac {

/// A position as the client gives it: a line from 0, and a character in it.
struct CharacterPosition {
  int64_t line = 0;
  int64_t character = 0;
};

/// The byte offset in `text` of `position`, where lines end at CR LF, LF or
/// a lone CR, and its character in `encoding` is found as LineByte finds
/// it; a line past the text's end is the text's end.
size_t ByteOffset(std::string_view text, CharacterPosition position, PositionEncoding encoding);

/// `text` with the range from `start` to `end` replaced by `replacement`; a
/// range whose end comes before its start is the empty range at its start.
std::string ReplaceRange(std::string_view text, CharacterPosition start, CharacterPosition end,
                         std::string_view replacement, PositionEncoding encoding);

}  // namespace linemac

#endif  // LINEMAC_LSP_TEXT_EDIT_H_
