// linemac-check through its binary: the fixtures in check/, the options, the
// exit statuses, standard input and a file it cannot open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_harness.h"
#include "test_util.h"

namespace linemac {
namespace {

const std::string kCheck = LINEMAC_CHECK_BIN;

Outcome Check(const std::string& dir, const std::vector<std::string>& arguments) {
  return RunIn(dir, arguments, {}, kCheck);
}

TEST(CheckBinary, FixturesGiveTheirExpectedDiagnostics) {
  std::string dir = Env("LINEMAC_CASES");
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".lmac") continue;
    std::string name = entry.path().filename().string();
    std::filesystem::path expected_path = entry.path();
    std::string expected = ReadFile(expected_path.replace_extension(".expected").string());
    Outcome outcome = Check(dir, {name});
    EXPECT_EQ(outcome.stdout_bytes, expected) << name;
    bool has_error = expected.find(": error: ") != std::string::npos;
    EXPECT_EQ(outcome.status, has_error ? 1 : 0) << name;
    // --werror: any warning fails.
    bool has_warning = expected.find(": warning: ") != std::string::npos;
    EXPECT_EQ(Check(dir, {"--werror", name}).status, has_error || has_warning ? 1 : 0) << name;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(CheckBinary, RunawayCycleAtOnce) {
  Outcome outcome = Check(Env("LINEMAC_CASES"), {"runaway-recursion.lmac"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_LT(outcome.elapsed.count(), 10);  // a hang guard; it takes a fraction of a second
}

TEST(CheckBinary, ExamplesAreClean) {
  std::string dir = Env("LINEMAC_EXAMPLES");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // swap.lmac shows an undefined use on purpose.
    if (entry.path().extension() != ".lmac" || entry.path().filename() == "swap.lmac") continue;
    Outcome outcome = Check(dir, {"--werror", entry.path().filename().string()});
    EXPECT_EQ(outcome.status, 0) << entry.path();
    EXPECT_EQ(outcome.stdout_bytes, "") << entry.path();
  }
}

TEST(CheckBinary, OptionsAndUsage) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "#usemacro nothing\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"--version"}, 0, "linemac-check 1.0.0\n"},
      {{}, 2, ""},
      {{"--frobnicate", "in.lmac"}, 2, ""},
      {{"in.lmac"},
       0,
       "in.lmac:1:1: warning: 'nothing' is not defined here: the output gets the line "
       "'NO MACRO nothing' [undefined-macro]\n"},
      {{"--format=json", "in.lmac"},
       0,
       "{\"file\":\"in.lmac\",\"line\":1,\"column\":1,\"severity\":\"warning\","
       "\"tag\":\"undefined-macro\",\"message\":\"'nothing' is not defined here: the output "
       "gets the line 'NO MACRO nothing'\",\"notes\":[]}\n"},
      {{"--werror", "in.lmac"}, 1, ""},
      {{"missing.lmac"}, 1, "missing.lmac: error: File not found. [io-error]\n"},
      {{"--", "--version"}, 1, "--version: error: File not found. [io-error]\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Check(temp.path(), c.arguments);
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(outcome.status, c.status) << shown;
    if (c.status != 1 || !c.output.empty()) {
      EXPECT_EQ(outcome.stdout_bytes, c.output) << shown;
    }
    // A usage error names the problem on standard error and points to --help.
    if (c.status == 2) {
      EXPECT_TRUE(outcome.stderr_bytes.starts_with("linemac-check: ")) << outcome.stderr_bytes;
      EXPECT_TRUE(outcome.stderr_bytes.ends_with("Try 'linemac-check --help'.\n"))
          << outcome.stderr_bytes;
    }
  }
  Outcome help = Check(temp.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.stdout_bytes.starts_with("Usage: linemac-check [OPTION]... FILE...\n"));
}

TEST(CheckBinary, StandardInput) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "#Macro x\n");
  Outcome outcome = RunIn(temp.path(), {"-c", kCheck + " - < in.lmac"}, {}, "/bin/sh");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.stdout_bytes,
            "<stdin>:1:2: warning: '#Macro' is not a directive: directive words are "
            "case-sensitive, so the line is dropped; write '#macro' [near-directive]\n");
}

}  // namespace
}  // namespace linemac
