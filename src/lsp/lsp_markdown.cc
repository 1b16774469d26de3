// Markdown code that shows text as it is.
#include "lsp/lsp_markdown.h"

#include <algorithm>

namespace linemac {

namespace {

// The longest run of backquotes in `text`.
size_t LongestBackquotes(std::string_view text) {
  size_t longest = 0;
  for (size_t at = text.find('`'); at != std::string_view::npos; at = text.find('`', at)) {
    // A run that reaches the end of the text gives npos, which the minimum turns into the text's
    // size; the next search then finds nothing and the loop ends.
    size_t end = std::min(text.find_first_not_of('`', at), text.size());
    longest = std::max(longest, end - at);
    at = end;
  }
  return longest;
}

}  // namespace

std::string CodeBlock(const std::vector<std::string>& lines) {
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, LongestBackquotes(line));
  // Markdown needs at least three backquotes for a fence, and a shorter run inside can't close it:
  // a run of three in the lines gives a fence of four.
  std::string fence(std::max<size_t>(3, longest + 1), '`');
  std::string block = fence + "\n";
  for (const std::string& line : lines) block += line + "\n";
  return block + fence + "\n";
}

std::string CodeSpan(std::string_view text) {
  std::string ticks(LongestBackquotes(text) + 1, '`');
  // Without the space, a backquote at either edge would join the delimiter; Markdown strips one
  // space from both sides when it renders the span.
  std::string pad = !text.empty() && (text.front() == '`' || text.back() == '`') ? " " : "";
  return ticks + pad + std::string(text) + pad + ticks;
}

}  // namespace linemac
