// The store of macro body lines: every body line of every macro, in the order
// read, in one growing buffer, so that storing a line allocates nothing of its
// own. Each line's record holds its length, its bytes and, compiled as it is
// stored, the pieces that substitution needs, so that a use copies them
// without scanning the line and finds all of it in one place.
#ifndef LINEMAC_BODY_LINES_H_
#define LINEMAC_BODY_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// One step of a compiled body line: `literal` bytes as they stand, then
/// what the backslash after them gives.
struct Piece {
  static constexpr int kError = 10;  // a backslash before anything but a digit: "ERROR"
  static constexpr int kEnd = 11;    // no backslash, or a trailing one: nothing more

  size_t literal = 0;
  int marker = kEnd;  // 0 to 9: that argument; or kError or kEnd
};

/// The pieces of one line, read in order; empty when the line holds no backslash.
class PieceList {
 public:
  PieceList(const char* pos, const char* end) : pos_(pos), end_(end) {}
  bool empty() const { return pos_ == end_; }
  /// Takes the next piece; false when there is none left.
  bool Next(Piece* piece) {
    if (pos_ == end_) return false;
    piece->literal = ReadVarint(&pos_);
    piece->marker = static_cast<unsigned char>(*pos_++);
    return true;
  }

  /// A number written 7 bits a byte, the last byte below 128.
  static size_t ReadVarint(const char** pos) {
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
      auto byte = static_cast<unsigned char>(*(*pos)++);
      value |= static_cast<size_t>(byte & 0x7F) << shift;
      if (byte < 0x80) return value;
    }
  }

 private:
  const char* pos_;
  const char* end_;
};

class BodyLines {
 public:
  void Append(std::string_view line) {
    WriteVarint(line.size());
    text_.append(line);
    Compile(line);
    ends_.push_back(text_.size());
  }

  int64_t Count() const { return static_cast<int64_t>(ends_.size()); }

  /// Line `index` (0 <= index < Count()). The view is valid until the next Append.
  std::string_view Line(int64_t index) const {
    const char* pos = text_.data() + Begin(index);
    size_t size = PieceList::ReadVarint(&pos);
    return std::string_view(pos, size);
  }

  /// The pieces of line `index`, which `line` is (from Line).
  PieceList Pieces(int64_t index, std::string_view line) const {
    return PieceList(line.data() + line.size(), text_.data() + ends_[static_cast<size_t>(index)]);
  }

  void Release() {
    std::string().swap(text_);
    std::vector<size_t>().swap(ends_);
  }

 private:
  size_t Begin(int64_t index) const {
    return index == 0 ? 0 : ends_[static_cast<size_t>(index) - 1];
  }

  void WriteVarint(size_t value) {
    while (value >= 0x80) {
      text_ += static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    text_ += static_cast<char>(value);
  }

  void AddPiece(size_t literal, int marker) {
    WriteVarint(literal);
    text_ += static_cast<char>(marker);
  }

  // Appends the pieces of `line` after it: none when it holds no backslash.
  void Compile(std::string_view line) {
    const char* pos = line.data();
    const char* end = pos + line.size();
    const void* slash = line.empty() ? nullptr : std::memchr(pos, '\\', line.size());
    while (slash) {
      const char* at = static_cast<const char*>(slash);
      auto literal = static_cast<size_t>(at - pos);
      if (end - at < 2) {  // a trailing backslash leaves nothing
        AddPiece(literal, Piece::kEnd);
        return;
      }
      char next = at[1];
      AddPiece(literal, next >= '0' && next <= '9' ? next - '0' : Piece::kError);
      pos = at + 2;
      slash = pos < end ? std::memchr(pos, '\\', static_cast<size_t>(end - pos)) : nullptr;
      if (!slash && pos < end) AddPiece(static_cast<size_t>(end - pos), Piece::kEnd);
    }
  }

  std::string text_;          // each line's record: its length, its bytes, its pieces
  std::vector<size_t> ends_;  // the end of each record in text_
};

}  // namespace linemac

#endif  // LINEMAC_BODY_LINES_H_
