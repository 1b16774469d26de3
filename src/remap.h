// Another tool's messages about linemac's output, rewritten to name the
// input lines the output lines came from.
#ifndef LINEMAC_REMAP_H_
#define LINEMAC_REMAP_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "origins.h"

namespace linemac {

/// The output lines that `messages` refer to as OUTPUT:LINE:, OUTPUT:LINE:COL:
/// or OUTPUT(LINE), OUTPUT being `output` where it starts a line or follows a
/// blank, a quote or a parenthesis.
std::set<int64_t> ReferencedLines(std::string_view messages, std::string_view output);

/// `messages` with each such reference rewritten to INPUT:LINE: (or
/// INPUT(LINE)) of its origin in `origins`, and after the line a note
/// "INPUT:LINE: note: in the expansion of 'NAME' used here" for each use on
/// the way; lines without a reference to `output` pass through unchanged.
std::string Remap(std::string_view messages, std::string_view input, std::string_view output,
                  const std::map<int64_t, Origin>& origins);

}  // namespace linemac

#endif  // LINEMAC_REMAP_H_
