// The language server's messages.
#include "lsp_server.h"

#include <algorithm>
#include <cstdlib>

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
constexpr size_t kMaxHeader = 1 << 16;

}  // namespace

bool MessageReader::Fill() {
  if (ended_) return false;
  char buffer[1 << 16];
  size_t got = read_(buffer, sizeof buffer);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  pending_.append(buffer, got);
  return true;
}

namespace {

// The body's length that `header` gives in its Content-Length field; false
// when it gives none that can be used.
bool ContentLength(std::string_view header, size_t* length) {
  constexpr std::string_view kLength = "Content-Length:";
  for (size_t at = 0; at < header.size();) {
    size_t end = std::min(header.find("\r\n", at), header.size());
    std::string field(header.substr(at, end - at));
    if (field.size() > kLength.size() && field.compare(0, kLength.size(), kLength) == 0) {
      char* stop = nullptr;
      unsigned long long value = std::strtoull(field.c_str() + kLength.size(), &stop, 10);
      *length = static_cast<size_t>(value);
      return stop && *stop == '\0' && value < (size_t{1} << 31);
    }
    at = end + 2;
  }
  return false;
}

}  // namespace

std::optional<std::string> MessageReader::Next() {
  size_t header_end;
  while ((header_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (pending_.size() > kMaxHeader) {  // no header end in sight: drop it
      pending_.clear();
      return std::string();
    }
    if (!Fill()) return std::nullopt;
  }
  size_t length = 0;
  bool usable = ContentLength(std::string_view(pending_).substr(0, header_end), &length);
  pending_.erase(0, header_end + 4);
  if (!usable) return std::string();
  while (pending_.size() < length)
    if (!Fill()) return std::nullopt;
  std::string body = pending_.substr(0, length);
  pending_.erase(0, length);
  return body;
}

bool MessageReader::Buffered() const {
  size_t header_end = pending_.find("\r\n\r\n");
  if (header_end == std::string::npos) return false;
  size_t length = 0;
  if (!ContentLength(std::string_view(pending_).substr(0, header_end), &length))
    return true;  // a bad header is answered at once
  return pending_.size() - header_end - 4 >= length;
}

std::string Frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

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

json Server::Initialize(const json& params) {
  // UTF-8 when the client offers it; the protocol's UTF-16 otherwise.
  json encodings = params.value("capabilities", json::object())
                       .value("general", json::object())
                       .value("positionEncodings", json::array());
  utf8_ = std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
  // A rename names the version it applies to where the client takes that.
  document_changes_ = params.value("capabilities", json::object())
                          .value("workspace", json::object())
                          .value("workspaceEdit", json::object())
                          .value("documentChanges", json()) == true;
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
  BytePosition place = PlaceOf(*open.document, params.at("position"));
  if (method == "textDocument/definition") return Reply(id, Definition(open, uri, place));
  if (method == "textDocument/hover") return Reply(id, Hover(open, place));
  if (method == "textDocument/completion") return Reply(id, Completion(open, place));
  std::string refusal;
  json result;
  if (method == "textDocument/references") {
    result = References(open, uri, place, &refusal);
  } else if (method == "textDocument/rename") {
    result = Rename(open, uri, place, params.at("newName"), &refusal);
  } else {
    return Fail(id, kMethodNotFound, "unknown method '" + method + "'");
  }
  if (!refusal.empty()) return Fail(id, kRequestFailed, refusal);
  Reply(id, result);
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
