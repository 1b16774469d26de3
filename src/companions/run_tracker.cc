// The state of a run, kept from its events before each is passed on.
#include "companions/run_tracker.h"

namespace linemac {

void RunTracker::OnLine(const LineOrigin& origin, std::string_view line) {
  text_ = line;
  substituted_ = origin.substituted;
  // A replayed line's place was kept when OnReplay told of its body line.
  if (origin.body_position < 0) {
    line_ = input_line_ = last_read_line_ = origin.input_line;
    body_position_ = -1;
  }
  next_.OnLine(origin, line);
}

void RunTracker::OnDefinition(std::string_view name, size_t name_offset, StorePosition start,
                              StorePosition first) {
  std::string_view kept = name.substr(0, kept_name_bytes_);
  // A name defined again is kept once, with its first definition (unless
  // that record is another name's, whose body start it shares).
  if (size_t index = first < 0 ? SIZE_MAX : DefinitionAt(first);
      index != SIZE_MAX && definitions_[index].name == kept) {
    kept = definitions_[index].name;
  } else {
    kept = names_.Keep(kept);
  }
  defining_ = {kept, line_, name_offset, name.size(), start, first, bodies_.size(), SIZE_MAX};
  defined_ = SIZE_MAX;
  if (first < 0) {
    auto [index, added] = definition_index_.FindOrAdd(start);
    if (added) {
      *index = definitions_.size();
      defined_ = definitions_.size();
      definitions_.push_back(defining_);
    }
  }
  next_.OnDefinition(name, name_offset, start, first);
}

void RunTracker::OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                            PieceList pieces) {
  bodies_.Add(position, input_line);
  last_read_line_ = input_line;
  next_.OnBodyLine(position, input_line, text, pieces);
}

void RunTracker::OnDefinitionEnd(bool terminated) {
  defining_.body_end = bodies_.size();
  if (defined_ != SIZE_MAX) definitions_[defined_].body_end = defining_.body_end;
  defined_ = SIZE_MAX;
  next_.OnDefinitionEnd(terminated);
}

void RunTracker::OnUse(std::string_view name, size_t name_offset, StorePosition start,
                       std::string_view arguments, size_t used, int given) {
  using_ = start < 0 ? SIZE_MAX : DefinitionAt(start);
  next_.OnUse(name, name_offset, start, arguments, used, given);
  if (using_ == SIZE_MAX) return;
  if (uses_.empty()) replayed_ = 0;
  uses_.push_back({start, line_, using_, definitions_[using_].body_begin});
}

void RunTracker::OnExpansionEnd() {
  next_.OnExpansionEnd();
  uses_.pop_back();
}

void RunTracker::OnReplay(StorePosition position) {
  ++replayed_;
  line_ = bodies_.InputLineOf(position, &uses_.back().next);
  body_position_ = position;
  next_.OnReplay(position);
}

void RunTracker::OnReplayedRun(StorePosition first, StorePosition end) {
  Use& use = uses_.back();
  size_t begin = use.next < bodies_.size() && bodies_.Position(use.next) == first
                     ? use.next
                     : bodies_.OrdinalOf(first);
  // A run that ends the expansion takes the rest of its body.
  size_t after =
      end < 0 ? definitions_[use.definition].body_end : bodies_.OrdinalAfter(begin + 1, end);
  replayed_ += after - begin;
  line_ = bodies_.InputLine(after - 1);
  body_position_ = bodies_.Position(after - 1);
  use.next = after;
  next_.OnReplayedRun(first, end);
}

}  // namespace linemac
