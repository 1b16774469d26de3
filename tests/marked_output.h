// What linemac-map's marked output must be: linemac's plain output with a
// marker before each line whose origin does not follow on from the line
// before. The tests and the fuzzer hold the real marked output to it.
#ifndef LINEMAC_TESTS_MARKED_OUTPUT_H_
#define LINEMAC_TESTS_MARKED_OUTPUT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/line_map.h"

namespace linemac {

/// The marked output for `plain` with `origins`, one per line of it; nothing
/// when their numbers differ.
inline std::optional<std::string> ExpectedMarkedOutput(const std::vector<Origin>& origins,
                                                       std::string_view plain, MarkerKind kind,
                                                       std::string_view file) {
  std::string expected;
  int64_t previous = 0;
  size_t at = 0;
  for (const Origin& origin : origins) {
    if (origin.input_line != previous + 1 || previous == 0)
      expected += MarkerLine(kind, origin.input_line, file);
    previous = origin.input_line;
    size_t end = plain.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    expected.append(plain.substr(at, end + 1 - at));
    at = end + 1;
  }
  if (at != plain.size()) return std::nullopt;
  return expected;
}

}  // namespace linemac

#endif  // LINEMAC_TESTS_MARKED_OUTPUT_H_
