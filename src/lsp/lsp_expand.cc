// The whole expansion of one use, as linemac writes it, with the origin of
// each line; and the code action that asks the client to show it.
#include <algorithm>

#include "companions/excerpt.h"
#include "companions/naming_directive.h"
#include "core/directives.h"
#include "lsp/lsp_message.h"
#include "lsp/lsp_server.h"

namespace linemac {

namespace {

using nlohmann::json;

// The most of an expansion that one answer holds: its lines, and the bytes
// of their texts and of the names of the uses on the way to them.
constexpr size_t kMaxExpandedLines = 100'000;
constexpr size_t kMaxExpandedBytes = size_t{16} << 20;
constexpr std::string_view kExpandTitle = "Expand this use";

// Whether linemac handles line `line` as a use: a #usemacro line as it
// stands, or one that a replay made a use.
bool IsUseLine(const Document& document, int64_t line) {
  std::optional<NamingDirective> directive = ReadNamingDirective(document.Line(line));
  if (directive && directive->word == kUseMacroWord) return true;
  return std::any_of(document.uses().begin(), document.uses().end(),
                     [&](const MacroUse& use) { return use.line == line; });
}

// Whether line `line` is stored in a macro's body.
bool InBody(const Document& document, int64_t line) {
  return std::any_of(document.definitions().begin(), document.definitions().end(),
                     [&](const MacroDefinition& definition) {
                       return definition.body_line >= 0 && definition.body_line <= line &&
                              line <= definition.last_line;
                     });
}

// Why the lines end short of the use's end, or "" where they do not.
std::string NoteOn(const UseLines& expansion, const std::string& stopped_line,
                   uint64_t replayed_lines) {
  switch (expansion.end) {
    case ExpansionEnd::kWhole:
      break;
    case ExpansionEnd::kBounds:
      return "this use writes more than the " + std::to_string(kMaxExpandedLines) + " lines or " +
             std::to_string(kMaxExpandedBytes >> 20) + " MiB shown here; linemac writes them all";
    case ExpansionEnd::kReplayLimit:
      return "the expansion stops, as the analysis does, in the use on line " + stopped_line +
             " after " + std::to_string(replayed_lines) +
             " replayed body lines; linemac would go on writing";
    case ExpansionEnd::kStackOverflow:
      return "linemac's run ends here with \"Stack overflow\": the expansions nest deeper, or "
             "hold more, than it allows";
    case ExpansionEnd::kOutOfMemory:
      return "the server ran out of memory here; linemac may write more";
  }
  return "";
}

}  // namespace

json Server::ExpandMacro(const Open& open, BytePosition place) {
  const Document& document = *open.document;
  if (!IsUseLine(document, place.line)) return nullptr;
  const DocumentLines& lines = document.lines();
  // The client's line, from 0, of linemac's line `line`, from 1.
  auto client_line = [&](int64_t line) {
    return lines.ClientOf(lines.LineStart(std::max<int64_t>(line - 1, 0))).line;
  };
  ExpansionBounds bounds;
  bounds.max_lines = kMaxExpandedLines;
  bounds.max_bytes = kMaxExpandedBytes;
  bounds.with_uses = true;
  UseLines expansion = document.Expand(place.line, bounds);
  json shown = json::array();
  for (const ExpandedLine& line : expansion.lines) {
    json uses = json::array();
    for (const OriginUse& use : line.origin.uses)
      uses.push_back({{"name", Excerpt(use.name)}, {"line", client_line(use.line)}});
    json item = {{"text", line.text},
                 {"line", client_line(line.origin.input_line)},
                 {"outputLine", line.origin.output_line},
                 {"uses", std::move(uses)}};
    if (line.origin.more_uses > 0) item["moreUses"] = line.origin.more_uses;
    shown.push_back(std::move(item));
  }
  auto [begin, end] = document.NameRange(place.line);
  json result = {{"name", Excerpt(document.Line(place.line).substr(begin, end - begin))},
                 {"line", client_line(place.line + 1)},
                 {"lines", std::move(shown)},
                 {"complete", expansion.end == ExpansionEnd::kWhole}};
  std::string note = NoteOn(expansion, std::to_string(client_line(expansion.stopped_at) + 1),
                            document.limits().replayed_lines);
  if (note.empty() && expansion.lines.empty() && InBody(document, place.line) &&
      !document.Replayed(place.line))
    note = "no use replays this line, so it writes nothing";
  if (!note.empty()) result["note"] = note;
  return result;
}

void Server::AddExpandAction(const Open& open, const std::string& uri, const json& start,
                             json& actions) {
  BytePosition place = Places(*open.document).PlaceOf(start);
  if (!IsUseLine(*open.document, place.line)) return;
  // The client runs the command: it asks for the expansion and shows it.
  json arguments = {
      {"textDocument", {{"uri", uri}}},
      {"position",
       {{"line", Required(start, "line")}, {"character", Required(start, "character")}}}};
  actions.push_back({{"title", kExpandTitle},
                     {"kind", kExpandActionKind},
                     {"command",
                      {{"title", kExpandTitle},
                       {"command", kExpandCommand},
                       {"arguments", json::array({arguments})}}}});
}

}  // namespace linemac
