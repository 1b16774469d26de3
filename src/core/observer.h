// What a run can tell an observer as it goes: the points at which linemac's
// own rules make a line, a definition or a use turn out as they do, and the
// raw bytes it reads. The companions (the checker, linemac-map, the language
// server) listen here, so that none of them applies the rules of the
// language itself: each event gives the facts they need, such as where a
// name stands in its line, and a companion keeps its own indexes. A run
// without an observer pays one null test at each point.
#ifndef LINEMAC_OBSERVER_H_
#define LINEMAC_OBSERVER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/block_scan.h"
#include "core/body_lines.h"
#include "core/file.h"

namespace linemac {

/// Where a line handed to the directive rules came from: line `input_line`
/// of the input file (counted from 1, a line ending at LF; 0 for a replayed
/// line), or the body line stored at `body_position`, replayed by an
/// expansion (-1 for the file).
struct LineOrigin {
  int64_t input_line = 0;
  StorePosition body_position = -1;
  /// The line was built from the body line by putting arguments in place of
  /// its markers, so a byte's place in it is not its place in the body line.
  bool substituted = false;
};

/// Which of the comment lines that the main loop drops an observer needs
/// told: a line of the input file whose '#' a blank follows is told (OnLine,
/// then OnDroppedDirective) only where the first byte after its blanks and
/// tabs is marked in `told_after_blanks`, or where the block at hand ends
/// or a CR stands before that byte. The run passes the others untold.
struct DroppedLineFilter {
  std::array<bool, 256> told_after_blanks{};
  bool Tells(char byte) const { return told_after_blanks[static_cast<unsigned char>(byte)]; }
};

/// The events come in the order the run makes them, each once. A run that
/// fails (a file error, running out of memory, nesting too deep) tells
/// nothing more: the definition being read and the active expansions are
/// not ended, and a use that fails to start one is not told.
class Observer {
 public:
  virtual ~Observer() = default;

  /// The comment lines this observer needs told, asked once as the input
  /// is opened; none (the default): every line is told.
  virtual const DroppedLineFilter* dropped_line_filter() const { return nullptr; }
  /// Only for an observer with a filter, which is not told of every line:
  /// once a line went untold, the number of lines of the input file read
  /// whole before the next block (told after the block is read, or as its
  /// read fails, and before OnInputBytes or OnInputBlock), at a Ctrl-Z end or at the end of
  /// the input, whichever comes first.
  virtual void OnLinesRead(int64_t /*lines*/) {}

  // Lines passed untold.
  /// Only for an observer with a filter: whether it may also go untold of
  /// the input file's ordinary lines (their OnLine and OnOutputLine) and
  /// empty lines (their OnLine), but for the first line of the file, which
  /// is told as ever; OnLinesRead then counts them with the comment lines
  /// left untold. Asked once as the input is opened. One that says no (the
  /// default) is told of each.
  virtual bool takes_untold_lines() const { return false; }

  // Blocks with their line ends.
  /// Whether this observer takes each block of the input file with the LFs
  /// and CRs found in it (OnInputBlock), in place of OnInputBytes. Asked
  /// once as the input is opened.
  virtual bool takes_block_marks() const { return false; }
  /// Only for an observer that takes block marks: OnLinesRead(`lines`)
  /// where `lines` is not -1, then OnInputBytes(`bytes`), told at once, with
  /// `marks`, which marks every LF and CR among the bytes.
  virtual void OnInputBlock(std::string_view bytes, const BlockMarks& /*marks*/, int64_t lines) {
    if (lines >= 0) OnLinesRead(lines);
    OnInputBytes(bytes);
  }

  /// A line is about to go through the directive rules. Told of: every line
  /// of the input file that the main loop takes, but those that a filter
  /// leaves untold (not the body lines a
  /// definition reads, which OnBodyLine tells), and every line an expansion
  /// replays that starts with '#' once its markers are replaced, right after
  /// the OnReplay of its body line. A replayed line that is empty after
  /// substitution is dropped, and one that starts with any other byte is
  /// written (OnOutputLine), neither of them told here.
  virtual void OnLine(const LineOrigin& /*origin*/, std::string_view /*line*/) {}
  /// The line being handled starts with '#' and is dropped: `word`, the
  /// bytes after the '#' up to the first blank, is no directive word. (An
  /// "endmacro" line is not told: it ends the innermost expansion, or
  /// nothing at the top level.)
  virtual void OnDroppedDirective(std::string_view /*word*/) {}
  /// The line being handled defines `name`, a view of its bytes from byte
  /// `name_offset` of the line (where the line ends before the name's
  /// place, its size). The body starts at store position `start`; `first` is
  /// the start of the name's first definition, which uses keep expanding,
  /// or -1 when the name is new. The body lines follow, each told by
  /// OnBodyLine as it is stored at `position`, read from input line
  /// `input_line` and compiled into the `pieces` that substitution will
  /// use; then OnDefinitionEnd, at its terminator or at the end of the input.
  virtual void OnDefinition(std::string_view /*name*/, size_t /*name_offset*/,
                            StorePosition /*start*/, StorePosition /*first*/) {}
  virtual void OnBodyLine(StorePosition /*position*/, int64_t /*input_line*/,
                          std::string_view /*text*/, PieceList /*pieces*/) {}
  virtual void OnDefinitionEnd(bool /*terminated*/) {}
  /// The line being handled uses `name`, its bytes from byte `name_offset`
  /// of the line, as in OnDefinition; its body starts at `start` (-1 when
  /// it is not defined). `arguments` is the text after the name's blank, of
  /// which the first `used` bytes hold the arguments, up to the tenth comma,
  /// and `given` counts them: 0 when those bytes are empty, else one more
  /// than the commas among them (for a name not defined, what they would be).
  /// A defined name starts an expansion, which replays its body lines
  /// (OnReplay) until OnExpansionEnd ends it, the innermost first. An
  /// undefined one writes its "NO MACRO" line (OnOutputLine) right after.
  virtual void OnUse(std::string_view /*name*/, size_t /*name_offset*/, StorePosition /*start*/,
                     std::string_view /*arguments*/, size_t /*used*/, int /*given*/) {}
  virtual void OnExpansionEnd() {}
  /// The innermost expansion takes the body line stored at `position`,
  /// whatever becomes of it.
  virtual void OnReplay(StorePosition /*position*/) {}
  /// Whether this observer may be told of the ordinary body lines that an
  /// expansion replays, and of the stored terminator that ends it, a run at
  /// a time (OnReplayedRun), in place of an OnReplay and an OnOutputLine
  /// for each (an OnReplay and an OnLine for the terminator), asked once as
  /// the run starts. One that says no (the default) is told of every line.
  virtual bool takes_replayed_runs() const { return false; }
  /// Only for an observer that takes runs: the innermost expansion took the
  /// body lines from the one stored at `first` up to the record at `end`
  /// (-1: through the body's stored terminator, or up to the end of the
  /// store for a body that met the end of the input; the expansion's
  /// OnExpansionEnd follows). Told once they are written: the empty ones
  /// dropped, the others ordinary lines whose first byte is their own, each
  /// written with its markers replaced, and the terminator, told of no
  /// OnLine, ending the expansion; the terminator may be a run of its own.
  /// Every other line is told as ever, from its OnReplay on.
  virtual void OnReplayedRun(StorePosition /*first*/, StorePosition /*end*/) {}
  /// Only for an observer that takes runs: an outermost use of a body that
  /// is one run of ordinary lines through its terminator, told once those
  /// lines are written, in place of its OnUse (with the same arguments), the
  /// OnReplayedRun(start, -1) of its run and its OnExpansionEnd, which the
  /// default tells in turn. A run that fails as it writes them tells none.
  virtual void OnWholeUse(std::string_view name, size_t name_offset, StorePosition start,
                          std::string_view arguments, size_t used, int given) {
    OnUse(name, name_offset, start, arguments, used, given);
    OnReplayedRun(start, -1);
    OnExpansionEnd();
  }
  /// The next output line is about to be written: the line being handled
  /// (an ordinary line of the input, the "NO MACRO" line of a use) or what
  /// substitution makes of the body line that OnReplay told of last.
  virtual void OnOutputLine() {}
  /// A block of the input file as read; an empty one: its end.
  virtual void OnInputBytes(std::string_view /*bytes*/) {}
  /// A Ctrl-Z at the start of a line ended the input. `rest` reads what
  /// follows the block last told, which linemac never reads.
  virtual void OnCtrlZEnd(InputHandle& /*rest*/) {}
};

}  // namespace linemac

#endif  // LINEMAC_OBSERVER_H_
