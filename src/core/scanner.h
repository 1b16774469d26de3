// The line scanner that splits a directive line into fields.
#ifndef LINEMAC_SCANNER_H_
#define LINEMAC_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/find_byte.h"

namespace linemac {

/// Scanner positions are 1-based: a line's first character is at 1.
inline constexpr int64_t kFirstCharacter = 1;
/// A directive line is split from the character after its '#'.
inline constexpr int64_t kAfterHash = 2;

class Scanner {
 public:
  /// Makes `text` the line to split, with `pos` (1-based) the next character.
  /// The text must stay alive while fields are taken from it.
  void SetScanLine(std::string_view text, int64_t pos) {
    ScanText = text;
    ScanPos = pos;
  }

  /// Where `field`, taken by ScanField, starts in the line: a field taken
  /// past the end of the line (empty) is at the line's end.
  size_t OffsetOf(std::string_view field) const {
    return field.data() ? static_cast<size_t>(field.data() - ScanText.data()) : ScanText.size();
  }

  /// The line being split.
  std::string_view Text() const { return ScanText; }

  /// The characters from ScanPos to the end of the line.
  std::string_view Rest() const {
    return ScanPos > static_cast<int64_t>(ScanText.size()) ? std::string_view()
                                                           : ScanText.substr(ScanPos - 1);
  }

  /// The characters from ScanPos up to the next `delimiter` or the end of the
  /// line; ScanPos moves past the delimiter. Past the end: empty, ScanPos stays.
  std::string_view ScanField(char delimiter) {
    const auto size = static_cast<int64_t>(ScanText.size());
    if (ScanPos > size) return {};
    std::string_view rest = ScanText.substr(ScanPos - 1);
    const char* found = FindByte(rest.data(), rest.data() + rest.size(), delimiter);
    if (found == rest.data() + rest.size()) {
      ScanPos = size + 1;
      return rest;
    }
    auto length = static_cast<size_t>(found - rest.data());
    ScanPos += static_cast<int64_t>(length) + 1;
    return rest.substr(0, length);
  }

 private:
  std::string_view ScanText;
  int64_t ScanPos = kFirstCharacter;
};

}  // namespace linemac

#endif  // LINEMAC_SCANNER_H_
