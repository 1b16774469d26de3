// Origins of output lines, from what a run tells.
#include "map/origins.h"

#include "companions/excerpt.h"

namespace linemac {

void OriginTracker::OnLine(const LineOrigin& origin, std::string_view /*line*/) {
  if (origin.body_position < 0) current_ = origin.input_line;  // body lines: OnReplay
}

void OriginTracker::OnBodyLine(StorePosition position, int64_t input_line, std::string_view,
                               PieceList) {
  bodies_.Add(position, input_line);
}

void OriginTracker::OnUse(std::string_view name, StorePosition start, std::string_view, size_t) {
  if (start < 0) return;
  frames_.push_back(
      {with_uses_ ? std::string(name.substr(0, kExcerptBytes + 1)) : std::string(), current_});
  next_lines_.push_back(bodies_.OrdinalOf(start));
}

void OriginTracker::OnExpansionEnd() {
  frames_.pop_back();
  next_lines_.pop_back();
}

void OriginTracker::OnReplay(StorePosition position) {
  current_ = next_lines_.empty() ? bodies_.InputLineOf(position)
                                 : bodies_.InputLineOf(position, &next_lines_.back());
}

void OriginTracker::OnOutputLine() {
  ++origin_.output_line;
  origin_.input_line = current_;
  if (with_uses_) {
    origin_.uses.clear();
    for (auto use = frames_.rbegin(); use != frames_.rend(); ++use) {
      if (origin_.uses.size() == kMaxOriginUses) break;
      origin_.uses.push_back(*use);
    }
    origin_.more_uses = 0;
    if (frames_.size() > kMaxOriginUses) {
      origin_.uses.push_back(frames_.front());
      origin_.more_uses = frames_.size() - kMaxOriginUses - 1;
    }
  }
  OnOrigin(origin_);
}

}  // namespace linemac
