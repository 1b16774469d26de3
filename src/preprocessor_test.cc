/*
 * Checks the macro language from the bottom up: field splitting and marker substitution on their
 * own, then whole inputs through PreprocessText. Most whole inputs are table rows run by
 * ExpectOutputs, which wants status 0 and an empty report besides the exact output. Rows reuse
 * names such as m with different bodies, so they rely on each PreprocessText call starting without
 * macros. Inputs that are too long to write out, or that must fail, are built in code by the last
 * two tests.
 */
#include "preprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preprocess_text.h"
#include "report.h"
#include "scanner.h"
#include "test_util.h"

namespace linemac {
namespace {

TEST(ScannerTest, SplitsFields) {
  struct Case {
    std::string_view line;
    // Where scanning starts: kAfterHash skips the '#', kFirstCharacter does not.
    int64_t pos;
    char delimiter;
    std::vector<std::string_view> fields;  // taken one after the other
  } cases[] = {
      {"#macro a b", kAfterHash, ' ', {"macro", "a", "b", ""}},
      {"#macro  a", kAfterHash, ' ', {"macro", "", "a"}},
      {"#", kAfterHash, ' ', {"", ""}},
      {"x ", kFirstCharacter, ' ', {"x", ""}},
      {"#macro\tx", kAfterHash, ' ', {"macro\tx"}},
  };
  for (const Case& c : cases) {
    // One scanner serves all fields of a case, as each ScanField goes on where the last one
    // stopped. Two blanks in a row enclose an empty field, and a line that is used up keeps giving
    // empty ones.
    Scanner scanner;
    scanner.SetScanLine(c.line, c.pos);
    for (std::string_view field : c.fields) {
      EXPECT_EQ(scanner.ScanField(c.delimiter), field) << "line " << c.line;
    }
  }
}

TEST(SubstituteTest, PutsArgumentsInPlaceOfMarkers) {
  // The third argument looks like a marker itself, which shows that substituted text is not
  // scanned again.
  const std::vector<std::string> args = {"ax", "bx", "\\1", "", "", "", "", "", "", "nine"};
  auto argument = [&](int i) { return std::string_view(args[i]); };
  // A marker takes one digit, so \10 is argument 1 and then a plain 0: "bx0". In x\\y the second
  // backslash is used up as the character after the first, which gives one ERROR, not two.
  struct Case {
    std::string_view body;
    std::string_view result;
  } cases[] = {
      {"mov \\0, \\1", "mov ax, bx"},
      {"\\9", "nine"},
      {"\\3", ""},
      {"a\\b", "aERROR"},
      {"x\\\\y", "xERRORy"},
      {"end\\", "end"},
      {"\\10", "bx0"},
      {"\\2", "\\1"},  // argument text is never scanned for markers
      {"", ""},
      {"plain", "plain"},
  };
  std::string result;
  for (const Case& c : cases) {
    // Substitute only appends, so the last case's text has to go first.
    result.clear();
    Substitute(c.body, argument, result);
    EXPECT_EQ(result, c.result) << "body " << c.body;
  }
}

struct TextCase {
  const char* name;
  std::string_view input;
  std::string_view output;  // LF stands for CR LF
};

void ExpectOutputs(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    TextResult result = PreprocessText(c.input);
    EXPECT_EQ(result.status, 0) << c.name;
    EXPECT_EQ(result.report, "") << c.name;
    EXPECT_EQ(result.output, Crlf(c.output)) << c.name << "\ninput:\n" << c.input;
  }
}

// Nested definitions show how Define works: it stores raw lines up to the first #endmacro, so A
// holds "#macro B", "x" and the terminator. The y after it is ordinary text, the second #endmacro
// does nothing outside an expansion, and B was never defined.
TEST(ProcessLineTest, OrdinaryLinesAndDirectives) {
  ExpectOutputs({
      {"ordinary lines are copied", "a\n  b\nc", "a\n  b\nc\n"},
      {"empty lines leave no trace", "\n\na\n\n", "a\n"},
      {"the walk-through",
       "#macro swap\nxchg \\0, \\1\n#endmacro\nstart:\n#usemacro swap ax,bx\n#usemacro nope\n",
       "start:\nxchg ax, bx\nNO MACRO nope\n"},
      {"# alone is dropped", "#\nx\n", "x\n"},
      {"a blank after # makes no definition", "# macro x\nbody\n#endmacro\n", "body\n"},
      {"directive words are case-sensitive", "#MACRO x\n#Usemacro x\ny\n", "y\n"},
      {"a tab is not a separator", "#macro\tm\nz\n#endmacro\n#usemacro m\n", "z\nNO MACRO m\n"},
      {"unknown directives are dropped", "#include x\n#endmacro\nok\n", "ok\n"},
      {"a trailing text after the name is ignored", "#macro a b c\n1\n#endmacro\n#usemacro a\n",
       "1\n"},
      {"an empty name after two blanks", "#macro  a\ne\n#endmacro\n#usemacro\n#usemacro a\n",
       "e\nNO MACRO a\n"},
      {"no name at all", "#macro\nnone\n#endmacro\n#usemacro\n", "none\n"},
      {"NO MACRO keeps its blank for an empty name", "#usemacro\n", "NO MACRO \n"},
      {"a use before its definition", "#usemacro m\n#macro m\nx\n#endmacro\n#usemacro m\n",
       "NO MACRO m\nx\n"},
      {"the first definition wins",
       "#macro m\none\n#endmacro\n#macro m\ntwo\n#endmacro\n#usemacro m\n", "one\n"},
      {"only a whole #endmacro line ends a definition",
       "#macro m\n#endmacro \n#endmacro x\nafter\n#endmacro\n#usemacro m\nnext\n", "next\n"},
      {"a definition inside a definition is raw text",
       "#macro A\n#macro B\nx\n#endmacro\ny\n#endmacro\n#usemacro B\n", "y\nNO MACRO B\n"},
      {"a definition cut short by the end of the input", "#macro m\nbody", ""},
      {"Ctrl-Z ends a definition", "#macro m\nb\n\x1A#endmacro\n", ""},
  });
}

// A #macro line replayed from a body takes its own body from the input file, not from the stored
// lines. In the last row A fills store entries 0 to 2 and u starts at 3 with "body line"; the
// input ends there, so the expansion of u stops when its cursor reaches 4, the end of the store.
TEST(ProcessLineTest, UsesAndExpansion) {
  ExpectOutputs({
      {"blanks belong to arguments", "#macro m\n[\\0][\\1]\n#endmacro\n#usemacro m a, b\n",
       "[a][ b]\n"},
      {"two blanks before the arguments", "#macro m\n[\\0]\n#endmacro\n#usemacro m  a\n", "[ a]\n"},
      {"ten arguments, the rest ignored",
       "#macro m\n\\0\\1\\2\\3\\4\\5\\6\\7\\8\\9\n#endmacro\n#usemacro m a,b,c,d,e,f,g,h,i,j,k\n",
       "abcdefghij\n"},
      {"a missing argument is empty and its empty line dropped",
       "#macro m\n\\9\n\\0\n#endmacro\n#usemacro m x,y\n", "x\n"},
      {"nested uses with the outer arguments",
       "#macro inner\n<\\0|\\1>\n#endmacro\n#macro outer\n#usemacro inner \\0,\\1\n#endmacro\n"
       "#usemacro outer p,q\n",
       "<p|q>\n"},
      {"a blank in a substituted name splits it",
       "#macro m\n{\\0}\n#endmacro\n#macro o\n#usemacro \\0 z\n#endmacro\n#usemacro o m y\n",
       "{y z}\n"},
      {"an argument that becomes the terminator ends the expansion",
       "#macro m\na\n\\0\nb\n#endmacro\n#usemacro m #endmacro\n", "a\n"},
      {"a stored #endmacro with more text ends the expansion there",
       "#macro m\na\n#endmacro x\nb\n#endmacro\n#usemacro m\n", "a\n"},
      {"a nested terminator ends only the nested expansion",
       "#macro i\nin\n#endmacro\n#macro o\n#usemacro i\nout\n#endmacro\n#usemacro o\n",
       "in\nout\n"},
      {"a replayed definition reads the input file",
       "#macro A\n#macro \\0\n#endmacro\n#usemacro A B\nfrom input\n#endmacro\n#usemacro B\n",
       "from input\n"},
      {"a definition made in an expansion is usable at once",
       "#macro A\n#macro B\n#usemacro B\n#endmacro\n#usemacro A\nbee\n#endmacro\n", "bee\n"},
      {"an unterminated body at the end of the store ends there",
       "#macro A\n#macro u\n#usemacro u\n#endmacro\n#usemacro A\nbody line", "body line\n"},
  });
}

TEST(ProcessLineTest, DeepNestingCompletesAndRunawayRecursionIsStopped) {
  std::string chain;
  const int depth = static_cast<int>(kMaxNestingDepth);
  for (int i = 1; i < depth; ++i) {
    chain +=
        "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) + "\n#endmacro\n";
  }
  chain += "#macro m" + std::to_string(depth) + "\nbottom \\0\n#endmacro\n";
  // All 100,000 expansions are active when the bottom line is reached. The x goes to m1 alone; the
  // inner uses pass no arguments, so \0 is empty there.
  EXPECT_EQ(PreprocessText(chain + "#usemacro m1 x\n").output, Crlf("bottom \n"));

  // One level more is too deep.
  std::string deeper = chain + "#macro m0\n#usemacro m1\n#endmacro\n#usemacro m0\n";
  TextResult result = PreprocessText(deeper);
  // m0 takes the first place, so the use of the last macro finds the depth already at its limit.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.report,
            "Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n");

  TextResult runaway =
      PreprocessText("before\n#macro r\nline\n#usemacro r\n#endmacro\n#usemacro r\n");
  EXPECT_EQ(runaway.status, 1);
  EXPECT_EQ(runaway.report, result.report);
  // Only whole blocks reached the output.
  EXPECT_EQ(runaway.output.size() % kBlockSize, 0u);
  // "before" and "line" with their CR LF are 8 and 6 bytes, 14 together.
  EXPECT_EQ(runaway.output.substr(0, 14), Crlf("before\nline\n"));

  // Arguments that grow at every level are stopped before they fill memory.
  TextResult growing = PreprocessText("#macro g\n#usemacro g \\0" + std::string(1000, 'x') +
                                      "\n#endmacro\n#usemacro g\n");
  // The nth nested use holds 1000 * n bytes. The sum passes 256 MiB at the 733rd, so the byte
  // bound ends this run long before the depth bound would.
  EXPECT_EQ(growing.status, 1);
  EXPECT_EQ(growing.report, result.report);
}

TEST(ProcessLineTest, ThousandsOfMacrosWithManyBodyLines) {
  std::string input;
  for (int i = 0; i < 1500; ++i) {
    input += "#macro m" + std::to_string(i) + "\n";
    for (int j = 0; j < 9; ++j) input += "l" + std::to_string(i) + "_" + std::to_string(j) + "\n";
    input += "#endmacro\n";
  }
  // Each macro stores nine lines and its terminator, 15,000 entries in all. The first and the last
  // macro start at entries 0 and 14,990, so a wrong start index at either end shows in the output.
  input += "#usemacro m0\n#usemacro m1499\n";
  std::string expected;
  for (int j = 0; j < 9; ++j) expected += "l0_" + std::to_string(j) + "\n";
  for (int j = 0; j < 9; ++j) expected += "l1499_" + std::to_string(j) + "\n";
  EXPECT_EQ(PreprocessText(input).output, Crlf(expected));
}

}  // namespace
}  // namespace linemac
