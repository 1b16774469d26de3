// The language server's messages.
#include "lsp_server.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "directives.h"
#include "excerpt.h"
#include "lsp_text_edit.h"

namespace linemac {

namespace {

using nlohmann::json;

// JSON-RPC and LSP error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
// For a request that comes before "initialize".
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;
// Given only in HandleBatch, where a cancellation can be seen before its request is served.
constexpr int kRequestCancelled = -32800;
// The most of an expansion a hover shows.
constexpr size_t kHoverLines = 20;
// A bound on each line, not on the whole expansion.
constexpr size_t kHoverBytes = 200;
// Semantic token types, as the legend lists them.
constexpr int kMarkerToken = 0;
// These values are indexes into the "tokenTypes" that Initialize sends; a change in the order
// there must be made here too.
constexpr int kBadEscapeToken = 1;

// UTF-16 code units of `text`; a byte that is not valid UTF-8 counts one.
size_t Utf16Units(std::string_view text) {
  // A code point from 0x10000 up takes a surrogate pair, hence two units: a four-byte emoji counts
  // 2, a two-byte accented letter 1. For an invalid sequence the size is 0, and one byte is
  // dropped so that the loop still moves on.
  size_t units = 0;
  while (!text.empty()) {
    uint32_t code = 0;
    size_t size = Utf8Sequence(text, &code);
    units += size == 0 ? 1 : (code >= 0x10000 ? 2 : 1);
    text.remove_prefix(size == 0 ? 1 : size);
  }
  return units;
}

}  // namespace

namespace {

// The textDocument/ requests the server serves.
constexpr std::string_view kDocumentRequests[] = {
    "textDocument/documentSymbol", "textDocument/semanticTokens/full", "textDocument/definition",
    "textDocument/hover",          "textDocument/completion",          "textDocument/references",
    "textDocument/rename",
};

// A message's method, or "" where it has none.
std::string MethodOf(const json& message) {
  // A method that is not a string also gives "", so callers that must tell it from a missing one
  // look at the member itself, as Dispatch does.
  const json* method = Member(message, "method");
  return method && method->is_string() ? method->get<std::string>() : std::string();
}

// The uri of the document a message's params name, or "" where they name none.
std::string UriOf(const json& message) {
  // Each step is tested before the next, so a message of any shape can be asked, even one that
  // Dispatch will refuse later.
  const json* params = Member(message, "params");
  const json* document = params ? Member(*params, "textDocument") : nullptr;
  const json* uri = document ? Member(*document, "uri") : nullptr;
  return uri && uri->is_string() ? uri->get<std::string>() : std::string();
}

// Whether a didChange message gives the document's whole text, so that any
// change before it is replaced.
bool ReplacesText(const json& message) {
  const json* params = Member(message, "params");
  const json* changes = params ? Member(*params, "contentChanges") : nullptr;
  // Malformed changes replace nothing here; they are left for Change to report.
  if (!changes || !changes->is_array()) return false;
  // A change without a range is a whole text. One anywhere in the list is enough, since Change
  // starts from the last of them.
  return std::any_of(changes->begin(), changes->end(),
                     [](const json& change) { return !Member(change, "range"); });
}

}  // namespace

// Serves one message by itself, with no look at what follows it; skipping changes and cancelling
// requests need HandleBatch.
void Server::Handle(std::string_view body) { Dispatch(ParseMessage(body)); }

// Parses all the messages before serving the first, so that a later one can spare the work of an
// earlier one. They are then served in the order they came, except for changes that are skipped
// and requests that are cancelled.
void Server::HandleBatch(const std::vector<std::string>& bodies) {
  std::vector<ClientMessage> messages;
  messages.reserve(bodies.size());
  for (const std::string& body : bodies) messages.push_back(ParseMessage(body));
  std::vector<json> cancelled;
  for (const ClientMessage& message : messages) {
    const json* params = Member(message.value, "params");
    const json* id = params ? Member(*params, "id") : nullptr;
    // Cancellations are gathered from the whole batch, so one takes effect wherever it stands
    // among the messages.
    if (MethodOf(message.value) == "$/cancelRequest" && id && IsRequestId(*id))
      cancelled.push_back(*id);
  }
  auto is_cancelled = [&](const json& message) {
    const json* id = Member(message, "id");
    // A method is asked for as well as an id, because a response also carries an id and must not
    // be taken for a cancelled request.
    return id && IsRequestId(*id) && !MethodOf(message).empty() &&
           std::find(cancelled.begin(), cancelled.end(), *id) != cancelled.end();
  };
  // Whether the change at `i` can go unanalysed: a later message replaces the
  // document's text before any request that is served reads it.
  auto superseded = [&](size_t i) {
    // With two whole-text changes in a row the first is skipped; with a hover on the same document
    // between them it is not, as the hover must see the first text. A change of ranges neither
    // settles the matter nor stops the search, for a whole text after it replaces both.
    std::string uri = UriOf(messages[i].value);
    for (size_t j = i + 1; j < messages.size(); ++j) {
      const json& later = messages[j].value;
      std::string method = MethodOf(later);
      if (UriOf(later) != uri) continue;
      if (method == "textDocument/didClose" || method == "textDocument/didOpen" ||
          (method == "textDocument/didChange" && ReplacesText(later)))
        return true;
      // Any request under textDocument/ that is not cancelled counts as a reader, even one whose
      // method turns out to be unknown: that costs an analysis but cannot give an answer from old
      // text.
      if (Member(later, "id") && method.starts_with("textDocument/") && !is_cancelled(later))
        return false;
    }
    return false;
  };
  for (size_t i = 0; i < messages.size(); ++i) {
    const json& message = messages[i].value;
    // A message that did not parse goes straight to Dispatch, which answers for its kind.
    if (messages[i].kind == ClientMessage::Kind::kJson) {
      if (MethodOf(message) == "textDocument/didChange" && superseded(i)) continue;
      if (is_cancelled(message)) {
        // A cancelled request still gets an answer, as the client waits for one under its id.
        Fail(*Member(message, "id"), kRequestCancelled, "cancelled");
        continue;
      }
    }
    Dispatch(messages[i]);
  }
}

// Takes one parsed message to Request or Notification, and turns what they throw into an error
// answer. The helpers that read params can therefore simply throw, and the server goes on to the
// next message.
void Server::Dispatch(const ClientMessage& parsed) {
  const json& message = parsed.value;
  const json* id = Member(message, "id");
  // Without a usable id this is null. It is a copy in either case, since the other branch is a
  // temporary, and the reference keeps it alive to the end of the function, the handlers below
  // included.
  const json& reply_to = id && IsRequestId(*id) ? *id : json();
  std::string method = MethodOf(message);
  try {
    switch (parsed.kind) {
      case ClientMessage::Kind::kNotJson:
        // Nothing could be read from the message, so the answer goes out under a null id.
        return Fail(nullptr, kParseError, "the message is not JSON");
      case ClientMessage::Kind::kOutOfMemory:
        // Thrown here so that a shortage while parsing is answered by the same handler as one
        // while serving.
        throw std::bad_alloc();
      case ClientMessage::Kind::kTooDeep:
        return Fail(reply_to, kInvalidRequest,
                    "the message nests deeper than " + std::to_string(kMaxMessageDepth) +
                        " arrays and objects");
      case ClientMessage::Kind::kJson:
        break;
    }
    if (method.empty()) {
      // Only a message with no method member at all is taken for a response. One whose method is
      // there but is not a string falls through to the error below.
      if (id && !Member(message, "method")) return;  // a response to nothing the server asked
      return Fail(reply_to, kInvalidRequest, "a request needs a method");
    }
    if (id && !IsRequestId(*id))
      return Fail(nullptr, kInvalidRequest, "a request's id is a string, a number or null");
    const json* given = Member(message, "params");
    // Stands in for missing params and must outlive the calls below, which hold a reference to it.
    // The handlers then always have a value to look in, and report what it lacks as they would for
    // params that came incomplete.
    const json none = json::object();
    const json& params = given ? *given : none;
    // The presence of an id alone makes a message a request, even where the id is null.
    if (id) return Request(*id, method, params);
    Notification(method, params);
  } catch (const json::exception& error) {
    // A notification has no id to answer under, so its bad params are dropped without a word.
    if (id) Fail(reply_to, kInvalidParams, std::string("bad params: ") + error.what());
  } catch (const BadParams& error) {
    if (id) Fail(reply_to, kInvalidParams, std::string("bad params: ") + error.what());
  } catch (const std::bad_alloc&) {
    // What the work held is free again: answer, then take a new reserve.
    std::string what = method.empty() ? std::string("a message") : "'" + method + "'";
    if (id) {
      Fail(reply_to, kRequestFailed, "out of memory while serving " + what);
    } else {
      // A notification cannot be answered, but a lost change leaves the server behind the editor's
      // text, so the user is told by a message of its own.
      send_({{"jsonrpc", "2.0"},
             {"method", "window/showMessage"},
             {"params",
              {{"type", 1}, {"message", "linemac-lsp ran out of memory while handling " + what}}}});
    }
    // Called after the answer is sent, and only where a callback was given.
    if (after_shortage_) after_shortage_();
  }
}

void Server::Reply(const json& id, json result) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::Fail(const json& id, int code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Turns a byte offset into the client's unit, the one agreed in Initialize. An offset past the end
// of the line is held to its end, so callers may overshoot. With a two-byte letter first in the
// line, byte 2 is character 2 in UTF-8 and character 1 in UTF-16.
json Server::Position(const Document& document, int64_t line, size_t byte) const {
  std::string_view text = document.Line(line);
  byte = std::min(byte, text.size());
  size_t character = utf8_ ? byte : Utf16Units(text.substr(0, byte));
  return {{"line", line}, {"character", character}};
}

json Server::Range(const Document& document, int64_t line, size_t begin, size_t end) const {
  return {{"start", Position(document, line, begin)}, {"end", Position(document, line, end)}};
}

// The way back from Position. A negative character gives 0 and one past the end gives the line's
// length; a line outside the document is empty and gives 0.
size_t Server::ByteOf(const Document& document, int64_t line, int64_t character) const {
  std::string_view text = document.Line(line);
  if (character <= 0) return 0;
  if (utf8_) return std::min(static_cast<size_t>(character), text.size());
  size_t byte = 0;
  int64_t units = 0;
  // A character that falls inside a surrogate pair lands after the whole sequence: with an emoji
  // first in the line, character 1 gives byte 4. The result thus never splits a valid sequence.
  while (byte < text.size() && units < character) {
    uint32_t code = 0;
    size_t size = Utf8Sequence(text.substr(byte), &code);
    units += size == 0 ? 1 : (code >= 0x10000 ? 2 : 1);
    byte += size == 0 ? 1 : size;
  }
  return byte;
}

json Server::Initialize(const json& params) {
  // UTF-8 when the client offers it; the protocol's UTF-16 otherwise.
  const json* capabilities = Member(params, "capabilities");
  // Each of these members is optional, so the chain goes on only while there is something to look
  // in; a break anywhere leaves UTF-16.
  const json* general = capabilities ? Member(*capabilities, "general") : nullptr;
  const json* encodings = general ? Member(*general, "positionEncodings") : nullptr;
  utf8_ = encodings && encodings->is_array() &&
          std::find(encodings->begin(), encodings->end(), "utf-8") != encodings->end();
  // Opens the gate that Request and Notification keep closed until now.
  initialized_ = true;
  // The encoding named here must be the one just stored, as Position and ByteOf convert by it from
  // now on. The client is told which one was chosen, since it may have offered several.
  return {{"capabilities",
           {{"positionEncoding", utf8_ ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", true}}},
            {"definitionProvider", true},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {" ", "#"}}}},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"renameProvider", true},
            {"semanticTokensProvider",
             {{"legend",
               {{"tokenTypes", {"parameter", "invalidEscape"}}, {"tokenModifiers", json::array()}}},
              {"full", true}}}}},
          {"serverInfo", {{"name", "linemac-lsp"}, {"version", "1.0.0"}}}};
}

// Builds the document anew from its whole text; no part of the earlier analysis is reused. A uri
// not seen before is added, so opening and changing share this path, and the diagnostics go out at
// once without being asked for.
void Server::Analyse(const std::string& uri, std::string text, int64_t version) {
  Open& open = documents_[uri];
  open.document = std::make_unique<Document>(std::move(text));
  open.version = version;
  PublishDiagnostics(uri, open);
}

void Server::PublishDiagnostics(const std::string& uri, const Open& open) {
  const Document& document = *open.document;
  json diagnostics = json::array();
  for (const Diagnostic& diagnostic : document.check().diagnostics) {
    // The checker counts lines and columns from 1 and the protocol from 0. A line of 0 is held to
    // the first line, and a column of 0 becomes the line's start.
    int64_t line = std::max<int64_t>(diagnostic.line - 1, 0);
    size_t byte = diagnostic.column > 0 ? diagnostic.column - 1 : 0;
    // The range is empty: it marks the point where the trouble is, and how far to underline is up
    // to the editor.
    json item = {{"range", Range(document, line, byte, byte)},
                 {"severity", diagnostic.severity == Severity::kError     ? 1
                              : diagnostic.severity == Severity::kWarning ? 2
                                                                          : 3},
                 {"code", diagnostic.tag},
                 {"source", "linemac-check"},
                 {"message", diagnostic.message}};
    json related = json::array();
    for (const DiagnosticNote& note : diagnostic.notes) {
      // Notes give a line but no column, so they point at its start, in this same document.
      int64_t note_line = std::max<int64_t>(note.line - 1, 0);
      related.push_back({{"location", {{"uri", uri}, {"range", Range(document, note_line, 0, 0)}}},
                         {"message", note.message}});
    }
    if (!related.empty()) item["relatedInformation"] = related;
    diagnostics.push_back(item);
  }
  // Sent even when the list is empty, for that is what clears the diagnostics of the text before.
  // The version lets the client tell which text they belong to.
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"version", open.version}, {"diagnostics", diagnostics}}}});
}

// The shared test for the requests about a name: the name in a directive line if the cursor is on
// it, and nothing anywhere else. It gives the name as written, even where a body line builds it
// from arguments.
std::optional<std::string> Server::NameAt(const Document& document, int64_t line,
                                          size_t byte) const {
  std::string_view text = document.Line(line);
  // The word must start the line and be followed by a blank. The blank also ensures that NameRange
  // finds where the name begins.
  if (!text.starts_with("#macro ") && !text.starts_with("#usemacro ")) return std::nullopt;
  auto [begin, end] = document.NameRange(line);
  // The end counts as inside, so a cursor just after the last letter still finds the name: bytes 7
  // to 10 in "#macro foo".
  if (byte < begin || byte > end) return std::nullopt;
  return std::string(text.substr(begin, end - begin));
}

json Server::Definition(const Open& open, const std::string& uri, int64_t line, size_t byte) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  if (!name) return nullptr;
  // Leads to the definition that uses expand, also when asked from a later definition of the same
  // name.
  const MacroDefinition* definition = document.FirstDefinition(*name);
  if (!definition) return nullptr;
  auto [begin, end] = document.NameRange(definition->line);
  return {{"uri", uri}, {"range", Range(document, definition->line, begin, end)}};
}

json Server::Hover(const Open& open, int64_t line, size_t byte) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  if (!name) return nullptr;
  const MacroDefinition* definition = document.FirstDefinition(*name);
  // An undefined name gets a text of its own, and no expansion is run for it.
  if (!definition)
    return {{"contents", {{"kind", "markdown"}, {"value", "`" + *name + "` is not defined here"}}}};
  std::string value =
      "**" + *name + "**, defined on line " + std::to_string(definition->line + 1) + "\n\n```\n";
  for (int64_t body = definition->line + 1; body <= definition->last_line; ++body) {
    if (body - definition->line > static_cast<int64_t>(kHoverLines)) {
      value += "\u2026\n";
      break;
    }
    value += std::string(document.Line(body)) + "\n";
  }
  value += "```\n";
  // On a #macro line there is no use to expand. On a use, Expansion runs the whole document again,
  // which makes this the costly part of a hover.
  if (document.Line(line).starts_with("#usemacro ")) {
    value += "\nThis use writes:\n\n```\n";
    for (const std::string& text : document.Expansion(line, kHoverLines, kHoverBytes))
      value += text + "\n";
    value += "```\n";
  }
  return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
}

json Server::Completion(const Open& open, int64_t line, size_t byte) {
  const Document& document = *open.document;
  // Only what stands before the cursor decides what is offered; the rest of the line is not looked
  // at.
  std::string_view before = document.Line(line).substr(0, byte);
  json items = json::array();
  // "#usemacro " is 10 bytes long, so the search starts where the name does. A blank from there on
  // means that the cursor has passed the name and is among the arguments, where nothing is
  // offered.
  if (before.starts_with("#usemacro ") && before.find(' ', 10) == std::string_view::npos) {
    for (const MacroDefinition& definition : document.definitions()) {
      // Leaves out later definitions of a name already defined, so that each name shows once with
      // the body that uses expand, and those that start at or below this line.
      if (!definition.first || definition.line >= line) continue;
      items.push_back(
          {{"label", definition.name}, {"kind", 15}, {"detail", definition.first_body_line}});
    }
  } else if (before.starts_with("#") && before.find(' ') == std::string_view::npos) {
    // The directive word is still being typed: the line begins with "#" and has no blank yet. All
    // the words are offered, whatever has been typed of them, and narrowing them is left to the
    // client.
    for (std::string_view word : {kMacroWord, kEndMacroWord, kUseMacroWord})
      items.push_back({{"label", std::string(word)}, {"kind", 14}});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

json Server::References(const Open& open, const std::string& uri, int64_t line, size_t byte) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  json locations = json::array();
  // Off a name the answer is an empty list, not null.
  if (!name) return locations;
  auto add = [&](int64_t at) {
    auto [begin, end] = document.NameRange(at);
    locations.push_back({{"uri", uri}, {"range", Range(document, at, begin, end)}});
  };
  // The definition comes first in the list, then the uses in the order the run recorded them.
  if (const MacroDefinition* definition = document.FirstDefinition(*name)) add(definition->line);
  for (const MacroUse& use : document.uses())
    if (use.name == *name && use.literal) add(use.line);
  return locations;
}

json Server::Symbols(const Open& open) {
  const Document& document = *open.document;
  json symbols = json::array();
  for (const MacroDefinition& definition : document.definitions()) {
    // A name built from arguments is not in the file to be selected, and a later definition of a
    // name is never the one expanded.
    if (!definition.first || !definition.literal) continue;
    auto [begin, end] = document.NameRange(definition.line);
    // The outline needs some text to show for a macro with an empty name. The range covers the
    // macro from its #macro line to the end of its last line and so holds the selection range, as
    // the protocol requires.
    symbols.push_back({{"name", definition.name.empty() ? "(empty name)" : definition.name},
                       {"kind", 12},
                       {"range",
                        {{"start", Position(document, definition.line, 0)},
                         {"end", Position(document, definition.last_line,
                                          document.Line(definition.last_line).size())}}},
                       {"selectionRange", Range(document, definition.line, begin, end)}});
  }
  return symbols;
}

json Server::SemanticTokens(const Open& open) {
  const Document& document = *open.document;
  // A copy, sorted by place: the run records escapes in the order it stores bodies, while the
  // deltas below must never go backwards.
  std::vector<Escape> escapes = document.escapes();
  std::sort(escapes.begin(), escapes.end(), [](const Escape& a, const Escape& b) {
    return a.line != b.line ? a.line < b.line : a.byte < b.byte;
  });
  json data = json::array();
  int64_t previous_line = 0;
  size_t previous_start = 0;
  for (const Escape& escape : escapes) {
    size_t start = Position(document, escape.line, escape.byte)["character"];
    // An escape is the backslash and the byte after it. For a backslash that ends the line,
    // Position holds the end to the line's end, and the token is one long.
    size_t end = Position(document, escape.line, escape.byte + 2)["character"];
    data.push_back(escape.line - previous_line);
    data.push_back(escape.line == previous_line ? start - previous_start : start);
    data.push_back(end - start);
    data.push_back(escape.marker ? kMarkerToken : kBadEscapeToken);
    data.push_back(0);
    previous_line = escape.line;
    previous_start = start;
  }
  return {{"data", data}};
}

// Gives either the edits or a reason in the refusal, which the caller tests; a refusal drops the
// edits already gathered, so a rename is made whole or not at all.
json Server::Rename(const Open& open, const std::string& uri, int64_t line, size_t byte,
                    const std::string& new_name, std::string* refusal) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  if (!name) {
    *refusal = "there is no macro name here";
    return nullptr;
  }
  // A blank or a line end would end the name early, and what followed would be read as arguments
  // or as another line.
  if (new_name.empty() || new_name.find_first_of(" \n\r") != std::string::npos) {
    *refusal = "a macro name cannot be empty or hold a blank or a line end";
    return nullptr;
  }
  json edits = json::array();
  // Each definition and use of the name is renamed where it is written as it
  // stands; one built from arguments refuses the whole rename.
  auto rename = [&](bool literal, int64_t at, const char* what) {
    if (!literal) {
      *refusal = "'" + *name + "' is also " + what + " with a name built from arguments on line " +
                 std::to_string(at + 1) + ": rename it there by hand";
      return false;
    }
    auto [begin, end] = document.NameRange(at);
    // All ranges refer to the text before the rename, as the client applies the edits together.
    // They do not overlap within one kind, since the run records a name only once for each line.
    edits.push_back({{"range", Range(document, at, begin, end)}, {"newText", new_name}});
    return true;
  };
  // Later definitions are renamed too, though uses expand the first: left with the old name, the
  // next of them would become its first definition.
  for (const MacroDefinition& definition : document.definitions())
    if (definition.name == *name && !rename(definition.literal, definition.line, "defined"))
      return nullptr;
  for (const MacroUse& use : document.uses())
    if (use.name == *name && !rename(use.literal, use.line, "used")) return nullptr;
  return {{"changes", {{uri, edits}}}};
}

// The order of the tests decides which error a client sees: after shutdown even "initialize" is
// refused, and before "initialize" everything else is.
void Server::Request(const json& id, const std::string& method, const json& params) {
  if (shut_down_) return Fail(id, kInvalidRequest, "the server is shut down");
  if (method == "initialize") return Reply(id, Initialize(params));
  if (!initialized_) return Fail(id, kServerNotInitialized, "initialize first");
  if (method == "shutdown") {
    shut_down_ = true;
    return Reply(id, nullptr);
  }
  // Tested before the params are read, so that an unknown method is reported as such and not as
  // bad params.
  if (std::find(std::begin(kDocumentRequests), std::end(kDocumentRequests), method) ==
      std::end(kDocumentRequests))
    return Fail(id, kMethodNotFound, "unknown method '" + method + "'");
  const std::string& uri = RequiredString(Required(params, "textDocument"), "uri");
  // Only a document that a notification has brought in can be asked about; the server reads no
  // file to find it.
  auto found = documents_.find(uri);
  if (found == documents_.end()) return Fail(id, kInvalidParams, "the document is not open");
  const Open& open = found->second;
  if (method == "textDocument/documentSymbol") return Reply(id, Symbols(open));
  if (method == "textDocument/semanticTokens/full") return Reply(id, SemanticTokens(open));
  // The requests above concern the whole document and carry no position, so it is required only
  // from here on.
  const json& position = Required(params, "position");
  int64_t line = RequiredInteger(position, "line");
  // The character is in the client's unit and depends on the line's text, so it is converted once
  // here, and the handlers work in bytes.
  size_t byte = ByteOf(*open.document, line, RequiredInteger(position, "character"));
  if (method == "textDocument/definition") return Reply(id, Definition(open, uri, line, byte));
  if (method == "textDocument/hover") return Reply(id, Hover(open, line, byte));
  if (method == "textDocument/completion") return Reply(id, Completion(open, line, byte));
  if (method == "textDocument/references") return Reply(id, References(open, uri, line, byte));
  if (method == "textDocument/rename") {
    std::string refusal;
    json result = Rename(open, uri, line, byte, RequiredString(params, "newName"), &refusal);
    // The refusal tells failure from success, since the result is null when the rename is refused.
    if (!refusal.empty()) return Fail(id, kRequestFailed, refusal);
    return Reply(id, result);
  }
  Fail(id, kMethodNotFound, "unknown method '" + method + "'");
}

void Server::Notification(const std::string& method, const json& params) {
  // Taken before the gate below, so a client can end the server in any state. The status is 0 only
  // if "shutdown" came first.
  if (method == "exit") {
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  // Outside the time between "initialize" and "shutdown" notifications are dropped in silence, as
  // they have no answer to carry an error.
  if (!initialized_ || shut_down_) return;
  if (method == "textDocument/didOpen") {
    const json& item = Required(params, "textDocument");
    Analyse(RequiredString(item, "uri"), RequiredString(item, "text"),
            OptionalInteger(item, "version", 0));
  } else if (method == "textDocument/didChange") {
    Change(params);
  } else if (method == "textDocument/didSave") {
    // The text comes with a save only if the client includes it. Without it the document stands as
    // the last change left it, and there is nothing to analyse again.
    if (Member(params, "text"))
      Analyse(RequiredString(Required(params, "textDocument"), "uri"),
              RequiredString(params, "text"), 0);
  } else if (method == "textDocument/didClose") {
    // An empty list is sent after the document is dropped, or its last diagnostics would stay on
    // show in the editor. Closing a document that was not open does the same and no harm.
    std::string uri = RequiredString(Required(params, "textDocument"), "uri");
    documents_.erase(uri);
    send_({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  }
}

// Works out the new text in full before the open document is touched, so a bad change in the list
// throws and leaves the old text and analysis as they were.
void Server::Change(const json& params) {
  const json& document = Required(params, "textDocument");
  const std::string& uri = RequiredString(document, "uri");
  int64_t version = OptionalInteger(document, "version", 0);
  const json& changes = Required(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("'contentChanges' is not an array");
  // Without changes the text is the same, and so nothing is analysed or published.
  if (changes.empty()) return;
  // Each change applies to the text the one before it left: a whole text,
  // or a range of it replaced. Only the changes after the last whole text
  // need the one before.
  auto whole = std::find_if(changes.rbegin(), changes.rend(),
                            [](const json& change) { return !Member(change, "range"); });
  std::string text;
  // The search runs from the back and so finds the last whole text; what came before it is never
  // read. For a range, then a whole text, then a range, the text starts as the second and only the
  // third is applied.
  if (whole != changes.rend()) {
    text = RequiredString(*whole, "text");
  } else if (auto found = documents_.find(uri); found != documents_.end()) {
    text = found->second.document->text();
  }
  // The base of the reverse iterator is the change just after the whole text, or the first change
  // where no whole text was found, so one loop serves both cases.
  for (auto change = whole.base(); change != changes.end(); ++change) {
    const json& range = Required(*change, "range");
    auto position = [&](std::string_view key) {
      const json& at = Required(range, key);
      return ClientPosition{RequiredInteger(at, "line"), RequiredInteger(at, "character")};
    };
    // The positions count in the text as the change before left it, so the changes must be applied
    // one by one and in order.
    text = ReplaceRange(text, position("start"), position("end"), RequiredString(*change, "text"),
                        utf8_);
  }
  // Analysed once, after the last change, so a list of many edits costs a single run and publishes
  // no diagnostics for the texts in between.
  Analyse(uri, std::move(text), version);
}

}  // namespace linemac
