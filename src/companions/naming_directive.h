// A #macro or #usemacro line as linemac reads it, for the companions that
// look at lines the run does not hand them, such as a body no use replays:
// the directive word and the name field, taken by linemac's own rules.
#ifndef LINEMAC_NAMING_DIRECTIVE_H_
#define LINEMAC_NAMING_DIRECTIVE_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace linemac {

struct NamingDirective {
  std::string_view word;  // kMacroWord or kUseMacroWord
  std::string_view name;  // a view of the line's bytes, or empty
  size_t name_offset;     // where the name stands, as OnDefinition and OnUse tell it
  bool name_place;        // a blank follows the word: the name's place is in the line
};

/// The #macro or #usemacro directive that `line` is, as it stands (its
/// markers not replaced), or nothing where it is neither.
std::optional<NamingDirective> ReadNamingDirective(std::string_view line);

}  // namespace linemac

#endif  // LINEMAC_NAMING_DIRECTIVE_H_
