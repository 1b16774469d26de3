// linemac-lsp's protocol side: Language Server Protocol 3.17 messages in,
// responses and notifications out, over linemac's own analysis of each
// document.
#ifndef LINEMAC_LSP_SERVER_H_
#define LINEMAC_LSP_SERVER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hash_key.h"
#include "lsp/lsp_document.h"
#include "lsp/lsp_message.h"
#include "lsp/lsp_positions.h"
#include "lsp/lsp_protocol.h"

namespace linemac {

/// The request for the whole expansion of a use, and the code action's kind
/// and the client's command that ask for it.
inline constexpr std::string_view kExpandMacroRequest = "linemac/expandMacro";
inline constexpr std::string_view kExpandActionKind = "refactor.inline";
inline constexpr std::string_view kExpandCommand = "linemac.expandMacro";

class Server {
 public:
  using Send = std::function<void(const nlohmann::json& message)>;
  /// `send` writes each message; `key` hashes the names in every run over a
  /// document; `after_shortage`, where given, runs after running out of
  /// memory in one message has been answered (to take a new reserve).
  Server(Send send, const HashKey& key, std::function<void()> after_shortage = {})
      : send_(std::move(send)), key_(key), after_shortage_(std::move(after_shortage)) {}

  /// Handles one message's body.
  void Handle(std::string_view body);
  /// Handles the bodies that arrived together, in order, but for the work a
  /// later one makes moot: a change that a later text of the document
  /// replaces before any request for the document that is served is not
  /// applied; a change that another change of the document follows before
  /// any request is served is applied, and the text analysed once, at the
  /// last; and a request that a $/cancelRequest among them cancels is
  /// answered as cancelled.
  void HandleBatch(const std::vector<std::string>& bodies);
  /// Set once "exit" has come: the status to exit with.
  std::optional<int> exit_status() const { return exit_status_; }

 private:
  struct Open {
    std::unique_ptr<Document> document;
    int64_t version = 0;
  };
  // A document's text that changes made and no analysis has read yet.
  struct Unanalysed {
    std::string text;
    int64_t version = 0;
  };

  // One message: answered, or handled as a notification; never throws but
  // where memory runs out again while the first shortage is answered. A
  // change is analysed unless `analyse` is false.
  void Dispatch(const ClientMessage& message, bool analyse = true);
  void Request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  void Notification(const std::string& method, const nlohmann::json& params, bool analyse);
  void Change(const nlohmann::json& params, bool analyse);
  // Analyses each text that changes left unanalysed: the change that was to
  // analyse it failed. Before a request is served, and at a batch's end.
  void AnalyseUnanalysed();
  // Tells the client that memory ran out while `what` was handled: as the
  // answer to the request with id `reply_to`, or where that is null in a
  // message; then takes a new reserve.
  void ReportShortage(const nlohmann::json* reply_to, const std::string& what);
  void Reply(const nlohmann::json& id, nlohmann::json result);
  void Fail(const nlohmann::json& id, ErrorCode code, const std::string& message);
  void Analyse(const std::string& uri, std::string text, int64_t version);
  void PublishDiagnostics(const std::string& uri, const Open& open);
  // How the client gets `diagnostic` of `document`'s check: its range,
  // severity, tag and message, without its notes.
  nlohmann::json DiagnosticItem(const Document& document, const Diagnostic& diagnostic) const;

  // Places in the client's lines and the negotiated encoding, from places
  // in the file (byte offsets) or in linemac's lines, and back.
  ClientPlaces Places(const Document& document) const { return {document.lines(), encoding_}; }
  nlohmann::json Range(const Document& document, size_t begin, size_t end) const {
    return Places(document).Range(begin, end);
  }
  // The range of bytes `begin` to `end` of linemac's line `line`.
  nlohmann::json Range(const Document& document, int64_t line, size_t begin, size_t end) const {
    return Places(document).Range(line, begin, end);
  }
  // The client's number, from 1, of linemac's line `line`, where its name stands.
  int64_t ClientLineNumber(const Document& document, int64_t line) const;

  nlohmann::json Initialize(const nlohmann::json& params);
  nlohmann::json Definition(const Open& open, const std::string& uri, BytePosition place);
  nlohmann::json Hover(const Open& open, BytePosition place);
  nlohmann::json Completion(const Open& open, BytePosition place);
  nlohmann::json References(const Open& open, const std::string& uri, BytePosition place,
                            std::string* refusal);
  nlohmann::json Symbols(const Open& open);
  nlohmann::json SemanticTokens(const Open& open);
  nlohmann::json Rename(const Open& open, const std::string& uri, BytePosition place,
                        const std::string& new_name, std::string* refusal);
  nlohmann::json ExpandMacro(const Open& open, BytePosition place);
  // The code actions for the lines of a codeAction request's range: those
  // of each provider whose kind the request's context takes.
  nlohmann::json CodeActions(const Open& open, const std::string& uri,
                             const nlohmann::json& params);
  // The checker's fixes for the diagnostics on linemac's lines `first` to
  // `last` (from 0), with the diagnostics of the client's `context` that
  // they fix.
  std::vector<nlohmann::json> QuickFixes(const Open& open, const std::string& uri, int64_t first,
                                         int64_t last, const nlohmann::json& context) const;
  // A WorkspaceEdit of `edits` to the document, with its version where the
  // client takes one.
  nlohmann::json WorkspaceEdit(const Open& open, const std::string& uri,
                               nlohmann::json edits) const;
  nlohmann::json SignatureHelp(const Open& open, BytePosition place);
  nlohmann::json FoldingRanges(const Open& open);
  nlohmann::json Highlights(const Open& open, BytePosition place);
  // The "Expand this use" action where `start` (the client's position) is
  // on a use, added to `actions`.
  void AddExpandAction(const Open& open, const std::string& uri, const nlohmann::json& start,
                       nlohmann::json& actions);
  // The macro named at a place: on a #macro or #usemacro line's name.
  std::optional<std::string> NameAt(const Document& document, BytePosition place) const;
  // The macro that the name at a place names: the name as written, or on a
  // line whose name is built, the name that every replay built.
  std::optional<std::string> MacroAt(const Document& document, BytePosition place) const;
  // The definition that the name at a place stands for, as linemac runs it.
  const MacroDefinition* DefinitionAt(const Document& document, BytePosition place,
                                      const std::string& name) const;

  Send send_;
  HashKey key_;
  std::function<void()> after_shortage_;
  std::map<std::string, Open> documents_;
  std::map<std::string, Unanalysed> unanalysed_;  // by uri, within one batch
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  bool document_changes_ = false;  // a rename's edit names the version it applies to
  bool initialized_ = false;
  bool shut_down_ = false;
  std::optional<int> exit_status_;
};

}  // namespace linemac

#endif  // LINEMAC_LSP_SERVER_H_
