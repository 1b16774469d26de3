// Excerpts and quotes of a file's bytes.
#include "companions/excerpt.h"

#include <algorithm>
#include <cstdio>

namespace linemac {

namespace {

// At most kExcerptBytes of `text`, cut where no UTF-8 sequence is split;
// `*cut` tells whether anything was left out.
std::string_view Cut(std::string_view text, bool* cut) {
  *cut = text.size() > kExcerptBytes;
  if (!*cut) return text;
  size_t end = kExcerptBytes;
  // text[end] is the first byte left out: while it continues a sequence, the cut moves back
  // towards that sequence's lead. With a three-byte sequence at 63 to 65, end goes from 64 to 63.
  // Three steps suffice for four bytes, the longest, and bound the loss where the bytes are not
  // UTF-8.
  for (size_t back = 0; back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
    --end;
  return text.substr(0, end);
}

// Appends the excerpt of `text` to `out`.
void AppendExcerpt(std::string& out, std::string_view text) {
  bool cut;
  out += Cut(text, &cut);
  if (cut) out += "\u2026";
}

}  // namespace

// `text` must not be empty, as its first byte is read unchecked; `*code` is written only on
// success.
size_t Utf8Sequence(std::string_view text, uint32_t* code) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  size_t size = lead < 0x80   ? 1
                : lead < 0xC2 ? 0
                : lead < 0xE0 ? 2
                : lead < 0xF0 ? 3
                : lead < 0xF5 ? 4
                              : 0;
  if (size == 0 || size > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x0F for size 3, so E2 80 A6 gives 2, then 0x80, then
  // 0x2026.
  uint32_t value = size == 1 ? lead : lead & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Indexed by size, the least value that needs so many bytes: E0 80 80 decodes to 0, under 0x800,
  // and is refused as overlong.
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return size;
}

std::string Excerpt(std::string_view text) {
  std::string excerpt;
  AppendExcerpt(excerpt, text);
  return excerpt;
}

std::string QuoteBytes(std::string_view text, std::string_view prefix) {
  std::string quoted;
  quoted.reserve(prefix.size() + std::min(text.size(), kExcerptBytes) + 8);
  quoted += '\'';
  quoted += prefix;
  AppendExcerpt(quoted, text);
  quoted += '\'';
  return quoted;
}

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    // A run of printable ASCII, nearly every message's whole text, goes in at once.
    size_t plain = 0;
    while (plain < text.size() && text[plain] >= 32 && text[plain] < 127) ++plain;
    shown.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    uint32_t code = 0;
    size_t size = Utf8Sequence(text, &code);
    // U+0080 to U+009F are valid UTF-8 but control characters, so they are escaped bytewise: C2 85
    // loses its lead first, then 85 alone is invalid, giving \xC2\x85.
    if (size > 0 && ((code >= 32 && code < 127) || code >= 0xA0)) {
      shown += text.substr(0, size);
    } else {
      size = 1;
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[0]));
      shown += escape;
    }
    text.remove_prefix(size);
  }
  return shown;
}

// Cutting comes before escaping, so the limit counts the file's bytes: 64 control bytes show as
// 256 characters.
std::string Quote(std::string_view text, std::string_view prefix) {
  return Shown(QuoteBytes(text, prefix));
}

}  // namespace linemac
