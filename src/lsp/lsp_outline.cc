// The shape of a document's macros: folding ranges for their bodies, and
// the highlights of a name's definitions and uses.
#include "companions/naming_directive.h"
#include "core/directives.h"
#include "lsp/lsp_server.h"

namespace linemac {

using nlohmann::json;

json Server::FoldingRanges(const Open& open) {
  const Document& document = *open.document;
  const DocumentLines& lines = document.lines();
  json ranges = json::array();
  int64_t last_start = -1;
  for (const MacroDefinition& definition : document.definitions()) {
    // A body that follows its #macro line, to its terminator or the end of
    // the input; a #macro line that was replayed reads its body elsewhere.
    if (definition.body_line != definition.line + 1) continue;
    int64_t start = lines.ClientOf(lines.OffsetOf({definition.line, 0})).line;
    int64_t last = definition.last_line;
    int64_t end = lines.ClientOf(lines.EndOffsetOf({last, document.Line(last).size()})).line;
    if (end <= start || start == last_start) continue;
    last_start = start;
    ranges.push_back({{"startLine", start}, {"endLine", end}});
  }
  return ranges;
}

json Server::Highlights(const Open& open, BytePosition place) {
  const Document& document = *open.document;
  std::optional<std::string> name = MacroAt(document, place);
  json highlights = json::array();
  if (!name) return highlights;
  for (int64_t line : document.LinesNaming(*name)) {
    std::optional<NamingDirective> directive = ReadNamingDirective(document.Line(line));
    bool defines = directive && directive->word == kMacroWord;
    auto [begin, end] = document.NameRange(line);
    highlights.push_back(
        {{"range", Range(document, line, begin, end)},
         {"kind", defines ? DocumentHighlightKind::kWrite : DocumentHighlightKind::kRead}});
  }
  return highlights;
}

}  // namespace linemac
