// The companions' one reading of a run: an observer that is told the run's
// events first, keeps what they mean for the line at hand (where it stands
// in the input, the body lines stored, the uses being expanded and the
// macros defined), and then tells each event to the companion's own
// observer, which reads that state here instead of keeping a copy.
#ifndef LINEMAC_RUN_TRACKER_H_
#define LINEMAC_RUN_TRACKER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "companions/body_line_index.h"
#include "companions/growing_array.h"
#include "companions/kept_names.h"
#include "companions/position_map.h"
#include "core/observer.h"

namespace linemac {

/// The state that a RunTracker keeps, which its companion reads.
class RunState {
 public:
  /// A definition, as the line that made it was handled.
  struct Definition {
    std::string_view name;       // its first bytes, as many as the tracker keeps
    int64_t line = 0;            // the input line of its #macro line, from 1
    size_t name_offset = 0;      // where the name stands in that line as handled
    size_t name_size = 0;        // and its size, of which `name` may keep less
    StorePosition start = -1;    // where its body starts in the store
    StorePosition first = -1;    // where the name's first definition starts; -1: this is it
    size_t body_begin = 0;       // the ordinal of its first body line in bodies()
    size_t body_end = SIZE_MAX;  // one past its last, once the body is read
  };
  /// An active expansion.
  struct Use {
    StorePosition start;  // where the body it replays starts
    int64_t line;         // the input line of its #usemacro line
    size_t definition;    // its macro's record in definitions()
    size_t next;          // the ordinal of the body line it most likely replays next
  };

  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  /// The input line, from 1, of the line being handled: a line of the input
  /// file, or the body line that the innermost expansion took last.
  int64_t line() const { return line_; }
  /// The line of the input file whose handling goes on, with every
  /// expansion it started.
  int64_t input_line() const { return input_line_; }
  /// The last input line that linemac read, as a line or into a body.
  int64_t last_read_line() const { return last_read_line_; }
  /// The store position of the body line being handled, or -1 for a line of
  /// the input file.
  StorePosition body_position() const { return body_position_; }
  /// The line that OnLine told last, while its events last; and whether
  /// substitution built it, so that its bytes stand in no file.
  std::string_view text() const { return text_; }
  bool substituted() const { return substituted_; }

  const BodyLineIndex& bodies() const { return bodies_; }
  /// The active expansions, the outermost first.
  std::span<const Use> uses() const { return uses_.view(); }
  /// The body lines taken since the outermost active expansion began.
  uint64_t replayed() const { return replayed_; }

  /// The definition being read, or read last.
  const Definition& defining() const {
    return defining_at_ == SIZE_MAX ? defining_ : definitions()[defining_at_];
  }
  /// The first definitions, those that uses expand, in the order made: one
  /// a body start (bodies that met the end of the input share theirs, and
  /// the first keeps it).
  std::span<const Definition> definitions() const { return definitions_.records(); }
  /// The index in definitions() of the one whose body starts at `start`, or
  /// SIZE_MAX.
  size_t DefinitionAt(StorePosition start) const { return definitions_.OrdinalOf(start); }
  /// In OnUse, the index in definitions() of the macro the use expands, or
  /// SIZE_MAX where its name is not defined.
  size_t used_definition() const { return using_; }

 protected:
  explicit RunState(size_t kept_name_bytes) : kept_name_bytes_(kept_name_bytes) {}
  ~RunState() = default;

  // What each event means for the state, kept before the companion is told
  // of it; a use is added once the companion has been told of it (AddUse),
  // and an expansion taken away once it has been told of its end.
  void KeepLinesRead(int64_t lines) { last_read_line_ = lines; }
  void KeepLine(const LineOrigin& origin, std::string_view line) {
    text_ = line;
    substituted_ = origin.substituted;
    // A replayed line's place was kept when OnReplay told of its body line.
    if (origin.body_position < 0) {
      line_ = input_line_ = last_read_line_ = origin.input_line;
      body_position_ = -1;
    }
  }
  // The tracker's handlers test first whether an event is of the common
  // kind that its Keep...InRoom keeps without a call, which tells the
  // companion's common case in turn without one: then nothing is saved and
  // restored around them. The others take the general Keep..., out of line.

  // A new name with a body of its own, nearly every definition, has its
  // record made in place, once; most names are short.
  bool KeepsDefinitionInRoom(std::string_view name, StorePosition start,
                             StorePosition first) const {
    return first < 0 && definitions_.HasRoom() &&
           names_.KeepsShort(std::min(name.size(), kept_name_bytes_)) &&
           (definitions_.empty() || definitions_.back().start != start);
  }
  void KeepDefinitionInRoom(std::string_view name, size_t name_offset, StorePosition start) {
    definitions_.AddLastInRoom(names_.KeepShort(name.substr(0, kept_name_bytes_)), line_,
                               name_offset, name.size(), start, StorePosition{-1}, bodies_.size(),
                               SIZE_MAX);
    defining_at_ = definitions_.size() - 1;
  }
  void KeepDefinition(std::string_view name, size_t name_offset, StorePosition start,
                      StorePosition first);
  bool KeepsBodyLineInRoom() const { return !bodies_.full(); }
  void KeepBodyLineInRoom(StorePosition position, int64_t input_line) {
    bodies_.AddInRoom(position, input_line);
    last_read_line_ = input_line;
  }
  void KeepBodyLine(StorePosition position, int64_t input_line) {
    bodies_.MakeRoom();
    KeepBodyLineInRoom(position, input_line);
  }
  void KeepDefinitionEnd() {
    (defining_at_ == SIZE_MAX ? defining_ : definitions_[defining_at_]).body_end = bodies_.size();
  }
  // KeepUse, then AddUse once the companion is told: the use's start is
  // kept, so that a companion's rare case, out of line, leaves nothing to
  // save around it.
  bool KeepsUseInRoom() const { return !uses_.full(); }
  void KeepUse(StorePosition start) {
    using_start_ = start;
    using_ = start < 0 ? SIZE_MAX : DefinitionAt(start);
  }
  // A whole body is most often the one used last: the record at a body's
  // start, once made, stays its, and so do the lines of a body read whole.
  void KeepWholeUse(StorePosition start) {
    using_start_ = start;
    if (start != whole_start_) {
      whole_start_ = start;
      whole_definition_ = DefinitionAt(start);
      whole_after_ = SIZE_MAX;
    }
    using_ = whole_definition_;
  }
  // KeepReplayedRun for the run of a whole body, from its start through its
  // terminator, once it is the use at hand.
  void KeepWholeRun() {
    if (whole_after_ == SIZE_MAX) {
      KeepReplayedRun(whole_start_, -1);
      whole_after_ = uses_.back().next;
      whole_lines_ = replayed_;
      whole_line_ = line_;
      whole_position_ = body_position_;
      return;
    }
    replayed_ += whole_lines_;
    line_ = whole_line_;
    body_position_ = whole_position_;
    uses_.back().next = whole_after_;
  }
  // Whether a whole use at `start` is of the body used whole last, whose
  // run is known.
  bool RepeatsWholeUse(StorePosition start) const {
    return start == whole_start_ && whole_after_ != SIZE_MAX;
  }
  size_t whole_definition() const { return whole_definition_; }
  // The lines replayed once such a use is kept.
  uint64_t ReplayedAfterWholeUse() const { return (uses_.empty() ? 0 : replayed_) + whole_lines_; }
  // What KeepWholeUse, AddUse, KeepWholeRun and EndUse leave of such a use:
  // its record, pushed and popped, leaves nothing.
  void KeepRepeatedWholeUse(StorePosition start) {
    using_start_ = start;
    using_ = whole_definition_;
    replayed_ = ReplayedAfterWholeUse();
    line_ = whole_line_;
    body_position_ = whole_position_;
  }
  void AddUse() {
    if (using_ == SIZE_MAX) return;
    if (uses_.empty()) replayed_ = 0;
    uses_.PushInRoom({using_start_, line_, using_, definitions()[using_].body_begin});
  }
  void MakeRoomForUse() { uses_.MakeRoom(); }
  void EndUse() { uses_.pop_back(); }
  void KeepReplay(StorePosition position) {
    ++replayed_;
    line_ = bodies_.InputLineOf(position, &uses_.back().next);
    body_position_ = position;
  }
  void KeepReplayedRun(StorePosition first, StorePosition end) {
    Use& use = uses_.back();
    size_t begin = use.next < bodies_.size() && bodies_.Position(use.next) == first
                       ? use.next
                       : bodies_.OrdinalOf(first);
    // A run that ends the expansion takes the rest of its body.
    size_t after =
        end < 0 ? definitions()[use.definition].body_end : bodies_.OrdinalAfter(begin + 1, end);
    replayed_ += after - begin;
    line_ = bodies_.InputLine(after - 1);
    body_position_ = bodies_.Position(after - 1);
    use.next = after;
  }

 private:
  const size_t kept_name_bytes_;
  int64_t line_ = 0;
  int64_t input_line_ = 0;
  int64_t last_read_line_ = 0;
  StorePosition body_position_ = -1;
  std::string_view text_;
  bool substituted_ = false;
  BodyLineIndex bodies_;
  GrowingArray<Use> uses_;
  uint64_t replayed_ = 0;
  KeptNames names_;  // the names that the definitions' records view
  PositionMap<Definition, &Definition::start> definitions_;  // by body start
  // The definition being read, or read last: its record, or where it has
  // none (SIZE_MAX), defining_.
  size_t defining_at_ = SIZE_MAX;
  Definition defining_;
  size_t using_ = SIZE_MAX;             // the record of the use being told, if any
  StorePosition using_start_ = -1;      // and its body's start
  StorePosition whole_start_ = -1;      // the body of the whole use told last
  size_t whole_definition_ = SIZE_MAX;  // and its record
  size_t whole_after_ = SIZE_MAX;       // the ordinal after its terminator, once known
  uint64_t whole_lines_ = 0;            // its body lines
  int64_t whole_line_ = 0;              // and the input line and the store position
  StorePosition whole_position_ = -1;   // of its last
};

/// The observer of the run: keeps the state of each event, then tells it to
/// `Next`, the companion's own observer, with the same calls. Next is
/// Observer for a companion told through its virtual calls (RunTracker), or
/// the companion's own final class, whose calls are then direct.
template <typename Next>
class BasicRunTracker final : public Observer, public RunState {
 public:
  /// Tells every event to `next` once its state is kept, but for the
  /// expansions: a use that starts one is in uses() once its OnUse has
  /// returned, and one that ends is there until its OnExpansionEnd has.
  /// Of each name, `kept_name_bytes` bytes are kept, as long as the tracker.
  explicit BasicRunTracker(Next& next, size_t kept_name_bytes = SIZE_MAX)
      : RunState(kept_name_bytes), next_(next) {}

  const DroppedLineFilter* dropped_line_filter() const override {
    return next_.dropped_line_filter();
  }
  bool takes_untold_lines() const override { return next_.takes_untold_lines(); }
  void OnLinesRead(int64_t lines) override {
    KeepLinesRead(lines);
    next_.OnLinesRead(lines);
  }
  void OnLine(const LineOrigin& origin, std::string_view line) override {
    KeepLine(origin, line);
    next_.OnLine(origin, line);
  }
  void OnDroppedDirective(std::string_view word) override { next_.OnDroppedDirective(word); }
  void OnDefinition(std::string_view name, size_t name_offset, StorePosition start,
                    StorePosition first) override {
    if (!KeepsDefinitionInRoom(name, start, first)) [[unlikely]]
      return TellOtherDefinition(name, name_offset, start, first);
    KeepDefinitionInRoom(name, name_offset, start);
    next_.OnDefinition(name, name_offset, start, first);
  }
  void OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                  PieceList pieces) override {
    if (!KeepsBodyLineInRoom()) [[unlikely]]
      return TellBodyLineAfterRoom(position, input_line, text, pieces);
    KeepBodyLineInRoom(position, input_line);
    next_.OnBodyLine(position, input_line, text, pieces);
  }
  void OnDefinitionEnd(bool terminated) override {
    KeepDefinitionEnd();
    next_.OnDefinitionEnd(terminated);
  }
  void OnUse(std::string_view name, size_t name_offset, StorePosition start,
             std::string_view arguments, size_t used, int given) override {
    if (!KeepsUseInRoom()) [[unlikely]]
      return TellUseAfterRoom(name, name_offset, start, arguments, used, given);
    KeepUse(start);
    next_.OnUse(name, name_offset, start, arguments, used, given);
    AddUse();
  }
  void OnExpansionEnd() override {
    next_.OnExpansionEnd();
    EndUse();
  }
  /// Tells `next` of the use, its run and its end, as those three events;
  /// or, where `next` takes the use whole (TakesWholeUse) and this body is
  /// the one used whole last, tells it nothing more and keeps what those
  /// events would leave.
  void OnWholeUse(std::string_view name, size_t name_offset, StorePosition start,
                  std::string_view arguments, size_t used, int given) override {
    if constexpr (requires {
                    next_.TakesWholeUse(size_t{}, name, start, arguments, used, given, uint64_t{});
                  }) {
      if (RepeatsWholeUse(start) && next_.TakesWholeUse(whole_definition(), name, start, arguments,
                                                        used, given, ReplayedAfterWholeUse()))
          [[likely]] {
        KeepRepeatedWholeUse(start);
        return;
      }
    }
    TellWholeUse(name, name_offset, start, arguments, used, given);
  }
  [[gnu::noinline]] void TellWholeUse(std::string_view name, size_t name_offset,
                                      StorePosition start, std::string_view arguments, size_t used,
                                      int given) {
    MakeRoomForUse();
    KeepWholeUse(start);
    next_.OnUse(name, name_offset, start, arguments, used, given);
    AddUse();
    KeepWholeRun();
    next_.OnReplayedRun(start, -1);
    next_.OnExpansionEnd();
    EndUse();
  }
  void OnReplay(StorePosition position) override {
    KeepReplay(position);
    next_.OnReplay(position);
  }
  /// Takes runs where `next` does; line() and body_position() are then those
  /// of the run's last line.
  bool takes_replayed_runs() const override { return next_.takes_replayed_runs(); }
  void OnReplayedRun(StorePosition first, StorePosition end) override {
    KeepReplayedRun(first, end);
    next_.OnReplayedRun(first, end);
  }
  void OnOutputLine() override { next_.OnOutputLine(); }
  void OnInputBytes(std::string_view bytes) override { next_.OnInputBytes(bytes); }
  bool takes_block_marks() const override { return next_.takes_block_marks(); }
  void OnInputBlock(std::string_view bytes, const BlockMarks& marks, int64_t lines) override {
    if (lines >= 0) KeepLinesRead(lines);
    next_.OnInputBlock(bytes, marks, lines);
  }
  void OnCtrlZEnd(InputHandle& rest) override { next_.OnCtrlZEnd(rest); }

 private:
  // The events in their rare cases, out of line.
  [[gnu::noinline]] void TellOtherDefinition(std::string_view name, size_t name_offset,
                                             StorePosition start, StorePosition first) {
    KeepDefinition(name, name_offset, start, first);
    next_.OnDefinition(name, name_offset, start, first);
  }
  [[gnu::noinline]] void TellBodyLineAfterRoom(StorePosition position, int64_t input_line,
                                               std::string_view text, PieceList pieces) {
    KeepBodyLine(position, input_line);
    next_.OnBodyLine(position, input_line, text, pieces);
  }
  [[gnu::noinline]] void TellUseAfterRoom(std::string_view name, size_t name_offset,
                                          StorePosition start, std::string_view arguments,
                                          size_t used, int given) {
    MakeRoomForUse();
    OnUse(name, name_offset, start, arguments, used, given);
  }

  Next& next_;
};

/// The tracker of a companion told through Observer's virtual calls.
using RunTracker = BasicRunTracker<Observer>;
extern template class BasicRunTracker<Observer>;

}  // namespace linemac

#endif  // LINEMAC_RUN_TRACKER_H_
