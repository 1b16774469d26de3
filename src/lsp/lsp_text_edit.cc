// Incremental changes to a document's text.
#include "lsp/lsp_text_edit.h"

#include <algorithm>

namespace linemac {

size_t ByteOffset(std::string_view text, CharacterPosition position, PositionEncoding encoding) {
  if (position.line < 0) return 0;
  size_t begin = 0;             // of the line
  size_t cr = text.find('\r');  // the first CR from `begin` on
  auto line_end = [&] {         // of the line at `begin`: its CR or LF, or npos
    if (cr < begin) cr = text.find('\r', begin);
    return std::min(cr, text.find('\n', begin));
  };
  for (int64_t line = 0; line < position.line; ++line) {
    size_t end = line_end();
    if (end == std::string_view::npos) return text.size();
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  size_t end = line_end();
  std::string_view line = text.substr(begin, end == std::string_view::npos ? end : end - begin);
  return begin + LineByte(line, position.character, encoding);
}

std::string ReplaceRange(std::string_view text, CharacterPosition start, CharacterPosition end,
                         std::string_view replacement, PositionEncoding encoding) {
  size_t from = ByteOffset(text, start, encoding);
  size_t to = std::max(from, ByteOffset(text, end, encoding));
  std::string result;
  result.reserve(text.size() - (to - from) + replacement.size());
  result.append(text.substr(0, from)).append(replacement).append(text.substr(to));
  return result;
}

}  // namespace linemac
