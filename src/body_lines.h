// The store of macro body lines: every body line of every macro, in the order
// read, kept in one growing buffer so that storing a line allocates nothing
// of its own. Each line is compiled as it is stored into the pieces that
// substitution needs, so that a use copies them without scanning the line.
#ifndef LINEMAC_BODY_LINES_H_
#define LINEMAC_BODY_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// One step of a compiled body line: `literal` bytes as they stand, then
/// what the backslash after them gives.
struct Piece {
  static constexpr int8_t kError = 10;  // a backslash before anything but a digit: "ERROR"
  static constexpr int8_t kEnd = 11;    // no backslash, or a trailing one: nothing more

  size_t literal;
  int8_t marker;  // 0 to 9: that argument; or kError or kEnd
};

class BodyLines {
 public:
  void Append(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
    Compile(line);
  }

  int64_t Count() const { return static_cast<int64_t>(ends_.size()); }

  /// Line `index` (0 <= index < Count()). The view is valid until the next Append.
  std::string_view Line(int64_t index) const {
    size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }

  /// The pieces of line `index`; none when the line holds no backslash.
  std::span<const Piece> Pieces(int64_t index) const {
    size_t begin = index == 0 ? 0 : piece_ends_[index - 1];
    return std::span<const Piece>(pieces_).subspan(begin, piece_ends_[index] - begin);
  }

  void Release() {
    std::string().swap(text_);
    std::vector<size_t>().swap(ends_);
    std::vector<Piece>().swap(pieces_);
    std::vector<size_t>().swap(piece_ends_);
  }

 private:
  void Compile(std::string_view line) {
    const char* pos = line.data();
    const char* end = pos + line.size();
    const void* slash = line.empty() ? nullptr : std::memchr(pos, '\\', line.size());
    while (slash) {
      const char* at = static_cast<const char*>(slash);
      auto literal = static_cast<size_t>(at - pos);
      if (end - at < 2) {  // a trailing backslash leaves nothing
        pieces_.push_back({literal, Piece::kEnd});
        break;
      }
      char next = at[1];
      pieces_.push_back(
          {literal, next >= '0' && next <= '9' ? static_cast<int8_t>(next - '0') : Piece::kError});
      pos = at + 2;
      slash = pos < end ? std::memchr(pos, '\\', static_cast<size_t>(end - pos)) : nullptr;
      if (!slash) pieces_.push_back({static_cast<size_t>(end - pos), Piece::kEnd});
    }
    piece_ends_.push_back(pieces_.size());
  }

  std::string text_;
  std::vector<size_t> ends_;        // end offset of each line in text_
  std::vector<Piece> pieces_;       // the pieces of every line, in order
  std::vector<size_t> piece_ends_;  // end of each line's pieces in pieces_
};

}  // namespace linemac

#endif  // LINEMAC_BODY_LINES_H_
