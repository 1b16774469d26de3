// Signature help on a #usemacro line: the markers of the body that the use
// expands, which argument fills each and the body lines that use it, and
// the argument under the cursor, split as linemac splits them.
#include <algorithm>
#include <array>
#include <vector>

#include "companions/excerpt.h"
#include "companions/naming_directive.h"
#include "core/directives.h"
#include "core/preprocessor.h"
#include "lsp/lsp_expansion.h"
#include "lsp/lsp_markdown.h"
#include "lsp/lsp_server.h"

namespace linemac {

namespace {

using nlohmann::json;

// The most body lines that a marker's documentation lists by number, and
// shows, and the most of each line shown.
constexpr size_t kListedLines = 20;
constexpr size_t kShownLines = 5;
constexpr size_t kShownBytes = 120;

}  // namespace

json Server::SignatureHelp(const Open& open, BytePosition place) {
  const Document& document = *open.document;
  std::string_view line = document.Line(place.line);
  std::optional<NamingDirective> directive = ReadNamingDirective(line);
  if (!directive || directive->word != kUseMacroWord) return nullptr;
  // The arguments are the text after the name and the blank that ends it;
  // on the name itself there are none yet.
  size_t rest_begin = directive->name_offset + directive->name.size() + 1;
  if (line.size() < rest_begin || place.byte < rest_begin) return nullptr;
  std::optional<std::string> name = MacroAt(document, {place.line, directive->name_offset});
  if (!name) return nullptr;
  const MacroDefinition* definition =
      DefinitionAt(document, {place.line, directive->name_offset}, *name);
  if (!definition) return nullptr;

  // The body lines that use each marker, in order, each once.
  std::array<std::vector<int64_t>, kArgumentCount> users;
  int highest = -1;
  for (const Escape& escape : document.escapes()) {
    if (!escape.marker || definition->body_line < 0 || escape.line < definition->body_line ||
        escape.line > definition->last_line)
      continue;
    int digit = document.Line(escape.line)[escape.byte + 1] - '0';
    std::vector<int64_t>& lines = users[static_cast<size_t>(digit)];
    if (lines.empty() || lines.back() != escape.line) lines.push_back(escape.line);
    highest = std::max(highest, digit);
  }
  auto client_line = [&](int64_t at) {
    return document.lines().ClientOf(document.lines().OffsetOf({at, 0})).line + 1;
  };

  // "#usemacro NAME \0,\1,…", up to the highest marker the body uses, so
  // that parameter i is argument i.
  std::string label = "#" + std::string(kUseMacroWord) + " " + Shown(Excerpt(*name));
  json parameters = json::array();
  for (int digit = 0; digit <= highest; ++digit) {
    label += digit == 0 ? " " : ",";
    size_t begin = CharacterCount(label, encoding_);
    std::string marker{'\\', static_cast<char>('0' + digit)};
    label += marker;
    const std::vector<int64_t>& lines = users[static_cast<size_t>(digit)];
    std::string value;
    if (lines.empty()) {
      value = "The body uses no `" + marker + "`: this argument is not written.";
    } else {
      value = "Fills `" + marker + "`, on body line" + (lines.size() > 1 ? "s" : "");
      size_t listed = std::min(lines.size(), kListedLines);
      for (size_t i = 0; i < listed; ++i)
        value += (i == 0                  ? " "
                  : i + 1 == lines.size() ? " and "
                                          : ", ") +
                 std::to_string(client_line(lines[i]));
      if (listed < lines.size()) value += " and " + std::to_string(lines.size() - listed) + " more";
      std::vector<std::string> shown;
      for (size_t i = 0; i < lines.size() && i < kShownLines; ++i)
        shown.push_back(CutLine(document.Line(lines[i]), kShownBytes));
      if (lines.size() > kShownLines) shown.emplace_back("\u2026");
      value += ":\n\n" + CodeBlock(shown);
    }
    parameters.push_back({{"label", {begin, begin + CharacterCount(marker, encoding_)}},
                          {"documentation", {{"kind", "markdown"}, {"value", value}}}});
  }

  // The argument under the cursor: the commas before it, up to the tenth,
  // which ends the arguments; past it, the text is ignored.
  std::string_view rest = line.substr(rest_begin);
  int commas = 0;
  size_t used = ArgumentsLength(rest, &commas);
  size_t cursor = std::min(place.byte, line.size()) - rest_begin;
  auto active = static_cast<int64_t>(kArgumentCount);
  if (cursor <= used)
    active = std::count(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(cursor), ',');

  std::string about =
      "Defined on line " + std::to_string(ClientLineNumber(document, definition->line));
  about += highest < 0 ? "; its body uses no marker." : ".";
  if (active == kArgumentCount) about += " The text after the tenth comma is ignored.";
  return {{"signatures",
           {{{"label", label},
             {"documentation", {{"kind", "markdown"}, {"value", about}}},
             {"parameters", parameters},
             {"activeParameter", active}}}},
          {"activeSignature", 0},
          {"activeParameter", active}};
}

}  // namespace linemac
