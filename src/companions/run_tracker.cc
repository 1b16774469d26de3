// The state of a run, kept from its events before each is passed on.
#include "companions/run_tracker.h"

namespace linemac {

void RunState::KeepDefinition(std::string_view name, size_t name_offset, StorePosition start,
                              StorePosition first) {
  std::string_view kept = name.substr(0, kept_name_bytes_);
  if (first < 0 && (definitions_.empty() || definitions_.back().start != start)) {
    definitions_.AddLast(names_.Keep(kept), line_, name_offset, name.size(), start,
                         StorePosition{-1}, bodies_.size(), SIZE_MAX);
    defining_at_ = definitions_.size() - 1;
    return;
  }
  // The record of a name defined again, or of a body that starts where the
  // last one's does (both met the end of the input), is not made.
  // A name defined again is kept once, with its first definition (unless
  // that record is another name's, whose body start it shares).
  if (size_t index = first < 0 ? SIZE_MAX : DefinitionAt(first);
      index != SIZE_MAX && definitions()[index].name == kept) {
    kept = definitions()[index].name;
  } else {
    kept = names_.Keep(kept);
  }
  defining_ = {kept, line_, name_offset, name.size(), start, first, bodies_.size(), SIZE_MAX};
  defining_at_ = SIZE_MAX;
}

template class BasicRunTracker<Observer>;

}  // namespace linemac
