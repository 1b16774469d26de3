// linemac-map through its binary, and against the real tools that read its
// markers: GNU as, gcc and nasm must name the .lmac file's lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_harness.h"
#include "test_util.h"

namespace linemac {
namespace {

// LINEMAC_MAP_BIN in the environment names another linemac-map to test.
const std::string kMap =
    std::getenv("LINEMAC_MAP_BIN") ? std::getenv("LINEMAC_MAP_BIN") : LINEMAC_MAP_BIN;

Outcome Map(const std::string& dir, const std::vector<std::string>& arguments) {
  return RunIn(dir, arguments, {}, kMap);
}

Outcome Shell(const std::string& dir, const std::string& command) {
  return RunIn(dir, {"-c", command}, {}, "/bin/sh");
}

bool Have(const std::string& tool) { return Shell("/", "command -v " + tool).status == 0; }

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A copy of fixture `name` in a scratch directory.
void CopyFixture(const TempDir& temp, const std::string& name) {
  WriteFile(temp / name, ReadFile(Env("LINEMAC_CASES") + "/" + name));
}

// Each tool, run on the marked output, names the body line of the .lmac file
// for both uses of the macro; run on linemac's plain output, its messages
// rewritten by --remap name the same line and the two uses.
TEST(MapWithRealTools, ToolsNameTheInputLines) {
  struct Case {
    const char* tool;
    const char* input;
    const char* kind;
    const char* output;
    std::string command;    // reads OUTPUT, writes its messages
    std::string message;    // what it says about the body line, twice
    std::vector<int> uses;  // the lines of the two uses
  } cases[] = {
      {"as",
       "ops.lmac",
       "gas",
       "ops.s",
       "as -o ops.o ops.s",
       "ops.lmac:4: Error: no such instruction: `rett",
       {11, 15}},
      {"nasm",
       "prog.lmac",
       "nasm",
       "prog.asm",
       "nasm -f elf64 -o prog.o prog.asm",
       "prog.lmac:4: ",
       {10, 13}},
      {"gcc",
       "getters.lmac",
       "cpp",
       "getters.c",
       "gcc -c -o getters.o getters.c",
       "getters.lmac:3:",
       {6, 8}},
  };
  for (const Case& c : cases) {
    if (!Have(c.tool)) {
      ADD_FAILURE() << c.tool << " is not installed: tools/install-deps.sh installs it";
      continue;
    }
    TempDir temp;
    CopyFixture(temp, c.input);
    Outcome marked = Map(temp.path(), {std::string("--markers=") + c.kind, c.input, c.output});
    ASSERT_EQ(marked.status, 0) << c.tool << ": " << marked.stdout_bytes << marked.stderr_bytes;
    Outcome tool = Shell(temp.path(), c.command + " 2>&1");
    EXPECT_NE(tool.status, 0) << c.tool;
    EXPECT_GE(Count(tool.stdout_bytes, c.message), 2) << c.tool << ":\n" << tool.stdout_bytes;
    EXPECT_EQ(Count(tool.stdout_bytes, c.output), 0) << c.tool << ":\n" << tool.stdout_bytes;

    // The plain output, and the tool's messages about it remapped.
    ASSERT_EQ(RunIn(temp.path(), {c.input, c.output}).status, 0);
    Outcome remapped = Shell(temp.path(), c.command + " 2>&1 | " + ShellWord(kMap) + " --remap " +
                                              c.input + " " + c.output);
    EXPECT_EQ(remapped.status, 0) << remapped.stderr_bytes;
    EXPECT_GE(Count(remapped.stdout_bytes, c.message), 2) << c.tool << ":\n"
                                                          << remapped.stdout_bytes;
    std::string macro = std::string(c.tool) == "gcc" ? "getter" : "leave";
    for (int use : c.uses) {
      std::string note = std::string(c.input) + ":" + std::to_string(use) +
                         ": note: in the expansion of '" + macro + "' used here\n";
      EXPECT_GE(Count(remapped.stdout_bytes, note), 1) << c.tool << ":\n" << remapped.stdout_bytes;
    }
  }
}

// An OUTPUT of - is standard output, piped into GNU as, which reads its own
// standard input: its messages name the .lmac file's lines (or "<stdin>",
// for an INPUT of - too), and no file is made.
TEST(MapWithRealTools, MarkedOutputPipedIntoAs) {
  if (!Have("as")) {
    ADD_FAILURE() << "as is not installed: tools/install-deps.sh installs it";
    return;
  }
  struct Case {
    std::string command;
    std::string message;  // what as says about the body line, twice
  } cases[] = {
      {ShellWord(kMap) + " --markers=gas ops.lmac - | as -o ops.o -", "ops.lmac:4: Error: "},
      {ShellWord(kMap) + " --markers=gas - - < ops.lmac | as -o ops.o -", "<stdin>:4: Error: "},
  };
  for (const Case& c : cases) {
    TempDir temp;
    CopyFixture(temp, "ops.lmac");
    Outcome piped = Shell(temp.path(), c.command + " 2>&1");
    EXPECT_NE(piped.status, 0) << c.command;
    EXPECT_EQ(Count(piped.stdout_bytes, c.message), 2) << c.command << ":\n" << piped.stdout_bytes;
    EXPECT_FALSE(Exists(temp / "-")) << c.command;
  }
  // Without the typo, as assembles what comes through the pipe.
  TempDir temp;
  std::string fixed = ReadFile(Env("LINEMAC_CASES") + "/ops.lmac");
  fixed.replace(fixed.find("rett"), 4, "ret");
  WriteFile(temp / "ops.lmac", fixed);
  Outcome piped = Shell(temp.path(), "set -e; " + ShellWord(kMap) +
                                         " --markers=gas ops.lmac - | as -o ops.o -; nm ops.o");
  EXPECT_EQ(piped.status, 0) << piped.stderr_bytes;
  EXPECT_NE(piped.stdout_bytes.find(" T g\n"), std::string::npos) << piped.stdout_bytes;
}

// GNU as run through --run on linemac's plain output: its messages on
// standard error name the body line and, in notes, each use, and its status
// is linemac-map's; without the typo it assembles, with status 0. The
// Windows build says that it has no --run.
TEST(MapWithRealTools, RunRemapsTheAssemblersMessages) {
  if (!Have("as")) {
    ADD_FAILURE() << "as is not installed: tools/install-deps.sh installs it";
    return;
  }
  TempDir temp;
  CopyFixture(temp, "ops.lmac");
  ASSERT_EQ(RunIn(temp.path(), {"ops.lmac", "ops.s"}).status, 0);
  Outcome run =
      Map(temp.path(), {"--run", "ops.lmac", "ops.s", "--", "as", "-o", "ops.o", "ops.s"});
  if (IsWindowsProgram(kMap)) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.stderr_bytes, "linemac-map: --run is not available in this build\n");
    return;
  }
  Outcome plain = Shell(temp.path(), "as -o ops.o ops.s");
  EXPECT_EQ(run.status, plain.status);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.stdout_bytes, "");
  EXPECT_EQ(run.stderr_bytes,
            "ops.s: Assembler messages:\n"
            "ops.lmac:4: Error: no such instruction: `rett '\n"
            "ops.lmac:11: note: in the expansion of 'leave' used here\n"
            "ops.lmac:4: Error: no such instruction: `rett '\n"
            "ops.lmac:15: note: in the expansion of 'leave' used here\n")
      << Visible(run.stderr_bytes);

  std::string fixed = ReadFile(temp / "ops.lmac");
  fixed.replace(fixed.find("rett"), 4, "ret");
  WriteFile(temp / "ops.lmac", fixed);
  ASSERT_EQ(RunIn(temp.path(), {"ops.lmac", "ops.s"}).status, 0);
  std::filesystem::remove(temp / "ops.o");
  run = Map(temp.path(), {"--run", "ops.lmac", "ops.s", "--", "as", "-o", "ops.o", "ops.s"});
  EXPECT_EQ(run.status, 0) << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, "");
  EXPECT_TRUE(Exists(temp / "ops.o"));
}

// A file name with a quote, a backslash, a blank and non-ASCII bytes (on
// Windows, where a quote is no part of a name and a backslash separates
// folders, a blank and non-ASCII bytes) reaches each tool's messages as it is.
TEST(MapWithRealTools, NamesAreQuotedAsEachToolReadsThem) {
  const std::string name = IsWindowsProgram(kMap) ? "we ird \xC3\xA9" : "we\"ird\\dir \xC3\xA9";
  struct Case {
    const char* tool;
    const char* fixture;
    const char* kind;
    std::string command;
  } cases[] = {
      {"as", "ops.lmac", "gas", "as -o out.o out.s"},
      {"nasm", "prog.lmac", "nasm", "nasm -f elf64 -o out.o out.s"},
  };
  for (const Case& c : cases) {
    if (!Have(c.tool)) {
      ADD_FAILURE() << c.tool << " is not installed: tools/install-deps.sh installs it";
      continue;
    }
    TempDir temp;
    WriteFile(temp / (name + ".lmac"), ReadFile(Env("LINEMAC_CASES") + "/" + c.fixture));
    ASSERT_EQ(
        Map(temp.path(), {std::string("--markers=") + c.kind, name + ".lmac", "out.s"}).status, 0);
    Outcome tool = Shell(temp.path(), c.command + " 2>&1");
    EXPECT_GE(Count(tool.stdout_bytes, name + ".lmac:4: "), 2) << c.tool << ":\n"
                                                               << tool.stdout_bytes;
  }
}

// nasm's messages in Visual C's form (-Xvc) are remapped in that form, notes
// too.
TEST(MapWithRealTools, RemapKeepsTheFormOfNasmsMessages) {
  if (!Have("nasm")) {
    ADD_FAILURE() << "nasm is not installed: tools/install-deps.sh installs it";
    return;
  }
  TempDir temp;
  CopyFixture(temp, "prog.lmac");
  ASSERT_EQ(RunIn(temp.path(), {"prog.lmac", "prog.asm"}).status, 0);
  Outcome remapped = Shell(temp.path(), "nasm -Xvc -f elf64 -o prog.o prog.asm 2>&1 | " +
                                            ShellWord(kMap) + " --remap prog.lmac prog.asm");
  EXPECT_EQ(remapped.status, 0) << remapped.stderr_bytes;
  EXPECT_GE(Count(remapped.stdout_bytes, "prog.lmac(4) : "), 2) << remapped.stdout_bytes;
  for (int use : {10, 13}) {
    EXPECT_GE(Count(remapped.stdout_bytes, "prog.lmac(" + std::to_string(use) +
                                               ") : note: in the expansion of 'leave' used here\n"),
              1)
        << remapped.stdout_bytes;
  }
  EXPECT_EQ(Count(remapped.stdout_bytes, "prog.asm"), 0) << remapped.stdout_bytes;
}

// nasm reads a tab in a marker's file name, but no other control character
// however escaped: a name with one is refused, naming it, before anything is
// written.
TEST(MapWithRealTools, NasmNamesWithControlCharacters) {
  if (!Have("nasm")) {
    ADD_FAILURE() << "nasm is not installed: tools/install-deps.sh installs it";
    return;
  }
  if (IsWindowsProgram(kMap)) GTEST_SKIP() << "Windows names hold no control characters";
  struct Case {
    std::string name;
    std::string refusal;  // empty: nasm names the file
  } cases[] = {
      {"tab\there.lmac", ""},
      {"bell\a.lmac", ""},
      {"back\bspace.lmac", ""},
      {"esc\x1B[0m.lmac", ""},
      {"start\x01heading.lmac",
       "linemac-map: nasm cannot read a file name with a control character in its markers: "
       "'start\\x01heading.lmac'\n"},
      {"line\nfeed.lmac",
       "linemac-map: nasm cannot read a file name with a control character in its markers: "
       "'line\\x0Afeed.lmac'\n"},
      {"carriage\rreturn.lmac",
       "linemac-map: nasm cannot read a file name with a control character in its markers: "
       "'carriage\\x0Dreturn.lmac'\n"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / c.name, ReadFile(Env("LINEMAC_CASES") + "/prog.lmac"));
    Outcome marked = Map(temp.path(), {"--markers=nasm", c.name, "out.asm"});
    EXPECT_EQ(marked.stderr_bytes, c.refusal) << Visible(c.name);
    EXPECT_EQ(marked.status, c.refusal.empty() ? 0 : 1) << Visible(c.name);
    EXPECT_EQ(Exists(temp / "out.asm"), c.refusal.empty()) << Visible(c.name);
    if (!c.refusal.empty()) continue;
    Outcome tool = Shell(temp.path(), "nasm -f elf64 -o out.o out.asm 2>&1");
    EXPECT_GE(Count(tool.stdout_bytes, c.name + ":4: "), 2) << Visible(tool.stdout_bytes);
  }
}

// With its marker lines taken out, the marked output is linemac's output.
TEST(MapBinary, MarkedOutputIsLinemacsWithMarkers) {
  std::string examples = Env("LINEMAC_EXAMPLES");
  for (const char* name : {"asm", "config", "define", "nested", "swap"}) {
    TempDir temp;
    std::string input = examples + "/" + name + ".lmac";
    ASSERT_EQ(Map(temp.path(), {"--markers=gas", input, "marked"}).status, 0) << name;
    ASSERT_EQ(RunIn(temp.path(), {input, "plain"}).status, 0) << name;
    std::string marked = ReadFile(temp / "marked");
    std::string stripped;
    int markers = 0;
    for (size_t at = 0; at < marked.size();) {
      size_t end = marked.find('\n', at) + 1;
      std::string line = marked.substr(at, end - at);
      bool marker =
          line.starts_with("# ") && line.find(" \"" + input + "\"\r\n") != std::string::npos;
      markers += marker;
      if (!marker) stripped += line;
      at = end;
    }
    EXPECT_GT(markers, 0) << name;
    EXPECT_EQ(Visible(stripped), Visible(ReadFile(temp / "plain"))) << name;
  }
}

// A failed run gives linemac's report and leaves no output under the name a
// build trusts; an earlier output keeps its content.
TEST(MapBinary, FailuresLeaveNoOutput) {
  TempDir temp;
  WriteFile(temp / "runaway.lmac", "line\n#macro r\n#usemacro r\n#endmacro\n#usemacro r\n");
  WriteFile(temp / "same.lmac", "keep me\n");
  WriteFile(temp / "old.s", "an earlier good output\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string report;
  } cases[] = {
      {{"--markers=gas", "missing.lmac", "out.s"},
       "Exception EInOutError in module linemac-map at 00401A10.\nFile not found.\r\n"},
      {{"--markers=gas", "runaway.lmac", "old.s"},
       "Exception EStackOverflow in module linemac-map at 00402F18.\nStack overflow.\r\n"},
      {{"--markers=nasm", "same.lmac", "same.lmac"},
       "Exception EInOutError in module linemac-map at 00401A24.\nI/O error 32.\r\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Map(temp.path(), c.arguments);
    EXPECT_EQ(outcome.status, 1) << c.arguments[1];
    EXPECT_EQ(Visible(outcome.stdout_bytes), Visible(c.report)) << c.arguments[1];
  }
  EXPECT_FALSE(Exists(temp / "out.s"));
  EXPECT_EQ(ReadFile(temp / "old.s"), "an earlier good output\n");
  EXPECT_EQ(ReadFile(temp / "same.lmac"), "keep me\n");
  Outcome listing = Shell(temp.path(), "ls");
  EXPECT_EQ(listing.stdout_bytes, "old.s\nrunaway.lmac\nsame.lmac\n");
}

// Marked output on standard output: linemac's output with the markers a
// file would get; a failure gives linemac's report on standard error, after
// the whole lines written before it; a failed write to standard output is
// reported as a failed write.
TEST(MapBinary, MarkedOutputOnStandardOutput) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "top\n#macro m\nbody\n#endmacro\n#usemacro m\nlast\n");
  WriteFile(temp / "runaway.lmac", "line\n#macro r\nx\n#usemacro r\n#endmacro\n#usemacro r\n");
  ASSERT_EQ(Map(temp.path(), {"--markers=gas", "in.lmac", "in.s"}).status, 0);
  struct Case {
    std::string command;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {"--markers=gas in.lmac -", 0, ReadFile(temp / "in.s"), ""},
      {"--markers=gas - - < in.lmac", 0,
       "# 1 \"<stdin>\"\r\ntop\r\n# 3 \"<stdin>\"\r\nbody\r\n# 6 \"<stdin>\"\r\nlast\r\n", ""},
      {"--markers=gas missing.lmac -", 1, "",
       "Exception EInOutError in module linemac-map at 00401A10.\nFile not found.\r\n"},
      {"--markers=gas in.lmac - > /dev/full", 1, "",
       "linemac-map: error writing standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Shell(temp.path(), ShellWord(kMap) + " " + c.command);
    EXPECT_EQ(outcome.status, c.status) << c.command;
    EXPECT_EQ(Visible(outcome.stdout_bytes), Visible(c.output)) << c.command;
    EXPECT_EQ(Visible(outcome.stderr_bytes), Visible(c.errors)) << c.command;
  }
  Outcome runaway = Map(temp.path(), {"--markers=nasm", "runaway.lmac", "-"});
  EXPECT_EQ(runaway.status, 1);
  EXPECT_EQ(runaway.stderr_bytes,
            "Exception EStackOverflow in module linemac-map at 00402F18.\nStack overflow.\r\n");
  EXPECT_TRUE(runaway.stdout_bytes.starts_with("%line 0+1 `runaway.lmac`\r\nline\r\n"))
      << Visible(runaway.stdout_bytes.substr(0, 80));
  EXPECT_TRUE(runaway.stdout_bytes.ends_with("x\r\n"));
  EXPECT_EQ(Shell(temp.path(), "ls").stdout_bytes, "in.lmac\nin.s\nrunaway.lmac\n");
}

// Marked output to and from names that few code pages could write: the
// temporary file is renamed into place under the name as given.
TEST(MapBinary, NamesOutsideEveryCodePage) {
  TempDir temp;
  const std::string name = "caf\xC3\xA9-\xCE\xA9\xCE\xBC-\xE6\x97\xA5\xE6\x9C\xAC";
  WriteFile(temp / (name + ".lmac"), "#macro m\nbody\n#endmacro\n#usemacro m\n");
  WriteFile(temp / (name + ".s"), "an earlier output\n");
  Outcome outcome = Map(temp.path(), {"--markers=gas", name + ".lmac", name + ".s"});
  EXPECT_EQ(outcome.status, 0) << outcome.stderr_bytes;
  EXPECT_EQ(Visible(ReadFile(temp / (name + ".s"))),
            Visible("# 2 "
                    "\"caf\\303\\251-\\316\\251\\316\\274-\\346\\227\\245\\346\\234\\254."
                    "lmac\"\r\nbody\r\n"));
  EXPECT_EQ(Shell(temp.path(), "ls").stdout_bytes, name + ".lmac\n" + name + ".s\n");
}

// The map's names hold their bytes: a byte B6 and a tab are escaped as JSON
// reads them, and the text "\xB6" stays that text.
TEST(MapBinary, NamesKeepTheirBytes) {
  TempDir temp;
  WriteFile(temp / "in.lmac",
            "#macro a\xB6\tb\nx\n#endmacro\n#macro a\\xB6\\x09b\ny\n#endmacro\n"
            "#usemacro a\xB6\tb\n#usemacro a\\xB6\\x09b\n");
  Outcome outcome = Map(temp.path(), {"in.lmac"});
  EXPECT_EQ(outcome.status, 0) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stdout_bytes,
            "{\"output\":1,\"file\":\"in.lmac\",\"line\":2,\"uses\":[{\"macro\":"
            "\"a\\udcb6\\u0009b\",\"line\":7}]}\n"
            "{\"output\":2,\"file\":\"in.lmac\",\"line\":5,\"uses\":[{\"macro\":"
            "\"a\\\\xB6\\\\x09b\",\"line\":8}]}\n");
}

// Windows' null device, named by its reserved name, takes the marked output
// in place, as linemac writes it: no file of that name, nothing left behind.
TEST(MapBinary, WindowsNullDeviceIsWrittenInPlace) {
  if (!IsWindowsProgram(kMap)) GTEST_SKIP() << "Windows only";
  TempDir temp;
  WriteFile(temp / "in.lmac", "#macro m\nbody\n#endmacro\n#usemacro m\n");
  Outcome outcome = Map(temp.path(), {"--markers=gas", "in.lmac", "NUL"});
  EXPECT_EQ(outcome.status, 0) << outcome.stdout_bytes << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stdout_bytes, "");
  EXPECT_EQ(Shell(temp.path(), "ls").stdout_bytes, "in.lmac\n");
}

TEST(MapBinary, MapOptionsAndUsage) {
  TempDir temp;
  WriteFile(temp / "in.lmac", "#macro m\nbody \\0\n#endmacro\ntop\n#usemacro m x\n#usemacro no\n");
  const std::string map =
      "{\"output\":1,\"file\":\"in.lmac\",\"line\":4,\"uses\":[]}\n"
      "{\"output\":2,\"file\":\"in.lmac\",\"line\":2,\"uses\":[{\"macro\":\"m\",\"line\":5}]}\n"
      "{\"output\":3,\"file\":\"in.lmac\",\"line\":6,\"uses\":[]}\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"in.lmac"}, 0, map},
      {{"--version"}, 0, "linemac-map 1.0.0\n"},
      {{}, 2, ""},
      {{"--markers=masm", "in.lmac", "out"}, 2, ""},
      {{"--markers=gas", "in.lmac"}, 2, ""},
      {{"--frobnicate", "in.lmac"}, 2, ""},
      {{"missing.lmac"}, 1, ""},
  };
  for (const Case& c : cases) {
    Outcome outcome = Map(temp.path(), c.arguments);
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(outcome.status, c.status) << shown << ": " << outcome.stderr_bytes;
    EXPECT_EQ(outcome.stdout_bytes, c.output) << shown;
    if (c.status == 2) {
      EXPECT_TRUE(outcome.stderr_bytes.ends_with("Try 'linemac-map --help'.\n")) << shown;
    }
  }
  EXPECT_EQ(Map(temp.path(), {"missing.lmac"}).stderr_bytes,
            "linemac-map: missing.lmac: File not found.\n");
  // Standard input, from where it stands.
  Outcome piped = Shell(temp.path(), ShellWord(kMap) + " - < in.lmac");
  EXPECT_EQ(piped.stdout_bytes.substr(0, 28), "{\"output\":1,\"file\":\"<stdin>\"");
  Outcome help = Map(temp.path(), {"--help"});
  EXPECT_TRUE(help.stdout_bytes.starts_with("Usage: linemac-map [OPTION]... INPUT\n"));
  EXPECT_EQ(Shell(temp.path(), ShellWord(kMap) + " --version > /dev/full").status, 1);
}

// The rest are Linux-only: devices, FIFOs, signals.
class LinuxMap : public testing::Test {
 protected:
  void SetUp() override {
    if (IsWindowsProgram(kMap)) GTEST_SKIP() << "Linux only";
  }
};

// `marked` without the gas markers that name in.lmac.
std::string WithoutMarkers(const std::string& marked) {
  std::string plain;
  for (size_t at = 0; at < marked.size();) {
    size_t end = std::min(marked.find('\n', at), marked.size() - 1) + 1;
    std::string line = marked.substr(at, end - at);
    if (!(line.starts_with("# ") && line.ends_with(" \"in.lmac\"\r\n"))) plain += line;
    at = end;
  }
  return plain;
}

// What a run left in `dir`: each entry's name, kind and permissions, and a
// regular file's bytes without markers.
std::string Left(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    fs::file_status status = entry.symlink_status();
    std::string shown = entry.path().filename().string() + " kind " +
                        std::to_string(static_cast<int>(status.type())) + " mode " +
                        std::to_string(static_cast<int>(status.permissions()));
    struct stat info;
    if (lstat(entry.path().c_str(), &info) == 0)
      shown += " owner " + std::to_string(info.st_uid) + " links " + std::to_string(info.st_nlink);
    if (status.type() == fs::file_type::regular)
      shown += ": " + Visible(WithoutMarkers(ReadFile(entry.path().string())));
    entries.push_back(shown);
  }
  std::sort(entries.begin(), entries.end());
  std::string left;
  for (const std::string& entry : entries) left += entry + "\n";
  return left;
}

// Every kind of OUTPUT fares with --markers as it fares with linemac: a new
// name or a regular file takes the output (keeping its permissions), a file
// that may not be written gets linemac's report and keeps its bytes, a link
// is written through, a FIFO's reader and a character device get the bytes,
// a full device and a directory give linemac's reports. Run as an
// unprivileged user, so that permissions count.
TEST_F(LinuxMap, OutputIsWrittenAsLinemacWritesIt) {
  struct Case {
    const char* what;
    std::string prepare;  // shell commands that make OUTPUT in the scratch directory
    std::string output;
    bool fifo = false;  // a reader copies OUTPUT to "got" meanwhile
  } cases[] = {
      {"a new name", "", "out"},
      {"a name in a missing folder", "", "missing/out"},
      {"a regular file", "echo old > out; chmod 640 out", "out"},
      {"a read-only file", "echo old > out; chmod 444 out", "out"},
      {"a link to a file", "echo old > target; chmod 666 target; ln -s target out", "out"},
      {"a link to a read-only file", "echo old > target; chmod 444 target; ln -s target out",
       "out"},
      {"a dangling link", "ln -s target out", "out"},
      {"a FIFO", "mkfifo -m 666 out", "out", true},
      {"a character device", "mknod -m 666 out c 1 3", "out"},
      {"a full device", "", "/dev/full"},
      {"a directory", "mkdir -m 777 out", "out"},
      {"another user's file in a sticky folder", "chmod 1777 .; echo old > out; chmod 666 out",
       "out"},
      {"another user's file", "echo old > out; chmod 666 out", "out"},
      {"a file in a read-only folder", "echo old > out; chown nobody out; chmod 555 .", "out"},
      {"a name too long for the temporary file", "", std::string(240, 'n')},
      {"a file with two links", "echo old > out; chown nobody out; ln out link", "out"},
      {"a setuid file", "echo old > out; chown nobody out; chmod 4755 out", "out"},
  };
  const std::string input = "top\n#macro m\nbody\n#endmacro\n#usemacro m\nlast\n";
  Limits nobody;
  nobody.as_nobody = true;
  for (const Case& c : cases) {
    std::string left[2];
    Outcome outcome[2];
    for (int map = 0; map < 2; ++map) {
      TempDir temp;
      chmod(temp.path().c_str(), 0777);
      WriteFile(temp / "in.lmac", input);
      chmod((temp / "in.lmac").c_str(), 0644);
      if (!c.prepare.empty() && Shell(temp.path(), c.prepare).status != 0) {
        GTEST_LOG_(INFO) << c.what << ": cannot be made here";
        break;
      }
      std::string program =
          map ? ShellWord(kMap) + " --markers=gas" : ShellWord(Env("LINEMAC_BIN"));
      // A FIFO left without a writer holds its reader: the timeout ends both.
      std::string command = "timeout 20 " + program + " in.lmac " + c.output + "; status=$?; ";
      if (c.fifo) command = "timeout 20 cat out > got & " + command + "wait; ";
      outcome[map] = RunIn(temp.path(), {"-c", command + "exit $status"}, nobody, "/bin/sh");
      left[map] = Left(temp.path());
    }
    std::string report = outcome[1].stdout_bytes;
    if (size_t at = report.find(" linemac-map "); at != std::string::npos)
      report.replace(at, 13, " linemac ");
    EXPECT_EQ(outcome[1].status, outcome[0].status) << c.what << ": " << outcome[1].stderr_bytes;
    EXPECT_EQ(Visible(report), Visible(outcome[0].stdout_bytes)) << c.what;
    EXPECT_EQ(left[1], left[0]) << c.what;
  }
}

// A chain of `levels` macros, each using the one before twice: 2^levels
// lines, without end in practice from 40 levels on.
std::string Doubling(int levels) {
  std::string text = "#macro m0\nline\n#endmacro\n";
  for (int i = 1; i <= levels; ++i) {
    std::string name = "m" + std::to_string(i), inner = "#usemacro m" + std::to_string(i - 1);
    text += "#macro " + name + "\n" + inner + "\n" + inner + "\n#endmacro\n";
  }
  return text + "#usemacro m" + std::to_string(levels) + "\n";
}

// The entries of `dir`, one to a line, in order.
std::string Listing(const std::string& dir) { return Shell(dir, "ls -A").stdout_bytes; }

// A signal that ends a run removes its temporary file first, and the run
// ends by that signal; a temporary file that an earlier run for the same
// OUTPUT left is removed by the next run, another OUTPUT's is kept.
TEST_F(LinuxMap, InterruptedRunsLeaveNoTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir temp;
    WriteFile(temp / "endless.lmac", Doubling(50));
    Child child = Start(temp.path(), {"--markers=gas", "endless.lmac", "out.s"}, {}, kMap);
    bool writing = false;
    for (int wait = 0; wait < 1000 && !writing; ++wait) {
      std::string listing = Listing(temp.path());
      size_t at = listing.find("out.s.linemac-map-tmp-");
      writing =
          at != std::string::npos &&
          std::filesystem::file_size(temp / listing.substr(at, listing.find('\n', at) - at)) > 0;
    }
    EXPECT_TRUE(writing) << strsignal(signal);
    kill(child.pid, signal);
    Outcome outcome = Finish(child);
    EXPECT_EQ(outcome.signal, signal) << strsignal(signal) << ": " << outcome.stderr_bytes;
    EXPECT_EQ(Listing(temp.path()), "endless.lmac\n") << strsignal(signal);
  }
  // Only a regular file with the exact name a run gives, that no running
  // writer holds locked, is a leftover.
  TempDir temp;
  WriteFile(temp / "in.lmac", "line\n");
  WriteFile(temp / "out.s.linemac-map-tmp-00c0ffee00c0ffee", "left by a run killed with -9\n");
  const std::string kept =
      "mkfifo out.s.linemac-map-tmp-0000000000000001; "
      "ln -s in.lmac out.s.linemac-map-tmp-0000000000000002; "
      "mkdir out.s.linemac-map-tmp-0000000000000003; "
      "for name in other.s.linemac-map-tmp-00c0ffee00c0ffee "
      "out.s.linemac-map-tmp-0123456789abcdef.bak"
      " out.s.linemac-map-tmp-zzzzzzzzzzzzzzzz out.s.linemac-map-tmp- "
      "out.s.linemac-map-tmp-0123456789abcde out.s.linemac-map-tmp-0000000000000004; do "
      "echo kept > $name; done";
  ASSERT_EQ(Shell(temp.path(), kept).status, 0);
  std::string before = Listing(temp.path());
  Outcome held = Shell(temp.path(), "flock out.s.linemac-map-tmp-0000000000000004 " +
                                        ShellWord(kMap) + " --markers=gas in.lmac out.s");
  EXPECT_EQ(held.status, 0) << held.stderr_bytes;
  std::string after = before;
  after.replace(after.find("out.s.linemac-map-tmp-00c0ffee00c0ffee\n"), 39, "");
  after.insert(after.find("out.s.linemac-map-tmp-"), "out.s\n");
  EXPECT_EQ(Listing(temp.path()), after);
}

// A second run for the same OUTPUT leaves the first one's temporary file
// alone: both succeed.
TEST_F(LinuxMap, RunsForTheSameOutputLeaveEachOtherAlone) {
  TempDir temp;
  WriteFile(temp / "long.lmac", Doubling(21));
  WriteFile(temp / "short.lmac", "line\n");
  // The temporary file is never more readable than the OUTPUT it replaces.
  WriteFile(temp / "out.s", "private\n");
  chmod((temp / "out.s").c_str(), 0600);
  Child child = Start(temp.path(), {"--markers=gas", "long.lmac", "out.s"}, {}, kMap);
  bool writing = false;
  for (int wait = 0; wait < 1000 && !writing; ++wait) {
    std::string listing = Listing(temp.path());
    size_t at = listing.find("out.s.linemac-map-tmp-");
    writing = at != std::string::npos;
    struct stat info;
    if (writing &&
        stat((temp / listing.substr(at, listing.find('\n', at) - at)).c_str(), &info) == 0) {
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
  EXPECT_TRUE(writing);
  Outcome second = Map(temp.path(), {"--markers=gas", "short.lmac", "out.s"});
  EXPECT_EQ(second.status, 0) << second.stdout_bytes << second.stderr_bytes;
  Outcome first = Finish(child);
  EXPECT_EQ(first.status, 0) << first.stdout_bytes << first.stderr_bytes;
  EXPECT_EQ(Listing(temp.path()), "long.lmac\nout.s\nshort.lmac\n");
}

// A file-size limit fails the write with linemac's report and status, for
// the marked OUTPUT (leaving no temporary file) and for the map on standard
// output, instead of ending the process by SIGXFSZ.
TEST_F(LinuxMap, AFileSizeLimitIsReported) {
  TempDir temp;
  WriteFile(temp / "big.lmac", Doubling(18));
  Outcome plain = Shell(temp.path(), "ulimit -f 100; " + ShellWord(Env("LINEMAC_BIN")) +
                                         " big.lmac plain.s; echo \"status $?\"");
  ASSERT_EQ(plain.stdout_bytes.substr(plain.stdout_bytes.find('\n') + 1),
            "I/O error 27.\r\nstatus 1\n");
  Outcome marked = Shell(temp.path(), "ulimit -f 100; " + ShellWord(kMap) +
                                          " --markers=gas big.lmac out.s; echo \"status $?\"");
  EXPECT_EQ(marked.stdout_bytes.substr(marked.stdout_bytes.find('\n') + 1),
            "I/O error 27.\r\nstatus 1\n");
  EXPECT_EQ(Count(Listing(temp.path()), "linemac-map-tmp"), 0) << Listing(temp.path());
  Outcome json = Shell(temp.path(), "ulimit -f 100; " + ShellWord(kMap) +
                                        " big.lmac > map.json; echo \"status $?\"");
  EXPECT_EQ(json.stdout_bytes, "status 1\n");
  EXPECT_EQ(json.stderr_bytes, "linemac-map: error writing standard output: File too large\n");
}

// A reader that goes ends the run at the first write that fails, with the
// message of a failed write: for an expansion without end, and for a
// runaway that would end in "Stack overflow" much later.
TEST_F(LinuxMap, AReaderThatGoesEndsTheRun) {
  TempDir temp;
  WriteFile(temp / "endless.lmac", Doubling(60));
  WriteFile(temp / "runaway.lmac",
            Doubling(20) + "#macro r\n#usemacro m20\n#usemacro r\n#endmacro\n#usemacro r\n");
  for (std::string input : {"endless.lmac", "runaway.lmac"}) {
    Outcome outcome = Shell(temp.path(), "{ timeout 30 " + ShellWord(kMap) + " " + input +
                                             "; echo \"status $?\" >&2; } | head -n 1");
    EXPECT_EQ(outcome.stdout_bytes.substr(0, 13), "{\"output\":1,\"") << input;
    EXPECT_EQ(outcome.stderr_bytes,
              "linemac-map: error writing standard output: Broken pipe\nstatus 1\n")
        << input;
  }
}

// --run: the tool's standard output and error, each remapped on its own
// stream, read together so that a tool that fills both never waits; its
// status passed on, a signal's as a shell gives it; a tool that cannot be
// found or run, and bad usage.
TEST_F(LinuxMap, RunCases) {
  const std::string input = "top\n#macro m\nbody\n#endmacro\n#usemacro m\n";
  const std::string note = "in.lmac:5: note: in the expansion of 'm' used here\n";
  struct Case {
    const char* what;
    std::vector<std::string> tool;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {"both streams and a status",
       {"sh", "-c", "echo 'out.s:2: on output'; echo 'out.s(1) : on errors' >&2; exit 7"},
       7,
       "in.lmac:3: on output\n" + note,
       "in.lmac(1) : on errors\n"},
      {"other files' messages",
       {"sh", "-c", "echo other.s:2: x; echo out.s: y >&2"},
       0,
       "other.s:2: x\n",
       "out.s: y\n"},
      {"a signal", {"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, "", ""},
      {"a missing tool",
       {"no-such-tool", "out.s"},
       127,
       "",
       "linemac-map: no-such-tool: No such file or directory\n"},
      {"a tool that may not be run",
       {"./in.lmac"},
       126,
       "",
       "linemac-map: ./in.lmac: Permission denied\n"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / "in.lmac", input);
    std::vector<std::string> arguments = {"--run", "in.lmac", "out.s", "--"};
    arguments.insert(arguments.end(), c.tool.begin(), c.tool.end());
    Outcome outcome = Map(temp.path(), arguments);
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.stderr_bytes;
    EXPECT_EQ(outcome.stdout_bytes, c.output) << c.what;
    EXPECT_EQ(outcome.stderr_bytes, c.errors) << c.what;
  }
  // Megabytes on both streams at once.
  TempDir temp;
  WriteFile(temp / "in.lmac", input);
  // A failed run is reported though no message names a line: status 1 after
  // a tool that succeeded, the tool's own after one that did not.
  for (auto [tool, status] : {std::pair{"exit 0", 1}, std::pair{"exit 3", 3}}) {
    Outcome outcome = Map(temp.path(), {"--run", "missing.lmac", "out.s", "--", "sh", "-c", tool});
    EXPECT_EQ(outcome.status, status) << tool;
    EXPECT_EQ(outcome.stderr_bytes, "linemac-map: missing.lmac: File not found.\n") << tool;
  }
  Outcome flood = Shell(temp.path(),
                        "timeout 60 " + ShellWord(kMap) +
                            " --run in.lmac out.s -- sh -c 'yes out.s:1: x | head -n 200000; "
                            "yes out.s:2: y | head -n 200000 >&2; yes | head -n 200000' 2> errors");
  EXPECT_EQ(flood.status, 0);
  EXPECT_EQ(Count(flood.stdout_bytes, "in.lmac:1: x\n"), 200000);
  EXPECT_EQ(Count(flood.stdout_bytes, "y\n"), 200000);
  EXPECT_EQ(Count(ReadFile(temp / "errors"), "in.lmac:3: y\n" + note), 200000);

  for (std::vector<std::string> usage : std::vector<std::vector<std::string>>{
           {"--run", "in.lmac", "out.s"}, {"--run", "--remap", "in.lmac", "out.s", "--", "as"}}) {
    Outcome outcome = Map(temp.path(), usage);
    EXPECT_EQ(outcome.status, 2) << usage[1];
    EXPECT_TRUE(outcome.stderr_bytes.ends_with("Try 'linemac-map --help'.\n")) << usage[1];
  }
}

// --remap through the binary: every reference on a line, the outermost use of
// a deep chain, messages streamed as they come (a pause writes what is held,
// an endless input is no burden, a reader that goes ends the run), and a
// TOOL-OUTPUT that cannot be read reported as linemac reports a file.
TEST_F(LinuxMap, RemapCases) {
  std::string chain = "#macro m10\ninner\n#endmacro\n";
  for (int i = 1; i < 10; ++i)
    chain +=
        "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) + "\n#endmacro\n";
  chain += "top\n#usemacro m1\n";
  // m1 is used on the last line, 32; m2 to m10 in the bodies, m(i) on line 3i - 1.
  std::string notes;
  for (int i = 10; i >= 3; --i)
    notes += "in.lmac:" + std::to_string(3 * i - 1) + ": note: in the expansion of 'm" +
             std::to_string(i) + "' used here\n";
  notes += "in.lmac: note: and 1 more expansion\n";
  notes += "in.lmac:32: note: in the expansion of 'm1' used here\n";
  const std::string map = ShellWord(kMap);
  const std::string status = "; echo \"status $?\" >&2";
  struct Case {
    const char* what;
    std::string command;
    std::string output;
    std::string errors;
  } cases[] = {
      {"a deep chain", "printf 'out.s:2: Error: x\\n' | " + map + " --remap in.lmac out.s" + status,
       "in.lmac:2: Error: x\n" + notes, "status 0\n"},
      {"two references on a line",
       "printf 'out.s:1: see out.s:1:7: too\\n' | " + map + " --remap in.lmac out.s" + status,
       "in.lmac:31: see in.lmac:31: too\n", "status 0\n"},
      {"a pause",
       "{ printf 'out.s:1: first\\n'; sleep 5; } | timeout 2 " + map + " --remap in.lmac out.s" +
           status,
       "in.lmac:31: first\n", "status 124\n"},
      {"a line before a reference to an endless run",
       "{ printf 'plain\\nout.s:1: x\\n'; sleep 5; } | timeout 2 " + map +
           " --remap endless.lmac out.s" + status,
       "plain\n", "status 124\n"},
      {"a line before such a reference in a file",
       "printf 'plain\\nout.s:1: x\\n' > messages; timeout 2 " + map +
           " --remap endless.lmac out.s messages" + status,
       "plain\n", "status 124\n"},
      {"an endless input", "yes | { " + map + " --remap in.lmac out.s" + status + "; } | head -n 3",
       "y\ny\ny\n", "linemac-map: error writing standard output: Broken pipe\nstatus 1\n"},
      {"a directory", map + " --remap in.lmac out.s folder" + status, "",
       "linemac-map: folder: File access denied.\nstatus 1\n"},
      {"a missing file", map + " --remap in.lmac out.s missing" + status, "",
       "linemac-map: missing: File not found.\nstatus 1\n"},
  };
  Limits bounded;
  if (!Sanitized()) bounded.address_space = 1ull << 30;
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / "in.lmac", chain);
    WriteFile(temp / "endless.lmac", Doubling(50));
    std::filesystem::create_directory(temp / "folder");
    Outcome outcome = RunIn(temp.path(), {"-c", c.command}, bounded, "/bin/sh");
    EXPECT_EQ(outcome.stdout_bytes, c.output) << c.what;
    EXPECT_EQ(outcome.stderr_bytes, c.errors) << c.what;
  }
}

}  // namespace
}  // namespace linemac
