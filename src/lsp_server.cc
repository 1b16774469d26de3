// The language server's messages.
#include "lsp_server.h"

#include <algorithm>

#include "directives.h"
#include "excerpt.h"

namespace linemac {

namespace {

using nlohmann::json;

// JSON-RPC and LSP error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;
constexpr int kRequestCancelled = -32800;
// The most of an expansion a hover shows.
constexpr size_t kHoverLines = 20;
constexpr size_t kHoverBytes = 200;
// Semantic token types, as the legend lists them.
constexpr int kMarkerToken = 0;
constexpr int kBadEscapeToken = 1;

// UTF-16 code units of `text`; a byte that is not valid UTF-8 counts one.
size_t Utf16Units(std::string_view text) {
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

void Server::Handle(std::string_view body) {
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) return Fail(nullptr, kParseError, "the message is not JSON");
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    if (message.is_object() && message.contains("id") && !message.contains("method")) return;
    return Fail(message.is_object() && message.contains("id") ? message["id"] : json(nullptr),
                kInvalidRequest, "a request needs a method");
  }
  std::string method = message["method"];
  json params = message.value("params", json::object());
  try {
    if (message.contains("id")) {
      Request(message["id"], method, params);
    } else {
      Notification(method, params);
    }
  } catch (const json::exception& error) {
    if (message.contains("id"))
      Fail(message["id"], kInvalidParams, std::string("bad params: ") + error.what());
  }
}

void Server::HandleBatch(const std::vector<std::string>& bodies) {
  std::vector<json> messages;
  for (const std::string& body : bodies) messages.push_back(json::parse(body, nullptr, false));
  auto method_of = [](const json& message) {
    return message.is_object() && message.contains("method") && message["method"].is_string()
               ? message["method"].get<std::string>()
               : std::string();
  };
  auto uri_of = [](const json& message) {
    const json* params = message.contains("params") ? &message["params"] : nullptr;
    if (!params || !params->is_object() || !params->contains("textDocument")) return std::string();
    const json& document = (*params)["textDocument"];
    return document.is_object() && document.contains("uri") && document["uri"].is_string()
               ? document["uri"].get<std::string>()
               : std::string();
  };
  std::vector<json> cancelled;
  for (const json& message : messages) {
    if (method_of(message) == "$/cancelRequest" && message["params"].is_object() &&
        message["params"].contains("id"))
      cancelled.push_back(message["params"]["id"]);
  }
  for (size_t i = 0; i < messages.size(); ++i) {
    const json& message = messages[i];
    std::string method = method_of(message);
    if (method == "textDocument/didChange") {
      std::string uri = uri_of(message);
      bool again = false;
      for (size_t j = i + 1; j < messages.size() && !again; ++j) {
        std::string later = method_of(messages[j]);
        again = (later == "textDocument/didChange" || later == "textDocument/didClose") &&
                uri_of(messages[j]) == uri;
      }
      if (again) continue;  // a later text replaces this one
    }
    if (message.is_object() && message.contains("id") && !method.empty() &&
        std::find(cancelled.begin(), cancelled.end(), message["id"]) != cancelled.end()) {
      Fail(message["id"], kRequestCancelled, "cancelled");
      continue;
    }
    Handle(bodies[i]);
  }
}

void Server::Reply(const json& id, json result) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::Fail(const json& id, int code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

json Server::Position(const Document& document, int64_t line, size_t byte) const {
  std::string_view text = document.Line(line);
  byte = std::min(byte, text.size());
  size_t character = utf8_ ? byte : Utf16Units(text.substr(0, byte));
  return {{"line", line}, {"character", character}};
}

json Server::Range(const Document& document, int64_t line, size_t begin, size_t end) const {
  return {{"start", Position(document, line, begin)}, {"end", Position(document, line, end)}};
}

size_t Server::ByteOf(const Document& document, int64_t line, int64_t character) const {
  std::string_view text = document.Line(line);
  if (character <= 0) return 0;
  if (utf8_) return std::min(static_cast<size_t>(character), text.size());
  size_t byte = 0;
  int64_t units = 0;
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
  json encodings = params.value("capabilities", json::object())
                       .value("general", json::object())
                       .value("positionEncodings", json::array());
  utf8_ = std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
  initialized_ = true;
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

void Server::Analyse(const std::string& uri, std::string text, int version) {
  Open& open = documents_[uri];
  open.document = std::make_unique<Document>(std::move(text));
  open.version = version;
  PublishDiagnostics(uri, open);
}

void Server::PublishDiagnostics(const std::string& uri, const Open& open) {
  const Document& document = *open.document;
  json diagnostics = json::array();
  for (const Diagnostic& diagnostic : document.check().diagnostics) {
    int64_t line = std::max<int64_t>(diagnostic.line - 1, 0);
    size_t byte = diagnostic.column > 0 ? diagnostic.column - 1 : 0;
    json item = {{"range", Range(document, line, byte, byte)},
                 {"severity", diagnostic.severity == Severity::kError     ? 1
                              : diagnostic.severity == Severity::kWarning ? 2
                                                                          : 3},
                 {"code", diagnostic.tag},
                 {"source", "linemac-check"},
                 {"message", diagnostic.message}};
    json related = json::array();
    for (const DiagnosticNote& note : diagnostic.notes) {
      int64_t note_line = std::max<int64_t>(note.line - 1, 0);
      related.push_back({{"location", {{"uri", uri}, {"range", Range(document, note_line, 0, 0)}}},
                         {"message", note.message}});
    }
    if (!related.empty()) item["relatedInformation"] = related;
    diagnostics.push_back(item);
  }
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"version", open.version}, {"diagnostics", diagnostics}}}});
}

std::optional<std::string> Server::NameAt(const Document& document, int64_t line,
                                          size_t byte) const {
  std::string_view text = document.Line(line);
  if (!text.starts_with("#macro ") && !text.starts_with("#usemacro ")) return std::nullopt;
  auto [begin, end] = document.NameRange(line);
  if (byte < begin || byte > end) return std::nullopt;
  return std::string(text.substr(begin, end - begin));
}

json Server::Definition(const Open& open, const std::string& uri, int64_t line, size_t byte) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  if (!name) return nullptr;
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
  std::string_view before = document.Line(line).substr(0, byte);
  json items = json::array();
  if (before.starts_with("#usemacro ") && before.find(' ', 10) == std::string_view::npos) {
    for (const MacroDefinition& definition : document.definitions()) {
      if (!definition.first || definition.line >= line) continue;
      items.push_back(
          {{"label", definition.name}, {"kind", 15}, {"detail", definition.first_body_line}});
    }
  } else if (before.starts_with("#") && before.find(' ') == std::string_view::npos) {
    for (std::string_view word : {kMacroWord, kEndMacroWord, kUseMacroWord})
      items.push_back({{"label", std::string(word)}, {"kind", 14}});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

json Server::References(const Open& open, const std::string& uri, int64_t line, size_t byte) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  json locations = json::array();
  if (!name) return locations;
  auto add = [&](int64_t at) {
    auto [begin, end] = document.NameRange(at);
    locations.push_back({{"uri", uri}, {"range", Range(document, at, begin, end)}});
  };
  if (const MacroDefinition* definition = document.FirstDefinition(*name)) add(definition->line);
  for (const MacroUse& use : document.uses())
    if (use.name == *name && use.literal) add(use.line);
  return locations;
}

json Server::Symbols(const Open& open) {
  const Document& document = *open.document;
  json symbols = json::array();
  for (const MacroDefinition& definition : document.definitions()) {
    if (!definition.first || !definition.literal) continue;
    auto [begin, end] = document.NameRange(definition.line);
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
  std::vector<Escape> escapes = document.escapes();
  std::sort(escapes.begin(), escapes.end(), [](const Escape& a, const Escape& b) {
    return a.line != b.line ? a.line < b.line : a.byte < b.byte;
  });
  json data = json::array();
  int64_t previous_line = 0;
  size_t previous_start = 0;
  for (const Escape& escape : escapes) {
    size_t start = Position(document, escape.line, escape.byte)["character"];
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

json Server::Rename(const Open& open, const std::string& uri, int64_t line, size_t byte,
                    const std::string& new_name, std::string* refusal) {
  const Document& document = *open.document;
  std::optional<std::string> name = NameAt(document, line, byte);
  if (!name) {
    *refusal = "there is no macro name here";
    return nullptr;
  }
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
    edits.push_back({{"range", Range(document, at, begin, end)}, {"newText", new_name}});
    return true;
  };
  for (const MacroDefinition& definition : document.definitions())
    if (definition.name == *name && !rename(definition.literal, definition.line, "defined"))
      return nullptr;
  for (const MacroUse& use : document.uses())
    if (use.name == *name && !rename(use.literal, use.line, "used")) return nullptr;
  return {{"changes", {{uri, edits}}}};
}

void Server::Request(const json& id, const std::string& method, const json& params) {
  if (method == "initialize") return Reply(id, Initialize(params));
  if (!initialized_) return Fail(id, kServerNotInitialized, "initialize first");
  if (method == "shutdown") {
    shut_down_ = true;
    return Reply(id, nullptr);
  }
  if (!method.starts_with("textDocument/"))
    return Fail(id, kMethodNotFound, "unknown method '" + method + "'");
  std::string uri = params.at("textDocument").at("uri");
  auto found = documents_.find(uri);
  if (found == documents_.end()) return Fail(id, kInvalidParams, "the document is not open");
  const Open& open = found->second;
  if (method == "textDocument/documentSymbol") return Reply(id, Symbols(open));
  if (method == "textDocument/semanticTokens/full") return Reply(id, SemanticTokens(open));
  int64_t line = params.at("position").at("line");
  size_t byte = ByteOf(*open.document, line, params.at("position").at("character"));
  if (method == "textDocument/definition") return Reply(id, Definition(open, uri, line, byte));
  if (method == "textDocument/hover") return Reply(id, Hover(open, line, byte));
  if (method == "textDocument/completion") return Reply(id, Completion(open, line, byte));
  if (method == "textDocument/references") return Reply(id, References(open, uri, line, byte));
  if (method == "textDocument/rename") {
    std::string refusal;
    json result = Rename(open, uri, line, byte, params.at("newName"), &refusal);
    if (!refusal.empty()) return Fail(id, kRequestFailed, refusal);
    return Reply(id, result);
  }
  Fail(id, kMethodNotFound, "unknown method '" + method + "'");
}

void Server::Notification(const std::string& method, const json& params) {
  if (method == "exit") {
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  if (!initialized_) return;
  if (method == "textDocument/didOpen") {
    const json& item = params.at("textDocument");
    Analyse(item.at("uri"), item.at("text"), item.value("version", 0));
  } else if (method == "textDocument/didChange") {
    const json& changes = params.at("contentChanges");
    if (changes.empty()) return;
    Analyse(params.at("textDocument").at("uri"), changes.back().at("text"),
            params.at("textDocument").value("version", 0));
  } else if (method == "textDocument/didSave") {
    if (params.contains("text")) Analyse(params.at("textDocument").at("uri"), params.at("text"), 0);
  } else if (method == "textDocument/didClose") {
    std::string uri = params.at("textDocument").at("uri");
    documents_.erase(uri);
    send_({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  }
}

}  // namespace linemac
