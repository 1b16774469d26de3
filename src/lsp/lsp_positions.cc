// The client's columns, and the way to them from the file's bytes.
#include "lsp/lsp_positions.h"

#include <algorithm>

#include "companions/excerpt.h"
#include "lsp/lsp_message.h"

namespace linemac {

// Member gives null for a value that is no object, so capabilities of an unexpected shape end in
// UTF-16, not in an exception.
PositionEncoding NegotiateEncoding(const nlohmann::json* capabilities) {
  const nlohmann::json* general = capabilities ? Member(*capabilities, "general") : nullptr;
  const nlohmann::json* encodings = general ? Member(*general, "positionEncodings") : nullptr;
  // The array check matters because iterating a JSON object visits its values: {"x": "utf-8"}
  // would otherwise count as an offer.
  bool utf8 = encodings && encodings->is_array() &&
              std::find(encodings->begin(), encodings->end(), "utf-8") != encodings->end();
  return utf8 ? PositionEncoding::kUtf8 : PositionEncoding::kUtf16;
}

std::string_view EncodingName(PositionEncoding encoding) {
  return encoding == PositionEncoding::kUtf8 ? "utf-8" : "utf-16";
}

size_t CharacterSize(std::string_view text, PositionEncoding encoding, size_t* units) {
  uint32_t code = 0;
  size_t size = Utf8Sequence(text, &code);
  // An invalid byte still advances by one, so the loops below always end. They pass text that is
  // not empty.
  if (size == 0) {
    *units = 1;
    return 1;
  }
  // Past U+FFFF a character is a surrogate pair in UTF-16.
  *units = encoding == PositionEncoding::kUtf8 ? size : (code >= 0x10000 ? 2 : 1);
  return size;
}

size_t CharacterCount(std::string_view text, PositionEncoding encoding) {
  if (encoding == PositionEncoding::kUtf8) return text.size();
  size_t count = 0;
  while (!text.empty()) {
    size_t units = 0;
    text.remove_prefix(CharacterSize(text, encoding, &units));
    count += units;
  }
  return count;
}

size_t LineByte(std::string_view line, int64_t character, PositionEncoding encoding) {
  size_t byte = 0;
  int64_t counted = 0;
  // In UTF-16, character 1 of a line that starts with U+1F600 takes `counted` from 0 to 2 and
  // gives byte 4, the character's end. A negative `character` gives 0.
  while (byte < line.size() && counted < character) {
    size_t units = 0;
    byte += CharacterSize(line.substr(byte), encoding, &units);
    counted += static_cast<int64_t>(units);
  }
  return byte;
}

nlohmann::json ClientPlaces::Position(size_t offset) const {
  ClientPosition place = lines_.ClientOf(offset);
  std::string_view text = lines_.ClientLine(place.line);
  // An offset within a line's ending lies past its text: offset 2 of "a\r\n" becomes character 1.
  size_t byte = std::min(place.byte, text.size());
  return {{"line", place.line}, {"character", CharacterCount(text.substr(0, byte), encoding_)}};
}

nlohmann::json ClientPlaces::Range(size_t begin, size_t end) const {
  return {{"start", Position(begin)}, {"end", Position(end)}};
}

nlohmann::json ClientPlaces::Range(int64_t line, size_t begin, size_t end) const {
  size_t from = lines_.OffsetOf({line, begin});
  // One offset serves both ends of an empty range, so it stays empty even where the two lookups
  // place the same byte differently.
  return Range(from, begin == end ? from : lines_.EndOffsetOf({line, end}));
}

BytePosition ClientPlaces::PlaceOf(const nlohmann::json& position) const {
  int64_t line = RequiredInteger(position, "line");
  int64_t character = RequiredInteger(position, "character");
  // The character counts from the start of the client's line, which after a lone CR begins in the
  // middle of linemac's line. Going through the file offset bridges the two.
  size_t byte = LineByte(lines_.ClientLine(line), character, encoding_);
  return lines_.PositionOf(lines_.OffsetOfClient({line, byte}));
}

}  // namespace linemac
