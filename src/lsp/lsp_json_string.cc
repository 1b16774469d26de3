// JSON strings, scanned eight bytes at a time where nothing needs decoding.
#include "lsp/lsp_json_string.h"

#include <cstdint>
#include <cstring>

namespace linemac {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;

// Whether a byte of `word` is a control character, a quote, a backslash or
// past ASCII. Each test finds whether some byte matches, if not which one.
bool NeedsDecoding(uint64_t word) {
  uint64_t control = (word - kOnes * 0x20) & ~word;
  uint64_t quote = word ^ (kOnes * '"');
  uint64_t backslash = word ^ (kOnes * '\\');
  quote = (quote - kOnes) & ~quote;
  backslash = (backslash - kOnes) & ~backslash;
  return ((control | quote | backslash | word) & kHighs) != 0;
}

// The bytes of the UTF-8 sequence at `at` in `text`, or 0 where none starts
// there: each lead byte takes the continuation bytes that keep its forms
// shortest, off the surrogates and at most U+10FFFF.
size_t Utf8Length(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// The four hex digits at `at` in `text` as a number, or -1.
int32_t HexUnit(std::string_view text, size_t at) {
  if (text.size() - at < 4) return -1;
  int32_t unit = 0;
  for (size_t i = 0; i < 4; ++i) {
    char c = text[at + i];
    int32_t digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Appends what the escape at `at` (its backslash) in `raw` stands for and
// gives the offset after it, or 0 where it is no escape JSON takes.
size_t Unescape(std::string_view raw, size_t at, std::string* out) {
  if (raw.size() - at < 2) return 0;
  switch (raw[at + 1]) {
    case '"':
    case '\\':
    case '/':
      out->push_back(raw[at + 1]);
      return at + 2;
    case 'b':
      out->push_back('\b');
      return at + 2;
    case 'f':
      out->push_back('\f');
      return at + 2;
    case 'n':
      out->push_back('\n');
      return at + 2;
    case 'r':
      out->push_back('\r');
      return at + 2;
    case 't':
      out->push_back('\t');
      return at + 2;
    case 'u':
      break;
    default:
      return 0;
  }
  int32_t unit = HexUnit(raw, at + 2);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return 0;
  if (unit < 0xD800 || unit > 0xDBFF) {
    AppendUtf8(static_cast<uint32_t>(unit), out);
    return at + 6;
  }
  // A high surrogate: its low one follows at once as an escape of its own.
  if (raw.size() - at < 12 || raw[at + 6] != '\\' || raw[at + 7] != 'u') return 0;
  int32_t low = HexUnit(raw, at + 8);
  if (low < 0xDC00 || low > 0xDFFF) return 0;
  AppendUtf8(0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                 (static_cast<uint32_t>(low) - 0xDC00),
             out);
  return at + 12;
}

}  // namespace

size_t JsonStringEnd(std::string_view json, size_t begin) {
  for (size_t at = begin; at < json.size(); ++at) {
    const void* found = std::memchr(json.data() + at, '"', json.size() - at);
    if (!found) return std::string_view::npos;
    at = static_cast<size_t>(static_cast<const char*>(found) - json.data());
    size_t backslashes = 0;
    while (at - backslashes > begin && json[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
  }
  return std::string_view::npos;
}

bool DecodeJsonString(std::string_view raw, std::string* out) {
  out->reserve(out->size() + raw.size());
  size_t copied = 0;  // the bytes before it are in *out
  size_t at = 0;
  while (at < raw.size()) {
    uint64_t word = 0;
    if (raw.size() - at >= sizeof word) {
      std::memcpy(&word, raw.data() + at, sizeof word);
      if (!NeedsDecoding(word)) {
        at += sizeof word;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(raw[at]);
    if (c >= 0x80) {
      size_t length = Utf8Length(raw, at);
      if (length == 0) return false;
      at += length;
    } else if (c == '\\') {
      out->append(raw, copied, at - copied);
      at = Unescape(raw, at, out);
      if (at == 0) return false;
      copied = at;
    } else if (c < 0x20 || c == '"') {
      return false;
    } else {
      ++at;
    }
  }
  out->append(raw, copied, at - copied);
  return true;
}

}  // namespace linemac
