// linemac-map through its binary, and against the real tools that read its
// markers: GNU as, gcc and nasm must name the .lmac file's lines.
#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
}  // namespace linemac
