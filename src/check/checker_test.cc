#include "check/checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/check_text.h"
#include "companions/excerpt.h"
#include "fake_file.h"
#include "test_util.h"

namespace linemac {
namespace {

constexpr HashKey kKey{15, 16};

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Diagnose(const std::string& name, std::string_view text) {
  std::string printed;
  for (const Diagnostic& diagnostic : CheckText(text, kKey).diagnostics)
    printed += FormatGcc(name, diagnostic);
  return printed;
}

// Each NAME.lmac of tests/check gives exactly NAME.expected.
TEST(CheckerTest, FixturesGiveTheirExpectedDiagnostics) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LINEMAC_CHECK_CASES)) {
    if (entry.path().extension() != ".lmac") continue;
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".expected");
    std::string name = entry.path().filename().string();
    EXPECT_EQ(Diagnose(name, Read(entry.path())), Read(expected)) << name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Each fix, made on its line of the file, gives the line meant; stray CRs
// before the edit shift it, and a line that substitution built gets none.
TEST(CheckerTest, CommentLinesGiveTheSameDiagnosticsWhereverTheBlocksCutThem) {
  // The run leaves most comment lines untold, settling each by its first
  // bytes where the block at hand holds them: moved across the block's
  // end, every line keeps its diagnostics, and a stray CR in a comment
  // that goes untold, the last line too, is still found.
  const std::string comments =
      "# plain comment\n# macro m\n#  \tdefine X\n# if 1\n# ab\rc\n#   Usemacro q\n"
      "# x" +
      std::string(150, 'y') + "\n# " + std::string(140, ' ') + "endmacro\n# zz\rat the end";
  constexpr size_t kBlockBytes = 128;  // what the run reads at a time
  const std::string expected = Diagnose("t", "\n" + comments);
  EXPECT_NE(expected.find("[near-directive]"), std::string::npos);
  EXPECT_NE(expected.find("[c-directive-dropped]"), std::string::npos);
  EXPECT_NE(expected.find("t:10:5: warning"), std::string::npos) << expected;
  for (size_t pad = 1; pad <= 2 * kBlockBytes; ++pad)
    EXPECT_EQ(Diagnose("t", std::string(pad, 'p') + "\n" + comments), expected) << pad;
}

TEST(CheckerTest, FixesEditTheirLine) {
  std::string text =
      "#macro epilogue\n"
      "ret\n"
      "#endmacro\t; end\n"
      "#endmacro\n"
      "#macro at\n"
      "#\\0 x\n"
      "#endmacro\n"
      "#usemacro epilouge\n"
      "#u\rsemacr\r x\n"
      "#macro\tm\n"
      "#ifdef DEBUG\n"
      "#usemacro at Macro\n";
  struct Expected {
    int64_t line;
    std::string tag;
    const char* fixed;  // null: no fix
  } expected[] = {
      {3, "inexact-endmacro", "#endmacro"},
      {8, "undefined-macro", "#usemacro epilogue"},
      {9, "near-directive", "#usemacro x"},
      {10, "near-directive", "#macro m"},
      {11, "c-directive-dropped", " #ifdef DEBUG"},
      {6, "near-directive", nullptr},  // '#Macro x', built from '#\0 x'
  };
  std::vector<std::string> lines;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  std::vector<Diagnostic> diagnostics = CheckText(text, kKey).diagnostics;
  for (const Expected& e : expected) {
    auto found = std::find_if(diagnostics.begin(), diagnostics.end(), [&](const Diagnostic& d) {
      return d.line == e.line && d.tag == e.tag;
    });
    ASSERT_NE(found, diagnostics.end()) << e.line << " " << e.tag;
    if (!e.fixed) {
      EXPECT_FALSE(found->fix) << e.line;
      continue;
    }
    ASSERT_TRUE(found->fix) << e.line;
    const DiagnosticFix& fix = *found->fix;
    std::string line = lines[e.line - 1];
    line.replace(fix.begin - 1, fix.end - fix.begin, fix.replacement);
    EXPECT_EQ(line, e.fixed) << e.line << " " << fix.title;
    EXPECT_FALSE(fix.title.empty());
  }
}

// Realistic files: the examples are clean but for the undefined use that
// swap.lmac shows on purpose.
TEST(CheckerTest, TheExamples) {
  for (const auto& entry : std::filesystem::directory_iterator(LINEMAC_EXAMPLES)) {
    if (entry.path().extension() != ".lmac") continue;
    std::string name = entry.path().filename().string();
    EXPECT_EQ(Diagnose(name, Read(entry.path())),
              name != "swap.lmac" ? ""
                                  : "swap.lmac:6:1: warning: 'nope' is not defined here: the "
                                    "output gets the line 'NO MACRO nope' [undefined-macro]\n")
        << name;
  }
}

// Names defined by a replayed line once the input has ended get empty bodies
// that share one start, of which the tracker keeps only the first: each one
// is still suggested for an undefined use, the first defined first.
TEST(CheckerTest, SuggestsNamesWhoseBodiesShareTheirStart) {
  std::string printed = Diagnose("s",
                                 "#macro outer\n#macro abcd\n#macro abce\n#usemacro abcex\n"
                                 "#usemacro abcdx\n#usemacro abcf\n#endmacro\n#usemacro outer\n");
  for (const char* suggestion :
       {"'NO MACRO abcex'; did you mean 'abce'?", "'NO MACRO abcdx'; did you mean 'abcd'?",
        "'NO MACRO abcf'; did you mean 'abcd'?"})
    EXPECT_NE(printed.find(suggestion), std::string::npos) << suggestion << "\n" << printed;
}

TEST(CheckerTest, JsonHoldsEveryField) {
  CheckResult result = CheckText("#macro m\n\\q\"\n#endmacro\n#macro m\n#endmacro\n", kKey);
  ASSERT_EQ(result.diagnostics.size(), 2u);
  EXPECT_EQ(FormatJson("a \"b\".lmac", result.diagnostics[1]),
            "{\"file\":\"a \\\"b\\\".lmac\",\"line\":4,\"column\":1,\"severity\":\"warning\","
            "\"tag\":\"redefinition\",\"message\":\"'m' is already defined: this definition is "
            "ignored, and uses expand the first one\",\"notes\":[{\"file\":\"a \\\"b\\\".lmac\","
            "\"line\":1,\"message\":\"first defined here\"}]}\n");
}

TEST(CheckerTest, DeepRunawayNamesItsCycleOnce) {
  std::string chain;
  for (int i = 0; i < 5; ++i)
    chain +=
        "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) + "\n#endmacro\n";
  chain += "#macro m5\n#usemacro m2\n#endmacro\n#usemacro m0\n";
  EXPECT_EQ(Diagnose("r", chain),
            "r:19:1: error: runaway recursion: the run ends with \"Stack overflow\"; the macros "
            "that use each other: m2 -> m3 -> m4 -> m5 -> m2 [runaway-recursion]\n");
}

// What the markers of a body say of its uses stays with its macro among
// hundreds, redefinitions between them: macro k's body takes up to \(k % 4)
// and its one use passes (k % 5) arguments.
TEST(CheckerTest, MarkerNotesFollowEachMacroAmongMany) {
  std::string text;
  std::vector<std::string> expected;
  int line = 0;
  auto add = [&](const std::string& added) {
    text += added + "\n";
    ++line;
  };
  for (int k = 0; k < 300; ++k) {
    std::string name = "m" + std::to_string(k);
    add("#macro " + name);
    int marker_line = line + 1;
    add("x \\" + std::to_string(k % 4));
    add("#endmacro");
    if (k % 7 == 0) {  // defined again: the first body stays
      add("#macro " + name);
      add("\\9");
      add("#endmacro");
    }
    std::string arguments;
    for (int i = 0; i < k % 5; ++i) arguments += i == 0 ? " a" : ",a";
    add("#usemacro " + name + arguments);
    if (k % 5 > k % 4 + 1 && k % 5 >= 2)
      expected.push_back(std::to_string(line) + " arguments-split");
    if (k % 4 >= k % 5) expected.push_back(std::to_string(marker_line) + " marker-never-given");
  }
  std::vector<std::string> told;
  for (const Diagnostic& diagnostic : CheckText(text, kKey).diagnostics)
    if (diagnostic.tag != "redefinition")
      told.push_back(std::to_string(diagnostic.line) + " " + diagnostic.tag);
  std::sort(told.begin(), told.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(told, expected);
}

TEST(CheckerTest, DiagnosticsAreCapped) {
  std::string many;
  for (size_t i = 0; i < kMaxDiagnostics + 5; ++i) many += "#usemacro u" + std::to_string(i) + "\n";
  CheckResult result = CheckText(many, kKey);
  EXPECT_EQ(result.diagnostics.size(), kMaxDiagnostics);
  EXPECT_EQ(result.omitted, 5u);
}

// A run's error is never lost behind the warnings that came first.
TEST(CheckerTest, ErrorsAreKeptPastTheCap) {
  std::string warnings;
  for (size_t i = 0; i < kMaxDiagnostics + 1; ++i) warnings += "#Macro\n";
  CheckResult runaway =
      CheckText(warnings + "#macro r\n#usemacro r\n#endmacro\n#usemacro r\n", kKey);
  ASSERT_EQ(runaway.diagnostics.size(), kMaxDiagnostics + 1);
  EXPECT_EQ(runaway.omitted, 1u);
  EXPECT_EQ(FormatGcc("f", runaway.diagnostics.back()),
            "f:10005:1: error: runaway recursion: the run ends with \"Stack overflow\"; the "
            "macros that use each other: r -> r [runaway-recursion]\n");

  FakeFileSystem files;
  files.AddFile("in", warnings);
  files.FailAt(FileOperation::kCloseInput, 1, IoError::Other(5));
  CheckResult io = CheckFile(files, "in", {}, HashKey{});
  ASSERT_EQ(io.diagnostics.size(), kMaxDiagnostics + 1);
  EXPECT_EQ(FormatGcc("f", io.diagnostics.front()), "f: error: I/O error 5. [io-error]\n");
}

// However long a name or a line, a diagnostic quotes a bounded excerpt of it.
TEST(CheckerTest, MessagesQuoteBoundedExcerpts) {
  const std::string n(100'000, 'n');
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"undefined-macro", "#usemacro " + n + "\n"},
      {"near-directive", "#macro\t" + n + "\n"},
      {"redefinition", "#macro " + n + "\n#endmacro\n#macro " + n + "\n#endmacro\n"},
      {"too-many-arguments", "#macro m\n#endmacro\n#usemacro m ,,,,,,,,,," + n + "\n"},
      {"unterminated-body", "#macro " + n + "\nx\n"},
      {"inexact-endmacro", "#macro " + n + "\n#endmacro x\n#endmacro\n"},
      {"runaway-recursion",
       "#macro " + n + "\n#usemacro " + n + "\n#endmacro\n#usemacro " + n + "\n"},
      {"marker-never-given", "#macro " + n + "\n\\5\n#endmacro\n#usemacro " + n + "\n"},
      {"expansion chain", "#macro " + n + "\n#usemacro x\n#endmacro\n#usemacro " + n + "\n"},
  };
  constexpr size_t kBound = 2 * kExcerptBytes + 200;
  for (const Case& c : cases) {
    CheckResult result = CheckText(c.input, kKey);
    ASSERT_FALSE(result.diagnostics.empty()) << c.what;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      EXPECT_LT(diagnostic.message.size(), kBound) << c.what << ": " << diagnostic.message;
      bool excerpted = diagnostic.message.find("nnnn\u2026") != std::string::npos;
      for (const DiagnosticNote& note : diagnostic.notes) {
        EXPECT_LT(note.message.size(), kBound) << c.what << ": " << note.message;
        excerpted = excerpted || note.message.find("nnnn\u2026") != std::string::npos;
      }
      EXPECT_TRUE(excerpted) << c.what << ": " << diagnostic.message;
    }
  }
  // An excerpt never splits a UTF-8 sequence, and valid UTF-8 is shown as it is.
  std::string e;
  for (int i = 0; i < 40; ++i) e += "\u00e9";
  EXPECT_EQ(Diagnose("f", "#usemacro " + e + "\n#usemacro caf\u00e9\xff\n"),
            "f:1:1: warning: '" + e.substr(0, 64) +
                "\u2026' is not defined here: the output gets the line 'NO MACRO " +
                e.substr(0, 64) +
                "\u2026' [undefined-macro]\n"
                "f:2:1: warning: 'caf\u00e9\\xFF' is not defined here: the output gets the line "
                "'NO MACRO caf\u00e9\\xFF' [undefined-macro]\n");
}

// JSON holds the file's bytes: valid UTF-8 as it is, any other byte XX as
// \udcXX, and control characters escaped.
TEST(CheckerTest, JsonStringsAreUtf8WithEscapedBytes) {
  Diagnostic diagnostic{0, 0, Severity::kError, "io-error", "File not found.", {}, {}};
  struct Case {
    std::string file;
    std::string json;
  } cases[] = {
      {"\u00fcn\u00ef.lmac", "\u00fcn\u00ef.lmac"},
      {"a\xff"
       "b\xc3(.lmac",
       "a\\udcffb\\udcc3(.lmac"},
      {"\xed\xa0\x80", "\\udced\\udca0\\udc80"},  // an encoded surrogate is not UTF-8
      {"\xc0\xaf", "\\udcc0\\udcaf"},             // nor is an overlong form
      {"t\tq\"\x7f", "t\\u0009q\\\"\\u007f"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatJson(c.file, diagnostic),
              "{\"file\":\"" + c.json +
                  "\",\"line\":0,\"column\":0,\"severity\":\"error\",\"tag\":\"io-error\","
                  "\"message\":\"File not found.\",\"notes\":[]}\n")
        << Visible(c.file);
  }
}

// A name's bytes reach the JSON message as they are, so that a byte B6 and
// the text "\xB6" differ there; the gcc format quotes both alike.
TEST(CheckerTest, JsonMessagesKeepTheBytesOfNames) {
  CheckResult result = CheckText("#usemacro a\xB6\tb\n#usemacro a\\xB6\\x09b\n", kKey);
  ASSERT_EQ(result.diagnostics.size(), 2u);
  const std::string shown =
      "'a\\xB6\\x09b' is not defined here: the output gets the line "
      "'NO MACRO a\\xB6\\x09b' [undefined-macro]\n";
  EXPECT_EQ(FormatGcc("f", result.diagnostics[0]), "f:1:1: warning: " + shown);
  EXPECT_EQ(FormatGcc("f", result.diagnostics[1]), "f:2:1: warning: " + shown);
  auto message = [](const Diagnostic& diagnostic) {
    std::string json = FormatJson("f", diagnostic);
    size_t start = json.find("\"message\":");
    return json.substr(start, json.find(",\"notes\"") - start);
  };
  EXPECT_EQ(message(result.diagnostics[0]),
            "\"message\":\"'a\\udcb6\\u0009b' is not defined here: the output gets the line "
            "'NO MACRO a\\udcb6\\u0009b'\"");
  EXPECT_EQ(message(result.diagnostics[1]),
            "\"message\":\"'a\\\\xB6\\\\x09b' is not defined here: the output gets the "
            "line 'NO MACRO a\\\\xB6\\\\x09b'\"");
  // A note that names a macro keeps its bytes too.
  CheckResult chain = CheckText("#macro \xB6\n#Macro\n#endmacro\n#usemacro \xB6\n", kKey);
  ASSERT_EQ(chain.diagnostics.size(), 1u);
  EXPECT_NE(FormatJson("f", chain.diagnostics[0]).find("in the expansion of '\\udcb6' used"),
            std::string::npos);
  EXPECT_NE(FormatGcc("f", chain.diagnostics[0]).find("in the expansion of '\\xB6' used"),
            std::string::npos);
}

// Past a Ctrl-Z end the input is counted exactly up to 1 MiB, and beyond
// that only as "more than" the bound.
TEST(CheckerTest, CtrlZCountsABoundedRest) {
  struct Case {
    size_t after;
    std::string count;
  } cases[] = {
      {1, "the 1 byte after it is"},
      {(1 << 20) - 1, "the 1048575 bytes after it are"},
      {1 << 20, "the 1048576 bytes after it are"},
      {(1 << 20) + 1, "more than 1048576 bytes after it are"},
      {3 << 20, "more than 1048576 bytes after it are"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Diagnose("f", "a\n\x1a" + std::string(c.after, 'z')),
              "f:2:1: warning: a Ctrl-Z at the start of this line ends the input: " + c.count +
                  " never read [ctrl-z]\n")
        << c.after;
  }
}

// One use that replays more body lines than the bound ends the check with an
// error and its chain of uses; with a cycle among them, as runaway recursion.
TEST(CheckerTest, ReplayedLinesAreBounded) {
  std::string doubling = "#macro d0\nline\n#endmacro\n";
  for (int i = 1; i <= 40; ++i) {
    std::string name = "d" + std::to_string(i), inner = "d" + std::to_string(i - 1);
    doubling +=
        "#macro " + name + "\n#usemacro " + inner + "\n#usemacro " + inner + "\n#endmacro\n";
  }
  doubling += "#usemacro d40\n";
  CheckLimits limits;
  limits.replayed_lines = 1000;
  std::string printed;
  for (const Diagnostic& diagnostic : CheckText(doubling, kKey, limits).diagnostics)
    printed += FormatGcc("f", diagnostic);
  EXPECT_TRUE(printed.starts_with(
      "f:164:1: error: this use replays more than 1000 body lines; the check stops here, while "
      "linemac would go on writing [expansion-limit]\n"
      "f:6: note: in the expansion of 'd0' used here\n"
      "f:9: note: in the expansion of 'd1' used here\n"))
      << printed;
  EXPECT_TRUE(printed.ends_with("f:164: note: and 33 more expansions, the outermost used here\n"))
      << printed;

  CheckResult deep =
      CheckText("#macro r\nx\nx\n#usemacro r\n#endmacro\n#usemacro r\n", kKey, limits);
  ASSERT_EQ(deep.diagnostics.size(), 1u);
  EXPECT_EQ(FormatGcc("f", deep.diagnostics[0]),
            "f:6:1: error: runaway recursion: the macros that use each other: r -> r; the check "
            "stops after 1000 replayed body lines, while linemac goes on writing until it ends "
            "with \"Stack overflow\" [runaway-recursion]\n");
}

// The bound counts every body line, those an expansion writes a run at a
// time too: the check stops at the line that passes it, whether that line
// ends a run, stands in one or follows one, and reports the near-miss after
// a run only where the bound lets it be reached.
TEST(CheckerTest, TheBoundOnReplayedLinesFallsInsideRuns) {
  // Replayed in order: "#usemacro i", a, b, the terminator of i, the
  // near-miss and the terminator of o.
  const std::string input =
      "#macro i\na\nb\n#endmacro\n#macro o\n#usemacro i\n#usemcaro y\n"
      "#endmacro\n#usemacro o\n";
  const std::string near_miss =
      "f:7:2: warning: '#usemcaro' is not a directive, so the line is dropped; did you mean "
      "'#usemacro'? [near-directive]\n"
      "f:9: note: in the expansion of 'o' used here\n";
  // The chain names i while the check stops in its body, its terminator too.
  auto limit = [](int lines, bool in_i) {
    return "f:9:1: error: this use replays more than " + std::to_string(lines) +
           " body lines; the check stops here, while linemac would go on writing "
           "[expansion-limit]\n" +
           (in_i ? "f:6: note: in the expansion of 'i' used here\n" : "") +
           "f:9: note: in the expansion of 'o' used here\n";
  };
  struct Case {
    uint64_t bound;
    std::string expected;
  } cases[] = {
      {1, limit(1, true)},               // at the first line of the run
      {2, limit(2, true)},               // inside it
      {3, limit(3, true)},               // at its terminator
      {4, limit(4, false)},              // at the near-miss that follows it
      {5, near_miss + limit(5, false)},  // at the last terminator
      {6, near_miss},
  };
  for (const Case& c : cases) {
    CheckLimits limits;
    limits.replayed_lines = c.bound;
    std::string printed;
    for (const Diagnostic& diagnostic : CheckText(input, kKey, limits).diagnostics)
      printed += FormatGcc("f", diagnostic);
    EXPECT_EQ(printed, c.expected) << c.bound;
  }
}

// "Stack overflow" without a cycle names the limit that was reached.
TEST(CheckerTest, StackOverflowWithoutACycleNamesItsLimit) {
  std::string chain;
  for (int i = 0; i < 20; ++i)
    chain += "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) +
             " \\0\\0\n#endmacro\n";
  chain += "#usemacro m0 " + std::string(1000, 'a') + "\n";
  struct Case {
    ExpansionLimits limits;
    std::string expected;
  } cases[] = {
      {{10, 1 << 30},
       "f:61:1: error: expansions nest 10 deep, the most linemac allows: the run ends with "
       "\"Stack overflow\" [runaway-recursion]\n"},
      {{100, 100'000},
       "f:61:1: error: the active expansions would hold more than the 100000 bytes that "
       "linemac allows them: the run ends with \"Stack overflow\" [runaway-recursion]\n"},
  };
  for (const Case& c : cases) {
    CheckResult result = CheckText(chain, kKey, {c.limits});
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(FormatGcc("f", result.diagnostics[0]), c.expected);
  }
}

}  // namespace
}  // namespace linemac
