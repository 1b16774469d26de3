// Origins of output lines, from what a run tells.
#include "map/origins.h"

#include <span>

namespace linemac {

namespace {

// How an origin names `use`: its macro's name, as the tracker keeps it.
OriginUse Named(const RunTracker& tracker, const RunTracker::Use& use) {
  return {std::string(tracker.definitions()[use.definition].name), use.line};
}

}  // namespace

void TraceOrigin(const RunTracker& tracker, bool with_uses, Origin* origin) {
  origin->input_line = tracker.line();
  origin->uses.clear();
  origin->more_uses = 0;
  if (!with_uses) return;
  std::span<const RunTracker::Use> uses = tracker.uses();
  for (auto use = uses.rbegin(); use != uses.rend(); ++use) {
    if (origin->uses.size() == kMaxOriginUses) break;
    origin->uses.push_back(Named(tracker, *use));
  }
  if (uses.size() > kMaxOriginUses) {
    origin->uses.push_back(Named(tracker, uses.front()));
    origin->more_uses = uses.size() - kMaxOriginUses - 1;
  }
}

void OriginTracker::OnOutputLine() {
  ++origin_.output_line;
  TraceOrigin(tracker_, with_uses_, &origin_);
  OnOrigin(origin_);
}

}  // namespace linemac
