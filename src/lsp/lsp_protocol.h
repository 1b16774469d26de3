// The numbers that JSON-RPC 2.0 and the Language Server Protocol 3.17 give
// their kinds and codes, under the protocol's own names: those the server
// sends. The JSON library writes each as its number.
#ifndef LINEMAC_LSP_PROTOCOL_H_
#define LINEMAC_LSP_PROTOCOL_H_

namespace linemac {

/// A response error's code: JSON-RPC's own, then the protocol's.
enum class ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
  kRequestFailed = -32803,
};

/// How the client sends a document's changes (TextDocumentSyncKind): its
/// whole text each time, or the ranges that change.
enum class TextDocumentSyncKind : int { kFull = 1, kIncremental = 2 };

/// A window/showMessage's type (MessageType).
enum class MessageType : int { kError = 1 };

enum class DiagnosticSeverity : int { kError = 1, kWarning = 2, kInformation = 3 };

/// What a completion offers (CompletionItemKind): a directive word is a
/// keyword, a macro's name a function, which no client hides (snippets go
/// under VS Code's editor.snippetSuggestions "none").
enum class CompletionItemKind : int { kFunction = 3, kKeyword = 14 };

/// What a document highlight marks (DocumentHighlightKind): a definition's
/// name is written, a use's read.
enum class DocumentHighlightKind : int { kRead = 2, kWrite = 3 };

/// What a document symbol is (SymbolKind): a macro is a function.
enum class SymbolKind : int { kFunction = 12 };

}  // namespace linemac

#endif  // LINEMAC_LSP_PROTOCOL_H_
