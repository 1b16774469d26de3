// A diagnostic's range in the file.
#include "lsp/lsp_diagnostic_range.h"

#include <algorithm>

namespace linemac {

namespace {

// CR counts as a blank here, so a word stops before the CR of a CRLF line end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

size_t CheckOffset(const DocumentLines& lines, std::string_view text, int64_t line, size_t column,
                   bool at_cr) {
  if (line <= 0) return 0;
  size_t end = lines.LineEnd(line - 1);
  // Columns 0 and 1 both give the line's first byte, and a column past the end gives the end: on a
  // line at bytes 10 to 15, column 3 gives 12 and column 9 gives 15.
  size_t offset = std::min(lines.LineStart(line - 1) + (column > 0 ? column - 1 : 0), end);
  while (!at_cr && offset < end && text[offset] == '\r') ++offset;
  return offset;
}

std::pair<size_t, size_t> DiagnosticBytes(const DocumentLines& lines, std::string_view text,
                                          const Diagnostic& diagnostic) {
  bool at_cr = diagnostic.tag == "stray-cr";
  size_t begin = CheckOffset(lines, text, diagnostic.line, diagnostic.column, at_cr);
  // Must come before the lookups below, which would ask for line -1.
  if (diagnostic.line <= 0) return {begin, begin};
  size_t start = lines.LineStart(diagnostic.line - 1);
  size_t end = lines.LineEnd(diagnostic.line - 1);
  if (diagnostic.length > 0) return {begin, std::min(begin + diagnostic.length, end)};
  if (begin < end && !IsBlank(text[begin])) {
    size_t after = begin;
    while (after < end && !IsBlank(text[after])) ++after;
    return {begin, after};
  }
  if (begin < end) return {begin, begin + 1};
  // At the line's end: the word before, or the blanks there are.
  size_t word_end = begin;
  while (word_end > start && IsBlank(text[word_end - 1])) --word_end;
  // With "ab  " and begin at 4, word_end has moved back to 2 and from goes to 0, giving {0, 2}.
  size_t from = word_end;
  while (from > start && !IsBlank(text[from - 1])) --from;
  if (from < word_end) return {from, word_end};
  // No word precedes, so word_end equals start; the range is empty only if begin is there too.
  return {word_end, begin};
}

}  // namespace linemac
