// A document's lines as linemac counts them and as an editor does. linemac
// ends a line at LF and drops every CR; the Language Server Protocol ends
// one at CR LF, LF or a lone CR. Places pass from one to the other through
// their byte offsets in the file.
#ifndef LINEMAC_LSP_LINES_H_
#define LINEMAC_LSP_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// A place in linemac's reading of the document: a line from 0 (a line ends
/// at LF) and a byte offset in that line with its CRs removed.
struct BytePosition {
  int64_t line = 0;
  size_t byte = 0;
};

/// A place as the client counts it: a line from 0 (a line ends at CR LF, LF
/// or a lone CR) and a byte offset in that line.
struct ClientPosition {
  int64_t line = 0;
  size_t byte = 0;
};

class DocumentLines {
 public:
  /// The lines of `text`, which must outlive this.
  explicit DocumentLines(std::string_view text);
  DocumentLines(const DocumentLines&) = delete;
  DocumentLines& operator=(const DocumentLines&) = delete;

  int64_t LineCount() const { return static_cast<int64_t>(starts_.size()); }
  /// linemac's line `line` as it reads it: up to its LF, CRs removed; ""
  /// past the end.
  std::string_view Line(int64_t line) const;
  /// The file offset where line `line` starts, and where it ends (its LF, or
  /// the end of the text).
  size_t LineStart(int64_t line) const;
  size_t LineEnd(int64_t line) const;

  /// The file offset of the byte at `position`; past the line's last byte,
  /// the offset right after it.
  size_t OffsetOf(BytePosition position) const;
  /// The file offset right after the byte before `position`: where a range
  /// that ends at `position` ends, before any CR that follows.
  size_t EndOffsetOf(BytePosition position) const;
  /// linemac's place for a file offset (a CR counts with the byte after it).
  BytePosition PositionOf(size_t offset) const;

  int64_t ClientLineCount() const { return static_cast<int64_t>(client_starts_.size()); }
  /// The client's line `line` without its line end; "" past the end.
  std::string_view ClientLine(int64_t line) const;
  /// The client's place for a file offset; an offset between the CR and
  /// the LF of a line end is the end of that line.
  ClientPosition ClientOf(size_t offset) const;
  /// The file offset of a client's place, kept inside the text and its line.
  size_t OffsetOfClient(ClientPosition position) const;

 private:
  // The CRs in the file before `offset`.
  size_t CrsBefore(size_t offset) const;

  std::string_view text_;
  std::string plain_;                  // the text with its CRs removed, when it has any
  std::vector<size_t> starts_;         // where each of linemac's lines starts
  std::vector<size_t> crs_;            // where each CR stands
  std::vector<size_t> client_starts_;  // where each of the client's lines starts
};

}  // namespace linemac

#endif  // LINEMAC_LSP_LINES_H_
