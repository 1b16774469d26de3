// Where each output line comes from: the input line whose text it is (an
// ordinary line, or the body line an expansion replayed) and the chain of
// uses that replayed it. linemac-map's core, an observer of linemac's own run.
#ifndef LINEMAC_ORIGINS_H_
#define LINEMAC_ORIGINS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "companions/excerpt.h"
#include "companions/run_tracker.h"
#include "core/observer.h"

namespace linemac {

/// The most inner uses an origin names, innermost first; beyond them it
/// names the outermost use and counts those in between.
inline constexpr size_t kMaxOriginUses = 8;

/// One use on the way to an output line.
struct OriginUse {
  std::string name;  // its first bytes, as many as Excerpt needs to show it whole
  int64_t line;      // the input line of the #usemacro
};

/// The origin of one output line.
struct Origin {
  int64_t output_line = 0;  // from 1
  int64_t input_line = 0;   // from 1
  // Innermost first: every use, or the kMaxOriginUses innermost and then the
  // outermost, with `more_uses` counting those left out between them.
  std::vector<OriginUse> uses;
  size_t more_uses = 0;
};

/// The origin of the output line about to be written, as `tracker` keeps the
/// run's state at its OnOutputLine: the line being handled and, with
/// `with_uses`, the uses active there; `origin->output_line` is left as it is.
void TraceOrigin(const RunTracker& tracker, bool with_uses, Origin* origin);

/// Tells OnOrigin of each output line's origin, in the order written. An
/// output line that an expansion writes maps to the body line it was built
/// from; a "NO MACRO" line to its use. A directive line built from a body
/// (a #usemacro or #macro there) writes nothing itself: the lines of the
/// expansion it starts map to that expansion's body lines, with the
/// directive's line among their uses.
class OriginTracker : private Observer {
 public:
  /// With `with_uses` false, origins carry no uses (cheaper).
  explicit OriginTracker(bool with_uses = true) : with_uses_(with_uses) {}
  /// The observer to run with: the run's tracker, which tells this one.
  Observer* observer() { return &tracker_; }

 protected:
  virtual void OnOrigin(const Origin& origin) = 0;

 private:
  void OnOutputLine() override;

  const bool with_uses_;
  // Names are kept as many bytes as Excerpt needs to show them whole.
  RunTracker tracker_{*this, kExcerptBytes + 1};
  Origin origin_;
};

}  // namespace linemac

#endif  // LINEMAC_ORIGINS_H_
