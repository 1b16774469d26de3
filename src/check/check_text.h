// The checker from a byte string, for the language server, the tests and the
// fuzzer: not part of the linemac-check program.
#ifndef LINEMAC_CHECK_TEXT_H_
#define LINEMAC_CHECK_TEXT_H_

#include <string_view>

#include "check/checker.h"
#include "core/hash_key.h"

namespace linemac {

/// Checks `text` as the content of a file, its names hashed under `key`.
CheckResult CheckText(std::string_view text, const HashKey& key, const CheckLimits& limits = {});

}  // namespace linemac

#endif  // LINEMAC_CHECK_TEXT_H_
