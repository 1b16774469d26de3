// Origins of output lines, from what a run tells.
#include "map/origins.h"

namespace linemac {

OriginUse OriginTracker::Named(const RunTracker::Use& use) const {
  return {tracker_.definitions()[use.definition].name, use.line};
}

void OriginTracker::OnOutputLine() {
  ++origin_.output_line;
  origin_.input_line = tracker_.line();
  if (with_uses_) {
    const std::vector<RunTracker::Use>& uses = tracker_.uses();
    origin_.uses.clear();
    for (auto use = uses.rbegin(); use != uses.rend(); ++use) {
      if (origin_.uses.size() == kMaxOriginUses) break;
      origin_.uses.push_back(Named(*use));
    }
    origin_.more_uses = 0;
    if (uses.size() > kMaxOriginUses) {
      origin_.uses.push_back(Named(uses.front()));
      origin_.more_uses = uses.size() - kMaxOriginUses - 1;
    }
  }
  OnOrigin(origin_);
}

}  // namespace linemac
