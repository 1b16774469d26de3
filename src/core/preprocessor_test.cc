#include "core/preprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/preprocess_text.h"
#include "core/scanner.h"
#include "language_cases.h"
#include "reference_model.h"
#include "test_util.h"

namespace linemac {
namespace {

// Any key will do: the output never depends on it.
constexpr HashKey kKey{11, 12};

TEST(ScannerTest, SplitsFields) {
  struct Case {
    std::string_view line;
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
    Scanner scanner;
    scanner.SetScanLine(c.line, c.pos);
    for (std::string_view field : c.fields) {
      EXPECT_EQ(scanner.ScanField(c.delimiter), field) << "line " << c.line;
    }
  }
}

TEST(SubstituteTest, PutsArgumentsInPlaceOfMarkers) {
  const std::vector<std::string> args = {"ax", "bx", "\\1", "", "", "", "", "", "", "nine"};
  auto argument = [&](int i) { return std::string_view(args[i]); };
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
      {"\\3\\3x", "x"},  // empty arguments before the first byte
      {"\\", ""},
      {"a\\0\\", "aax"},
  };
  std::string result;
  for (const Case& c : cases) {
    // Lines are substituted as the store compiles them.
    BodyLines store;
    StorePosition position = store.Append(c.body);
    std::string_view line = store.LineAt(&position);
    result.clear();
    Substitute(line, BodyLines::Pieces(line), argument, result);
    EXPECT_EQ(result, c.result) << "body " << c.body;
    EXPECT_EQ(SubstitutedSize(line, BodyLines::Pieces(line), argument), c.result.size());
    int first = c.result.empty() ? -1 : static_cast<unsigned char>(c.result[0]);
    EXPECT_EQ(FirstSubstitutedByte(line, BodyLines::Pieces(line), argument), first) << c.body;
  }
}

// A use walks a body from record to record; a line with many markers has
// pieces wider than one size byte can tell. The first backslash stands
// first, inside and last in lines short and long, where the search for it
// changes its steps.
TEST(BodyLinesTest, RecordsFollowEachOtherWhateverTheirPiecesTake) {
  std::string many_markers;
  for (int i = 0; i < 100; ++i) many_markers += "<\\" + std::to_string(i % 10);
  std::vector<std::string> lines = {"first \\1", many_markers, "", "#endmacro", "last\\"};
  for (size_t size : {1, 3, 4, 7, 8, 12, 15, 16, 17, 31, 63, 64, 65, 70}) {
    for (size_t at : {size_t{0}, size / 2, size - 1}) {
      std::string line(size, '5');  // a backslash before a digit: that argument
      line[at] = '\\';
      lines.push_back(line);
    }
  }
  BodyLines store;
  std::vector<StorePosition> starts;
  for (const std::string& line : lines) starts.push_back(store.Append(line));
  auto argument = [](int i) { return std::string_view("0123456789").substr(i, 1); };
  StorePosition position = starts[0];
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(position, starts[i]);
    std::string_view line = store.LineAt(&position);
    EXPECT_EQ(line, lines[i]);
    std::string expected = lines[i];
    for (size_t at; (at = expected.find('\\')) != std::string::npos;)
      expected.replace(at, 2, at + 1 < expected.size() ? expected.substr(at + 1, 1) : "");
    std::string result;
    Substitute(line, BodyLines::Pieces(line), argument, result);
    EXPECT_EQ(result, expected) << "line " << i;
  }
  EXPECT_EQ(position, store.End());
}

TEST(ProcessLineTest, LanguageCases) {
  std::vector<LanguageCase> cases = ReadLanguageCases(LINEMAC_LANGUAGE_CASES);
  ASSERT_FALSE(cases.empty());
  for (const LanguageCase& c : cases) {
    TextResult result = PreprocessText(c.input, kKey);
    EXPECT_EQ(result.report, c.report) << c.name;
    EXPECT_EQ(result.status, c.report.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(Visible(result.output), Visible(c.output)) << c.name << "\ninput:\n" << c.input;
  }
}

TEST(ProcessLineTest, CtrlZEndsADefinition) {
  EXPECT_EQ(PreprocessText("#macro m\nb\n\x1A#endmacro\n#usemacro m\n", kKey).output, "");
}

TEST(ProcessLineTest, DeepNestingCompletesAndRunawayRecursionIsStopped) {
  std::string chain;
  const int depth = static_cast<int>(kMaxNestingDepth);
  for (int i = 1; i < depth; ++i) {
    chain +=
        "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) + "\n#endmacro\n";
  }
  chain += "#macro m" + std::to_string(depth) + "\nbottom \\0\n#endmacro\n";
  EXPECT_EQ(PreprocessText(chain + "#usemacro m1 x\n", kKey).output, Crlf("bottom \n"));

  // One level more is too deep.
  std::string deeper = chain + "#macro m0\n#usemacro m1\n#endmacro\n#usemacro m0\n";
  TextResult result = PreprocessText(deeper, kKey);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.report,
            "Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n");

  // A runaway that writes: only whole blocks reached the output.
  TextResult runaway =
      PreprocessText("before\n#macro r\nline\n#usemacro r\n#endmacro\n#usemacro r\n", kKey);
  EXPECT_EQ(runaway.report, result.report);
  EXPECT_EQ(runaway.output.size() % kBlockSize, 0u);
  EXPECT_EQ(runaway.output.substr(0, 14), Crlf("before\nline\n"));
}

// Bodies used again and again, so that their runs of ordinary lines are
// compiled and replayed: the output is the model's, whatever the lines hold
// and wherever a run ends.
TEST(ProcessLineTest, RepeatedUsesWriteWhatTheModelWrites) {
  const std::string long_line(5000, 'L');
  std::string many_lines;
  // Each of the ten markers in turn, in a run long enough to be cut.
  for (int i = 0; i < 400; ++i)
    many_lines += "line " + std::to_string(i) + " \\" + std::to_string(i % 10) + "\n";
  const std::string bodies[] = {
      "a \\0 b \\1\nsecond\n\nthird \\9\n",
      "x\\qy\nend\\\n\\0 first\n",
      "one\n#usemacro inner \\1\ntwo \\0\n",
      "\\1\n\n\\0\n",
      "head\n#endmacro x\nnever\n",
      long_line + "\n\\0\n" + long_line + " \\1\n",
      "short \\0\n" + long_line + "\nafter\n",
      many_lines,
      "\n\n",
  };
  const std::string argument_lists[] = {
      "",
      ",",
      std::string(17, 'q') + "," + std::string(40, 'r'),
      std::string(1000, 's') + "," + std::string(16, 't'),
      std::string(2000, 'u') + ",v",
      "1,2,3,4,5,6,7,8,9,10,11,12",
      ",,,,,,,,,,,",
  };
  for (const std::string& body : bodies) {
    std::string input = "#macro inner\n(\\0)\n#endmacro\n#macro m\n" + body + "#endmacro\n";
    for (int i = 0; i < 5; ++i) {
      input += "#usemacro m a" + std::to_string(i) + ",#b\n";
      if (i == 2) input += "between\n";
    }
    input += "#usemacro m #endmacro,\n#usemacro m\n";
    // Arguments past a 16-byte move, past the output buffer's room, past the
    // copy made of a short use, and cut by a tenth comma.
    for (const std::string& arguments : argument_lists) input += "#usemacro m " + arguments + "\n";
    TextResult real = PreprocessText(input, kKey);
    EXPECT_EQ(Visible(real.output),
              Visible(ModelPreprocess(input, kMaxNestingDepth, kExpansionMemory).output))
        << body;
  }
  // A body that met the end of the input ends with the store, at each use.
  std::string unterminated = "#macro a\n#macro b\n";
  for (int i = 0; i < 4; ++i) unterminated += "#usemacro b n" + std::to_string(i) + "\n";
  unterminated += "#endmacro\n#usemacro a\nx \\0\n\ny\n";
  TextResult real = PreprocessText(unterminated, kKey);
  EXPECT_EQ(Visible(real.output),
            Visible(ModelPreprocess(unterminated, kMaxNestingDepth, kExpansionMemory).output));
}

// Names that start with one another, used again and in turns: the name
// whose program was kept last stands for no other, whatever follows it.
TEST(ProcessLineTest, UsesOfNamesThatStartAlikeWriteWhatTheModelWrites) {
  const std::string sixteen(16, 'n');
  const std::string names[] = {"m", "mm", sixteen, sixteen + "n", sixteen.substr(0, 15)};
  std::string input;
  for (const std::string& name : names)
    input += "#macro " + name + "\n" + name + " \\0\n#endmacro\n";
  const std::string fields[] = {"m x",
                                "mm x",
                                "m",
                                "mm",
                                "m  x",
                                "mmm x",
                                "m\tx",
                                sixteen + " x",
                                sixteen + "n x",
                                sixteen.substr(0, 15) + " x",
                                sixteen,
                                sixteen + "nn"};
  for (const std::string& first : fields) {
    for (const std::string& second : fields) {
      input += "#usemacro " + first + "\n#usemacro " + first + "\n#usemacro " + second + "\n";
    }
  }
  TextResult real = PreprocessText(input, kKey);
  EXPECT_EQ(Visible(real.output),
            Visible(ModelPreprocess(input, kMaxNestingDepth, kExpansionMemory).output));
}

// A use written at once from the program kept for its name, after the
// compiled runs were dropped for the room their programs took: the program
// is looked for again.
TEST(ProcessLineTest, UsesAfterTheCompiledRunsAreDroppedWriteWhatTheModelWrites) {
  const std::string wide(1200, 'w');
  std::string input;
  for (int i = 0; i < 300; ++i) {
    input += "#macro m" + std::to_string(i) + "\n";
    for (int j = 0; j < 3; ++j)
      input += wide + std::to_string(i) + " \\" + std::to_string(j) + "\n";
    input += "#endmacro\n";
  }
  for (int k = 0; k < 3; ++k) input += "#usemacro m0 a" + std::to_string(k) + ",b,c\n";
  // Each met twice: compiled, never written at once, until the programs
  // pass their room and are dropped.
  for (int i = 1; i < 300; ++i)
    for (int k = 0; k < 2; ++k) input += "#usemacro m" + std::to_string(i) + " x,y,z\n";
  input += "#usemacro m0 last,b,c\n#usemacro m0 after,b,c\n";
  std::string output = PreprocessText(input, kKey).output;
  std::string expected = ModelPreprocess(input, kMaxNestingDepth, kExpansionMemory).output;
  // Megabytes each: only where they part is shown.
  auto parted = std::mismatch(output.begin(), output.end(), expected.begin(), expected.end());
  EXPECT_TRUE(output == expected) << "they part at byte " << parted.first - output.begin();
}

TEST(ProcessLineTest, ThousandsOfMacrosWithManyBodyLines) {
  std::string input;
  for (int i = 0; i < 1500; ++i) {
    input += "#macro m" + std::to_string(i) + "\n";
    for (int j = 0; j < 9; ++j) input += "l" + std::to_string(i) + "_" + std::to_string(j) + "\n";
    input += "#endmacro\n";
  }
  input += "#usemacro m0\n#usemacro m1499\n";
  std::string expected;
  for (int j = 0; j < 9; ++j) expected += "l0_" + std::to_string(j) + "\n";
  for (int j = 0; j < 9; ++j) expected += "l1499_" + std::to_string(j) + "\n";
  EXPECT_EQ(PreprocessText(input, kKey).output, Crlf(expected));
}

}  // namespace
}  // namespace linemac
