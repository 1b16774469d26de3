// The server's dispatch: which messages are answered how, what a batch of
// messages does, and what is answered when memory runs out.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "lsp/lsp_server.h"

namespace linemac {
namespace {

using nlohmann::json;

const std::string kUri = "file:///a.lmac";
constexpr HashKey kKey{21, 22};

std::string RequestBody(const json& id, const std::string& method, const json& params) {
  return json({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}).dump();
}
std::string NotificationBody(const std::string& method, const json& params) {
  return json({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).dump();
}
json At(int line, int character) {
  return {{"textDocument", {{"uri", kUri}}},
          {"position", {{"line", line}, {"character", character}}}};
}
std::string Change(int64_t version, const json& changes) {
  return NotificationBody(
      "textDocument/didChange",
      {{"textDocument", {{"uri", kUri}, {"version", version}}}, {"contentChanges", changes}});
}
std::string WholeText(int64_t version, const std::string& text) {
  return Change(version, json::array({{{"text", text}}}));
}
// A change of characters `start` to `end` on line `line` to `text`.
std::string Ranged(int64_t version, int line, int start, int end, const std::string& text) {
  return Change(version, json::array({{{"range",
                                        {{"start", {{"line", line}, {"character", start}}},
                                         {"end", {{"line", line}, {"character", end}}}}},
                                       {"text", text}}}));
}

// A server with `text` open, and what it sends.
struct Recorder {
  std::vector<json> sent;
  int shortages = 0;
  Server server{[this](const json& message) { sent.push_back(message); }, kKey,
                [this] { ++shortages; }};

  explicit Recorder(const std::string& text = "x\n") {
    server.Handle(RequestBody(1, "initialize", {{"capabilities", json::object()}}));
    server.Handle(
        NotificationBody("textDocument/didOpen",
                         {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", text}}}}));
    sent.clear();
  }
  // What the server sent for `bodies`, handled together.
  std::vector<json> Batch(const std::vector<std::string>& bodies) {
    sent.clear();
    server.HandleBatch(bodies);
    return sent;
  }
  json Last(const std::string& body) {
    std::vector<json> answers = Batch({body});
    return answers.empty() ? json() : answers.back();
  }
};

std::string Nested(const std::string& open, const std::string& inner, const std::string& close,
                   size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// Messages that are not requests the server can serve get JSON-RPC's errors,
// with the request's id where it is one JSON-RPC allows, else null.
TEST(LspDispatchTest, ErrorAnswers) {
  const std::string deep = Nested("[", "1", "]", 50000);
  const std::string deep_object = Nested("{\"a\":", "1", "}", 50000);
  const struct {
    std::string body;
    int code;
    json id;
  } cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":", -32700, nullptr},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":true,"method":"shutdown"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":4})", -1, nullptr},  // a response: no answer
      {R"({"jsonrpc":"2.0","id":4,"method":5})", -32600, 4},
      // Nested past the bound, in the id, the params, or a notification's params.
      {R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"shutdown"})", -32600, nullptr},
      {R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":)" + deep_object + "}",
       -32600, 3},
      {R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)" + deep + "}", -32600,
       nullptr},
      {R"({"jsonrpc":"2.0","id":"s","method":"textDocument/hover","params":{"x":)" +
           Nested("[", "", "]", 70) + "}}",
       -32600, "s"},
      // Unknown methods, in textDocument/ too, whatever their params.
      {RequestBody(5, "textDocument/colorPresentation", nullptr), -32601, 5},
      {RequestBody(5, "textDocument/codeLens", {{"textDocument", {{"uri", kUri}}}}), -32601, 5},
      {RequestBody(5, "workspace/symbol", json::object()), -32601, 5},
      // Params of the wrong shape.
      {RequestBody(6, "textDocument/hover", {{"textDocument", {{"uri", kUri}}}}), -32602, 6},
      {RequestBody(6, "textDocument/hover", json::array()), -32602, 6},
      {RequestBody(
           6, "textDocument/hover",
           {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 1e300}, {"character", 0}}}}),
       -32602, 6},
      {RequestBody(6, "textDocument/hover",
                   {{"textDocument", {{"uri", kUri}}},
                    {"position", {{"line", 0}, {"character", 18446744073709551615u}}}}),
       -32602, 6},
      {RequestBody(6, "textDocument/rename",
                   json::object({{"textDocument", {{"uri", kUri}}},
                                 {"position", At(0, 0)["position"]},
                                 {"newName", 7}})),
       -32602, 6},
  };
  for (const auto& test : cases) {
    Recorder recorder;
    std::vector<json> sent = recorder.Batch({test.body});
    if (test.code == -1) {
      EXPECT_TRUE(sent.empty()) << test.body;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << test.body.substr(0, 120);
    EXPECT_EQ(sent[0]["error"]["code"], test.code) << test.body.substr(0, 120);
    EXPECT_EQ(sent[0]["id"], test.id) << test.body.substr(0, 120);
    // The server goes on.
    EXPECT_EQ(recorder.Last(RequestBody(9, "textDocument/hover", At(0, 0)))["result"], nullptr);
  }
}

// Nesting up to the bound is served as usual.
TEST(LspDispatchTest, NestingWithinTheBoundIsServed) {
  Recorder recorder;
  json answer = recorder.Last(
      R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":")" +
      kUri + R"("},"position":{"line":0,"character":0},"x":)" + Nested("[", "", "]", 62) + "}}");
  EXPECT_EQ(answer, json({{"jsonrpc", "2.0"}, {"id", 2}, {"result", nullptr}}));
}

TEST(LspDispatchTest, CancellationWithoutAnIdCancelsNothing) {
  Recorder recorder;
  std::vector<json> sent = recorder.Batch({
      R"({"jsonrpc":"2.0","method":"$/cancelRequest"})",
      R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":null})",
      R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":[5]})",
      R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":{"a":5}}})",
      RequestBody(5, "textDocument/hover", At(0, 0)),
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], json({{"jsonrpc", "2.0"}, {"id", 5}, {"result", nullptr}}));
}

TEST(LspDispatchTest, RequestsAfterShutdownAreRefused) {
  Recorder recorder;
  EXPECT_EQ(recorder.Last(RequestBody(2, "shutdown", nullptr))["result"], nullptr);
  for (const std::string& body :
       {RequestBody(3, "textDocument/hover", At(0, 0)), RequestBody(4, "shutdown", nullptr),
        RequestBody(5, "initialize", {{"capabilities", json::object()}})}) {
    json answer = recorder.Last(body);
    EXPECT_EQ(answer["error"]["code"], -32600) << body;
    EXPECT_EQ(answer["error"]["message"], "the server is shut down") << body;
  }
  EXPECT_TRUE(recorder.Batch({WholeText(2, "#usemacro a\n")}).empty());
  recorder.Batch({NotificationBody("exit", nullptr)});
  EXPECT_EQ(recorder.server.exit_status(), 0);
}

// The versions of the diagnostics each batch publishes, and its answers.
std::vector<json> Outcome(const std::vector<json>& sent) {
  std::vector<json> outcome;
  for (const json& message : sent) {
    if (message.value("method", "") == "textDocument/publishDiagnostics")
      outcome.push_back(message["params"]["version"]);
    else
      outcome.push_back(message.contains("error") ? message["error"]["code"] : message["result"]);
  }
  return outcome;
}

// A change is left unapplied only where a later text replaces it before any
// request for the document that is served, and unanalysed where a later
// change builds on it.
TEST(LspDispatchTest, BatchesAnswerAgainstTheTextOfTheirTime) {
  const std::string defines = "#macro m\nbody\n#endmacro\n#usemacro m\n";
  const json definition = {
      {"uri", kUri},
      {"range",
       {{"start", {{"line", 0}, {"character", 7}}}, {"end", {{"line", 0}, {"character", 8}}}}}};
  const std::string other = "file:///b.lmac";
  json elsewhere = At(3, 11);
  elsewhere["textDocument"]["uri"] = other;
  const std::string bad_change = Change(4, json::array({{{"range", json::object()}}}));
  const struct {
    std::vector<std::string> bodies;
    std::vector<json> outcome;
  } cases[] = {
      {{WholeText(2, defines), RequestBody(8, "textDocument/definition", At(3, 11)),
        WholeText(3, "x\n")},
       {2, definition, 3}},
      {{WholeText(2, defines), RequestBody(8, "textDocument/definition", At(3, 11)),
        NotificationBody("$/cancelRequest", {{"id", 8}}), WholeText(3, "x\n")},
       {-32800, 3}},
      {{WholeText(2, defines), RequestBody(8, "textDocument/definition", elsewhere),
        WholeText(3, "x\n")},
       {-32602, 3}},
      // Every request on the document reads it, the expansion of a use too.
      {{WholeText(2, defines), RequestBody(8, "linemac/expandMacro", At(3, 11)),
        WholeText(3, "x\n")},
       {2,
        {{"name", "m"},
         {"line", 3},
         {"complete", true},
         {"lines",
          {{{"text", "body"},
            {"line", 1},
            {"outputLine", 1},
            {"uses", {{{"name", "m"}, {"line", 3}}}}}}}},
        3}},
      // A range changes the text before it: that text is applied, and
      // analysed once with the range, before the request reads it.
      {{WholeText(2, defines), Ranged(3, 4, 0, 0, "x\n"),
        RequestBody(8, "textDocument/definition", At(3, 11))},
       {3, definition}},
      {{WholeText(2, defines), Ranged(3, 0, 7, 8, "n"), Ranged(4, 3, 10, 11, "n"),
        RequestBody(8, "textDocument/definition", At(3, 11))},
       {4, definition}},
      // A request between two ranges reads the text of the first.
      {{WholeText(2, defines), Ranged(3, 0, 7, 8, "n"),
        RequestBody(8, "textDocument/definition", At(3, 11)), Ranged(4, 3, 10, 11, "n")},
       {3, nullptr, 4}},
      // A change of this document that fails leaves the text before it to
      // be analysed before any request is served, or at the end of the
      // batch.
      {{WholeText(2, defines), Ranged(3, 0, 7, 8, "n"), bad_change,
        RequestBody(8, "textDocument/definition", At(3, 11))},
       {3, nullptr}},
      {{WholeText(2, defines), Ranged(3, 0, 7, 8, "n"), bad_change,
        RequestBody(8, "shutdown", nullptr)},
       {3, nullptr}},
      {{WholeText(2, defines), Ranged(3, 0, 7, 8, "n"), bad_change}, {3}},
      // Nor does a change wait past a request for another document, or exit.
      {{Ranged(2, 0, 0, 0, "y"), RequestBody(8, "shutdown", nullptr), Ranged(3, 0, 0, 0, "z")},
       {2, nullptr}},
      {{Ranged(2, 0, 0, 0, "y"), NotificationBody("exit", nullptr), Ranged(3, 0, 0, 0, "z")},
       {2, 3}},
  };
  for (const auto& test : cases) {
    Recorder recorder;
    EXPECT_EQ(Outcome(recorder.Batch(test.bodies)), test.outcome) << test.bodies[1];
  }
}

// A change with ranges edits the text it applies to; versions keep 64 bits.
TEST(LspDispatchTest, IncrementalChangesAndLongVersions) {
  Recorder recorder("#macro caf\xc3\xa9\xf0\x9f\x98\x80\nx\n#endmacro\r\n#usemacro m\nz\n");
  auto range = [](int line, int start, int end, const std::string& text) {
    return json({{"range",
                  {{"start", {{"line", line}, {"character", start}}},
                   {"end", {{"line", line}, {"character", end}}}}},
                 {"text", text}});
  };
  std::vector<json> sent = recorder.Batch(
      {Change(int64_t{1} << 40, json::array({range(0, 7, 13, "m"), range(4, 0, 1, "#usemacro q")})),
       RequestBody(8, "textDocument/definition", At(3, 10))});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["params"]["version"], int64_t{1} << 40);
  const json& diagnostics = sent[0]["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
  EXPECT_EQ(diagnostics[0]["message"].get<std::string>().substr(0, 22), "'q' is not defined her");
  EXPECT_EQ(sent[1]["result"]["range"]["start"], json({{"line", 0}, {"character", 7}}));
}

// A shortage while one message is handled is answered, and the server takes
// a new reserve and goes on.
TEST(LspDispatchTest, RunningOutOfMemoryIsAnswered) {
  std::vector<json> sent;
  int failures_left = 0;
  int shortages = 0;
  Server server(
      [&](const json& message) {
        if (failures_left > 0) {
          --failures_left;
          throw std::bad_alloc();
        }
        sent.push_back(message);
      },
      kKey, [&] { ++shortages; });
  server.Handle(RequestBody(1, "initialize", json::object()));
  failures_left = 1;
  server.Handle(RequestBody(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], json({{"jsonrpc", "2.0"},
                           {"id", 2},
                           {"error",
                            {{"code", -32803},
                             {"message",
                              "out of memory while serving "
                              "'textDocument/documentSymbol'"}}}}));
  failures_left = 1;
  server.Handle(NotificationBody("textDocument/didOpen",
                                 {{"textDocument", {{"uri", kUri}, {"text", "x\n"}}}}));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], json({{"jsonrpc", "2.0"},
                           {"method", "window/showMessage"},
                           {"params",
                            {{"type", 1},
                             {"message",
                              "linemac-lsp ran out of memory while handling "
                              "'textDocument/didOpen'"}}}}));
  EXPECT_EQ(shortages, 2);
}

}  // namespace
}  // namespace linemac
