// The fields of a "#usemacro" line, split in one pass.
#ifndef LINEMAC_USE_LINE_H_
#define LINEMAC_USE_LINE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace linemac {

/// The most arguments a use passes; the tenth comma ends them.
inline constexpr int kArgumentCount = 10;

/// The name of a use and the text of its arguments, from `fields`, the text
/// after "#usemacro" and its blank: the name runs up to the first blank (or
/// the end), the arguments from after that blank up to the tenth comma (or
/// the end).
struct UseFields {
  std::string_view name;
  std::string_view arguments;
};
inline UseFields SplitUse(std::string_view fields) {
  // Names are short: a plain loop beats a call.
  const char* begin = fields.data();
  const char* end = begin + fields.size();
  const char* blank = begin;
  while (blank != end && *blank != ' ') ++blank;
  UseFields use;
  use.name = std::string_view(begin, static_cast<size_t>(blank - begin));
  if (blank != end) {  // without a blank there are no arguments
    const char* text = blank + 1;
    use.arguments = std::string_view(text, static_cast<size_t>(end - text));
  }
  return use;
}

/// Finds the commas of `text`, up to the tenth: their offsets go to
/// `commas`, and their count is returned. Offset is uint32_t or size_t, wide
/// enough for the text's size.
template <typename Offset>
int FindCommas(std::string_view text, Offset* commas);

extern template int FindCommas<uint32_t>(std::string_view, uint32_t*);
extern template int FindCommas<size_t>(std::string_view, size_t*);

}  // namespace linemac

#endif  // LINEMAC_USE_LINE_H_
