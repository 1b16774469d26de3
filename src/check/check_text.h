// The checker from a byte string, for tests and the fuzzer: not part of the
// linemac-check program.
#ifndef LINEMAC_CHECK_TEXT_H_
#define LINEMAC_CHECK_TEXT_H_

#include <string_view>

#include "check/checker.h"

namespace linemac {

/// Checks `text` as the content of a file.
CheckResult CheckText(std::string_view text, const CheckLimits& limits = {});

}  // namespace linemac

#endif  // LINEMAC_CHECK_TEXT_H_
