// What one use writes, for a hover: a run of linemac over the document that
// keeps only the lines that use writes, as many as are shown, and ends as
// soon as it has them.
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

namespace linemac {

/// The lines that the use on `line` (from 0, as linemac counts lines) of
/// `text` writes, in every expansion that replays it, its names hashed under
/// `key`: at most `max_lines`
/// of at most `max_bytes` each (cut where no UTF-8 sequence is split, then
/// "…"), then a line "…" where there was more. The run stops, as the check
/// does, once a use at the top level replays more than
/// `limits.replayed_lines` body lines, or where it runs out of memory; the
/// lines end in "…" then too, and after running out of memory
/// `after_shortage`, where given, has run (to take a new reserve).
std::vector<std::string> UseExpansion(std::string_view text, int64_t line,
                                      const CheckLimits& limits, const HashKey& key,
                                      size_t max_lines, size_t max_bytes,
                                      const std::function<void()>& after_shortage = {});

/// `text` cut to at most `max_bytes` where no UTF-8 sequence is split, then
/// "…"; as it is when it is no longer.
std::string CutLine(std::string_view text, size_t max_bytes);

}  // namespace linemac

#endif  // LINEMAC_LSP_EXPANSION_H_
