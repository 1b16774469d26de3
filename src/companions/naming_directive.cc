// The directive word and the name of a line, read with the core's own test
// of a directive word and its scanner.
#include "companions/naming_directive.h"

#include <cstdint>

#include "core/directives.h"
#include "core/scanner.h"

namespace linemac {

std::optional<NamingDirective> ReadNamingDirective(std::string_view line) {
  if (!line.starts_with('#')) return std::nullopt;
  for (std::string_view word : {kMacroWord, kUseMacroWord}) {
    if (!HasDirectiveWord(line, word)) continue;
    // Where the preprocessor takes it: after the word and its blank.
    Scanner scanner;
    int64_t place = kAfterHash + static_cast<int64_t>(word.size()) + 1;
    scanner.SetScanLine(line, place);
    std::string_view name = scanner.ScanField(' ');
    bool blank = static_cast<int64_t>(line.size()) >= place - 1;  // it ends at the blank
    return NamingDirective{word, name, scanner.OffsetOf(name), blank};
  }
  return std::nullopt;
}

}  // namespace linemac
