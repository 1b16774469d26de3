// The store of macro body lines: every body line of every macro, in the order
// read, in one growing buffer, so that storing a line allocates nothing of its
// own. Each line's record holds its length, its bytes and, compiled as it is
// stored, the pieces that substitution needs, so that a use copies them
// without scanning the line and finds all of it in one place; the next line's
// record follows.
#ifndef LINEMAC_BODY_LINES_H_
#define LINEMAC_BODY_LINES_H_

#include <algorithm>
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
    auto first = static_cast<unsigned char>(**pos);
    if (first < 0x80) [[likely]] {  // lengths below 128: nearly all of them
      ++*pos;
      return first;
    }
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

/// A line's place in the store: the position of its record, which a use
/// reaches without an index, and from which the next record follows.
using StorePosition = int64_t;

class BodyLines {
 public:
  void Append(std::string_view line) {
    starts_.push_back(End());
    WriteVarint(&text_, line.size());
    text_.append(line);
    // The pieces go after a one-byte size, which is widened in the rare case
    // that they take 128 bytes or more.
    size_t size_at = text_.size();
    text_ += '\0';
    Compile(line);
    size_t size = text_.size() - size_at - 1;
    if (size < 0x80) {
      text_[size_at] = static_cast<char>(size);
    } else {
      std::string wide;
      WriteVarint(&wide, size);
      text_.replace(size_at, 1, wide);
    }
  }

  int64_t Count() const { return static_cast<int64_t>(starts_.size()); }
  /// The position after the last record: where the next line goes.
  StorePosition End() const { return static_cast<StorePosition>(text_.size()); }

  /// The line whose record is at `*position` (before End()), moving
  /// `*position` on to the next record. The view is valid until the next Append.
  std::string_view LineAt(StorePosition* position) const {
    const char* pos = text_.data() + *position;
    size_t size = PieceList::ReadVarint(&pos);
    std::string_view line(pos, size);
    pos += size;
    size_t pieces = PieceList::ReadVarint(&pos);
    *position = pos + pieces - text_.data();
    return line;
  }

  /// Line `index` (0 <= index < Count()).
  std::string_view Line(int64_t index) const {
    StorePosition position = Start(index);
    return LineAt(&position);
  }
  /// Where line `index` (0 <= index <= Count()) starts.
  StorePosition Start(int64_t index) const {
    return index == Count() ? End() : starts_[static_cast<size_t>(index)];
  }
  /// The index of the line that starts at `position`, or Count() at End().
  int64_t IndexAt(StorePosition position) const {
    return std::lower_bound(starts_.begin(), starts_.end(), position) - starts_.begin();
  }

  /// The pieces of `line`, which must be a view from this store.
  static PieceList Pieces(std::string_view line) {
    const char* pos = line.data() + line.size();
    size_t size = PieceList::ReadVarint(&pos);
    return PieceList(pos, pos + size);
  }

  void Release() {
    std::string().swap(text_);
    std::vector<StorePosition>().swap(starts_);
  }

 private:
  static void WriteVarint(std::string* out, size_t value) {
    while (value >= 0x80) {
      *out += static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    *out += static_cast<char>(value);
  }

  void AddPiece(size_t literal, int marker) {
    WriteVarint(&text_, literal);
    text_ += static_cast<char>(marker);
  }

  // Appends the pieces of `line`: none when it holds no backslash.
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

  // Each line's record: its length, its bytes, the size of its pieces and
  // the pieces. The records follow each other, so a use walks a body with no
  // index at all.
  std::string text_;
  std::vector<StorePosition> starts_;  // where each record starts, for lookups by index
};

}  // namespace linemac

#endif  // LINEMAC_BODY_LINES_H_
