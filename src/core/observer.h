// What a run can tell an observer as it goes: the points at which linemac's
// own rules make a line, a definition or a use turn out as they do, and the
// raw bytes it reads. The checker listens here, so that it never applies the
// rules of the language itself; it keeps its own indexes and does its own
// scanning of the bytes. A run without an observer pays one null test at each
// point.
#ifndef LINEMAC_OBSERVER_H_
#define LINEMAC_OBSERVER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/body_lines.h"
#include "core/file.h"

namespace linemac {

/// Where a line handed to the directive rules came from: line `input_line`
/// of the input file (counted from 1, a line ending at LF), or the body line
/// stored at `body_position`, replayed by an expansion (-1 for the file).
struct LineOrigin {
  int64_t input_line = 0;
  StorePosition body_position = -1;
  /// The line was built from the body line by putting arguments in place of
  /// its markers, so a byte's place in it is not its place in the body line.
  bool substituted = false;
};

class Observer {
 public:
  virtual ~Observer() = default;

  /// A line is about to be handled. Told of: every line of the input file
  /// that the main loop takes (not the body lines a definition reads, which
  /// OnBodyLine tells), and every line an expansion replays whose first byte
  /// is '#'. A replayed line that is empty or ordinary goes to the output
  /// without it; OnReplay tells of every replayed line.
  virtual void OnLine(const LineOrigin& /*origin*/, std::string_view /*line*/) {}
  /// The line being handled starts with '#' and is dropped: `word` is not a
  /// directive word.
  virtual void OnDroppedDirective(std::string_view /*word*/) {}
  /// The line being handled defines `name`, whose body starts at store
  /// position `start`; `first` is the start of the name's first definition,
  /// which uses keep expanding, or -1 when the name is new. The body lines
  /// follow, each stored at `position`, read from input line `input_line`
  /// and compiled into the `pieces` that substitution will use.
  virtual void OnDefinition(std::string_view /*name*/, StorePosition /*start*/,
                            StorePosition /*first*/) {}
  virtual void OnBodyLine(StorePosition /*position*/, int64_t /*input_line*/,
                          std::string_view /*text*/, PieceList /*pieces*/) {}
  /// The definition ended: at its terminator, or at the end of the input.
  virtual void OnDefinitionEnd(bool /*terminated*/) {}
  /// The line being handled uses `name`, whose body starts at `start` (-1
  /// when it is not defined). `arguments` is the text after the name, of
  /// which the first `used` bytes hold the ten arguments, up to the tenth
  /// comma (for a name not defined, what they would be). An expansion starts
  /// when the name is defined; OnExpansionEnd ends the innermost one.
  virtual void OnUse(std::string_view /*name*/, StorePosition /*start*/,
                     std::string_view /*arguments*/, size_t /*used*/) {}
  virtual void OnExpansionEnd() {}
  /// The innermost expansion takes the body line stored at `position`,
  /// whatever becomes of it.
  virtual void OnReplay(StorePosition /*position*/) {}
  /// The next output line is about to be written: the line being handled
  /// (an ordinary line of the input, the "NO MACRO" line of a use) or the
  /// body line that OnReplay told of last.
  virtual void OnOutputLine() {}
  /// A block of the input file as read; an empty one: its end.
  virtual void OnInputBytes(std::string_view /*bytes*/) {}
  /// A Ctrl-Z at the start of a line ended the input. `rest` reads what
  /// follows the block last told, which linemac never reads.
  virtual void OnCtrlZEnd(InputHandle& /*rest*/) {}
};

}  // namespace linemac

#endif  // LINEMAC_OBSERVER_H_
