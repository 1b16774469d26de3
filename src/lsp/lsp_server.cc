// The language server's messages.
#include "lsp/lsp_server.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "companions/excerpt.h"
#include "companions/version.h"
#include "core/directives.h"
#include "lsp/lsp_text_edit.h"

namespace linemac {

namespace {

using nlohmann::json;

// The requests on one document that the server serves.
constexpr std::string_view kDocumentRequests[] = {
    "textDocument/documentSymbol", "textDocument/semanticTokens/full",
    "textDocument/definition",     "textDocument/hover",
    "textDocument/completion",     "textDocument/references",
    "textDocument/rename",         "textDocument/signatureHelp",
    "textDocument/foldingRange",   "textDocument/documentHighlight",
    "textDocument/codeAction",     kExpandMacroRequest,
};

// A message's method, or "" where it has none.
std::string MethodOf(const json& message) {
  const json* method = Member(message, "method");
  // A method that is not a string reads as "" too; Dispatch tells the two cases apart by looking
  // for the member itself.
  return method && method->is_string() ? method->get<std::string>() : std::string();
}

// The uri of the document a message's params name, or "" where they name none.
std::string UriOf(const json& message) {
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
  if (!changes || !changes->is_array()) return false;
  // One such change anywhere in the array is enough, since Change starts from the last whole text
  // and ignores what stands before it. An empty array replaces nothing.
  return std::any_of(changes->begin(), changes->end(),
                     [](const json& change) { return !Member(change, "range"); });
}

}  // namespace

void Server::Handle(std::string_view body) { Dispatch(ParseMessage(body)); }

void Server::HandleBatch(const std::vector<std::string>& bodies) {
  std::vector<ClientMessage> messages;
  messages.reserve(bodies.size());
  // The whole batch is parsed before any of it is served, so that the checks below can look ahead
  // to later cancellations and changes.
  for (const std::string& body : bodies) messages.push_back(ParseMessage(body));
  std::vector<json> cancelled;
  // Collecting the ids first lets a cancellation stop a request that stands before it in the
  // batch. The cancellations themselves still go through Dispatch, where Notification has no
  // branch for them.
  for (const ClientMessage& message : messages) {
    const json* params = Member(message.value, "params");
    const json* id = params ? Member(*params, "id") : nullptr;
    if (MethodOf(message.value) == "$/cancelRequest" && id && IsRequestId(*id))
      cancelled.push_back(*id);
  }
  auto is_cancelled = [&](const json& message) {
    const json* id = Member(message, "id");
    // The method must be there because a response carries an id as well, and one that happens to
    // equal a cancelled id is not a request to refuse.
    return id && IsRequestId(*id) && !MethodOf(message).empty() &&
           std::find(cancelled.begin(), cancelled.end(), *id) != cancelled.end();
  };
  // Whether the change at `i` can go unanalysed: a later message replaces the
  // document's text before any request that is served reads it.
  auto superseded = [&](size_t i) {
    // With a ranged change, a whole-text change and a hover on one document, the first change is
    // skipped entirely. With the hover between the two changes it is kept, because the hover has
    // to see its text. Ranged changes in between do not end the search: they are replaced as well.
    // Messages on other documents are passed over, since they do not read this text.
    std::string uri = UriOf(messages[i].value);
    for (size_t j = i + 1; j < messages.size(); ++j) {
      const json& later = messages[j].value;
      std::string method = MethodOf(later);
      if (UriOf(later) != uri) continue;
      if (method == "textDocument/didClose" || method == "textDocument/didOpen" ||
          (method == "textDocument/didChange" && ReplacesText(later)))
        return true;
      if (Member(later, "id") && !method.empty() && !is_cancelled(later)) return false;
    }
    return false;
  };
  // Whether the change at `i` can be applied and left unanalysed: another
  // change of the document comes before any message that reads it, any
  // request that is served, and exit.
  auto followed_by_change = [&](size_t i) {
    // Here the first later message on the same document decides. Of three ranged changes in a row,
    // the first two are only applied and the third is analysed. A served request on another
    // document ends the search too, because Request begins by analysing whatever is waiting, so
    // putting the work off would gain nothing.
    std::string uri = UriOf(messages[i].value);
    for (size_t j = i + 1; j < messages.size(); ++j) {
      const json& later = messages[j].value;
      std::string method = MethodOf(later);
      if (UriOf(later) == uri) return method == "textDocument/didChange";
      if ((Member(later, "id") && !method.empty() && !is_cancelled(later)) || method == "exit")
        return false;
    }
    return false;
  };
  for (size_t i = 0; i < messages.size(); ++i) {
    const json& message = messages[i].value;
    bool analyse = true;
    // A body that failed to parse skips these checks and goes straight to Dispatch, which reports
    // the failure.
    if (messages[i].kind == ClientMessage::Kind::kJson) {
      if (MethodOf(message) == "textDocument/didChange") {
        // A superseded change is not even applied, whereas one followed by another change must be,
        // because the next range counts in the text it leaves.
        if (superseded(i)) continue;
        analyse = !followed_by_change(i);
      }
      if (is_cancelled(message)) {
        // A cancelled request still gets its one response, an error, as JSON-RPC expects an answer
        // to each request.
        Fail(*Member(message, "id"), ErrorCode::kRequestCancelled, "cancelled");
        continue;
      }
    }
    Dispatch(messages[i], analyse);
  }
  // A change left for its successor is still waiting if that successor was rejected for bad params
  // before it stored or analysed anything.
  AnalyseUnanalysed();
}

void Server::AnalyseUnanalysed() {
  while (!unanalysed_.empty()) {
    // The uri is copied and the entry removed before the analysis. Analyse erases by uri itself,
    // so a reference into the map would dangle, and an entry left in place after a failure would
    // keep this loop running forever.
    std::string uri = unanalysed_.begin()->first;
    Unanalysed unanalysed = std::move(unanalysed_.begin()->second);
    unanalysed_.erase(unanalysed_.begin());
    try {
      Analyse(uri, std::move(unanalysed.text), unanalysed.version);
    } catch (const std::bad_alloc&) {
      // The document keeps its last analysed text, and the remaining documents still get their
      // turn.
      ReportShortage(nullptr, "'textDocument/didChange'");
    }
  }
}

void Server::ReportShortage(const json* reply_to, const std::string& what) {
  // A notification may not be answered, so without an id to reply to the shortage is shown to the
  // user as a message.
  if (reply_to) {
    Fail(*reply_to, ErrorCode::kRequestFailed, "out of memory while serving " + what);
  } else {
    send_({{"jsonrpc", "2.0"},
           {"method", "window/showMessage"},
           {"params",
            {{"type", MessageType::kError},
             {"message", "linemac-lsp ran out of memory while handling " + what}}}});
  }
  // The callback is optional and runs only once the report has been handed to `send_`.
  if (after_shortage_) after_shortage_();
}

void Server::Dispatch(const ClientMessage& parsed, bool analyse) {
  const json& message = parsed.value;
  const json* id = Member(message, "id");
  // Null stands in for an id that is missing or of a wrong type. The conditional makes a copy, and
  // binding it to the reference keeps it alive for the catch blocks below.
  const json& reply_to = id && IsRequestId(*id) ? *id : json();
  std::string method = MethodOf(message);
  try {
    switch (parsed.kind) {
      case ClientMessage::Kind::kNotJson:
        return Fail(nullptr, ErrorCode::kParseError, "the message is not JSON");
      case ClientMessage::Kind::kOutOfMemory:
        // Thrown so that running out of memory while parsing is reported in the same way as
        // running out while serving.
        throw std::bad_alloc();
      case ClientMessage::Kind::kTooDeep:
        return Fail(reply_to, ErrorCode::kInvalidRequest,
                    "the message nests deeper than " + std::to_string(kMaxMessageDepth) +
                        " arrays and objects");
      case ClientMessage::Kind::kJson:
        break;
    }
    if (method.empty()) {
      // An id without any method member marks a response, which gets no answer. A method that is
      // present but empty or not a string falls through to the error.
      if (id && !Member(message, "method")) return;  // a response to nothing the server asked
      return Fail(reply_to, ErrorCode::kInvalidRequest, "a request needs a method");
    }
    if (id && !IsRequestId(*id))
      return Fail(nullptr, ErrorCode::kInvalidRequest,
                  "a request's id is a string, a number or null");
    const json* given = Member(message, "params");
    // Missing params read as an empty object, so the handlers find a member missing and need no
    // case for absent params.
    const json none = json::object();
    const json& params = given ? *given : none;
    // The presence of an id makes a message a request, even when the id is null, so a null id is
    // answered too.
    if (id) return Request(*id, method, params);
    Notification(method, params, analyse);
  } catch (const json::exception& error) {
    // Bad params of a notification are dropped without a word, since there is no request to
    // answer.
    if (id) Fail(reply_to, ErrorCode::kInvalidParams, std::string("bad params: ") + error.what());
  } catch (const BadParams& error) {
    if (id) Fail(reply_to, ErrorCode::kInvalidParams, std::string("bad params: ") + error.what());
  } catch (const std::bad_alloc&) {
    // What the work held is free again: answer, then take a new reserve.
    ReportShortage(id ? &reply_to : nullptr,
                   method.empty() ? std::string("a message") : "'" + method + "'");
  }
}

void Server::Reply(const json& id, json result) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::Fail(const json& id, ErrorCode code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

json Server::Initialize(const json& params) {
  const json* capabilities = Member(params, "capabilities");
  // Set before any document request is let through, because every position exchanged later is
  // counted in this encoding.
  encoding_ = NegotiateEncoding(capabilities);
  // A rename names the version it applies to where the client takes that.
  const json* workspace = capabilities ? Member(*capabilities, "workspace") : nullptr;
  const json* edit = workspace ? Member(*workspace, "workspaceEdit") : nullptr;
  const json* versioned = edit ? Member(*edit, "documentChanges") : nullptr;
  // Comparing with true, not converting to bool, makes a value of another type count as false
  // where a conversion would throw.
  document_changes_ = versioned && *versioned == true;
  initialized_ = true;
  // The semantic token legend is order-sensitive: the protocol sends a token's type as its index
  // in tokenTypes, so "parameter" is 0 and "invalidEscape" is 1. Reordering them means changing
  // what SemanticTokens emits.
  return {
      {"capabilities",
       {{"positionEncoding", EncodingName(encoding_)},
        {"textDocumentSync",
         {{"openClose", true}, {"change", TextDocumentSyncKind::kIncremental}, {"save", true}}},
        {"definitionProvider", true},
        {"hoverProvider", true},
        {"completionProvider", {{"triggerCharacters", {" ", "#"}}}},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"renameProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix", std::string(kExpandActionKind)}}}},
        {"signatureHelpProvider", {{"triggerCharacters", {" ", ","}}}},
        {"foldingRangeProvider", true},
        {"documentHighlightProvider", true},
        {"semanticTokensProvider",
         {{"legend",
           {{"tokenTypes", {"parameter", "invalidEscape"}}, {"tokenModifiers", json::array()}}},
          {"full", true}}}}},
      {"serverInfo", {{"name", "linemac-lsp"}, {"version", std::string(kLinemacVersion)}}}};
}

void Server::Analyse(const std::string& uri, std::string text, int64_t version) {
  // Made before it takes the place of the old one: where memory runs out
  // meanwhile, the document stays as it was, or unopened.
  auto document = std::make_unique<Document>(std::move(text), key_, CheckLimits{}, after_shortage_);
  // Text still waiting for this uri is older than the text just analysed. Left in place, it would
  // later be analysed over the newer document.
  unanalysed_.erase(uri);
  Open& open = documents_[uri];
  open.document = std::move(document);
  open.version = version;
  PublishDiagnostics(uri, open);
}

void Server::Request(const json& id, const std::string& method, const json& params) {
  // Changes that were applied but not analysed are caught up first, so that no request reads a
  // document older than the changes sent before it.
  AnalyseUnanalysed();
  if (shut_down_) return Fail(id, ErrorCode::kInvalidRequest, "the server is shut down");
  if (method == "initialize") return Reply(id, Initialize(params));
  // This order lets initialize through before the server is initialized and holds back everything
  // else, shutdown included.
  if (!initialized_) return Fail(id, ErrorCode::kServerNotInitialized, "initialize first");
  if (method == "shutdown") {
    shut_down_ = true;
    return Reply(id, nullptr);
  }
  // Checked before the params are read, so an unknown method is reported as such and not as bad
  // params. A new document request needs an entry in this list as well as a branch below.
  if (std::find(std::begin(kDocumentRequests), std::end(kDocumentRequests), method) ==
      std::end(kDocumentRequests))
    return Fail(id, ErrorCode::kMethodNotFound, "unknown method '" + method + "'");
  const std::string& uri = RequiredString(Required(params, "textDocument"), "uri");
  auto found = documents_.find(uri);
  if (found == documents_.end())
    return Fail(id, ErrorCode::kInvalidParams, "the document is not open");
  const Open& open = found->second;
  if (method == "textDocument/documentSymbol") return Reply(id, Symbols(open));
  if (method == "textDocument/semanticTokens/full") return Reply(id, SemanticTokens(open));
  if (method == "textDocument/codeAction") return Reply(id, CodeActions(open, uri, params));
  if (method == "textDocument/foldingRange") return Reply(id, FoldingRanges(open));
  // The requests above work on a whole document or read their own params. A missing position fails
  // only those from here on.
  BytePosition place = Places(*open.document).PlaceOf(Required(params, "position"));
  if (method == "textDocument/definition") return Reply(id, Definition(open, uri, place));
  if (method == "textDocument/hover") return Reply(id, Hover(open, place));
  if (method == "textDocument/completion") return Reply(id, Completion(open, place));
  if (method == "textDocument/signatureHelp") return Reply(id, SignatureHelp(open, place));
  if (method == "textDocument/documentHighlight") return Reply(id, Highlights(open, place));
  if (method == kExpandMacroRequest) return Reply(id, ExpandMacro(open, place));
  // References and Rename explain a refusal here; any text in it turns the reply into an error and
  // the result is discarded.
  std::string refusal;
  json result;
  if (method == "textDocument/references") {
    result = References(open, uri, place, &refusal);
  } else if (method == "textDocument/rename") {
    result = Rename(open, uri, place, RequiredString(params, "newName"), &refusal);
  } else {
    return Fail(id, ErrorCode::kMethodNotFound, "unknown method '" + method + "'");
  }
  if (!refusal.empty()) return Fail(id, ErrorCode::kRequestFailed, refusal);
  Reply(id, result);
}

void Server::Notification(const std::string& method, const json& params, bool analyse) {
  // Handled before the state check below, so that exit works even when initialize never came. The
  // status is 0 only after a shutdown request.
  if (method == "exit") {
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  if (!initialized_ || shut_down_) return;
  if (method == "textDocument/didOpen") {
    const json& item = Required(params, "textDocument");
    Analyse(RequiredString(item, "uri"), RequiredString(item, "text"),
            OptionalInteger(item, "version", 0));
  } else if (method == "textDocument/didChange") {
    Change(params, analyse);
  } else if (method == "textDocument/didSave") {
    // A save without text changes nothing here, since the document's content already came with its
    // open and change messages.
    if (Member(params, "text"))
      Analyse(RequiredString(Required(params, "textDocument"), "uri"),
              RequiredString(params, "text"), 0);
  } else if (method == "textDocument/didClose") {
    std::string uri = RequiredString(Required(params, "textDocument"), "uri");
    documents_.erase(uri);
    // Text left waiting would bring the closed document back at the next AnalyseUnanalysed.
    unanalysed_.erase(uri);
    // An empty list clears the diagnostics the client still shows for the document.
    send_({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  }
}

void Server::Change(const json& params, bool analyse) {
  const json& document = Required(params, "textDocument");
  const std::string& uri = RequiredString(document, "uri");
  int64_t version = OptionalInteger(document, "version", 0);
  const json& changes = Required(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("'contentChanges' is not an array");
  // Without changes the stored text and version stay as they are.
  if (changes.empty()) return;
  // Each change applies to the text the one before it left: a whole text,
  // or a range of it replaced. Only the changes after the last whole text
  // need the one before.
  auto whole = std::find_if(changes.rbegin(), changes.rend(),
                            [](const json& change) { return !Member(change, "range"); });
  // The new text is built in a local copy, so a bad change halfway through the array leaves both
  // the waiting text and the open document untouched.
  std::string text;
  if (whole != changes.rend()) {
    // Waiting text is tried before the open document because it already holds changes the document
    // lacks. With neither, the ranges apply to an empty text.
    text = RequiredString(*whole, "text");
  } else if (auto left = unanalysed_.find(uri); left != unanalysed_.end()) {
    text = left->second.text;
  } else if (auto found = documents_.find(uri); found != documents_.end()) {
    text = found->second.document->text();
  }
  // The base of a reverse iterator is the element after the one it points to. For a range, a whole
  // text and a range, `whole` is at index 1 and the loop starts at index 2. Where there is no
  // whole text, the base of rend() is begin(), so all changes are applied.
  for (auto change = whole.base(); change != changes.end(); ++change) {
    const json& range = Required(*change, "range");
    auto position = [&](std::string_view key) {
      const json& at = Required(range, key);
      return CharacterPosition{RequiredInteger(at, "line"), RequiredInteger(at, "character")};
    };
    text = ReplaceRange(text, position("start"), position("end"), RequiredString(*change, "text"),
                        encoding_);
  }
  if (analyse) return Analyse(uri, std::move(text), version);
  // Nothing is published for this text yet. The next change of the document builds on it, or
  // AnalyseUnanalysed picks it up with the version kept here.
  Unanalysed& left = unanalysed_[uri];
  left.text = std::move(text);
  left.version = version;
}

}  // namespace linemac
