// The language server's answers from a document's analysis: diagnostics,
// navigation, hovers, completion, symbols, tokens and renames, with every
// place in the client's lines and encoding.
#include <algorithm>
#include <set>

#include "companions/excerpt.h"
#include "companions/naming_directive.h"
#include "core/directives.h"
#include "lsp/lsp_diagnostic_range.h"
#include "lsp/lsp_expansion.h"
#include "lsp/lsp_markdown.h"
#include "lsp/lsp_message.h"
#include "lsp/lsp_positions.h"
#include "lsp/lsp_protocol.h"
#include "lsp/lsp_server.h"

namespace linemac {

namespace {

using nlohmann::json;

// Semantic token types, as the legend lists them.
constexpr int kMarkerToken = 0;
constexpr int kBadEscapeToken = 1;
constexpr std::string_view kEllipsis = "\u2026";

// How a diagnostic of `severity` shows in the client.
DiagnosticSeverity SeverityOf(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return DiagnosticSeverity::kError;
    case Severity::kWarning:
      return DiagnosticSeverity::kWarning;
    case Severity::kNote:
      break;
  }
  return DiagnosticSeverity::kInformation;
}

// Whether `line`, as it stands, is a directive with `word`: #macro or #usemacro.
bool IsDirective(std::string_view line, std::string_view word) {
  std::optional<NamingDirective> directive = ReadNamingDirective(line);
  return directive && directive->word == word;
}

// Why `name` cannot be a macro's new name, or "" when it can.
std::string BadNewName(std::string_view name) {
  // An empty name returns early with a whole sentence of its own; the other reasons are joined to
  // the quoted name at the end. The first test that matches gives the reason, so "a b,c" is
  // refused for its blank and not for its comma.
  if (name.empty()) return "a macro name cannot be empty here";
  std::string why;
  if (name.find(' ') != std::string_view::npos) {
    why = "a blank ends the name in a directive line";
  } else if (name.find(',') != std::string_view::npos) {
    why = "a comma splits it where the name is passed as an argument";
  } else if (name.find('\\') != std::string_view::npos) {
    why = "a backslash in a body line starts an escape";
  } else if (name.find_first_of("\r\n") != std::string_view::npos) {
    why = "a line end cannot stand in a name";
  } else {
    return "";
  }
  return "cannot rename to " + Quote(name) + ": " + why;
}

}  // namespace

int64_t Server::ClientLineNumber(const Document& document, int64_t line) const {
  size_t offset = document.lines().OffsetOf({line, document.NameRange(line).first});
  return document.lines().ClientOf(offset).line + 1;
}

json Server::DiagnosticItem(const Document& document, const Diagnostic& diagnostic) const {
  auto [begin, end] = DiagnosticBytes(document.lines(), document.text(), diagnostic);
  return {{"range", Range(document, begin, end)},
          {"severity", SeverityOf(diagnostic.severity)},
          {"code", diagnostic.tag},
          {"source", "linemac-check"},
          {"message", Shown(diagnostic.message)}};
}

// Sends the whole list each time, even when it is empty: a publication replaces the client's
// earlier one for the same URI, so an empty list is what clears old marks. The version tells the
// client which text the ranges belong to.
void Server::PublishDiagnostics(const std::string& uri, const Open& open) {
  const Document& document = *open.document;
  const DocumentLines& lines = document.lines();
  auto offset_of = [&](int64_t line, size_t column, bool at_cr) {
    return CheckOffset(lines, document.text(), line, column, at_cr);
  };
  json diagnostics = json::array();
  for (const Diagnostic& diagnostic : document.check().diagnostics) {
    json item = DiagnosticItem(document, diagnostic);
    json related = json::array();
    for (const DiagnosticNote& note : diagnostic.notes) {
      // A note has a line but no column, so it is shown as an empty range at column 1.
      size_t at = offset_of(note.line, 1, false);
      related.push_back({{"location", {{"uri", uri}, {"range", Range(document, at, at)}}},
                         {"message", Shown(note.message)}});
    }
    if (!related.empty()) item["relatedInformation"] = related;
    diagnostics.push_back(item);
  }
  // What is not kept is counted at the end, where the list stops.
  if (size_t dropped = document.dropped_diagnostics(); dropped > 0) {
    int64_t last =
        document.check().diagnostics.empty() ? 0 : document.check().diagnostics.back().line;
    Diagnostic place;
    place.line = last;
    place.column = last > 0 ? 1 : 0;
    auto [begin, end] = DiagnosticBytes(lines, document.text(), place);
    diagnostics.push_back(
        {{"range", Range(document, begin, end)},
         {"severity", DiagnosticSeverity::kInformation},
         {"code", "more-diagnostics"},
         {"source", "linemac-check"},
         {"message", (document.dropped_at_least() ? "at least " : "") + std::to_string(dropped) +
                         " more diagnostics are not shown here; linemac-check lists them all"}});
  }
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"version", open.version}, {"diagnostics", diagnostics}}}});
}

// Gives the name as it is written, unreplaced, or nothing off a naming directive. A directive with
// an empty name gives an empty string, which callers must keep apart from nothing.
std::optional<std::string> Server::NameAt(const Document& document, BytePosition place) const {
  std::string_view text = document.Line(place.line);
  if (!ReadNamingDirective(text)) return std::nullopt;
  auto [begin, end] = document.NameRange(place.line);
  // Both ends count as on the name: with a name in bytes 10 to 13, end exclusive, a cursor at byte
  // 13, just behind the last character, still finds it.
  if (place.byte < begin || place.byte > end) return std::nullopt;
  return std::string(text.substr(begin, end - begin));
}

// A use is answered by the definition in force at that line, which matters when a name is defined
// more than once. On a line that is not a use, the name's first definition answers. The result may
// be null, and callers check for it.
const MacroDefinition* Server::DefinitionAt(const Document& document, BytePosition place,
                                            const std::string& name) const {
  if (IsDirective(document.Line(place.line), kUseMacroWord))
    return document.DefinitionUsed(place.line, name);
  return document.FirstDefinition(name);
}

// Turns the written name into the one macro it stands for. A name built from arguments counts only
// when the replays agree: if they built "a1" and "a2", or nothing at all, there is no single macro
// to go to and the result is empty.
std::optional<std::string> Server::MacroAt(const Document& document, BytePosition place) const {
  std::optional<std::string> name = NameAt(document, place);
  if (!name || !document.NameIsBuilt(place.line)) return name;
  std::vector<std::string> built = document.BuiltNames(place.line);
  if (built.size() != 1) return std::nullopt;
  return built.front();
}

json Server::Definition(const Open& open, const std::string& uri, BytePosition place) {
  const Document& document = *open.document;
  std::optional<std::string> name = MacroAt(document, place);
  if (!name) return nullptr;
  const MacroDefinition* definition = DefinitionAt(document, place, *name);
  if (!definition) return nullptr;
  auto [begin, end] = document.NameRange(definition->line);
  return {{"uri", uri}, {"range", Range(document, definition->line, begin, end)}};
}

// Builds the text in up to three parts: how a built name came about, the definition with its body,
// and what a use writes. A literal name skips the first part; a built name with no single result
// ends after it.
json Server::Hover(const Open& open, BytePosition place) {
  const Document& document = *open.document;
  std::optional<std::string> written = NameAt(document, place);
  if (!written) return nullptr;
  bool use = IsDirective(document.Line(place.line), kUseMacroWord);
  std::string value;
  std::optional<std::string> name = written;
  if (document.NameIsBuilt(place.line)) {
    // Each replay builds its own name; there is one to tell of only where
    // every replay built the same.
    value = "The name " + CodeSpan(CutLine(*written, kHoverBytes)) +
            " is built from the use's arguments at each replay";
    std::vector<std::string> built = document.BuiltNames(place.line);
    if (!document.Replayed(place.line)) {
      value += ", and no use replays this line";
      if (document.incomplete()) value += " before the analysis stops";
    } else if (!built.empty()) {
      value += "; here the replays built";
      // Lists at most kHoverLines built names, each cut to kHoverBytes, and the ellipsis after the
      // loop shows that more were left out.
      for (size_t i = 0; i < built.size() && i < kHoverLines; ++i)
        value += (i == 0 ? " " : ", ") + CodeSpan(CutLine(built[i], kHoverBytes));
      if (built.size() > kHoverLines) value += ", " + std::string(kEllipsis);
    }
    value += ".";
    // With exactly one built name the hover goes on as if that name had been written; otherwise it
    // must return below, since the code after this block reads the name without checking.
    name = built.size() == 1 ? std::optional(built.front()) : std::nullopt;
    if (!name) {
      // Even without a single macro to describe, a replayed use still has an expansion to show.
      if (use && !built.empty()) {
        value += "\n\nThis use writes:\n\n" +
                 CodeBlock(document.Expansion(place.line, kHoverLines, kHoverBytes));
      }
      return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
    }
    value += "\n\n";
  }
  const MacroDefinition* definition = DefinitionAt(document, place, *name);
  std::string shown = CutLine(*name, kHoverBytes);
  if (!definition) {
    value += CodeSpan(shown) + " is not defined here";
    // An undefined macro is no error for the hover: the use's own output, kNoMacro followed by the
    // name, is shown in place of a body.
    if (use) value += ": this use writes " + CodeSpan(std::string(kNoMacro) + shown);
    return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
  }
  std::vector<std::string> body;
  // A negative body_line, or one past last_line, leaves the body empty.
  for (int64_t line = definition->body_line; line >= 0 && line <= definition->last_line; ++line) {
    // Tested before a line is added, so a body of exactly kHoverLines lines is shown whole, and
    // only a longer one ends in the ellipsis.
    if (body.size() == kHoverLines) {
      body.emplace_back(kEllipsis);
      break;
    }
    body.push_back(CutLine(document.Line(line), kHoverBytes));
  }
  value += CodeSpan(shown) + ", defined on line " +
           std::to_string(ClientLineNumber(document, definition->line)) + "\n\n" + CodeBlock(body);
  if (use) {
    value += "\nThis use writes:\n\n" +
             CodeBlock(document.Expansion(place.line, kHoverLines, kHoverBytes));
  }
  return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
}

json Server::Completion(const Open& open, BytePosition place) {
  const Document& document = *open.document;
  // Only the text left of the cursor decides what is offered; what follows on the line is ignored.
  std::string_view before = document.Line(place.line).substr(0, place.byte);
  std::optional<NamingDirective> directive = ReadNamingDirective(before);
  json items = json::array();
  if (directive && directive->word == kUseMacroWord && directive->name_place &&
      directive->name_offset + directive->name.size() == before.size()) {
    // The names defined before linemac reads this line: one that an
    // expansion defines is there from the line after the outermost use.
    for (const MacroDefinition& definition : document.definitions()) {
      if (!definition.first || definition.made_at >= place.line) continue;
      items.push_back({{"label", definition.name},
                       {"kind", CompletionItemKind::kFunction},
                       {"detail", definition.first_body_line}});
    }
  } else if (before.starts_with("#") && before.find(' ') == std::string_view::npos) {
    // All three words are offered for "#" as for "#us"; the list is marked complete, so the client
    // narrows it as typing goes on.
    for (std::string_view word : {kMacroWord, kEndMacroWord, kUseMacroWord})
      items.push_back({{"label", std::string(word)}, {"kind", CompletionItemKind::kKeyword}});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

// There are two ways to find nothing: off a macro name the answer is an empty list, but when the
// analysis may have missed names it is null with *refusal set, so that a partial list is not taken
// for a full one.
json Server::References(const Open& open, const std::string& uri, BytePosition place,
                        std::string* refusal) {
  const Document& document = *open.document;
  std::optional<std::string> name = MacroAt(document, place);
  json locations = json::array();
  if (!name) return locations;
  if (document.NamesMayBeMissing()) {
    *refusal = "the references cannot all be found: " + *document.incomplete();
    return nullptr;
  }
  // With the lines that name it, those never replayed that could build it.
  std::vector<int64_t> lines = document.LinesNaming(*name);
  std::vector<int64_t> could = document.LinesThatCouldBuild(*name);
  lines.insert(lines.end(), could.begin(), could.end());
  // The second list was appended behind the first, so sorting brings the locations back into line
  // order.
  std::sort(lines.begin(), lines.end());
  for (int64_t line : lines) {
    auto [begin, end] = document.NameRange(line);
    locations.push_back({{"uri", uri}, {"range", Range(document, line, begin, end)}});
  }
  return locations;
}

json Server::Symbols(const Open& open) {
  const Document& document = *open.document;
  json symbols = json::array();
  for (const MacroDefinition& definition : document.definitions()) {
    // Later definitions of a name and names built from arguments are left out, so the outline
    // shows a macro once, where its name is written as it stands.
    if (!definition.first || !definition.literal) continue;
    auto [begin, end] = document.NameRange(definition.line);
    // The body follows the #macro line, unless the line was replayed: then
    // it was read after the use.
    int64_t last =
        definition.body_line == definition.line + 1 ? definition.last_line : definition.line;
    symbols.push_back(
        {{"name", definition.name.empty() ? "(empty name)" : definition.name},
         {"kind", SymbolKind::kFunction},
         {"range", Range(document, document.lines().OffsetOf({definition.line, 0}),
                         document.lines().EndOffsetOf({last, document.Line(last).size()}))},
         {"selectionRange", Range(document, definition.line, begin, end)}});
  }
  return symbols;
}

// Writes five integers for each token: line step, start step, length, type and modifiers. The
// steps are relative to the token before, so tokens have to be added in the order of their places.
json Server::SemanticTokens(const Open& open) {
  const Document& document = *open.document;
  const DocumentLines& lines = document.lines();
  std::vector<Escape> escapes = document.escapes();
  // Out of order, a step from one token to the next would come out negative, which the encoding
  // cannot hold.
  std::sort(escapes.begin(), escapes.end(), [](const Escape& a, const Escape& b) {
    return a.line != b.line ? a.line < b.line : a.byte < b.byte;
  });
  json data = json::array();
  int64_t previous_line = 0;
  size_t previous_start = 0;
  // Takes a client line and byte offsets within it, and converts them to the units of the client's
  // encoding, in which the protocol counts.
  auto add = [&](int64_t line, size_t start, size_t end, bool marker) {
    std::string_view text = lines.ClientLine(line);
    size_t from = CharacterCount(text.substr(0, start), encoding_);
    size_t length = CharacterCount(text.substr(start, end - start), encoding_);
    // An empty piece leaves before the previous place is updated, so the next step is still
    // counted from the last token sent.
    if (length == 0) return;
    data.push_back(line - previous_line);
    // The start is relative only within a line: after a token at 4, one at 10 on the same line is
    // sent as 6, but on a later line as 10.
    data.push_back(line == previous_line ? from - previous_start : from);
    data.push_back(length);
    data.push_back(marker ? kMarkerToken : kBadEscapeToken);
    data.push_back(0);
    previous_line = line;
    previous_start = from;
  };
  for (const Escape& escape : escapes) {
    // The backslash and the whole character after it, in as many pieces as
    // the client's lines cut it into.
    std::string_view after = document.Line(escape.line).substr(escape.byte + 1);
    size_t units = 0;
    // A backslash that ends its line has nothing after it and is marked alone, with size 1.
    size_t size = 1 + (after.empty() ? 0 : CharacterSize(after, encoding_, &units));
    ClientPosition begin = lines.ClientOf(lines.OffsetOf({escape.line, escape.byte}));
    ClientPosition end = lines.ClientOf(lines.EndOffsetOf({escape.line, escape.byte + size}));
    // The first piece starts at the escape, the last stops at its end, and a client line in
    // between is covered whole.
    for (int64_t line = begin.line; line <= end.line; ++line) {
      add(line, line == begin.line ? begin.byte : 0,
          line == end.line ? end.byte : lines.ClientLine(line).size(), escape.marker);
    }
  }
  return {{"data", data}};
}

// Makes all its checks before the first edit is built, so a rename is either offered in full or
// refused with a reason in *refusal and a null result. The checks on single definitions and uses
// come before the one for an incomplete analysis, so a refusal names a line where it can.
json Server::Rename(const Open& open, const std::string& uri, BytePosition place,
                    const std::string& new_name, std::string* refusal) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, place);
  if (!name) {
    *refusal = "there is no macro name here";
    return nullptr;
  }
  if (document.NameIsBuilt(place.line)) {
    *refusal =
        "the name here is built from the use's arguments at each replay: rename the macro it "
        "names, and the arguments that name it, by hand";
    return nullptr;
  }
  if (std::string bad = BadNewName(new_name); !bad.empty()) {
    *refusal = bad;
    return nullptr;
  }
  // Each definition and use of the name is renamed where it is written as it
  // stands; one built from arguments refuses the whole rename.
  for (const MacroDefinition& definition : document.definitions()) {
    if (definition.name == *name && !definition.literal) {
      *refusal = Quote(*name) + " is also defined with a name built from arguments on line " +
                 std::to_string(ClientLineNumber(document, definition.line)) +
                 ": rename it there by hand";
      return nullptr;
    }
  }
  for (const MacroUse& use : document.uses()) {
    if (use.name == *name && !use.literal) {
      *refusal = Quote(*name) + " is also used with a name built from arguments on line " +
                 std::to_string(ClientLineNumber(document, use.line)) + ": rename it there by hand";
      return nullptr;
    }
  }
  if (document.NamesMayBeMissing()) {
    *refusal = "the uses cannot all be found: " + *document.incomplete();
    return nullptr;
  }
  // A body line never replayed that could build the old name or the new
  // one would name another macro after the rename, with some arguments.
  for (const std::string& either : {*name, new_name}) {
    std::vector<int64_t> could = document.LinesThatCouldBuild(either);
    if (could.empty()) continue;
    *refusal = Quote(either) + " could be built from arguments on line " +
               std::to_string(ClientLineNumber(document, could.front())) +
               ", in a body no use replays: rename it there by hand";
    return nullptr;
  }
  // Renaming to the same name is let through; otherwise its own lines would count as already
  // taken.
  if (new_name != *name) {
    // Uses count as well as definitions: a use of a so far undefined new name would start to
    // expand the renamed macro.
    std::vector<int64_t> taken = document.LinesNaming(new_name);
    if (!taken.empty()) {
      // A line that defines the new name explains the clash best, so it is reported ahead of an
      // earlier use; with no definition the first line found is named.
      auto defined = std::find_if(taken.begin(), taken.end(), [&](int64_t line) {
        return IsDirective(document.Line(line), kMacroWord);
      });
      int64_t line = defined != taken.end() ? *defined : taken.front();
      *refusal = Quote(new_name) + " is already " + (defined != taken.end() ? "defined" : "used") +
                 " on line " + std::to_string(ClientLineNumber(document, line));
      return nullptr;
    }
  }
  json edits = json::array();
  for (int64_t line : document.LinesNaming(*name)) {
    auto [begin, end] = document.NameRange(line);
    // A directive word alone on its line takes a blank before the name.
    std::optional<NamingDirective> directive = ReadNamingDirective(document.Line(line));
    // A bare "#macro" has an empty name and no place for one, so renaming it to "x" inserts " x";
    // without the blank the directive word itself would change to "#macrox".
    bool bare = directive && !directive->name_place;
    edits.push_back(
        {{"range", Range(document, line, begin, end)}, {"newText", (bare ? " " : "") + new_name}});
  }
  return WorkspaceEdit(open, uri, std::move(edits));
}

// The documentChanges form carries the version the edits were computed for, so a client can tell
// when its text has moved on. The plain changes form, for clients without it, maps the URI to the
// edits and has no version.
json Server::WorkspaceEdit(const Open& open, const std::string& uri, json edits) const {
  if (document_changes_) {
    return {{"documentChanges",
             {{{"textDocument", {{"uri", uri}, {"version", open.version}}}, {"edits", edits}}}}};
  }
  return {{"changes", {{uri, edits}}}};
}

}  // namespace linemac
