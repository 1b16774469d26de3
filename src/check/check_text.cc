// The checker over an in-memory file.
#include "check/check_text.h"

#include "core/text_files.h"

namespace linemac {

CheckResult CheckText(std::string_view text, const HashKey& key, const CheckLimits& limits) {
  TextFileSystem files("input", text);
  return CheckFile(files, "input", limits, key);
}

}  // namespace linemac
