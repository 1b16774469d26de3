// The two ways of counting a document's lines, and the way between them.
#include "lsp/lsp_lines.h"

#include <algorithm>

namespace linemac {

DocumentLines::DocumentLines(std::string_view text) : text_(text) {
  // Offset 0 starts the first line in both lists, so an empty text still has one line and the
  // clamps in the lookups have a line to land on.
  starts_.push_back(0);
  if (text_.find('\r') == std::string_view::npos) {
    // Without a CR, both count lines alike.
    for (size_t at = text_.find('\n'); at != std::string_view::npos; at = text_.find('\n', at + 1))
      starts_.push_back(at + 1);
    client_starts_ = starts_;
    return;
  }
  client_starts_.push_back(0);
  for (size_t at = 0; at < text_.size(); ++at) {
    if (text_[at] == '\n') {
      starts_.push_back(at + 1);
      client_starts_.push_back(at + 1);
    } else if (text_[at] == '\r') {
      crs_.push_back(at);
      // A CR before an LF adds nothing here, since the LF adds the start for both. For "a\rb" the
      // client gets starts 0 and 2, while starts_ keeps only 0.
      if (at + 1 == text_.size() || text_[at + 1] != '\n') client_starts_.push_back(at + 1);
    }
  }
  if (crs_.empty()) return;
  plain_.reserve(text_.size() - crs_.size());
  for (char c : text_)
    if (c != '\r') plain_ += c;
}

// crs_ is in ascending order, so the index of the first CR at or after `offset` is the count
// before it. A CR at `offset` itself is not counted.
size_t DocumentLines::CrsBefore(size_t offset) const {
  return static_cast<size_t>(std::lower_bound(crs_.begin(), crs_.end(), offset) - crs_.begin());
}

size_t DocumentLines::LineStart(int64_t line) const {
  line = std::clamp<int64_t>(line, 0, LineCount() - 1);
  return starts_[static_cast<size_t>(line)];
}

size_t DocumentLines::LineEnd(int64_t line) const {
  line = std::clamp<int64_t>(line, 0, LineCount() - 1);
  return line + 1 < LineCount() ? starts_[static_cast<size_t>(line) + 1] - 1 : text_.size();
}

std::string_view DocumentLines::Line(int64_t line) const {
  if (line < 0 || line >= LineCount()) return {};
  size_t begin = LineStart(line), end = LineEnd(line);
  if (crs_.empty()) return text_.substr(begin, end - begin);
  begin -= CrsBefore(begin);
  end -= CrsBefore(end);
  return std::string_view(plain_).substr(begin, end - begin);
}

size_t DocumentLines::OffsetOf(BytePosition position) const {
  // EndOffsetOf calls back only with a byte inside the line, so the two don't recurse further. A
  // line out of range reads as empty and gives the start of the nearest line.
  if (position.byte >= Line(position.line).size()) return EndOffsetOf(position);
  size_t start = LineStart(position.line);
  // The byte stands after every CR of the line whose place among the bytes
  // that are not CRs is at most its own: that place, crs_[i] - i less those
  // before the line, only grows with i.
  size_t before = CrsBefore(start);
  size_t place = start + position.byte;
  size_t low = before, high = crs_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (crs_[middle] - (middle - before) <= place) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return place + (low - before);
}

size_t DocumentLines::EndOffsetOf(BytePosition position) const {
  size_t byte = std::min(position.byte, Line(position.line).size());
  if (byte == 0) return LineStart(position.line);
  // Stepping from the previous byte leaves out the CRs after it: in "a\rb", byte 1 ends at 1 here,
  // while OffsetOf gives 2.
  return OffsetOf({position.line, byte - 1}) + 1;
}

BytePosition DocumentLines::PositionOf(size_t offset) const {
  offset = std::min(offset, text_.size());
  // The first start past `offset` follows the line that holds it; as starts_[0] is 0, there is one
  // before it.
  auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
  int64_t line = static_cast<int64_t>(next - starts_.begin()) - 1;
  size_t start = LineStart(line);
  size_t byte = offset - start - (CrsBefore(offset) - CrsBefore(start));
  return {line, std::min(byte, Line(line).size())};
}

std::string_view DocumentLines::ClientLine(int64_t line) const {
  if (line < 0 || line >= ClientLineCount()) return {};
  size_t begin = client_starts_[static_cast<size_t>(line)];
  size_t end = text_.size();
  if (line + 1 < ClientLineCount()) {
    end = client_starts_[static_cast<size_t>(line) + 1] - 1;  // its LF or lone CR
    // `end > begin` keeps the look back inside the line, as an LF at offset 0 has no byte before
    // it.
    if (text_[end] == '\n' && end > begin && text_[end - 1] == '\r') --end;
  }
  return text_.substr(begin, end - begin);
}

ClientPosition DocumentLines::ClientOf(size_t offset) const {
  offset = std::min(offset, text_.size());
  if (offset > 0 && offset < text_.size() && text_[offset] == '\n' && text_[offset - 1] == '\r')
    --offset;
  auto next = std::upper_bound(client_starts_.begin(), client_starts_.end(), offset);
  size_t line = static_cast<size_t>(next - client_starts_.begin()) - 1;
  return {static_cast<int64_t>(line), offset - client_starts_[line]};
}

size_t DocumentLines::OffsetOfClient(ClientPosition position) const {
  int64_t line = std::clamp<int64_t>(position.line, 0, ClientLineCount() - 1);
  return client_starts_[static_cast<size_t>(line)] +
         std::min(position.byte, ClientLine(line).size());
}

}  // namespace linemac
