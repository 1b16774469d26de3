// The store of macro body lines: every body line of every macro, in the order
// read, in one growing buffer, so that storing a line allocates nothing of its
// own. Each line's record holds its length, its bytes and, compiled as it is
// stored, the pieces that substitution needs, so that a use copies them
// without scanning the line and finds all of it in one place; the next line's
// record follows. No index of the records is kept: a line is reached by its
// position, which the macro table and every cursor hold.
//
// A record, at its StorePosition:
//
//   OFFSET  SIZE  WHAT
//   0       v     the line's length N, a varint
//   v       N     the line's bytes, as read (CRs already dropped)
//   v+N     w     the pieces' size P in bytes, a varint: one byte (w = 1)
//                 unless the pieces take 128 bytes or more
//   v+N+w   P     the pieces, none when the line holds no backslash
//
// A piece stands for the bytes up to and including one backslash escape:
//
//   SIZE  WHAT
//   u     L, the count of literal bytes before the backslash, a varint
//   1     what the backslash and the byte after it give: 0 to 9 that
//         argument, 10 (Piece::kError) "ERROR", 11 (Piece::kEnd) nothing
//         more: a trailing backslash, or the literal rest after the last
//         escape
//
// So a piece covers L + 2 bytes of the line (its literal, the backslash and
// the byte after it) except a kEnd piece, which covers L (PieceCursor keeps
// this count). A varint holds 7 bits a byte, the lowest first; every byte but
// the last has its top bit set: 300 is 0xAC 0x02, 5 is 0x05.
//
// Two lines and their records:
//
//   "mov \0, \1"  (10 bytes)
//     0A  6D 6F 76 20 5C 30 2C 20 5C 31  04  04 00  02 01
//     N   m  o  v  _  \  0  ,  _  \  1   P   "mov " \0   ", " \1
//
//   "#endmacro"  (9 bytes, no backslash)
//     09  23 65 6E 64 6D 61 63 72 6F  00
//     N   #  e  n  d  m  a  c  r  o   P (no pieces)
#ifndef LINEMAC_BODY_LINES_H_
#define LINEMAC_BODY_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/find_byte.h"
#include "core/growing_bytes.h"
#include "core/short_copy.h"

namespace linemac {

/// One step of a compiled body line: `literal` bytes as they stand, then
/// what the backslash after them gives.
struct Piece {
  static constexpr int kError = 10;  // a backslash before anything but a digit: "ERROR"
  static constexpr int kEnd = 11;    // no backslash, or a trailing one: nothing more

  size_t literal = 0;
  int marker = kEnd;  // 0 to 9: that argument; or kError or kEnd
};

/// A cursor over the pieces of one line, read in order; empty when the line
/// holds no backslash.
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

  /// The bytes of the line that `piece` covers: its literal, and the
  /// backslash and the byte after it unless it is the end.
  static size_t Covered(const Piece& piece) {
    return piece.literal + (piece.marker == Piece::kEnd ? 0 : 2);
  }

 private:
  const char* pos_;
  const char* end_;
};

/// The pieces of a line with where each backslash stands in it: what an
/// observer needs to point at a marker.
class PieceCursor {
 public:
  explicit PieceCursor(PieceList pieces) : pieces_(pieces) {}
  /// Takes the next escape: `*piece`, and `*column`, the place (from 0) of
  /// its backslash in the line. False when no escape is left; a trailing
  /// backslash is none.
  bool NextEscape(Piece* piece, size_t* column) {
    if (!pieces_.Next(piece) || piece->marker == Piece::kEnd) return false;
    *column = at_ + piece->literal;
    at_ += PieceList::Covered(*piece);
    return true;
  }

 private:
  PieceList pieces_;
  size_t at_ = 0;
};

/// A line's place in the store: the position of its record, which a use
/// reaches without an index, and from which the next record follows.
using StorePosition = int64_t;

class BodyLines {
 public:
  /// Stores `line` and returns where its record starts.
  StorePosition Append(std::string_view line) {
    StorePosition at = End();
    // The length, the bytes and a one-byte pieces' size, written in place
    // after one check for room, which leaves kReadPadding bytes after them;
    // the size is widened in the rare case that the pieces take 128 bytes
    // or more.
    char* record = text_.Room(kMostVarintBytes + line.size() + 1 + kReadPadding);
    char* pos = PutVarint(record, line.size());
    CopyShort(pos, line.data(), line.size());
    pos += line.size();
    *pos++ = '\0';
    text_.Added(static_cast<size_t>(pos - record));
    const char* slash = FirstBackslash(line);
    if (!slash) [[likely]]
      return at;
    size_t size_at = text_.size() - 1;
    Compile(line, slash);
    size_t size = text_.size() - size_at - 1;
    if (size < 0x80) {
      text_[size_at] = static_cast<char>(size);
    } else {
      std::string wide;
      WriteVarint(&wide, size);
      text_.replace(size_at, 1, wide);
    }
    text_.Room(kReadPadding);
    return at;
  }

  /// The bytes past End() that can always be read, whatever they hold: a
  /// piece of a stored line is copied in a fixed-size move.
  static constexpr size_t kReadPadding = 16;

  /// The position after the last record: where the next line goes.
  StorePosition End() const { return static_cast<StorePosition>(text_.size()); }

  /// The line whose record is at `*position` (before End()), moving
  /// `*position` on to the next record. The view is valid until the next Append.
  std::string_view LineAt(StorePosition* position) const {
    PieceList pieces(nullptr, nullptr);
    return LineAt(position, &pieces);
  }

  /// LineAt, with the line's pieces too, from one reading of its record.
  std::string_view LineAt(StorePosition* position, PieceList* pieces) const {
    const char* pos = text_.data() + *position;
    std::string_view line = ReadRecord(&pos, pieces);
    *position = pos - text_.data();
    return line;
  }

  /// The record at `*pos`, a pointer into the store: its line and pieces,
  /// moving `*pos` on to the next record. For a reader that walks records
  /// in place while the store does not grow.
  static std::string_view ReadRecord(const char** pos, PieceList* pieces) {
    const char* at = *pos;
    size_t size = PieceList::ReadVarint(&at);
    std::string_view line(at, size);
    at += size;
    size_t pieces_size = PieceList::ReadVarint(&at);
    *pieces = PieceList(at, at + pieces_size);
    *pos = at + pieces_size;
    return line;
  }

  /// Whether `record`, a pointer from RecordAt before End(), is that of the
  /// terminator with no pieces, "#endmacro", which ends nearly every body:
  /// told in two loads of its 11 bytes, 09 "#endmacro" 00, which lie within
  /// the store's readable bytes wherever the record starts.
  static bool IsTerminatorRecord(const char* record) {
    static constexpr char kRecord[kTerminatorRecord] = {9,   '#', 'e', 'n', 'd', 'm',
                                                        'a', 'c', 'r', 'o', 0};
    uint64_t head, expected_head;
    uint32_t tail, expected_tail;
    std::memcpy(&head, record, sizeof head);
    std::memcpy(&expected_head, kRecord, sizeof head);
    std::memcpy(&tail, record + kTerminatorRecord - sizeof tail, sizeof tail);
    std::memcpy(&expected_tail, kRecord + kTerminatorRecord - sizeof tail, sizeof tail);
    return head == expected_head && tail == expected_tail;
  }

  /// Where the record at `position` lies, valid until the next Append.
  const char* RecordAt(StorePosition position) const { return text_.data() + position; }
  /// The position of the record at `record`, a pointer from RecordAt.
  StorePosition PositionOf(const char* record) const { return record - text_.data(); }

  /// The pieces of `line`, which must be a view from this store.
  static PieceList Pieces(std::string_view line) {
    const char* pos = line.data() + line.size();
    size_t size = PieceList::ReadVarint(&pos);
    return PieceList(pos, pos + size);
  }

  void Release() { text_.Release(); }

 private:
  // The size of the terminator's record.
  static constexpr size_t kTerminatorRecord = 11;
  static_assert(kTerminatorRecord <= kReadPadding + 1, "read past the last record's first byte");

  // The most bytes a size_t takes as a varint.
  static constexpr size_t kMostVarintBytes = (sizeof(size_t) * 8 + 6) / 7;

  // Writes `value` as a varint at `out`; returns the byte after it.
  static char* PutVarint(char* out, size_t value) {
    while (value >= 0x80) {
      *out++ = static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
  }

  template <typename Bytes>
  static void WriteVarint(Bytes* out, size_t value) {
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

  // The first backslash of `line`, or null: a short line is searched in
  // place, a long one by memchr, which takes it in wider steps.
  static const char* FirstBackslash(std::string_view line) {
    const char* begin = line.data();
    const char* end = begin + line.size();
    if (line.size() <= kSearchedInPlace) {
      const char* found = FindByte(begin, end, '\\');
      return found == end ? nullptr : found;
    }
    return static_cast<const char*>(std::memchr(begin, '\\', line.size()));
  }
  static constexpr size_t kSearchedInPlace = 64;

  // Appends the pieces of `line`, whose first backslash is at `slash`.
  void Compile(std::string_view line, const char* slash) {
    const char* pos = line.data();
    const char* end = pos + line.size();
    while (slash) {
      const char* at = slash;
      auto literal = static_cast<size_t>(at - pos);
      if (end - at < 2) {  // a trailing backslash leaves nothing
        AddPiece(literal, Piece::kEnd);
        return;
      }
      char next = at[1];
      AddPiece(literal, next >= '0' && next <= '9' ? next - '0' : Piece::kError);
      pos = at + 2;
      slash = pos < end
                  ? static_cast<const char*>(std::memchr(pos, '\\', static_cast<size_t>(end - pos)))
                  : nullptr;
      if (!slash && pos < end) AddPiece(static_cast<size_t>(end - pos), Piece::kEnd);
    }
  }

  // The records, one after the other (the layout above), in a buffer that
  // grows where it lies.
  GrowingBytes text_;
};

}  // namespace linemac

#endif  // LINEMAC_BODY_LINES_H_
