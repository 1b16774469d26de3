/*
 * Drives a Server in memory by handing it JSON-RPC text and checking the messages it sends back
 * through its callback. Session keeps those messages in a vector that Call empties before it
 * passes on a new message, so checks see what the latest call caused. Open must come before
 * document requests, as it sends the initialize request and then the text of one fixed document.
 * At builds requests for a position in that document. Lines and characters in the requests and
 * replies count from zero.
 */
#include "lsp_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemac {
namespace {

using nlohmann::json;

// A server and what it sent.
struct Session {
  std::vector<json> sent;
  // The callback holds this Session's address, so a Session must stay where it was built. It
  // appends to sent, which is declared first and so outlives the server.
  Server server{[this](const json& message) { sent.push_back(message); }};

  // Returns the last message sent, or a null json when the server sent nothing, as a notification
  // may cause no reply.
  json Call(const json& message) {
    sent.clear();
    server.Handle(message.dump());
    return sent.empty() ? json() : sent.back();
  }
  // The second Call clears the reply to initialize, so after Open sent holds only what didOpen
  // caused.
  void Open(const std::string& text, bool utf8 = false) {
    json capabilities = json::object();
    if (utf8) capabilities["general"]["positionEncodings"] = {"utf-8", "utf-16"};
    Call({{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "initialize"},
          {"params", {{"capabilities", capabilities}}}});
    Call({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params",
           {{"textDocument", {{"uri", "file:///a.lmac"}, {"version", 1}, {"text", text}}}}}});
  }
  json At(const std::string& method, int line, int character, const json& extra = json::object()) {
    json params = {{"textDocument", {{"uri", "file:///a.lmac"}}},
                   {"position", {{"line", line}, {"character", character}}}};
    // Puts extra's keys beside textDocument and position, as rename needs for newName; a key given
    // twice takes extra's value.
    params.update(extra);
    return Call({{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}});
  }
};

TEST(LspServerTest, DiagnosticsCarryTagsAndNotes) {
  Session session;
  session.Open("#macro inner\n#usemacro missing\n#endmacro\n#usemacro inner\n");
  ASSERT_EQ(session.sent.size(), 1u);
  // Points into sent, so it holds only until the next Call clears the vector.
  const json& params = session.sent[0]["params"];
  EXPECT_EQ(params["uri"], "file:///a.lmac");
  ASSERT_EQ(params["diagnostics"].size(), 1u);
  const json& diagnostic = params["diagnostics"][0];
  EXPECT_EQ(diagnostic["code"], "undefined-macro");
  EXPECT_EQ(diagnostic["severity"], 2);
  EXPECT_EQ(diagnostic["range"]["start"], json({{"line", 1}, {"character", 0}}));
  EXPECT_EQ(diagnostic["relatedInformation"][0]["message"],
            "in the expansion of 'inner' used here");
  EXPECT_EQ(diagnostic["relatedInformation"][0]["location"]["range"]["start"]["line"], 3);
}

// Columns count UTF-16 code units unless the client takes UTF-8 bytes.
TEST(LspServerTest, PositionsInTheNegotiatedEncoding) {
  const std::string text =
      "#macro caf\xc3\xa9\xf0\x9f\x98\x80\nx\n#endmacro\n#usemacro caf\xc3\xa9\xf0\x9f\x98\x80\n";
  for (bool utf8 : {false, true}) {
    Session session;
    session.Open(text, utf8);
    // Character 11 is the first a of the name, before any non-ASCII character, so the request
    // means the same place in both encodings.
    json definition = session.At("textDocument/definition", 3, 11);
    EXPECT_EQ(definition["result"]["range"]["start"]["character"], 7) << utf8;
    // The name starts at 7, after "#macro ". Its last two characters take 1 + 2 UTF-16 units or 2
    // + 4 bytes, so with "caf" the length is 6 or 9.
    EXPECT_EQ(definition["result"]["range"]["end"]["character"], utf8 ? 7 + 9 : 7 + 6) << utf8;
  }
}

TEST(LspServerTest, NavigationAndCompletion) {
  Session session;
  session.Open(
      "#macro swap\nxchg \\0, \\1\n#endmacro\n#macro twice\n#usemacro swap \\0,\\1\n"
      "#usemacro swap \\1,\\0\n#endmacro\n#usemacro twice ax,bx\n#usemacro nope\n#usemacro \n#\n");
  EXPECT_EQ(session.At("textDocument/definition", 7, 12)["result"]["range"]["start"]["line"], 3);
  EXPECT_TRUE(session.At("textDocument/definition", 8, 12)["result"].is_null());
  json references = session.At("textDocument/references", 0, 8)["result"];
  std::vector<int> lines;
  for (const json& location : references) lines.push_back(location["range"]["start"]["line"]);
  EXPECT_EQ(lines, (std::vector<int>{0, 4, 5}));  // the uses inside a body count
  // The hover shows the full expansion: twice with ax,bx uses swap with ax,bx and then with bx,ax,
  // which gives the two xchg lines.
  std::string hover = session.At("textDocument/hover", 7, 12)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("This use writes:\n\n```\nxchg ax, bx\nxchg bx, ax\n```"), std::string::npos)
      << hover;
  // The cursor stands just after "#usemacro ", where the two defined macros are offered; nope is
  // used but not defined, so it is absent.
  json names = session.At("textDocument/completion", 9, 10)["result"]["items"];
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0]["label"], "swap");
  EXPECT_EQ(names[0]["detail"], "xchg \\0, \\1");
  json words = session.At("textDocument/completion", 10, 1)["result"]["items"];
  EXPECT_EQ(words.size(), 3u);
  json symbols =
      session.Call({{"jsonrpc", "2.0"},
                    {"id", 3},
                    {"method", "textDocument/documentSymbol"},
                    {"params", {{"textDocument", {{"uri", "file:///a.lmac"}}}}}})["result"];
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[1]["range"]["end"]["line"], 6);
}

// Markers and bad escapes are marked only where a line is a body line.
TEST(LspServerTest, SemanticTokensOnlyInBodies) {
  Session session;
  session.Open("copy C:\\temp\\x.txt\n#macro m\nmov \\0, \\q\n#endmacro\n");
  json data =
      session.Call({{"jsonrpc", "2.0"},
                    {"id", 3},
                    {"method", "textDocument/semanticTokens/full"},
                    {"params", {{"textDocument", {{"uri", "file:///a.lmac"}}}}}})["result"]["data"];
  EXPECT_EQ(data, json({2, 4, 2, 0, 0, 0, 4, 2, 1, 0}));
}

TEST(LspServerTest, RenameIsRefusedWhereANameIsBuilt) {
  Session session;
  session.Open(
      "#macro m\nbody\n#endmacro\n#macro call\n#usemacro \\0\n#endmacro\n#usemacro m\n"
      "#usemacro call m\n");
  // Character 11 is just past the m, so a cursor at the end of a name still picks it.
  json refused = session.At("textDocument/rename", 6, 11, {{"newName", "n"}});
  EXPECT_EQ(refused["error"]["code"], -32803);
  EXPECT_EQ(refused["error"]["message"],
            "'m' is also used with a name built from arguments on line 5: rename it there by hand");
  Session plain;
  plain.Open("#macro m\nbody\n#endmacro\n#usemacro m\n");
  json edits = plain.At("textDocument/rename", 3, 10,
                        {{"newName", "n"}})["result"]["changes"]["file:///a.lmac"];
  // One edit is for the definition and one for the use.
  EXPECT_EQ(edits.size(), 2u);
}

TEST(LspServerTest, ProtocolErrorsLeaveTheServerGoing) {
  Session session;
  // Goes straight to Handle, since Call can only send well-formed JSON.
  session.server.Handle("{not json");
  EXPECT_EQ(session.sent.back()["error"]["code"], -32700);
  // Nothing has sent initialize yet, so even a known method is refused.
  EXPECT_EQ(session.Call(
                {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/hover"}})["error"]["code"],
            -32002);
  session.Open("x\n");
  EXPECT_EQ(session.Call({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "nope"}})["error"]["code"],
            -32601);
  EXPECT_EQ(session.Call({{"jsonrpc", "2.0"},
                          {"id", 4},
                          {"method", "textDocument/hover"},
                          {"params", {{"textDocument", 5}}}})["error"]["code"],
            -32602);
  EXPECT_EQ(session.At("textDocument/hover", 0, 0)["result"], nullptr);
  session.Call({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_EQ(session.server.exit_status(), 1);  // no shutdown before
}

// Messages that came together: a document changed twice is analysed once, at
// its last text, and a cancelled request is answered as cancelled.
TEST(LspServerTest, BatchesCoalesceChangesAndHonourCancellation) {
  Session session;
  session.Open("x\n");
  auto change = [](int version, const std::string& text) {
    return json({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didChange"},
                 {"params",
                  {{"textDocument", {{"uri", "file:///a.lmac"}, {"version", version}}},
                   {"contentChanges", {{{"text", text}}}}}}})
        .dump();
  };
  json hover = {{"jsonrpc", "2.0"},
                {"id", 9},
                {"method", "textDocument/hover"},
                {"params",
                 {{"textDocument", {{"uri", "file:///a.lmac"}}},
                  {"position", {{"line", 0}, {"character", 0}}}}}};
  json cancel = {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 9}}}};
  // HandleBatch bypasses Call, so what Open caused has to be cleared by hand.
  session.sent.clear();
  session.server.HandleBatch(
      {change(2, "#usemacro a\n"), change(3, "#usemacro b\n"), hover.dump(), cancel.dump()});
  // One message is the diagnostics for version 3 and the other the answer to the hover; version 2
  // gets none. The cancel stands after the hover in the batch, so it must be noticed before the
  // hover is answered.
  ASSERT_EQ(session.sent.size(), 2u);
  EXPECT_EQ(session.sent[0]["params"]["version"], 3);
  EXPECT_EQ(session.sent[1]["error"]["code"], -32800);
}

}  // namespace
}  // namespace linemac
