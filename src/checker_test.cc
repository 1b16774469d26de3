/*
 * Runs the checker on texts in memory and compares the formatted diagnostics with what is
 * expected. Most tests go through Diagnose, which joins the gcc-style lines into one string, so a
 * difference in order, place or wording fails. Two tests walk directories whose paths come from
 * macros set outside the code, and the others build their input in place to reach JSON output,
 * recursion and the limit on diagnostics.
 */
#include "checker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_util.h"

namespace linemac {
namespace {

std::string Read(const std::filesystem::path& path) {
  // Binary mode keeps CR and Ctrl-Z bytes as they are, which the checker reports on. A file that
  // cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `name` only labels the lines; the count of omitted diagnostics is not printed.
std::string Diagnose(const std::string& name, std::string_view text) {
  std::string printed;
  for (const Diagnostic& diagnostic : CheckText(text).diagnostics)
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
  // Without this, an empty directory would pass.
  EXPECT_GT(checked, 0);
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

TEST(CheckerTest, JsonHoldsEveryField) {
  CheckResult result = CheckText("#macro m\n\\q\"\n#endmacro\n#macro m\n#endmacro\n");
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

TEST(CheckerTest, DiagnosticsAreCapped) {
  std::string many;
  // Each name and line differs, so none is dropped as a repeat and exactly five go past the limit.
  for (size_t i = 0; i < kMaxDiagnostics + 5; ++i) many += "#usemacro u" + std::to_string(i) + "\n";
  CheckResult result = CheckText(many);
  EXPECT_EQ(result.diagnostics.size(), kMaxDiagnostics);
  EXPECT_EQ(result.omitted, 5u);
}

}  // namespace
}  // namespace linemac
