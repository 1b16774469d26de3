// The companions' one reading of a run: an observer that is told the run's
// events first, keeps what they mean for the line at hand (where it stands
// in the input, the body lines stored, the uses being expanded and the
// macros defined), and then tells each event to the companion's own
// observer, which reads that state here instead of keeping a copy.
#ifndef LINEMAC_RUN_TRACKER_H_
#define LINEMAC_RUN_TRACKER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "companions/body_line_index.h"
#include "companions/kept_names.h"
#include "companions/position_map.h"
#include "core/observer.h"

namespace linemac {

class RunTracker : public Observer {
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

  /// Tells every event to `next` once its state is kept, but for the
  /// expansions: a use that starts one is in uses() once its OnUse has
  /// returned, and one that ends is there until its OnExpansionEnd has.
  /// Of each name, `kept_name_bytes` bytes are kept, as long as the tracker.
  explicit RunTracker(Observer& next, size_t kept_name_bytes = SIZE_MAX)
      : next_(next), kept_name_bytes_(kept_name_bytes) {}
  RunTracker(const RunTracker&) = delete;
  RunTracker& operator=(const RunTracker&) = delete;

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
  const std::vector<Use>& uses() const { return uses_; }
  /// The body lines taken since the outermost active expansion began.
  uint64_t replayed() const { return replayed_; }

  /// The definition being read, or read last.
  const Definition& defining() const { return defining_; }
  /// The first definitions, those that uses expand, in the order made: one
  /// a body start (bodies that met the end of the input share theirs, and
  /// the first keeps it).
  const std::vector<Definition>& definitions() const { return definitions_; }
  /// The index in definitions() of the one whose body starts at `start`, or
  /// SIZE_MAX.
  size_t DefinitionAt(StorePosition start) const {
    const size_t* index = definition_index_.Find(start);
    return index ? *index : SIZE_MAX;
  }
  /// In OnUse, the index in definitions() of the macro the use expands, or
  /// SIZE_MAX where its name is not defined.
  size_t used_definition() const { return using_; }

  const DroppedLineFilter* dropped_line_filter() const override {
    return next_.dropped_line_filter();
  }
  void OnLinesRead(int64_t lines) override {
    last_read_line_ = lines;
    next_.OnLinesRead(lines);
  }
  void OnLine(const LineOrigin& origin, std::string_view line) override;
  void OnDroppedDirective(std::string_view word) override { next_.OnDroppedDirective(word); }
  void OnDefinition(std::string_view name, size_t name_offset, StorePosition start,
                    StorePosition first) override;
  void OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                  PieceList pieces) override;
  void OnDefinitionEnd(bool terminated) override;
  void OnUse(std::string_view name, size_t name_offset, StorePosition start,
             std::string_view arguments, size_t used, int given) override;
  void OnExpansionEnd() override;
  void OnReplay(StorePosition position) override;
  /// Takes runs where `next` does; line() and body_position() are then those
  /// of the run's last line.
  bool takes_replayed_runs() const override { return next_.takes_replayed_runs(); }
  void OnReplayedRun(StorePosition first, StorePosition end) override;
  void OnOutputLine() override { next_.OnOutputLine(); }
  void OnInputBytes(std::string_view bytes) override { next_.OnInputBytes(bytes); }
  void OnCtrlZEnd(InputHandle& rest) override { next_.OnCtrlZEnd(rest); }

 private:
  Observer& next_;
  const size_t kept_name_bytes_;
  int64_t line_ = 0;
  int64_t input_line_ = 0;
  int64_t last_read_line_ = 0;
  StorePosition body_position_ = -1;
  std::string_view text_;
  bool substituted_ = false;
  BodyLineIndex bodies_;
  std::vector<Use> uses_;
  uint64_t replayed_ = 0;
  KeptNames names_;  // the names that the definitions' records view
  Definition defining_;
  std::vector<Definition> definitions_;
  PositionMap<size_t> definition_index_;  // body start -> index in definitions_
  size_t defined_ = SIZE_MAX;             // the record of the definition being read, if any
  size_t using_ = SIZE_MAX;               // the record of the use being told, if any
};

}  // namespace linemac

#endif  // LINEMAC_RUN_TRACKER_H_
