#include "lsp/lsp_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemac {
namespace {

constexpr HashKey kKey{19, 20};

// Macro a0 writes x; each a<i> uses a<i-1> twice; the last line uses a<levels>.
std::string Doubling(int levels) {
  std::string text = "#macro a0\nx\n#endmacro\n";
  for (int i = 1; i <= levels; ++i) {
    std::string inner = "#usemacro a" + std::to_string(i - 1) + "\n";
    text += "#macro a" + std::to_string(i) + "\n" + inner + inner + "#endmacro\n";
  }
  return text + "#usemacro a" + std::to_string(levels) + "\n";
}

std::vector<std::string> Tags(const Document& document) {
  std::vector<std::string> tags;
  for (const Diagnostic& diagnostic : document.check().diagnostics) tags.push_back(diagnostic.tag);
  return tags;
}

// An expansion that would write 2^40 lines, and a body that uses itself: the
// analysis stops where the check does, and a hover's expansion shows the
// first lines without running on.
TEST(LspDocumentTest, EndlessExpansionsStopAtTheChecksBound) {
  CheckLimits limits;
  limits.replayed_lines = 100'000;
  std::string body;
  for (int i = 0; i < 100; ++i) body += "line " + std::to_string(i) + "\n";
  struct Case {
    std::string text;
    std::string tag;
    std::string first;  // the first line the last use writes
  } cases[] = {
      {Doubling(40), "expansion-limit", "x"},
      {"#macro r\n" + body + "#usemacro r\n#endmacro\n#usemacro r\n", "runaway-recursion",
       "line 0"},
  };
  for (const Case& c : cases) {
    Document document(c.text, kKey, limits);
    EXPECT_EQ(Tags(document), std::vector<std::string>{c.tag});
    std::vector<std::string> lines = document.Expansion(document.LineCount() - 2, 3, 200);
    ASSERT_EQ(lines.size(), 4u) << c.tag;
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[3], "\u2026");
  }
}

// What one use writes: in every replay of its line, through any depth of
// nesting, cut to the lines and bytes asked for.
TEST(LspDocumentTest, ExpansionOfOneUse) {
  std::string chain;
  for (int i = 0; i < 10; ++i)
    chain +=
        "#macro c" + std::to_string(i) + "\n#usemacro c" + std::to_string(i + 1) + "\n#endmacro\n";
  chain += "#macro c10\ndeep\n#endmacro\n#usemacro c0\n";
  std::string long_line(100'000, 'y');
  struct Case {
    std::string text;
    int64_t line;
    std::vector<std::string> lines;
  } cases[] = {
      {"#usemacro zz\n", 0, {"NO MACRO zz"}},
      {"#macro m\nmov \\0, \\1\n#endmacro\n#usemacro m ax,bx\n", 3, {"mov ax, bx"}},
      // The outermost of eleven nested uses.
      {chain, 33, {"deep"}},
      // A use in a body, replayed by two uses of that body.
      {"#macro two\n#usemacro one \\0\n#endmacro\n#macro one\nv\\0\n#endmacro\n"
       "#usemacro two 1\n#usemacro two 2\n",
       1,
       {"v1", "v2"}},
      {"#macro m\na\nb\nc\nd\n#endmacro\n#usemacro m\n", 6, {"a", "b", "c", "\u2026"}},
      {"#macro m\n" + long_line + "\n#endmacro\n#usemacro m\n",
       3,
       {std::string(200, 'y') + "\u2026"}},
      // Cut before a character, not inside it.
      {"#macro m\n" + std::string(199, 'y') + "\xc3\xa9\n#endmacro\n#usemacro m\n",
       3,
       {std::string(199, 'y') + "\u2026"}},
      {"#macro m\nx\n#endmacro\n#usemacro m\n", 0, {}},  // not a use
  };
  for (const Case& c : cases) {
    Document document(c.text, kKey);
    EXPECT_EQ(document.Expansion(c.line, 3, 200), c.lines) << c.text.substr(0, 80);
  }
}

// What the analysis keeps of each use at the top level is what a hover's
// own run finds, on every line, whatever the uses write.
TEST(LspDocumentTest, HoversOnUsesAtTheTopLevelNeedNoRunOfTheirOwn) {
  std::string twenty_five;
  for (int i = 0; i < 25; ++i) twenty_five += "line " + std::to_string(i) + " \\0\n";
  const std::string long_line(300, 'y');
  const std::string texts[] = {
      "#macro m\nx \\0\r\ny\n#endmacro\n#usemacro m a\nplain\n#usemacro m b\n",
      // Nested uses, one of them of a name not defined, and one not defined
      // at the top level.
      std::string(
          "#macro in\n<\\0>\n#usemacro nope\n#endmacro\n#macro out\n#usemacro in \\0\nafter\n") +
          "#endmacro\n#usemacro out q\n#usemacro nope z\n#usemacro out r\n",
      // More lines than a hover shows, and exactly as many; longer lines.
      "#macro many\n" + twenty_five + "#endmacro\n#usemacro many a\n#macro twenty\n" +
          twenty_five.substr(0, twenty_five.find("line 20")) + "#endmacro\n#usemacro twenty b\n" +
          "#macro wide\n" + long_line + "\xc3\xa9\\0\n#endmacro\n#usemacro wide " + long_line +
          "\n",
      // A definition made by an expansion, a redefinition, a use in a body,
      // lines that replay empty, CRs alone, and a last line without LF.
      std::string("#macro def\n#macro \\0\n#endmacro\n#usemacro def made\nbody \\0\n#endmacro\n") +
          "#usemacro made 1\n#macro made\nother\n#endmacro\n#usemacro made 2\n#macro wrap\n" +
          "#usemacro made \\0\n\\1\n#endmacro\n#usemacro wrap 3\n#usemacro wrap 4,\r\r\n" +
          "#usemacro made 5",
      "#macro m\nx\n#endmacro\n#usemacro m\n#usemacro m",
      // A run that stops at its bound, and one that ends in a stack overflow.
      Doubling(30),
      "#macro r\n#usemacro r\n#endmacro\n#usemacro m\n#usemacro r\n",
  };
  CheckLimits limits;
  limits.replayed_lines = 1'000;
  for (const std::string& text : texts) {
    Document document(text, kKey, limits);
    for (int64_t line = 0; line <= document.LineCount(); ++line) {
      EXPECT_EQ(document.Expansion(line, kHoverLines, kHoverBytes),
                UseExpansion(text, line, limits, kKey, kHoverLines, kHoverBytes))
          << text.substr(0, 80) << " on line " << line;
    }
  }
}

// A whole expansion ends at the bounds asked for, a line at a time, or where
// the run stops: at the check's bound on replayed lines, or where linemac's
// own run ends.
TEST(LspDocumentTest, WholeExpansionsEndAtTheirBounds) {
  CheckLimits limits;
  limits.replayed_lines = 1'000;
  const std::string lines = "#macro m\naa\nbbbb\ncc\n#endmacro\n#usemacro m\n";
  // A use of `m` costs its name's byte for each line.
  auto bounded = [](size_t max_lines, size_t max_bytes) {
    ExpansionBounds bounds;
    bounds.max_lines = max_lines;
    bounds.max_bytes = max_bytes;
    bounds.with_uses = true;
    return bounds;
  };
  struct Case {
    std::string text;
    ExpansionBounds bounds;
    std::vector<std::string> lines;
    ExpansionEnd end;
  } cases[] = {
      {lines, bounded(3, SIZE_MAX), {"aa", "bbbb", "cc"}, ExpansionEnd::kWhole},
      {lines, bounded(2, SIZE_MAX), {"aa", "bbbb"}, ExpansionEnd::kBounds},
      {lines, bounded(SIZE_MAX, 3 + 5 + 3), {"aa", "bbbb", "cc"}, ExpansionEnd::kWhole},
      {lines, bounded(SIZE_MAX, 3 + 5 + 2), {"aa", "bbbb"}, ExpansionEnd::kBounds},
      {lines, bounded(SIZE_MAX, 3 + 4), {"aa"}, ExpansionEnd::kBounds},
      {lines, bounded(SIZE_MAX, 0), {}, ExpansionEnd::kBounds},
      // 2^20 leaves that write nothing.
      {Doubling(20).replace(10, 1, ""),
       bounded(SIZE_MAX, SIZE_MAX),
       {},
       ExpansionEnd::kReplayLimit},
      {"#macro r\nr\n#usemacro r\n#endmacro\n#usemacro r\n",
       bounded(3, SIZE_MAX),
       {"r", "r", "r"},
       ExpansionEnd::kBounds},
  };
  for (const Case& c : cases) {
    Document document(c.text, kKey, limits);
    UseLines expansion = document.Expand(document.LineCount() - 2, c.bounds);
    std::vector<std::string> texts;
    for (const ExpandedLine& line : expansion.lines) texts.push_back(line.text);
    EXPECT_EQ(texts, c.lines) << c.text.substr(0, 60);
    EXPECT_EQ(expansion.end, c.end) << c.text.substr(0, 60);
  }
  Document document(Doubling(20).replace(10, 1, ""), kKey, limits);
  EXPECT_EQ(document.Expand(document.LineCount() - 2, bounded(1, 1)).stopped_at,
            document.LineCount() - 1);
  // Linemac itself ends a recursion that writes little at its nesting bound.
  Document deep("#macro r\n#usemacro r\n#endmacro\nfirst\n#usemacro r\n", kKey);
  EXPECT_EQ(deep.Expand(4, bounded(SIZE_MAX, SIZE_MAX)).end, ExpansionEnd::kStackOverflow);
}

}  // namespace
}  // namespace linemac
