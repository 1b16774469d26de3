// Signature help, folding ranges, document highlights and the ranges of
// diagnostics, as a client gets them from the server.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client_lines.h"
#include "lsp/lsp_server.h"

namespace linemac {
namespace {

using nlohmann::json;

constexpr HashKey kKey{5, 6};

// One server with its client side played by the test: Call hands it a message, and what it sends
// back lands in `sent`. The callback holds this Session's address, so a Session must not be copied
// or moved once built. `sent` stands before `server` so that it exists before the server can send
// and outlives it.
struct Session {
  std::vector<json> sent;
  Server server{[this](const json& message) { sent.push_back(message); }, kKey};
  std::string text;

  // Clearing `sent` first makes the result belong to this message alone. The last message sent is
  // the one returned, or a null json when nothing was sent; this relies on the answer having
  // arrived by the time Handle returns.
  json Call(const json& message) {
    sent.clear();
    server.Handle(message.dump());
    return sent.empty() ? json() : sent.back();
  }
  // Opens `opened`, its places counted in bytes; returns its diagnostics.
  json Open(const std::string& opened) {
    // Kept so that Covered can cut later ranges out of the same text.
    text = opened;
    // With utf-8 agreed on, a position's character is a byte count, which Covered can add straight
    // to a line's byte offset. Under the protocol's default, UTF-16, a line with non-ASCII text
    // would give the wrong place.
    json capabilities = {{"general", {{"positionEncodings", {"utf-8"}}}}};
    Call({{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "initialize"},
          {"params", {{"capabilities", capabilities}}}});
    json document = {{"uri", "file:///f.lmac"}, {"version", 1}, {"text", text}};
    json published = Call({{"jsonrpc", "2.0"},
                           {"method", "textDocument/didOpen"},
                           {"params", {{"textDocument", document}}}});
    return published["params"]["diagnostics"];
  }
  // A negative `line` leaves the position out, for requests on the whole document such as folding
  // ranges. One id serves every request because each is answered before the next is made.
  json Ask(const std::string& method, int line = -1, int character = 0) {
    json params = {{"textDocument", {{"uri", "file:///f.lmac"}}}};
    if (line >= 0) params["position"] = {{"line", line}, {"character", character}};
    return Call({{"jsonrpc", "2.0"}, {"id", 2}, {"method", method}, {"params", params}})["result"];
  }
  // The text a range covers.
  std::string Covered(const json& range) const {
    // Byte offsets of the line starts, indexed by a position's line from 0. A line past the last
    // one throws at `at`, which fails the test rather than reading outside the text.
    std::vector<size_t> starts = ClientStarts(text);
    auto at = [&](const json& position) {
      return starts.at(position["line"].get<size_t>()) + position["character"].get<size_t>();
    };
    return text.substr(at(range["start"]), at(range["end"]) - at(range["start"]));
  }
};

constexpr const char* kMacros =
    "#macro swap\n"                           // 0
    "xchg \\0, \\1\n"                         // 1
    "xchg \\1, \\0\n"                         // 2
    "#endmacro\n"                             // 3
    "#macro skip\n"                           // 4
    "mov \\2\n"                               // 5
    "#endmacro\n"                             // 6
    "#macro plain\n"                          // 7
    "nop\n"                                   // 8
    "#endmacro\n"                             // 9
    "#usemacro swap ax,bx\n"                  // 10
    "#usemacro skip a,b,c,d,e,f,g,h,i,j,k\n"  // 11
    "#usemacro plain \n"                      // 12
    "#usemacro nothere a\n"                   // 13
    "#usemacro swap\n";                       // 14

TEST(LspFeaturesTest, SignatureHelpTellsTheMarkerEachArgumentFills) {
  Session session;
  session.Open(kMacros);
  struct Case {
    int line, character;
    std::string label;  // "" for no signature
    int active;
  };
  const Case cases[] = {
      {10, 15, "#usemacro swap \\0,\\1", 0},  // right after the name's blank
      {10, 17, "#usemacro swap \\0,\\1", 0},
      {10, 18, "#usemacro swap \\0,\\1", 1},  // after the comma
      {10, 20, "#usemacro swap \\0,\\1", 1},
      {11, 34, "#usemacro skip \\0,\\1,\\2", 9},   // right before the tenth comma
      {11, 35, "#usemacro skip \\0,\\1,\\2", 10},  // after it, the text is ignored
      {12, 16, "#usemacro plain", 0},
      {10, 12, "", 0},  // on the name
      {13, 19, "", 0},  // not defined
      {14, 14, "", 0},  // no blank after the name: no arguments yet
      {3, 5, "", 0},
  };
  for (const Case& c : cases) {
    std::string row = std::to_string(c.line) + ":" + std::to_string(c.character);
    json help = session.Ask("textDocument/signatureHelp", c.line, c.character);
    if (c.label.empty()) {
      EXPECT_TRUE(help.is_null()) << row << " " << help.dump();
      continue;
    }
    ASSERT_TRUE(help.is_object()) << row;
    const json& signature = help["signatures"][0];
    EXPECT_EQ(signature["label"], c.label) << row;
    EXPECT_EQ(help["activeParameter"], c.active) << row;
    for (const json& parameter : signature["parameters"]) {
      std::string label = signature["label"];
      // A parameter's label is a pair of offsets into the signature's label, the end exclusive,
      // not a string of its own. In "#usemacro swap \0,\1" the markers start at 15 and 18, so a
      // slice that began anywhere else would not start with a backslash.
      size_t begin = parameter["label"][0], end = parameter["label"][1];
      EXPECT_EQ(label.substr(begin, end - begin)[0], '\\') << row;
    }
  }
  json swap = session.Ask("textDocument/signatureHelp", 10, 18)["signatures"][0];
  EXPECT_EQ(swap["documentation"]["value"], "Defined on line 1.");
  EXPECT_EQ(swap["parameters"][1]["documentation"]["value"],
            "Fills `\\1`, on body lines 2 and 3:\n\n```\nxchg \\0, \\1\nxchg \\1, \\0\n```\n");
  // The body of `skip` has only \2, yet the label lists \0 and \1 before it, since arguments are
  // matched by position; their documentation says that they go nowhere.
  json skip = session.Ask("textDocument/signatureHelp", 11, 16)["signatures"][0];
  EXPECT_EQ(skip["parameters"][0]["documentation"]["value"],
            "The body uses no `\\0`: this argument is not written.");
}

// The help follows the name that a use built at its replays, and the
// definition that linemac expands for it.
TEST(LspFeaturesTest, SignatureHelpOnABuiltName) {
  Session session;
  session.Open(
      "#macro call\n#usemacro \\0 \\1\n#endmacro\n#macro two\nx \\0 \\1\n#endmacro\n"
      "#usemacro call two,p\n");
  // Character 13 is right after the blank that follows \0. The use `call two,p` replays this line
  // as "#usemacro two p", so the signature is that of `two`, though its name does not stand on the
  // line.
  json help = session.Ask("textDocument/signatureHelp", 1, 13);
  ASSERT_TRUE(help.is_object()) << help.dump();
  EXPECT_EQ(help["signatures"][0]["label"], "#usemacro two \\0,\\1");
  EXPECT_EQ(help["activeParameter"], 0);
}

// A marker on many body lines: the first lines by number, a few shown.
TEST(LspFeaturesTest, SignatureHelpBoundsItsLists) {
  std::string text = "#macro many\n";
  for (int i = 0; i < 25; ++i) text += "db \\0\n";
  Session session;
  session.Open(text + "#endmacro\n#usemacro many 1\n");
  std::string value = session.Ask("textDocument/signatureHelp", 27,
                                  15)["signatures"][0]["parameters"][0]["documentation"]["value"];
  // The 25 body lines are numbered 2 to 26. The list names twenty of them, 2 to 21, and counts the
  // other 5; of the text, five lines are shown before the "…".
  EXPECT_TRUE(value.starts_with("Fills `\\0`, on body lines 2, 3, ")) << value;
  EXPECT_NE(
      value.find(", 21 and 5 more:\n\n```\ndb \\0\ndb \\0\ndb \\0\ndb \\0\ndb \\0\n\u2026\n```"),
      std::string::npos)
      << value;
}

TEST(LspFeaturesTest, FoldingRangesCoverEachBody) {
  Session session;
  // A body with CR LF ends, one defined twice, an empty one and one that
  // runs to the end of the input.
  session.Open(
      "#macro a\r\nx\r\n#endmacro\r\n#macro a\ny\n#endmacro\n#macro e\n#endmacro\n"
      "text\n#macro open\nz\nw\n");
  std::vector<std::string> ranges;
  for (const json& range : session.Ask("textDocument/foldingRange"))
    ranges.push_back(std::to_string(range["startLine"].get<int>()) + "-" +
                     std::to_string(range["endLine"].get<int>()));
  // Each fold ends on its #endmacro line, so even the empty body gives 6-7. The open body ends on
  // its last line with text, 11, not on the empty line after the final line end. A second
  // definition of `a` has a fold of its own.
  EXPECT_EQ(ranges, (std::vector<std::string>{"0-2", "3-5", "6-7", "9-11"}));
}

TEST(LspFeaturesTest, HighlightsMarkDefinitionsAndUses) {
  Session session;
  session.Open(
      "#macro m\nx\n#endmacro\n#usemacro m\n#macro m\n#endmacro\n#usemacro other\n"
      "#macro outer\n#usemacro m\n#endmacro\n");
  for (auto [line, character] : {std::pair{0, 7}, {3, 10}, {8, 11}}) {
    std::vector<std::string> marks;
    for (const json& highlight : session.Ask("textDocument/documentHighlight", line, character))
      marks.push_back(std::to_string(highlight["range"]["start"]["line"].get<int>()) + ":" +
                      session.Covered(highlight["range"]) + ":" +
                      std::to_string(highlight["kind"].get<int>()));
    // In the protocol kind 3 is a write and 2 a read: definitions are marked as writes and uses as
    // reads. All three places must give the same marks in document order, without `other` or
    // `outer`.
    EXPECT_EQ(marks, (std::vector<std::string>{"0:m:3", "3:m:2", "4:m:3", "8:m:2"})) << line;
  }
  // Off a name the answer is an empty array, not null.
  EXPECT_EQ(session.Ask("textDocument/documentHighlight", 1, 0), json::array());
}

// Each diagnostic covers what it is about, so that clients that draw
// nothing for an empty range underline it.
TEST(LspFeaturesTest, DiagnosticsCoverWhatTheyAreAbout) {
  struct Case {
    std::string text;
    std::string code;
    std::string covered;
  };
  const Case cases[] = {
      {"#macro m\na \\q b\n#endmacro\n", "bad-escape", "\\q"},
      {"#macro m\na \\12\n#endmacro\n#usemacro m x\n", "marker-then-digit", "\\12"},
      {"#usemacro nothere x\n", "undefined-macro", "#usemacro nothere"},
      {"#Macro m\n", "near-directive", "Macro"},
      {"#usemacroswap\n", "near-directive", "swap"},
      {"#usemacr m\n", "near-directive", "usemacr"},
      {"#  macro m\n", "near-directive", "  macro"},
      {"#macro m\n#endmacro\n#macro m\n#endmacro\n", "redefinition", "#macro m"},
      {"#macro m\n #endmacro\n#endmacro\n", "inexact-endmacro", " #endmacro"},
      {"#macro m\n\\0\n#endmacro\n#usemacro m 0,1,2,3,4,5,6,7,8,9,10,11\n", "too-many-arguments",
       ",10,11"},
      {"\xEF\xBB\xBF#macro m\n", "byte-order-mark", "\xEF\xBB\xBF"},
      {"a\rb \\q\n", "stray-cr", "\r"},
      {"#macro m\na\rb \\q c\n#endmacro\n", "bad-escape", "\\q"},  // after a stray CR
      // Where the check knows a place only: the word there, or before.
      {"#macro open\nx\n", "unterminated-body", "#macro"},
      {"#macro\n#endmacro\n", "empty-name", "#macro"},
      {"#macro  \n#endmacro\n", "empty-name", " "},
      {"#macro m\n#usemacro \\0\n#endmacro\n#usemacro m nothere\n", "undefined-macro", "#usemacro"},
  };
  // A new Session for each case, since Open initializes the server and opens the same document at
  // version 1.
  for (const Case& c : cases) {
    Session session;
    json diagnostics = session.Open(c.text);
    // Gathers the codes met before the wanted one and is emptied at the match, so that a failure
    // lists what came instead. Only the first diagnostic with the wanted code has its range
    // compared; others that the text gives rise to are let pass.
    std::string said;
    for (const json& diagnostic : diagnostics) {
      said += diagnostic["code"].get<std::string>() + " ";
      if (diagnostic["code"] == c.code) {
        EXPECT_EQ(session.Covered(diagnostic["range"]), c.covered) << c.text;
        said.clear();
        break;
      }
    }
    EXPECT_EQ(said, "") << c.text << ": no " << c.code;
  }
}

}  // namespace
}  // namespace linemac
