// linemac-check through its binary: the fixtures in check/, the options, the
// exit statuses, standard input and a file it cannot open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process_harness.h"
#include "test_util.h"

namespace linemac {
namespace {

// LINEMAC_CHECK_BIN in the environment names another linemac-check to test.
const std::string kCheck =
    std::getenv("LINEMAC_CHECK_BIN") ? std::getenv("LINEMAC_CHECK_BIN") : LINEMAC_CHECK_BIN;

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
      {{"--format=github", "in.lmac"},
       0,
       "::warning file=in.lmac,line=1,col=1,title=undefined-macro::'nothing' is not defined "
       "here: the output gets the line 'NO MACRO nothing'\n"},
      {{"--format=xml", "in.lmac"}, 2, ""},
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

// Any file name works, however few code pages could write it, and is shown
// in UTF-8 (on Windows through the wide command line and wide paths).
TEST(CheckBinary, NamesOutsideEveryCodePage) {
  TempDir temp;
  const std::string name = "caf\xC3\xA9-\xCE\xA9\xCE\xBC-\xE6\x97\xA5\xE6\x9C\xAC.lmac";
  WriteFile(temp / name, "#usemacro nope\n");
  Outcome outcome = Check(temp.path(), {"--format=json", name});
  EXPECT_EQ(outcome.status, 0) << outcome.stderr_bytes;
  EXPECT_TRUE(outcome.stdout_bytes.starts_with("{\"file\":\"" + name + "\",\"line\":1,"))
      << outcome.stdout_bytes;
}

TEST(CheckBinary, StandardInput) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "#Macro x\n");
  Outcome outcome = RunIn(temp.path(), {"-c", ShellWord(kCheck) + " - < in.lmac"}, {}, "/bin/sh");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.stdout_bytes,
            "<stdin>:1:2: warning: '#Macro' is not a directive: directive words are "
            "case-sensitive, so the line is dropped; write '#macro' [near-directive]\n");
}

// --format=github: a command for each diagnostic and each note of every
// FILE, standard input included, the name's '%' and ',' escaped.
TEST(CheckBinary, GithubCommandsForEveryFile) {
  TempDir temp;
  WriteFile(temp / "50%,a.lmac", "#usemacro later\n#macro later\n#endmacro\n");
  WriteFile(temp / "in.lmac", "#Macro x\n");
  Outcome outcome =
      RunIn(temp.path(),
            {"-c", ShellWord(kCheck) + " --format=github 50%,a.lmac - missing.lmac < in.lmac"}, {},
            "/bin/sh");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.stdout_bytes,
            "::warning file=50%25%2Ca.lmac,line=1,col=1,title=undefined-macro::'later' is not "
            "defined here: the output gets the line 'NO MACRO later'\n"
            "::notice file=50%25%2Ca.lmac,line=2,title=undefined-macro::defined here, after its "
            "use\n"
            "::warning file=<stdin>,line=1,col=2,title=near-directive::'#Macro' is not a "
            "directive: directive words are case-sensitive, so the line is dropped; write "
            "'#macro'\n"
            "::error file=missing.lmac,title=io-error::File not found.\n");
}

// --format=sarif: one log, one run, the results of every FILE in it, one a
// line after the line of the tool and its rules.
TEST(CheckBinary, OneSarifLogForEveryFile) {
  TempDir temp;
  WriteFile(temp / "a b.lmac", "#usemacro later\n#macro later\n#endmacro\n");
  WriteFile(temp / "in.lmac", "#Macro x\n");
  Outcome outcome =
      RunIn(temp.path(), {"-c", ShellWord(kCheck) + " --format=sarif 'a b.lmac' - < in.lmac"}, {},
            "/bin/sh");
  EXPECT_EQ(outcome.status, 0);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = outcome.stdout_bytes.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(outcome.stdout_bytes.substr(start, end - start));
  ASSERT_EQ(lines.size(), 4u) << outcome.stdout_bytes;
  EXPECT_TRUE(lines[0].starts_with(
      "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
      "sarif-schema-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{"
      "\"name\":\"linemac-check\",\"version\":\"1.0.0\",\"rules\":[{\"id\":\"undefined-macro\","))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("]}},\"results\":[")) << lines[0];
  EXPECT_EQ(
      lines[1],
      R"({"ruleId":"undefined-macro","ruleIndex":0,"level":"warning","message":{"text":)"
      R"("'later' is not defined here: the output gets the line 'NO MACRO later'"},)"
      R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"a%20b.lmac"},)"
      R"("region":{"startLine":1,"startColumn":1,"endColumn":16}}}],"relatedLocations":[{"id":0,)"
      R"("message":{"text":"defined here, after its use"},"physicalLocation":)"
      R"({"artifactLocation":{"uri":"a%20b.lmac"},"region":{"startLine":2}}}]})");
  EXPECT_EQ(lines[2],
            R"(,{"ruleId":"near-directive","ruleIndex":2,"level":"warning","message":{"text":)"
            R"("'#Macro' is not a directive: directive words are case-sensitive, so the line is )"
            R"(dropped; write '#macro'"},"locations":[{"physicalLocation":{"artifactLocation":)"
            R"({"uri":"%3Cstdin%3E"},"region":{"startLine":1,"startColumn":2,"endColumn":7}}}]})");
  EXPECT_EQ(lines[3], "]}]}");
}

// Runs a shell command line in `dir`, with `limits`.
Outcome Shell(const std::string& dir, const std::string& command, const Limits& limits = {}) {
  return RunIn(dir, {"-c", command}, limits, "/bin/sh");
}

// "-" reads standard input from where it stands: what a parent read stays read.
TEST(CheckBinary, StandardInputFromWhereItStands) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "xx\n#Macro x\n");
  Outcome outcome = Shell(temp.path(), "(dd bs=3 count=1 of=/dev/null 2>/dev/null; " +
                                           ShellWord(kCheck) + " -) < in.lmac");
  EXPECT_EQ(outcome.status, 0) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stdout_bytes,
            "<stdin>:1:2: warning: '#Macro' is not a directive: directive words are "
            "case-sensitive, so the line is dropped; write '#macro' [near-directive]\n");
}

// An endless input ends the check where linemac stops reading it.
TEST(CheckBinary, EndlessInputsEndAtOnce) {
  TempDir temp;
  Outcome zeros =
      Shell(temp.path(), "(printf 'a\\n\\032b\\n'; cat /dev/zero) | " + ShellWord(kCheck) + " -");
  EXPECT_EQ(zeros.status, 0) << zeros.stderr_bytes;
  EXPECT_EQ(zeros.stdout_bytes,
            "<stdin>:2:1: warning: a Ctrl-Z at the start of this line ends the input: more "
            "than 1048576 bytes after it are never read [ctrl-z]\n");
  // Random bytes start a line with a Ctrl-Z within a few kilobytes. Windows
  // has no such file to name, only a pipe to read.
  Outcome random = IsWindowsProgram(kCheck)
                       ? Shell(temp.path(), ShellWord(kCheck) + " - < /dev/urandom")
                       : Check(temp.path(), {"/dev/urandom"});
  EXPECT_EQ(random.signal, 0);
  EXPECT_NE(random.stdout_bytes.find("[ctrl-z]"), std::string::npos);
  // Hang guards; each takes a fraction of a second.
  EXPECT_LT(zeros.elapsed.count(), 20);
  EXPECT_LT(random.elapsed.count(), 20);
}

// A failed write of its own output is an error, whatever is being written.
TEST(CheckBinary, FailedWritesAreErrors) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "#Macro\n");
  for (const char* arguments : {"--version", "--help", "in.lmac", "--format=json in.lmac",
                                "--format=sarif in.lmac", "--format=github in.lmac"}) {
    Outcome outcome = Shell(temp.path(), ShellWord(kCheck) + " " + arguments + " > /dev/full");
    EXPECT_EQ(outcome.status, 1) << arguments;
    EXPECT_EQ(outcome.stderr_bytes,
              "linemac-check: error writing standard output: No space left on device\n")
        << arguments;
  }
  // A reader that has gone: more than a pipe holds, so that the writes meet it.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "#Macro\n";
  WriteFile(temp / "many.lmac", many);
  Child child = Start(temp.path(), {"many.lmac"}, {}, kCheck);
  close(child.stdout_fd);
  child.stdout_fd = -1;
  Outcome outcome = Finish(child);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.stderr_bytes, "linemac-check: error writing standard output: Broken pipe\n");
}

// Inputs that take linemac little memory take the checker little more: its
// diagnostics quote bounded excerpts of long names and lines.
TEST(CheckBinary, MemoryStaysNearLinemacs) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime's memory is not the program's";
  if (UnderWine()) GTEST_SKIP() << "Wine's own memory is in the figures";
  const std::string long_name(50'000, 'n');
  std::string undefined_uses;
  for (int i = 0; i < 2000; ++i) undefined_uses += "#usemacro " + long_name + "\n";
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"2,000 uses of an undefined 50 KB name", undefined_uses},
      {"a 100 MB argument past the tenth comma",
       "#macro m\n#endmacro\n#usemacro m ,,,,,,,,,," + std::string(100 << 20, 'a') + "\n"},
      {"a 100 MB near-directive", "#macro\t" + std::string(100 << 20, 'a') + "\n"},
  };
  constexpr long kMarginKilobytes = 16 << 10;
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / "in.lmac", c.input);
    Outcome linemac = RunIn(temp.path(), {"in.lmac", "out"});
    Outcome check = Check(temp.path(), {"in.lmac"});
    EXPECT_EQ(check.status, 0) << c.what << ": " << check.stderr_bytes;
    EXPECT_LT(check.peak_kilobytes, linemac.peak_kilobytes + kMarginKilobytes)
        << c.what << ": linemac " << linemac.peak_kilobytes << " KB";
  }
}

// Out of memory anywhere, from the first allocation on, is the
// out-of-memory error and status 1: never an abort.
TEST(CheckBinary, OutOfMemoryIsAnError) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime reserves the address space itself";
  if (UnderWine()) GTEST_SKIP() << "Linux limits";
  TempDir temp;
  WriteFile(temp / "small.lmac", "#macro m\n\\0\n#endmacro\n#usemacro m fits\n#Macro\n");
  WriteFile(temp / "large.lmac",
            "#macro m\n#endmacro\n#usemacro m ,,,,,,,,,," + std::string(32 << 20, 'a') + "\n");
  struct Case {
    const char* file;
    rlim_t from, to, step;  // address-space limits, in kilobytes
    const char* clean_end;  // how the output ends when the check completes
  } cases[] = {
      {"small.lmac", 2 << 10, 24 << 10, 32, "[near-directive]\n"},
      {"large.lmac", 8 << 10, 320 << 10, 16 << 10, "[too-many-arguments]\n"},
  };
  for (const Case& c : cases) {
    int reported = 0;
    Limits limits;
    for (rlim_t kilobytes = c.from; kilobytes <= c.to; kilobytes += c.step) {
      limits.address_space = kilobytes << 10;
      Outcome outcome = RunIn(temp.path(), {c.file}, limits, kCheck);
      std::string where = std::string(c.file) + " at " + std::to_string(kilobytes) + " KB";
      EXPECT_EQ(outcome.signal, 0) << where << ": " << outcome.stderr_bytes;
      if (outcome.status == 127) continue;  // too little to start the program at all
      if (outcome.stdout_bytes.ends_with(": error: Out of memory. [out-of-memory]\n")) {
        ++reported;
        EXPECT_EQ(outcome.status, 1) << where;
      } else {
        EXPECT_EQ(outcome.status, 0) << where << ": " << outcome.stderr_bytes;
        EXPECT_TRUE(outcome.stdout_bytes.ends_with(c.clean_end)) << where;
      }
    }
    EXPECT_GT(reported, 0) << c.file << ": no limit was tight enough to be reported";
  }
}

// In a SARIF log, memory that runs out is the last result, and the log stays
// whole; only before the log opens is it the plain report.
TEST(CheckBinary, OutOfMemoryEndsTheSarifLog) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime reserves the address space itself";
  if (UnderWine()) GTEST_SKIP() << "Linux limits";
  TempDir temp;
  WriteFile(temp / "large.lmac",
            "#macro m\n#endmacro\n#usemacro m ,,,,,,,,,," + std::string(32 << 20, 'a') + "\n");
  const std::string out_of_memory =
      R"({"ruleId":"out-of-memory","ruleIndex":16,"level":"error","message":{"text":)"
      R"("Out of memory."},"locations":[{"physicalLocation":{"artifactLocation":)"
      R"({"uri":"large.lmac"}}}]})"
      "\n]}]}\n";
  int reported = 0;
  Limits limits;
  for (rlim_t kilobytes = 8 << 10; kilobytes <= 320 << 10; kilobytes += 16 << 10) {
    limits.address_space = kilobytes << 10;
    Outcome outcome = RunIn(temp.path(), {"--format=sarif", "large.lmac"}, limits, kCheck);
    std::string where = "at " + std::to_string(kilobytes) + " KB: " + outcome.stdout_bytes;
    EXPECT_EQ(outcome.signal, 0) << where << outcome.stderr_bytes;
    if (outcome.status == 127) continue;  // too little to start the program at all
    const std::string& log = outcome.stdout_bytes;
    if (log.ends_with(out_of_memory)) {
      ++reported;
      EXPECT_EQ(outcome.status, 1) << where;
      EXPECT_TRUE(log.starts_with("{\"$schema\":")) << where;
      std::string before = log.substr(0, log.size() - out_of_memory.size());
      EXPECT_TRUE(before.ends_with("\"results\":[\n") || before.ends_with("}\n,")) << where;
    } else if (outcome.status == 1) {
      EXPECT_EQ(log, "linemac-check: error: Out of memory. [out-of-memory]\n") << where;
    } else {
      EXPECT_EQ(outcome.status, 0) << where << outcome.stderr_bytes;
      EXPECT_TRUE(log.ends_with("]}\n]}]}\n")) << where;
    }
  }
  EXPECT_GT(reported, 0) << "no limit was tight enough to be reported";
}

}  // namespace
}  // namespace linemac
