// Quick fixes: the edits that the checker's rules attach to their
// diagnostics, as code actions of kind "quickfix".
#include "companions/excerpt.h"
#include "lsp/lsp_message.h"
#include "lsp/lsp_protocol.h"
#include "lsp/lsp_server.h"

namespace linemac {

namespace {

using nlohmann::json;

// The diagnostic of the client's `context` that stands for `diagnostic`,
// which starts on the client's line `line`: the same code and message on
// that line. Null where the client sent none such.
const json* ClientDiagnostic(const json& context, const Diagnostic& diagnostic, int64_t line) {
  const json* sent = Member(context, "diagnostics");
  if (!sent || !sent->is_array()) return nullptr;
  std::string message = Shown(diagnostic.message);
  for (const json& item : *sent) {
    const json* code = Member(item, "code");
    const json* text = Member(item, "message");
    const json* range = Member(item, "range");
    const json* start = range ? Member(*range, "start") : nullptr;
    const json* at = start ? Member(*start, "line") : nullptr;
    if (code && *code == diagnostic.tag && text && *text == message && at &&
        at->is_number_integer() && at->get<int64_t>() == line)
      return &item;
  }
  return nullptr;
}

}  // namespace

std::vector<json> Server::QuickFixes(const Open& open, const std::string& uri, int64_t first,
                                     int64_t last, const json& context) const {
  const Document& document = *open.document;
  const DocumentLines& lines = document.lines();
  std::vector<json> actions;
  for (const Diagnostic& diagnostic : document.check().diagnostics) {
    if (!diagnostic.fix || diagnostic.line <= 0) continue;
    int64_t line = diagnostic.line - 1;  // linemac's, from 0
    if (line < first || line > last) continue;
    const DiagnosticFix& fix = *diagnostic.fix;
    // An edit the protocol's UTF-8 strings cannot carry as it is is left out.
    if (Shown(fix.replacement) != fix.replacement) continue;
    // Columns count the line's bytes in the file, its CRs included.
    size_t start = lines.LineStart(line), end = lines.LineEnd(line);
    auto offset = [&](size_t column) { return std::min(start + column - 1, end); };
    size_t at = offset(diagnostic.column > 0 ? diagnostic.column : 1);
    while (at < end && document.text()[at] == '\r') ++at;
    const json* sent = ClientDiagnostic(context, diagnostic, lines.ClientOf(at).line);
    json shown = sent ? *sent : DiagnosticItem(document, diagnostic);
    json edits = json::array({{{"range", Range(document, offset(fix.begin), offset(fix.end))},
                               {"newText", fix.replacement}}});
    actions.push_back({{"title", Shown(fix.title)},
                       {"kind", "quickfix"},
                       {"diagnostics", json::array({shown})},
                       {"isPreferred", true},
                       {"edit", WorkspaceEdit(open, uri, std::move(edits))}});
  }
  return actions;
}

}  // namespace linemac
