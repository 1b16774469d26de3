// Incremental changes to a document's text.
#include "lsp/lsp_text_edit.h"

#include <algorithm>

#include "companions/excerpt.h"

namespace linemac {

size_t LineByte(std::string_view line, int64_t character, bool utf8) {
  size_t byte = 0;
  int64_t counted = 0;
  while (byte < line.size() && counted < character) {
    uint32_t code = 0;
    size_t size = Utf8Sequence(line.substr(byte), &code);
    if (utf8) {
      counted += static_cast<int64_t>(size == 0 ? 1 : size);
    } else {
      counted += size != 0 && code >= 0x10000 ? 2 : 1;
    }
    byte += size == 0 ? 1 : size;
  }
  return byte;
}

size_t ByteOffset(std::string_view text, CharacterPosition position, bool utf8) {
  if (position.line < 0) return 0;
  size_t begin = 0;  // of the line
  for (int64_t line = 0; line < position.line; ++line) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) return text.size();
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  std::string_view line = text.substr(begin, text.find_first_of("\r\n", begin) - begin);
  return begin + LineByte(line, position.character, utf8);
}

std::string ReplaceRange(std::string_view text, CharacterPosition start, CharacterPosition end,
                         std::string_view replacement, bool utf8) {
  size_t from = ByteOffset(text, start, utf8);
  size_t to = std::max(from, ByteOffset(text, end, utf8));
  std::string result;
  result.reserve(text.size() - (to - from) + replacement.size());
  result.append(text.substr(0, from)).append(replacement).append(text.substr(to));
  return result;
}

}  // namespace linemac
