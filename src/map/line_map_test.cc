#include "map/line_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/excerpt.h"
#include "core/preprocess_text.h"
#include "core/text_files.h"
#include "input_maker.h"
#include "language_cases.h"
#include "map/remap.h"
#include "marked_output.h"
#include "reference_model.h"
#include "test_util.h"

namespace linemac {
namespace {

constexpr HashKey kKey{21, 22};
// Runaway recursion ends in a moment within these.
constexpr ExpansionLimits kLimits{500, 1 << 16};

std::vector<Origin> Trace(const std::string& input) {
  TextFileSystem files("fin", input);
  std::vector<Origin> origins;
  TraceOrigins(
      files, "fin", [&](const Origin& origin) { origins.push_back(origin); }, kKey, kLimits);
  return origins;
}

// The origins agree with the reference model's plain reading, and the marked
// output is linemac's output with exactly the markers the origins call for.
void ExpectAgreement(const std::string& input, const std::string& what) {
  ModelResult model = ModelPreprocess(input, kLimits.depth, kLimits.memory);
  std::vector<Origin> origins = Trace(input);
  ASSERT_EQ(origins.size(), model.origins.size()) << what << "\n" << Visible(input);
  for (size_t i = 0; i < origins.size(); ++i) {
    const Origin& origin = origins[i];
    const ModelOrigin& expected = model.origins[i];
    ASSERT_EQ(origin.output_line, static_cast<int64_t>(i + 1));
    ASSERT_EQ(origin.input_line, expected.line) << what << ", output line " << i + 1;
    ASSERT_EQ(origin.uses.size() + origin.more_uses, expected.uses.size()) << what;
    ASSERT_LE(origin.uses.size(), kMaxOriginUses + 1) << what;
    for (size_t u = 0; u < origin.uses.size(); ++u) {
      // The last one named is the outermost, whatever is left out before it.
      size_t e = u + 1 == origin.uses.size() ? expected.uses.size() - 1 : u;
      EXPECT_EQ(origin.uses[u].line, expected.uses[e].second) << what;
      EXPECT_EQ(Excerpt(origin.uses[u].name), Excerpt(expected.uses[e].first)) << what;
    }
  }
  TextResult plain = PreprocessText(input, kKey, SIZE_MAX, kLimits);
  TextFileSystem files("fin", input);
  RunResult marked = WriteMarked(files, "fin", "fout", MarkerKind::kGas, "in.lmac", kKey, kLimits);
  ASSERT_EQ(marked.status, plain.status) << what;
  if (plain.status != 0) return;  // the program removes a failed run's output
  std::optional<std::string> expected =
      ExpectedMarkedOutput(origins, plain.output, MarkerKind::kGas, "in.lmac");
  ASSERT_TRUE(expected) << what << ": not one origin for each output line";
  EXPECT_EQ(Visible(*files.Output("fout")), Visible(*expected)) << what;
}

TEST(LineMapTest, AgreesWithThePlainReading) {
  for (const LanguageCase& c : ReadLanguageCases(LINEMAC_LANGUAGE_CASES)) {
    ExpectAgreement(c.input, c.name);
    if (HasFatalFailure()) return;
  }
  for (unsigned seed = 0; seed < 3000; ++seed) {
    ExpectAgreement(InputMaker(seed).Input(), "seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// linemac drops a CR inside a directive word or a name: the use expands the
// macro, and its lines map to the body through the use.
TEST(LineMapTest, ACrInADirectiveWordOrANameIsDropped) {
  std::vector<Origin> origins = Trace("#mac\rro a\rb\nx\n#endmacro\n#use\rmacro a\rb\n");
  ASSERT_EQ(origins.size(), 1u);
  EXPECT_EQ(origins[0].input_line, 2);
  ASSERT_EQ(origins[0].uses.size(), 1u);
  EXPECT_EQ(origins[0].uses[0].name, "ab");
  EXPECT_EQ(origins[0].uses[0].line, 4);
}

TEST(LineMapTest, MarkersQuoteNamesAsEachToolReadsThem) {
  struct Case {
    MarkerKind kind;
    const char* file;
    const char* marker;
  } cases[] = {
      {MarkerKind::kCpp, "ops.lmac", "# 7 \"ops.lmac\"\r\n"},
      {MarkerKind::kGas, "a \"b\"\\c.lmac", "# 7 \"a \\\"b\\\"\\\\c.lmac\"\r\n"},
      {MarkerKind::kGas, "caf\xc3\xa9\t.lmac", "# 7 \"caf\\303\\251\\011.lmac\"\r\n"},
      {MarkerKind::kNasm, "ops.lmac", "%line 6+1 `ops.lmac`\r\n"},
      {MarkerKind::kNasm, "a`b\\\"c.lmac", "%line 6+1 `a\\`b\\\\\"c.lmac`\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkerLine(c.kind, 7, c.file), c.marker) << c.file;
}

// A chain of `depth` uses, m1 using m2 and so on, the innermost writing
// line 2; the top-level use is the last line, 3 * depth + 1.
std::string Chain(int depth) {
  std::string text = "#macro m" + std::to_string(depth) + "\ninner\n#endmacro\n";
  for (int i = 1; i < depth; ++i)
    text +=
        "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) + "\n#endmacro\n";
  return text + "#usemacro m1\n";
}

// Up to kMaxOriginUses + 1 uses an origin names them all; beyond, the
// innermost ones, then the outermost, the rest counted between.
TEST(LineMapTest, OriginsNameTheOutermostUse) {
  struct Case {
    int depth;
    size_t named;
    size_t more;
  } cases[] = {{1, 1, 0}, {8, 8, 0}, {9, 9, 0}, {10, 9, 1}, {40, 9, 31}};
  for (const Case& c : cases) {
    std::vector<Origin> origins = Trace(Chain(c.depth));
    ASSERT_EQ(origins.size(), 1u) << c.depth;
    const Origin& origin = origins[0];
    EXPECT_EQ(origin.input_line, 2) << c.depth;
    ASSERT_EQ(origin.uses.size(), c.named) << c.depth;
    EXPECT_EQ(origin.more_uses, c.more) << c.depth;
    EXPECT_EQ(origin.uses.front().name, "m" + std::to_string(c.depth)) << c.depth;
    EXPECT_EQ(origin.uses.back().name, "m1") << c.depth;
    EXPECT_EQ(origin.uses.back().line, 3 * c.depth + 1) << c.depth;
  }
}

// However long a name, the map and the remapped notes show an excerpt of it
// that splits no UTF-8 sequence, each in its own form: JSON escapes a
// control byte, a note shows it as \xNN.
TEST(LineMapTest, LongNamesAreShownAsExcerpts) {
  std::string e;
  for (int i = 0; i < 40; ++i) e += "\u00e9";
  const std::string name = "\x01" + e + "x";
  std::vector<Origin> origins =
      Trace("#macro " + name + "\nbody\n#endmacro\n#usemacro " + name + "\n");
  ASSERT_EQ(origins.size(), 1u);
  // The 64th byte would be the first of an e-acute's two.
  const std::string excerpt = e.substr(0, 62) + "\u2026";
  EXPECT_EQ(OriginJson("in.lmac", origins[0]),
            "{\"output\":1,\"file\":\"in.lmac\",\"line\":2,\"uses\":[{\"macro\":\"\\u0001" +
                excerpt + "\",\"line\":4}]}\n");
  EXPECT_EQ(
      Remap("o.s:1: bad\n", "in.lmac", "o.s", {{1, origins[0]}}),
      "in.lmac:2: bad\nin.lmac:4: note: in the expansion of '\\x01" + excerpt + "' used here\n");
}

TEST(LineMapTest, RemapRewritesReferencesToTheOutput) {
  std::map<int64_t, Origin> origins;
  origins[6] = {6, 4, {{"leave", 10}}, 0};
  origins[9] = {9, 12, {}, 0};
  const std::string messages =
      "ops.s: Assembler messages:\n"
      "ops.s:6: Error: no such instruction: `rett'\n"
      "ops.s:9:5: warning: odd\n"
      "ops.s(6) : error A2008: syntax error\n"
      "other/ops.s:6: not ours\n"
      "main.s:6: Error: elsewhere\n"
      "ops.s:77: a line with no origin known\n";
  EXPECT_EQ(ReferencedLines(messages, "ops.s"), (std::set<int64_t>{6, 9, 77}));
  EXPECT_EQ(Remap(messages, "ops.lmac", "ops.s", origins),
            "ops.s: Assembler messages:\n"
            "ops.lmac:4: Error: no such instruction: `rett'\n"
            "ops.lmac:10: note: in the expansion of 'leave' used here\n"
            "ops.lmac:12: warning: odd\n"
            "ops.lmac(4) : error A2008: syntax error\n"
            "ops.lmac(10) : note: in the expansion of 'leave' used here\n"
            "other/ops.s:6: not ours\n"
            "main.s:6: Error: elsewhere\n"
            "ops.s:77: a line with no origin known\n");
}

// Every reference on a line is rewritten, its notes after the line in
// order; a deep origin's notes name the innermost uses, count the rest and
// name the outermost; notes after FILE(LINE) take the message's separator.
TEST(LineMapTest, RemapRewritesEveryReferenceInItsForm) {
  std::vector<OriginUse> deep;
  for (int i = 0; i < 9; ++i) deep.push_back({"m" + std::to_string(i), 100 + i});
  std::map<int64_t, Origin> origins;
  origins[2] = {2, 20, {{"a", 30}}, 0};
  origins[3] = {3, 21, {}, 0};
  origins[4] = {4, 22, deep, 3};
  struct Case {
    const char* messages;
    const char* remapped;
  } cases[] = {
      {"o.s:2: see o.s:3:4: and (o.s:77:) x\n",
       "i.lmac:20: see i.lmac:21: and (o.s:77:) x\n"
       "i.lmac:30: note: in the expansion of 'a' used here\n"},
      {"o.s:3: one, o.s:2: two\n",
       "i.lmac:21: one, i.lmac:20: two\n"
       "i.lmac:30: note: in the expansion of 'a' used here\n"},
      {"o.s(2) : error: x\no.s(2): warning: y\n",
       "i.lmac(20) : error: x\n"
       "i.lmac(30) : note: in the expansion of 'a' used here\n"
       "i.lmac(20): warning: y\n"
       "i.lmac(30): note: in the expansion of 'a' used here\n"},
      {"o.s:2: crlf\r\no.s(2) : crlf\r\n",
       "i.lmac:20: crlf\r\n"
       "i.lmac:30: note: in the expansion of 'a' used here\r\n"
       "i.lmac(20) : crlf\r\n"
       "i.lmac(30) : note: in the expansion of 'a' used here\r\n"},
      {"o.s(2)\t: tab\no.s(2) - dash\n",
       "i.lmac(20)\t: tab\n"
       "i.lmac(30)\t: note: in the expansion of 'a' used here\n"
       "i.lmac(20) - dash\n"
       "i.lmac(30): note: in the expansion of 'a' used here\n"},
      {"o.s:4: deep\n",
       "i.lmac:22: deep\n"
       "i.lmac:100: note: in the expansion of 'm0' used here\n"
       "i.lmac:101: note: in the expansion of 'm1' used here\n"
       "i.lmac:102: note: in the expansion of 'm2' used here\n"
       "i.lmac:103: note: in the expansion of 'm3' used here\n"
       "i.lmac:104: note: in the expansion of 'm4' used here\n"
       "i.lmac:105: note: in the expansion of 'm5' used here\n"
       "i.lmac:106: note: in the expansion of 'm6' used here\n"
       "i.lmac:107: note: in the expansion of 'm7' used here\n"
       "i.lmac: note: and 3 more expansions\n"
       "i.lmac:108: note: in the expansion of 'm8' used here\n"},
      {"o.s(4) : deep\n",
       "i.lmac(22) : deep\n"
       "i.lmac(100) : note: in the expansion of 'm0' used here\n"
       "i.lmac(101) : note: in the expansion of 'm1' used here\n"
       "i.lmac(102) : note: in the expansion of 'm2' used here\n"
       "i.lmac(103) : note: in the expansion of 'm3' used here\n"
       "i.lmac(104) : note: in the expansion of 'm4' used here\n"
       "i.lmac(105) : note: in the expansion of 'm5' used here\n"
       "i.lmac(106) : note: in the expansion of 'm6' used here\n"
       "i.lmac(107) : note: in the expansion of 'm7' used here\n"
       "i.lmac : note: and 3 more expansions\n"
       "i.lmac(108) : note: in the expansion of 'm8' used here\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Remap(c.messages, "i.lmac", "o.s", origins), c.remapped);
}

// Fed in pieces of any size, with pauses anywhere, the messages come out as
// Remap gives them at once; a lookup asks only for lines referred to, and
// lines before the first reference pass without one.
TEST(LineMapTest, MessageRemapperStreams) {
  std::map<int64_t, Origin> origins;
  origins[2] = {2, 20, {{"a", 30}}, 0};
  origins[5] = {5, 50, {}, 0};
  const std::string messages =
      "start\nmore\no.s:2: first\nbetween\no.s(5) : second o.s:2:\nlast, no LF";
  const std::string expected = Remap(messages, "i.lmac", "o.s", origins);
  for (size_t piece : {1, 2, 7, 64, 1000}) {
    for (bool pauses : {false, true}) {
      std::string written;
      std::set<int64_t> asked;
      int lookups = 0;
      MessageRemapper remapper(
          "i.lmac", "o.s",
          [&](const std::set<int64_t>& lines) {
            ++lookups;
            asked.insert(lines.begin(), lines.end());
            return origins;
          },
          [&](std::string_view text) { written += text; });
      for (size_t at = 0; at < messages.size(); at += piece) {
        remapper.Add(std::string_view(messages).substr(at, piece));
        if (pauses) remapper.Flush(false);
        if (at + piece >= 11 && at < 11) {
          EXPECT_TRUE(written.starts_with("start\nmore\n"));
        }
      }
      remapper.Flush(true);
      EXPECT_EQ(written, expected) << piece << (pauses ? " with pauses" : "");
      EXPECT_EQ(asked, (std::set<int64_t>{2, 5})) << piece;
      if (!pauses) {
        EXPECT_EQ(lookups, 1) << piece;
      }
    }
  }
}

// A line longer than the remapper holds passes unchanged, as it comes, and
// what follows it is remapped again.
TEST(LineMapTest, MessageRemapperPassesLongLines) {
  std::map<int64_t, Origin> origins;
  origins[2] = {2, 20, {}, 0};
  std::string written;
  MessageRemapper remapper(
      "i.lmac", "o.s", [&](const std::set<int64_t>&) { return origins; },
      [&](std::string_view text) { written += text; });
  remapper.Add("o.s:2: held\n");
  const std::string chunk(1 << 16, 'x');
  for (size_t size = 0; size <= MessageRemapper::kRemapLongestLine; size += chunk.size())
    remapper.Add(chunk);
  EXPECT_EQ(written.substr(0, 16), "i.lmac:20: held\n");
  size_t passed = written.size();
  remapper.Add(chunk);
  EXPECT_EQ(written.size(), passed + chunk.size());  // no longer held
  remapper.Add("o.s:2:\no.s:2: after\n");
  remapper.Flush(true);
  EXPECT_TRUE(written.ends_with("x o.s:2:\ni.lmac:20: after\n") ||
              written.ends_with("xo.s:2:\ni.lmac:20: after\n"))
      << written.substr(written.size() - 40);
}

}  // namespace
}  // namespace linemac
