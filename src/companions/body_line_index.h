// An observer's own index of the body lines a run stores: each one's store
// position and the input line it was read from, so that a line an expansion
// replays can be traced back to its place in the file.
#ifndef LINEMAC_BODY_LINE_INDEX_H_
#define LINEMAC_BODY_LINE_INDEX_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "companions/growing_array.h"
#include "core/body_lines.h"

namespace linemac {

class BodyLineIndex {
 public:
  /// The next body line stored; positions only grow.
  void Add(StorePosition position, int64_t input_line) { lines_.push_back({position, input_line}); }
  /// Add, where the index is not full(), as GrowingArray::PushInRoom.
  bool full() const { return lines_.full(); }
  void MakeRoom() { lines_.MakeRoom(); }
  void AddInRoom(StorePosition position, int64_t input_line) {
    lines_.PushInRoom({position, input_line});
  }
  /// The number of body lines added: the ordinal the next one gets.
  size_t size() const { return lines_.size(); }
  /// The input line of body line `ordinal` (in the order added).
  int64_t InputLine(size_t ordinal) const { return lines_[ordinal].input_line; }
  /// The input line of the body line stored at `position`.
  int64_t InputLineOf(StorePosition position) const {
    return lines_[OrdinalOf(position)].input_line;
  }
  /// The same, looked for first at ordinal `*next`: an expansion replays its
  /// body lines in order, so the line after the last one it took is almost
  /// always the one. `*next` is left at the ordinal after the line found.
  int64_t InputLineOf(StorePosition position, size_t* next) const {
    size_t at = *next;
    if (at >= lines_.size() || lines_[at].position != position) at = OrdinalOf(position);
    *next = at + 1;
    return lines_[at].input_line;
  }
  /// The store position of body line `ordinal`.
  StorePosition Position(size_t ordinal) const { return lines_[ordinal].position; }
  /// The ordinal of the body line stored at `position`, or where no line is
  /// stored there, of the first one after it; looked for from ordinal
  /// `from` on, where the line lies, in steps that double, so that a line a
  /// few after `from` is found in a few of them.
  size_t OrdinalAfter(size_t from, StorePosition position) const {
    size_t below = from;  // every line before `below` stands before `position`
    for (size_t step = 1;; step *= 2) {
      size_t at = below + step - 1;
      if (at >= lines_.size() || lines_[at].position >= position) {
        return static_cast<size_t>(Find(below, std::min(at, lines_.size()), position) -
                                   lines_.begin());
      }
      below = at + 1;
    }
  }
  /// The ordinal of the body line stored at `position`.
  size_t OrdinalOf(StorePosition position) const {
    return static_cast<size_t>(Find(0, lines_.size(), position) - lines_.begin());
  }

 private:
  struct Line {
    StorePosition position;
    int64_t input_line;
  };
  // The first of the lines from ordinal `begin` to `end` that stands at or
  // after `position`.
  const Line* Find(size_t begin, size_t end, StorePosition position) const {
    return std::lower_bound(
        lines_.begin() + begin, lines_.begin() + end, position,
        [](const Line& stored, StorePosition at) { return stored.position < at; });
  }
  GrowingArray<Line> lines_;
};

}  // namespace linemac

#endif  // LINEMAC_BODY_LINE_INDEX_H_
