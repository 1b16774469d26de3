// Markdown for hovers and signature help that shows text as it is, whatever
// backquotes it holds.
#ifndef LINEMAC_LSP_MARKDOWN_H_
#define LINEMAC_LSP_MARKDOWN_H_

#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// A code block of `lines`: a fence longer than any run of backquotes in them.
std::string CodeBlock(const std::vector<std::string>& lines);

/// Inline code of `text`.
std::string CodeSpan(std::string_view text);

}  // namespace linemac

#endif  // LINEMAC_LSP_MARKDOWN_H_
