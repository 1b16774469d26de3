#include "lsp/lsp_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client_lines.h"

namespace linemac {
namespace {

using nlohmann::json;

constexpr HashKey kKey{17, 18};

// A server and what it sent.
struct Session {
  std::vector<json> sent;
  Server server{[this](const json& message) { sent.push_back(message); }, kKey};

  json Call(const json& message) {
    sent.clear();
    server.Handle(message.dump());
    return sent.empty() ? json() : sent.back();
  }
  void Open(const std::string& text, bool utf8 = false, json capabilities = json::object()) {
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
  json Whole(const std::string& method) {
    return Call({{"jsonrpc", "2.0"},
                 {"id", 3},
                 {"method", method},
                 {"params", {{"textDocument", {{"uri", "file:///a.lmac"}}}}}});
  }
  json At(const std::string& method, const json& position, const json& extra = json::object()) {
    json params = {{"textDocument", {{"uri", "file:///a.lmac"}}}, {"position", position}};
    params.update(extra);
    return Call({{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}});
  }
  json At(const std::string& method, int line, int character, const json& extra = json::object()) {
    json params = {{"textDocument", {{"uri", "file:///a.lmac"}}},
                   {"position", {{"line", line}, {"character", character}}}};
    params.update(extra);
    return Call({{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}});
  }
};

// The hover's text at a place and the line its definition answer names (-1
// for none), as one row of a table expects them.
void ExpectHoverAndDefinition(Session& session, int line, int character, const std::string& hover,
                              int definition_line, const std::string& row) {
  EXPECT_EQ(session.At("textDocument/hover", line, character)["result"]["contents"]["value"], hover)
      << row;
  json definition = session.At("textDocument/definition", line, character)["result"];
  EXPECT_EQ(definition.is_null() ? -1 : definition["range"]["start"]["line"].get<int>(),
            definition_line)
      << row;
}

// A position counts bytes: the texts below are ASCII.
size_t OffsetAt(const std::string& text, const json& position) {
  return ClientStarts(text).at(position.at("line").get<size_t>()) +
         position.at("character").get<size_t>();
}
json PositionAt(const std::string& text, size_t offset) {
  std::vector<size_t> starts = ClientStarts(text);
  size_t line =
      static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) -
      1;
  return {{"line", line}, {"character", offset - starts[line]}};
}
// The text after a rename's edits (in `changes`) are made.
std::string Edited(std::string text, const json& edits) {
  std::vector<std::pair<size_t, size_t>> ranges;
  std::string original = text;
  std::vector<json> sorted(edits.begin(), edits.end());
  std::sort(sorted.begin(), sorted.end(), [&](const json& a, const json& b) {
    return OffsetAt(original, a["range"]["start"]) > OffsetAt(original, b["range"]["start"]);
  });
  for (const json& edit : sorted) {
    size_t begin = OffsetAt(original, edit["range"]["start"]);
    size_t end = OffsetAt(original, edit["range"]["end"]);
    text.replace(begin, end - begin, edit["newText"].get<std::string>());
  }
  return text;
}

TEST(LspServerTest, DiagnosticsCarryTagsAndNotes) {
  Session session;
  session.Open("#macro inner\n#usemacro missing\n#endmacro\n#usemacro inner\n");
  ASSERT_EQ(session.sent.size(), 1u);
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

// A document with more diagnostics than an editor can use gets a bounded
// list: its errors, the first others, and a last one that counts the rest.
TEST(LspServerTest, DiagnosticsAreBounded) {
  std::string undefined;
  for (int i = 0; i < 400; ++i) undefined += "#usemacro u" + std::to_string(i) + "\n";
  // Each m<i> uses m<i-1> twice with a letter more: 2^15 names never defined.
  std::string names = "#macro m0\n#usemacro z\\0\n#endmacro\n";
  for (int i = 1; i <= 15; ++i) {
    std::string inner = "#usemacro m" + std::to_string(i - 1);
    names +=
        "#macro m" + std::to_string(i) + "\n" + inner + " \\0a\n" + inner + " \\0b\n#endmacro\n";
  }
  names += "#usemacro m15 x\n";
  struct Case {
    std::string text;
    std::string count;  // what the last diagnostic says
    bool error;         // an error comes after the kept warnings, and is kept
  } cases[] = {
      {undefined + "#macro r\n#usemacro r\n#endmacro\n#usemacro r\n",
       "101 more diagnostics are not shown here; linemac-check lists them all", true},
      {names, "at least 32468 more diagnostics are not shown here; linemac-check lists them all",
       false},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    ASSERT_EQ(session.sent.size(), 1u);
    const json& diagnostics = session.sent[0]["params"]["diagnostics"];
    ASSERT_EQ(diagnostics.size(), 301u) << c.count;
    EXPECT_EQ(diagnostics.back()["code"], "more-diagnostics");
    EXPECT_EQ(diagnostics.back()["message"], c.count);
    size_t errors = 0;
    for (const json& diagnostic : diagnostics) {
      errors += diagnostic["severity"] == 1;
      EXPECT_LE(diagnostic.value("relatedInformation", json::array()).size(), 10u);
    }
    EXPECT_EQ(errors, c.error ? 1u : 0u) << c.count;
  }
}

// Columns count UTF-16 code units unless the client takes UTF-8 bytes.
TEST(LspServerTest, PositionsInTheNegotiatedEncoding) {
  const std::string text =
      "#macro caf\xc3\xa9\xf0\x9f\x98\x80\nx\n#endmacro\n#usemacro caf\xc3\xa9\xf0\x9f\x98\x80\n";
  for (bool utf8 : {false, true}) {
    Session session;
    session.Open(text, utf8);
    json definition = session.At("textDocument/definition", 3, 11);
    EXPECT_EQ(definition["result"]["range"]["start"]["character"], 7) << utf8;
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
  std::string hover = session.At("textDocument/hover", 7, 12)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("This use writes:\n\n```\nxchg ax, bx\nxchg bx, ax\n```"), std::string::npos)
      << hover;
  json names = session.At("textDocument/completion", 9, 10)["result"]["items"];
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0]["label"], "swap");
  EXPECT_EQ(names[0]["detail"], "xchg \\0, \\1");
  EXPECT_EQ(names[0]["kind"], 3);  // Function: no client hides it, as some do snippets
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

// Completion offers the names that linemac has defined when it reads the
// line: not one that the use on that line itself defines.
TEST(LspServerTest, CompletionOffersTheNamesDefinedBefore) {
  Session session;
  session.Open("#macro mk\n#macro \\0\n#endmacro\n#usemacro mk q\nbody\n#endmacro\n#usemacro \n");
  auto labels = [&](int line, int character) {
    std::vector<std::string> names;
    json items = session.At("textDocument/completion", line, character)["result"]["items"];
    for (const json& item : items) names.push_back(item["label"]);
    return names;
  };
  EXPECT_EQ(labels(3, 11), std::vector<std::string>{"mk"});
  EXPECT_EQ(labels(6, 10), (std::vector<std::string>{"mk", "q"}));
}

// Markers and bad escapes are marked only where a line is a body line, each
// over its backslash and the whole character after it, in pieces where the
// client's lines cut it.
TEST(LspServerTest, SemanticTokens) {
  struct Case {
    std::string text;
    bool utf8;
    json data;
  } cases[] = {
      {"copy C:\\temp\\x.txt\n#macro m\nmov \\0, \\q\n#endmacro\n",
       false,
       {2, 4, 2, 0, 0, 0, 4, 2, 1, 0}},
      {"#macro m\n\\\xf0\x9f\x98\x80\n#endmacro\n", false, {1, 0, 3, 1, 0}},
      {"#macro m\n\\\xf0\x9f\x98\x80\n#endmacro\n", true, {1, 0, 5, 1, 0}},
      {"#macro m\na\r\r\r\r\\q\n#endmacro\n", false, {5, 0, 2, 1, 0}},
      {"#macro m\n\\\r0\n#endmacro\n", false, {1, 0, 1, 0, 0, 1, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text, c.utf8);
    EXPECT_EQ(session.Whole("textDocument/semanticTokens/full")["result"]["data"], c.data)
        << testing::PrintToString(c.text) << c.utf8;
  }
}

// A diagnostic's column is a byte of the file's line, CRs included, and the
// client sees it on its own line after each lone CR.
TEST(LspServerTest, DiagnosticsAfterStrayCrs) {
  struct Case {
    std::string text;
    json start;
  } cases[] = {
      {"#macro m\na\r\r\r\r\\q\n#endmacro\n", {{"line", 5}, {"character", 0}}},
      {"#macro m\na\rbc\\q\n#endmacro\n", {{"line", 2}, {"character", 2}}},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    std::vector<json> starts;
    for (const json& diagnostic : session.sent.back()["params"]["diagnostics"])
      if (diagnostic["code"] == "bad-escape") starts.push_back(diagnostic["range"]["start"]);
    EXPECT_EQ(starts, std::vector<json>{c.start}) << testing::PrintToString(c.text);
  }
}

// Definition and hover say what linemac does at the name: the body that the
// use expands, as stored, and what it writes; or that the name is not
// defined there.
TEST(LspServerTest, DefinitionAndHoverFollowLinemac) {
  const std::string y200(200, 'y');
  struct Case {
    std::string text;
    int line, character;
    std::string hover;
    int definition;  // its line, or -1 for none
  } cases[] = {
      {"#usemacro m\n#macro m\nx\n#endmacro\n", 0, 10,
       "`m` is not defined here: this use writes `NO MACRO m`", -1},
      {"#macro m\n```\n#endmacro\n#usemacro m\n", 3, 10,
       "`m`, defined on line 1\n\n````\n```\n#endmacro\n````\n\nThis use writes:\n\n````\n```\n"
       "````\n",
       0},
      // A macro that an expansion defines: its body is read after the use.
      {"#macro def\n#macro \\0\n#endmacro\n#usemacro def made\nbody of made\n#endmacro\n"
       "#usemacro made\n",
       6, 10,
       "`made`, defined on line 2\n\n```\nbody of made\n#endmacro\n```\n\nThis use writes:\n\n"
       "```\nbody of made\n```\n",
       1},
      {"#macro m\n" + std::string(100'000, 'y') + "\n#endmacro\n", 0, 7,
       "`m`, defined on line 1\n\n```\n" + y200 + "\u2026\n#endmacro\n```\n", 0},
      // A long name is cut too.
      {"#usemacro " + std::string(300, 'n') + "\n", 0, 10,
       "`" + std::string(200, 'n') + "\u2026` is not defined here: this use writes `NO MACRO " +
           std::string(200, 'n') + "\u2026`",
       -1},
      // Lines as the client counts them.
      {"a\rb\n#macro m\nx\n#endmacro\n#usemacro m\n", 5, 10,
       "`m`, defined on line 3\n\n```\nx\n#endmacro\n```\n\nThis use writes:\n\n```\nx\n```\n", 2},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    ExpectHoverAndDefinition(session, c.line, c.character, c.hover, c.definition, c.text);
  }
}

// A hover keeps what each use writes until the document changes.
TEST(LspServerTest, HoversShowTheExpansionOfTheirUseAtTheTextOfTheirTime) {
  Session session;
  session.Open("#macro m\n\\0 one\n#endmacro\n#usemacro m a\n#usemacro m b\n");
  auto writes = [&](int line) {
    std::string value = session.At("textDocument/hover", line, 10)["result"]["contents"]["value"];
    return value.substr(value.find("This use writes:"));
  };
  const std::string a_one = "This use writes:\n\n```\na one\n```\n";
  EXPECT_EQ(writes(3), a_one);
  EXPECT_EQ(writes(4), "This use writes:\n\n```\nb one\n```\n");
  EXPECT_EQ(writes(3), a_one);
  session.Call({{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", "file:///a.lmac"}, {"version", 2}}},
                  {"contentChanges",
                   {{{"range",
                      {{"start", {{"line", 1}, {"character", 3}}},
                       {"end", {{"line", 1}, {"character", 6}}}}},
                     {"text", "two"}}}}}}});
  EXPECT_EQ(writes(3), "This use writes:\n\n```\na two\n```\n");
}

// A body line whose name holds a backslash names what each replay builds:
// hover lists it, definition and references follow it where every replay
// built the same name, and a line no use replays could build any name that
// its escapes allow.
TEST(LspServerTest, NamesBuiltAtEachReplay) {
  const std::string define_m = "#macro m\nx\n#endmacro\n";
  const std::string m_hover = "`m`, defined on line 4\n\n```\nx\n#endmacro\n```\n";
  struct Case {
    std::string text;
    int line, character;
    std::string hover;
    int definition;               // its line, or -1 for none
    std::vector<int> references;  // their lines
  } cases[] = {
      {"#macro c\n#usemacro \\0\n#endmacro\n" + define_m + "#usemacro c m\n",
       1,
       10,
       "The name `\\0` is built from the use's arguments at each replay; here the replays built "
       "`m`.\n\n" +
           m_hover + "\nThis use writes:\n\n```\nx\n```\n",
       3,
       {1, 3}},
      {"#macro c\n#usemacro p\\0\n#endmacro\n#macro pm\nx\n#endmacro\n#usemacro c m\n",
       1,
       10,
       "The name `p\\0` is built from the use's arguments at each replay; here the replays built "
       "`pm`.\n\n`pm`, defined on line 4\n\n```\nx\n#endmacro\n```\n\nThis use writes:\n\n```\nx\n"
       "```\n",
       3,
       {1, 3}},
      // A trailing backslash gives nothing.
      {"#macro c\n#usemacro m\\\n#endmacro\n" + define_m + "#usemacro c\n",
       1,
       10,
       "The name `m\\` is built from the use's arguments at each replay; here the replays built "
       "`m`.\n\n" +
           m_hover + "\nThis use writes:\n\n```\nx\n```\n",
       3,
       {1, 3}},
      {"#macro c\n#usemacro \\0\n#endmacro\n" + define_m + "#usemacro c m\n#usemacro c n\n",
       1,
       10,
       "The name `\\0` is built from the use's arguments at each replay; here the replays built "
       "`m`, `n`.\n\nThis use writes:\n\n```\nx\nNO MACRO n\n```\n",
       -1,
       {}},
      // Never replayed: it builds `m` whatever the arguments.
      {"#macro m\n#endmacro\n#macro c\n#usemacro m\\\n#endmacro\n",
       3,
       10,
       "The name `m\\` is built from the use's arguments at each replay, and no use replays this "
       "line.",
       -1,
       {}},
      {"#macro m\n#endmacro\n#macro c\n#usemacro m\\\n#endmacro\n",
       0,
       7,
       "`m`, defined on line 1\n\n```\n#endmacro\n```\n",
       0,
       {0, 3}},
      {"#macro m\n#endmacro\n#macro c\n#usemacro m\\9\n#usemacro \\1\n#usemacro n\\x\n#endmacro\n",
       0,
       7,
       "`m`, defined on line 1\n\n```\n#endmacro\n```\n",
       0,
       {0, 3, 4}},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    ExpectHoverAndDefinition(session, c.line, c.character, c.hover, c.definition, c.text);
    json references = session.At("textDocument/references", c.line, c.character)["result"];
    std::vector<int> lines;
    for (const json& location : references) lines.push_back(location["range"]["start"]["line"]);
    EXPECT_EQ(lines, c.references) << c.text;
  }
}

// An expansion's lines as rows: the client's line of each one's origin, its
// text, and the uses on the way to it, innermost first, as name@line.
std::vector<std::string> ExpandedRows(const json& result) {
  std::vector<std::string> rows;
  for (const json& line : result["lines"]) {
    std::string row =
        std::to_string(line["line"].get<int>()) + " " + line["text"].get<std::string>();
    for (const json& use : line["uses"])
      row += " < " + use["name"].get<std::string>() + "@" + std::to_string(use["line"].get<int>());
    if (line.contains("moreUses")) row += " (" + line["moreUses"].dump() + " more)";
    rows.push_back(row);
  }
  return rows;
}

// The whole expansion of the use at a place: every line it writes, as
// linemac writes it, each with its body line and chain of uses; the note
// where it ends short; nothing where the place is not on a use.
TEST(LspServerTest, ExpandMacroGivesEveryLineWithItsOrigin) {
  const std::string asm_text =
      "#macro save\npush \\0\npush \\1\n#endmacro\n#macro restore\npop \\1\npop \\0\n#endmacro\n"
      "#macro call_saved\n#usemacro save \\1,\\2\ncall \\0\n#usemacro restore \\1,\\2\n#endmacro\n"
      "main:\n#usemacro call_saved print_line,ax,bx\n";
  std::string chain;
  for (int i = 0; i < 10; ++i)
    chain +=
        "#macro c" + std::to_string(i) + "\n#usemacro c" + std::to_string(i + 1) + "\n#endmacro\n";
  chain += "#macro c10\ndeep\n#endmacro\n#usemacro c0\n";
  struct Case {
    std::string text;
    int line, character;
    std::vector<std::string> rows;
    std::string note;  // "" for none
    bool complete = true;
  } cases[] = {
      {asm_text,
       14,
       3,
       {"1 push ax < save@9 < call_saved@14", "2 push bx < save@9 < call_saved@14",
        "10 call print_line < call_saved@14", "5 pop bx < restore@11 < call_saved@14",
        "6 pop ax < restore@11 < call_saved@14"},
       ""},
      // Eleven nested uses: the eight innermost, then the outermost.
      {chain,
       33,
       12,
       {"31 deep < c10@28 < c9@25 < c8@22 < c7@19 < c6@16 < c5@13 < c4@10 < c3@7 < c0@33 (2 more)"},
       ""},
      {"#usemacro nope x\n", 0, 0, {"0 NO MACRO nope"}, ""},
      // A use in a body: every replay of it, in the chain of the use that replays it.
      {"#macro two\n#usemacro one \\0\n#endmacro\n#macro one\nv\\0\n#endmacro\n"
       "#usemacro two 1\n#usemacro two 2\n",
       1,
       5,
       {"4 v1 < one@1 < two@6", "4 v2 < one@1 < two@7"},
       ""},
      // Lines as the client counts them, a lone CR ending one.
      {"a\rb\n#macro m\nx\ry\n#endmacro\n#usemacro m\n", 6, 0, {"3 xy < m@6"}, ""},
      {"#macro a\n#usemacro b\n#endmacro\n",
       1,
       0,
       {},
       "no use replays this line, so it writes nothing"},
      // A runaway: what is written before linemac's run ends, and why it ends.
      {"#macro r\n#usemacro r\n#endmacro\n#macro go\nstart\n#usemacro r\n#endmacro\n"
       "#usemacro go\n",
       7,
       10,
       {"4 start < go@7"},
       "linemac's run ends here with \"Stack overflow\": the expansions nest deeper, or hold "
       "more, than it allows",
       false},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    json answer = session.At("linemac/expandMacro", c.line, c.character);
    json result = answer["result"];
    ASSERT_TRUE(result.is_object()) << answer.dump() << c.text;
    EXPECT_EQ(ExpandedRows(result), c.rows) << c.text;
    EXPECT_EQ(result["complete"], c.complete) << c.text;
    EXPECT_EQ(result.value("note", ""), c.note) << c.text;
  }
  Session session;
  session.Open(asm_text);
  json result = session.At("linemac/expandMacro", 14, 0)["result"];
  EXPECT_EQ(result["name"], "call_saved");
  EXPECT_EQ(result["line"], 14);
  EXPECT_EQ(result["lines"][0]["outputLine"], 2);  // after "main:"
  for (int line : {0, 1, 13})
    EXPECT_TRUE(session.At("linemac/expandMacro", line, 0)["result"].is_null()) << line;
}

// "Expand this use" is offered on a use, where the client takes its kind,
// as a command the client runs with the place it was asked at.
TEST(LspServerTest, CodeActionExpandsTheUse) {
  Session session;
  session.Open("#macro m\nx\n#endmacro\n#usemacro m\nplain\n");
  auto actions = [&](int line, const json& context) {
    json range = {{"start", {{"line", line}, {"character", 2}}},
                  {"end", {{"line", line}, {"character", 2}}}};
    return session.At("textDocument/codeAction", {{"line", 0}, {"character", 0}},
                      {{"range", range}, {"context", context}})["result"];
  };
  json expected = json::parse(R"([{"title": "Expand this use", "kind": "refactor.inline",
    "command": {"title": "Expand this use", "command": "linemac.expandMacro",
      "arguments": [{"textDocument": {"uri": "file:///a.lmac"},
                     "position": {"line": 3, "character": 2}}]}}])");
  EXPECT_EQ(actions(3, {{"diagnostics", json::array()}}), expected);
  EXPECT_EQ(actions(3, {{"diagnostics", json::array()}, {"only", {"refactor"}}}), expected);
  EXPECT_EQ(actions(3, {{"diagnostics", json::array()}, {"only", {"quickfix", "refactor.inline"}}}),
            expected);
  EXPECT_EQ(actions(3, {{"diagnostics", json::array()}, {"only", {"quickfix"}}}), json::array());
  EXPECT_EQ(actions(3, {{"diagnostics", json::array()}, {"only", {"refactor.in"}}}), json::array());
  EXPECT_EQ(actions(4, {{"diagnostics", json::array()}}), json::array());
  EXPECT_EQ(actions(1, {{"diagnostics", json::array()}}), json::array());
}

// "line:character-line:character" of a range.
std::string RangeText(const json& range) {
  auto at = [](const json& position) {
    return std::to_string(position["line"].get<int>()) + ":" +
           std::to_string(position["character"].get<int>());
  };
  return at(range["start"]) + "-" + at(range["end"]);
}

// linemac drops a CR inside a directive word or a name: the line is the
// directive it is without the CR, to every answer at its name, also where
// the client sees the CR end a line.
TEST(LspServerTest, CrsInDirectivesAreDroppedAsLinemacDropsThem) {
  const std::string writes_x =
      "`m`, defined on line 1\n\n```\nx\n#endmacro\n```\n\nThis use writes:\n\n```\nx\n```\n";
  struct Case {
    std::string text;
    int line, character;  // a place on the name asked about
    std::string hover;
    std::string definition;  // its range, or "none"
    std::vector<std::string> references;
    std::string renamed;  // the text after renaming the macro to c
  } cases[] = {
      {"#macro m\nx\n#endmacro\n#use\rmacro m\n",
       4,
       6,
       writes_x,
       "0:7-0:8",
       {"0:7-0:8", "4:6-4:7"},
       "#macro c\nx\n#endmacro\n#use\rmacro c\n"},
      {"#use\rmacro m\n",
       1,
       6,
       "`m` is not defined here: this use writes `NO MACRO m`",
       "none",
       {"1:6-1:7"},
       "#use\rmacro c\n"},
      {"#mac\rro m\nx\n#endmacro\n#usemacro m\n",
       4,
       10,
       "`m`, defined on line 2\n\n```\nx\n#endmacro\n```\n\nThis use writes:\n\n```\nx\n```\n",
       "1:3-1:4",
       {"1:3-1:4", "4:10-4:11"},
       "#mac\rro c\nx\n#endmacro\n#usemacro c\n"},
      // A CR inside the name of the definition, and of the use.
      {"#macro a\rb\nx\n#endmacro\n#usemacro ab\n",
       4,
       10,
       "`ab`, defined on line 1\n\n```\nx\n#endmacro\n```\n\nThis use writes:\n\n```\nx\n```\n",
       "0:7-1:1",
       {"0:7-1:1", "4:10-4:12"},
       "#macro c\nx\n#endmacro\n#usemacro c\n"},
      {"#macro ab\nx\n#endmacro\n#usemacro a\rb\n",
       4,
       0,
       "`ab`, defined on line 1\n\n```\nx\n#endmacro\n```\n\nThis use writes:\n\n```\nx\n```\n",
       "0:7-0:9",
       {"0:7-0:9", "3:10-4:1"},
       "#macro c\nx\n#endmacro\n#usemacro c\n"},
      // A use in a body, replayed.
      {"#macro m\nx\n#endmacro\n#macro u\n#use\rmacro m\n#endmacro\n#usemacro u\n",
       5,
       6,
       writes_x,
       "0:7-0:8",
       {"0:7-0:8", "5:6-5:7"},
       "#macro c\nx\n#endmacro\n#macro u\n#use\rmacro c\n#endmacro\n#usemacro u\n"},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    std::string row = testing::PrintToString(c.text);
    EXPECT_EQ(session.At("textDocument/hover", c.line, c.character)["result"]["contents"]["value"],
              c.hover)
        << row;
    json definition = session.At("textDocument/definition", c.line, c.character)["result"];
    EXPECT_EQ(definition.is_null() ? "none" : RangeText(definition["range"]), c.definition) << row;
    json found = session.At("textDocument/references", c.line, c.character)["result"];
    std::vector<std::string> references;
    for (const json& location : found) references.push_back(RangeText(location["range"]));
    EXPECT_EQ(references, c.references) << row;
    json edits = session.At("textDocument/rename", c.line, c.character,
                            {{"newName", "c"}})["result"]["changes"]["file:///a.lmac"];
    EXPECT_EQ(Edited(c.text, edits), c.renamed) << row;
  }
}

TEST(LspServerTest, RenameIsRefusedWhereANameIsBuilt) {
  Session session;
  session.Open(
      "#macro m\nbody\n#endmacro\n#macro call\n#usemacro \\0\n#endmacro\n#usemacro m\n"
      "#usemacro call m\n");
  json refused = session.At("textDocument/rename", 6, 11, {{"newName", "n"}});
  EXPECT_EQ(refused["error"]["code"], -32803);
  EXPECT_EQ(refused["error"]["message"],
            "'m' is also used with a name built from arguments on line 5: rename it there by hand");
  Session plain;
  plain.Open("#macro m\nbody\n#endmacro\n#usemacro m\n");
  json edits = plain.At("textDocument/rename", 3, 10,
                        {{"newName", "n"}})["result"]["changes"]["file:///a.lmac"];
  EXPECT_EQ(edits.size(), 2u);
}

// What the server says of `text` in which a CR was put at `cr` (npos: none),
// each place as an offset into the text without it. A place must point at
// the same text: a start is never the CR itself, unless a line ends after
// it, and an end never right after it.
std::vector<std::string> PlacesSaid(const std::string& text, size_t cr,
                                    const std::vector<size_t>& names) {
  auto start = [&](const json& position) {
    size_t at = OffsetAt(text, position);
    if (cr == std::string::npos) return at;
    EXPECT_TRUE(at != cr || cr + 1 == text.size() || text[cr + 1] == '\n') << position;
    return at > cr ? at - 1 : at;
  };
  auto end = [&](const json& position) {
    size_t at = OffsetAt(text, position);
    if (cr == std::string::npos) return at;
    EXPECT_NE(at, cr + 1) << position;
    return at > cr ? at - 1 : at;
  };
  auto range = [&](const json& range) {
    return std::to_string(start(range["start"])) + "-" + std::to_string(end(range["end"]));
  };
  std::vector<std::string> said;
  Session session;
  session.Open(text);
  for (const json& diagnostic : session.sent.back()["params"]["diagnostics"]) {
    if (diagnostic["code"] == "stray-cr") continue;
    said.push_back(diagnostic["code"].get<std::string>() + " " +
                   std::to_string(start(diagnostic["range"]["start"])));
    for (const json& note : diagnostic.value("relatedInformation", json::array()))
      said.push_back("note " + std::to_string(start(note["location"]["range"]["start"])));
  }
  for (size_t name : names) {
    json position = PositionAt(text, cr != std::string::npos && name >= cr ? name + 1 : name);
    std::string at = std::to_string(name) + ": ";
    json definition = session.At("textDocument/definition", position)["result"];
    said.push_back(at + "definition " +
                   (definition.is_null() ? "none" : range(definition["range"])));
    json references = session.At("textDocument/references", position)["result"];
    for (const json& reference : references)
      said.push_back(at + "reference " + range(reference["range"]));
  }
  json symbols = session.Whole("textDocument/documentSymbol")["result"];
  for (const json& symbol : symbols)
    said.push_back("symbol " + range(symbol["range"]) + " " + range(symbol["selectionRange"]));
  // Each token in pieces on the client's lines: the bytes it covers.
  json data = session.Whole("textDocument/semanticTokens/full")["result"]["data"];
  size_t line = 0, character = 0;
  for (size_t i = 0; i + 4 < data.size(); i += 5) {
    line += data[i].get<size_t>();
    character = (data[i] == 0 ? character : 0) + data[i + 1].get<size_t>();
    size_t from = start({{"line", line}, {"character", character}});
    for (size_t byte = 0; byte < data[i + 2]; ++byte)
      said.push_back("token " + data[i + 3].dump() + " " + std::to_string(from + byte));
  }
  return said;
}

// linemac drops every CR; the client ends a line at a lone one. With a CR put
// anywhere in a document, every place the server names stands on the same
// text as before, and every place the client names means what it did.
TEST(LspServerTest, ACrAnywhereMovesNoPlace) {
  const std::string text =
      "#macro m\nmov \\0, \\1\n#usemacro n\n#endmacro\n#usemacro k\n#usemacro n\n#macro n\n"
      "x\n#endmacro\n#usemacro m a\n";
  std::vector<size_t> names;
  for (size_t at = text.find("macro "); at != std::string::npos; at = text.find("macro ", at + 1))
    names.push_back(at + 6);
  std::vector<std::string> expected = PlacesSaid(text, std::string::npos, names);
  ASSERT_EQ(expected.size(), 30u) << testing::PrintToString(expected);
  for (size_t cr = 0; cr <= text.size(); ++cr) {
    std::string with_cr = text;
    with_cr.insert(cr, 1, '\r');
    EXPECT_EQ(PlacesSaid(with_cr, cr, names), expected) << testing::PrintToString(with_cr);
  }
}

// A rename edits every line that names the macro, or it is refused and says
// why: the text after the edits, or the refusal.
TEST(LspServerTest, RenamesAreCompleteOrRefused) {
  const std::string defined_twice = "#macro a\nx\n#endmacro\n#macro b\ny\n#endmacro\n#usemacro a\n";
  const std::string used_undefined = "#macro a\nx\n#endmacro\n#usemacro zz\n#usemacro a\n";
  std::string many = "#macro m\nx\n#endmacro\n";
  for (int i = 0; i < 150'000; ++i) many += "#usemacro m\n";
  struct Case {
    std::string text;
    int line, character;
    std::string new_name;
    std::string result;
  } cases[] = {
      // The empty name, with and without a blank after the directive word.
      {"#macro \nx\n#endmacro\n#usemacro\n#usemacro \n", 0, 7, "foo",
       "#macro foo\nx\n#endmacro\n#usemacro foo\n#usemacro foo\n"},
      // A use in a body that is never replayed.
      {"#macro b\n#usemacro a\n#endmacro\n#macro a\nx\n#endmacro\n#usemacro a\n", 6, 10, "c",
       "#macro b\n#usemacro c\n#endmacro\n#macro c\nx\n#endmacro\n#usemacro c\n"},
      // A backslash in a name outside a body is no escape.
      {"#macro a\\b\nx\n#endmacro\n#usemacro a\\b\n", 3, 10, "c",
       "#macro c\nx\n#endmacro\n#usemacro c\n"},
      // A use with a CR in its directive word, which linemac drops.
      {"#macro a\nx\n#endmacro\n#use\rmacro a\n", 0, 7, "c",
       "#macro c\nx\n#endmacro\n#use\rmacro c\n"},
      {defined_twice, 6, 10, "a b",
       "cannot rename to 'a b': a blank ends the name in a directive line"},
      {defined_twice, 6, 10, "a,b",
       "cannot rename to 'a,b': a comma splits it where the name is passed as an argument"},
      {defined_twice, 6, 10, "a\\b",
       "cannot rename to 'a\\b': a backslash in a body line starts an escape"},
      {defined_twice, 6, 10, "", "a macro name cannot be empty here"},
      {defined_twice, 6, 10, "b", "'b' is already defined on line 4"},
      {used_undefined, 4, 10, "zz", "'zz' is already used on line 4"},
      {defined_twice, 1, 0, "c", "there is no macro name here"},
      // A name built at each replay, replayed or not, which could be the old
      // name or the new one.
      {"#macro c\n#usemacro \\0\n#endmacro\n#macro m\nx\n#endmacro\n#usemacro c m\n", 1, 10, "zz",
       "the name here is built from the use's arguments at each replay: rename the macro it names, "
       "and the arguments that name it, by hand"},
      {"#macro m\n#endmacro\n#macro c\n#usemacro m\\\n#endmacro\n", 0, 7, "zz",
       "'m' could be built from arguments on line 4, in a body no use replays: rename it there by "
       "hand"},
      {"#macro m\n#endmacro\n#macro c\n#usemacro m\\9\n#endmacro\n", 0, 7, "zz",
       "'m' could be built from arguments on line 4, in a body no use replays: rename it there by "
       "hand"},
      {"#macro m\n#endmacro\n#macro c\n#usemacro zz\\\n#endmacro\n", 0, 7, "zz",
       "'zz' could be built from arguments on line 4, in a body no use replays: rename it there by "
       "hand"},
      {"#macro m\n#endmacro\n#macro c\n#usemacro m\\\n#endmacro\n#usemacro c\n", 0, 7, "zz",
       "'m' is also used with a name built from arguments on line 4: rename it there by hand"},
      // Names that the escapes cannot build: "ERROR" stands for a bad one.
      {"#macro m\n#endmacro\n#macro c\n#usemacro n\\\n#usemacro m\\q\n#endmacro\n", 0, 7, "zz",
       "#macro zz\n#endmacro\n#macro c\n#usemacro n\\\n#usemacro m\\q\n#endmacro\n"},
  };
  for (const Case& c : cases) {
    Session session;
    session.Open(c.text);
    json answer = session.At("textDocument/rename", c.line, c.character, {{"newName", c.new_name}});
    if (answer.contains("error")) {
      EXPECT_EQ(answer["error"]["code"], -32803);
      EXPECT_EQ(answer["error"]["message"], c.result) << c.text;
    } else {
      EXPECT_EQ(Edited(c.text, answer["result"]["changes"]["file:///a.lmac"]), c.result) << c.text;
    }
  }
  // Every one of many uses.
  Session session;
  session.Open(many);
  EXPECT_EQ(session
                .At("textDocument/rename", 0, 7,
                    {{"newName", "n"}})["result"]["changes"]["file:///a.lmac"]
                .size(),
            150'001u);
  EXPECT_EQ(session.At("textDocument/references", 0, 7)["result"].size(), 150'001u);
}

// Where the analysis stopped short, or kept only so many of the names built
// from arguments, a name built further on could be missed: a rename or the
// references are refused.
TEST(LspServerTest, RenameWhereANameCouldBeMissedIsRefused) {
  std::string text = "#macro a0\nx\n#endmacro\n";
  for (int i = 1; i <= 24; ++i) {
    std::string inner = "#usemacro a" + std::to_string(i - 1) + "\n";
    text += "#macro a" + std::to_string(i) + "\n" + inner + inner + "#endmacro\n";
  }
  text +=
      "#usemacro a24\n#macro call\n#usemacro \\0\n#endmacro\n#usemacro call m\n#macro "
      "m\n#endmacro\n";
  Session session;
  session.Open(text);
  const std::string why =
      "the analysis stops in the expansion of the use on line 100, after 10000000 replayed body "
      "lines";
  json rename = session.At("textDocument/rename", 104, 7, {{"newName", "n"}});
  EXPECT_EQ(rename["error"]["message"], "the uses cannot all be found: " + why);
  json references = session.At("textDocument/references", 104, 7);
  EXPECT_EQ(references["error"]["message"], "the references cannot all be found: " + why);
  // A new name at every level, n, nx, nxx and on.
  Session built;
  built.Open("#macro r\n#usemacro n\\0\n#usemacro r \\0x\n#endmacro\n#usemacro r\n");
  EXPECT_EQ(built.At("textDocument/rename", 0, 7, {{"newName", "s"}})["error"]["message"],
            "the uses cannot all be found: the document builds more names from arguments than the "
            "analysis keeps");
  // 2,048 names built from arguments, z followed by each word of 11 a's and b's.
  std::string words = "#macro m0\n#usemacro z\\0\n#endmacro\n";
  for (int i = 1; i <= 11; ++i) {
    std::string inner = "#usemacro m" + std::to_string(i - 1);
    words +=
        "#macro m" + std::to_string(i) + "\n" + inner + " \\0a\n" + inner + " \\0b\n#endmacro\n";
  }
  Session many;
  many.Open(words + "#usemacro m11 x\n");
  EXPECT_EQ(many.At("textDocument/rename", 0, 7, {{"newName", "s"}})["error"]["message"],
            "the uses cannot all be found: the document builds more names from arguments than the "
            "analysis keeps");
}

// A client that takes versioned edits gets the version the edit was made for.
TEST(LspServerTest, RenameNamesTheVersionItIsFor) {
  Session session;
  session.Open("#macro m\nx\n#endmacro\n", false,
               {{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}}});
  session.Call({{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", "file:///a.lmac"}, {"version", 5}}},
                  {"contentChanges", {{{"text", "#macro m\nx\n#endmacro\n#usemacro m\n"}}}}}}});
  json result = session.At("textDocument/rename", 3, 10, {{"newName", "n"}})["result"];
  ASSERT_EQ(result["documentChanges"].size(), 1u) << result;
  EXPECT_EQ(result["documentChanges"][0]["textDocument"],
            json({{"uri", "file:///a.lmac"}, {"version", 5}}));
  EXPECT_EQ(result["documentChanges"][0]["edits"].size(), 2u);
}

// The code actions for a range, asked with `context`.
json CodeActions(Session& session, int first, int last, const json& context = json::object()) {
  json params = {{"textDocument", {{"uri", "file:///a.lmac"}}},
                 {"range",
                  {{"start", {{"line", first}, {"character", 0}}},
                   {"end", {{"line", last}, {"character", 0}}}}},
                 {"context", context}};
  if (!context.contains("diagnostics")) params["context"]["diagnostics"] = json::array();
  return session.Call(
      {{"jsonrpc", "2.0"}, {"id", 9}, {"method", "textDocument/codeAction"}, {"params", params}});
}

// Each rule's fix as the client makes it, on the line asked for only, in the
// client's lines where a CR ends one; a line without a fix offers none.
TEST(LspServerTest, QuickFixesEditTheLineOfTheirDiagnostic) {
  const std::string text =
      "#macro epilogue\n"
      "ret\n"
      "#endmacro\t; end\n"
      "#endmacro\n"
      "#usemacro epilouge\n"
      "#usemacr x\r\n"
      "#macro\tm\n"
      "#endmacro\n"
      "#include <stdio.h>\n"
      "# macro\r x\n"
      "plain\n";
  Session session;
  session.Open(text);
  struct Case {
    int line;            // the client's
    const char* title;   // null: no action
    const char* edited;  // the text of that line once the edit is made
  } cases[] = {
      {2, "Leave '#endmacro' alone on the line", "#endmacro"},
      {4, "Change to 'epilogue'", "#usemacro epilogue"},
      {5, "Change to '#usemacro'", "#usemacro x"},
      {6, "Put a blank after '#macro'", "#macro m"},
      {8, "Put a blank before the '#'", " #include <stdio.h>"},
      {9, "Write '#macro'", "#macro x"},  // over the lone CR that ends the client's line
      {11, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    json actions = CodeActions(session, c.line, c.line, {{"only", {"quickfix"}}})["result"];
    if (!c.title) {
      EXPECT_EQ(actions, json::array()) << c.line;
      continue;
    }
    ASSERT_EQ(actions.size(), 1u) << c.line << actions;
    const json& action = actions[0];
    EXPECT_EQ(action["title"], c.title) << c.line;
    EXPECT_EQ(action["kind"], "quickfix");
    EXPECT_EQ(action["diagnostics"][0]["source"], "linemac-check");
    std::string edited = Edited(text, action["edit"]["changes"]["file:///a.lmac"]);
    std::vector<size_t> starts = ClientStarts(edited);
    std::string line = edited.substr(starts[c.line], starts[c.line + 1] - starts[c.line]);
    EXPECT_EQ(line.substr(0, line.find_first_of("\r\n")), c.edited) << c.line;
  }
  // A range over several lines gets the fixes of each.
  EXPECT_EQ(CodeActions(session, 2, 6)["result"].size(), 4u);
  // Only other kinds asked for: none.
  EXPECT_EQ(CodeActions(session, 4, 4, {{"only", {"source"}}})["result"], json::array());
  EXPECT_EQ(CodeActions(session, 4, 4, {{"only", {"quickfix"}}})["result"].size(), 1u);
}

// The action names the diagnostic the client sent for it, as it sent it.
TEST(LspServerTest, QuickFixesNameTheClientsDiagnostic) {
  Session session;
  session.Open("#usemacr x\n");
  json published = session.sent.back()["params"]["diagnostics"][0];
  published["data"] = "kept";
  json actions = CodeActions(session, 0, 0, {{"diagnostics", {published}}})["result"];
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["diagnostics"], json::array({published}));
}

TEST(LspServerTest, ProtocolErrorsLeaveTheServerGoing) {
  Session session;
  session.server.Handle("{not json");
  EXPECT_EQ(session.sent.back()["error"]["code"], -32700);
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
  session.sent.clear();
  session.server.HandleBatch(
      {change(2, "#usemacro a\n"), change(3, "#usemacro b\n"), hover.dump(), cancel.dump()});
  ASSERT_EQ(session.sent.size(), 2u);
  EXPECT_EQ(session.sent[0]["params"]["version"], 3);
  EXPECT_EQ(session.sent[1]["error"]["code"], -32800);
}

}  // namespace
}  // namespace linemac
