// What one use writes, for a hover or a whole expansion: a run of linemac
// over the document that keeps only the lines that use writes, with their
// origins where asked, as many as are kept, and ends as soon as it has them.
#ifndef LINEMAC_LSP_EXPANSION_H_
#define LINEMAC_LSP_EXPANSION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/checker.h"
#include "core/hash_key.h"
#include "map/origins.h"

namespace linemac {

/// How much of an expansion is kept.
struct ExpansionBounds {
  size_t max_lines = SIZE_MAX;
  /// A longer line is cut where no UTF-8 sequence is split, then "…".
  size_t max_line_bytes = SIZE_MAX;
  /// The most bytes of all lines kept and the names in their origins; the
  /// line that would go past it is not kept.
  size_t max_bytes = SIZE_MAX;
  /// Whether origins name the uses on the way to each line.
  bool with_uses = false;
};

/// One line that a use writes, without its line end, and where it comes from
/// (map/origins.h), its output line counted in linemac's whole output.
struct ExpandedLine {
  std::string text;
  Origin origin;
};

/// Where the lines of an expansion end.
enum class ExpansionEnd {
  kWhole,          // every line the use writes is kept
  kBounds,         // it writes more than the bounds keep
  kReplayLimit,    // the run stopped, as the check does, at its bound on replayed lines
  kStackOverflow,  // linemac's run ends there with "Stack overflow"
  kOutOfMemory,    // the run ran out of memory
};

struct UseLines {
  std::vector<ExpandedLine> lines;
  ExpansionEnd end = ExpansionEnd::kWhole;
  /// At kReplayLimit: the input line, from 1, of the use at the top level
  /// whose expansion went past the bound.
  int64_t stopped_at = 0;
};

/// The lines that the use on `line` (from 0, as linemac counts lines) of
/// `text` writes, in every expansion that replays it, its names hashed under
/// `key`, as `bounds` keep them. The run is bounded as the check is: it stops
/// once a use at the top level replays more than `limits.replayed_lines`
/// body lines, and at linemac's own limits on nesting; after running out of
/// memory `after_shortage`, where given, has run (to take a new reserve).
UseLines ExpandUse(std::string_view text, int64_t line, const CheckLimits& limits,
                   const HashKey& key, const ExpansionBounds& bounds,
                   const std::function<void()>& after_shortage = {});

/// For a hover: at most `max_lines` of the lines ExpandUse gives, each cut to
/// `max_bytes`, then a line "…" where there was more or where the run
/// stopped short of the use's end; with `end`, where the lines ended.
std::vector<std::string> UseExpansion(std::string_view text, int64_t line,
                                      const CheckLimits& limits, const HashKey& key,
                                      size_t max_lines, size_t max_bytes,
                                      const std::function<void()>& after_shortage = {},
                                      ExpansionEnd* end = nullptr);

/// `text` cut to at most `max_bytes` where no UTF-8 sequence is split, then
/// "…"; as it is when it is no longer.
std::string CutLine(std::string_view text, size_t max_bytes);

}  // namespace linemac

#endif  // LINEMAC_LSP_EXPANSION_H_
