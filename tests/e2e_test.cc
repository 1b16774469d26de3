// End-to-end tests through the real binary: the fixtures in cases/ and the
// examples, then real file failures, limits and concurrent runs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "language_cases.h"
#include "process_harness.h"
#include "test_util.h"

namespace linemac {
namespace {

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string ModuleName() { return BaseName(Env("LINEMAC_BIN")); }

// A report as literal text: CLASS and POSITION on the first line, MESSAGE and
// its period on the second.
std::string Report(const std::string& class_name, const std::string& position,
                   const std::string& message, const std::string& module = ModuleName()) {
  return "Exception " + class_name + " in module " + module + " at " + position + ".\n" + message +
         ".\r\n";
}
std::string IoReport(const std::string& position, const std::string& message) {
  return Report("EInOutError", position, message);
}

// linemac writes nothing on standard error; whatever is there came from the
// runner or a sanitizer and is shown with any failure.
void ExpectReport(const Outcome& outcome, const std::string& report) {
  EXPECT_EQ(outcome.signal, 0) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.status, 1) << outcome.stderr_bytes;
  EXPECT_EQ(Visible(outcome.stdout_bytes), Visible(report)) << outcome.stderr_bytes;
}

void ExpectSuccess(const Outcome& outcome) {
  EXPECT_EQ(outcome.signal, 0) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.status, 0) << outcome.stderr_bytes;
  EXPECT_EQ(Visible(outcome.stdout_bytes), "") << outcome.stderr_bytes;
}

std::vector<std::string> FixtureNames(const std::string& dir, const std::string& extension) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name.size() > extension.size() && name.ends_with(extension))
        names.push_back(name.substr(0, name.size() - extension.size()));
    }
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each NAME with `extension` runs through the binary; its output must be
// NAME.out with every LF as CR LF.
void RunFixtures(const std::string& dir, const std::string& extension) {
  std::vector<std::string> names = FixtureNames(dir, extension);
  ASSERT_FALSE(names.empty()) << "no fixtures in " << dir;
  for (const std::string& name : names) {
    TempDir temp;
    WriteFile(temp / "in", ReadFile(dir + "/" + name + extension));
    Outcome outcome = RunIn(temp.path(), {"in", "out"});
    ExpectSuccess(outcome);
    EXPECT_EQ(ReadFile(temp / "out"), Crlf(ReadFile(dir + "/" + name + ".out")))
        << "fixture " << name;
  }
}

TEST(Fixtures, Cases) { RunFixtures(Env("LINEMAC_CASES"), ".in"); }
TEST(Fixtures, Examples) { RunFixtures(Env("LINEMAC_EXAMPLES"), ".lmac"); }

TEST(Fixtures, LanguageCases) {
  std::vector<LanguageCase> cases = ReadLanguageCases(Env("LINEMAC_LANGUAGE_CASES"));
  ASSERT_FALSE(cases.empty());
  for (const LanguageCase& c : cases) {
    TempDir temp;
    WriteFile(temp / "in", c.input);
    Outcome outcome = RunIn(temp.path(), {"in", "out"});
    if (c.report.empty()) {
      ExpectSuccess(outcome);
    } else {
      std::string report = c.report;
      report.replace(report.find("module linemac "), 15, "module " + ModuleName() + " ");
      ExpectReport(outcome, report);
    }
    EXPECT_EQ(Visible(ReadFile(temp / "out")), Visible(c.output)) << c.name;
  }
}

TEST(Paths, DefaultsAndArguments) {
  TempDir temp;
  WriteFile(temp / "fin", "from fin\n");
  WriteFile(temp / "a", "from a\n");
  ExpectSuccess(RunIn(temp.path(), {}));
  EXPECT_EQ(ReadFile(temp / "fout"), "from fin\r\n");
  ExpectSuccess(RunIn(temp.path(), {"a"}));
  EXPECT_EQ(ReadFile(temp / "fout"), "from a\r\n");
  ExpectSuccess(RunIn(temp.path(), {"", "fin", "", "b", "ignored"}));
  EXPECT_EQ(ReadFile(temp / "b"), "from fin\r\n");
  EXPECT_FALSE(Exists(temp / "ignored"));
  // A file name with a blank is one argument.
  WriteFile(temp / "my in", "blank\n");
  ExpectSuccess(RunIn(temp.path(), {"my in", "my out"}));
  EXPECT_EQ(ReadFile(temp / "my out"), "blank\r\n");
}

TEST(Paths, EmptyInputGivesEmptyOutput) {
  TempDir temp;
  WriteFile(temp / "fin", "");
  WriteFile(temp / "fout", "old content");
  ExpectSuccess(RunIn(temp.path(), {}));
  EXPECT_EQ(ReadFile(temp / "fout"), "");
}

TEST(Failures, MissingInput) {
  TempDir temp;
  ExpectReport(RunIn(temp.path(), {}), IoReport("00401A10", "File not found"));
  EXPECT_FALSE(Exists(temp / "fout"));
  WriteFile(temp / "fout", "keep");
  ExpectReport(RunIn(temp.path(), {"nothere"}), IoReport("00401A10", "File not found"));
  EXPECT_EQ(ReadFile(temp / "fout"), "keep");
}

TEST(Failures, MissingDirectory) {
  TempDir temp;
  WriteFile(temp / "fin", "x\n");
  ExpectReport(RunIn(temp.path(), {"nodir/fin"}), IoReport("00401A10", "Invalid filename"));
  ExpectReport(RunIn(temp.path(), {"fin", "nodir/out"}), IoReport("00401A24", "Invalid filename"));
}

TEST(Failures, DirectoryAsInputOrOutput) {
  TempDir temp;
  WriteFile(temp / "fin", "x\n");
  mkdir((temp / "sub").c_str(), 0755);
  ExpectReport(RunIn(temp.path(), {"sub"}), IoReport("00401A10", "File access denied"));
  ExpectReport(RunIn(temp.path(), {"fin", "sub"}), IoReport("00401A24", "File access denied"));
}

TEST(Failures, SameFileAsInputAndOutput) {
  TempDir temp;
  WriteFile(temp / "x", "content\n");
  std::vector<std::vector<std::string>> namings = {{"x", "x"}};
  if (!UnderWine()) {
    std::filesystem::create_symlink("x", temp / "link");
    std::filesystem::create_hard_link(temp / "x", temp / "hard");
    namings.push_back({"x", "./x"});
    namings.push_back({"x", "link"});
    namings.push_back({"hard", "x"});
  }
  for (const auto& arguments : namings) {
    ExpectReport(RunIn(temp.path(), arguments), IoReport("00401A24", "I/O error 32"));
    EXPECT_EQ(ReadFile(temp / "x"), "content\n") << arguments[0] << " " << arguments[1];
  }
}

TEST(Failures, PermissionDenied) {
  if (UnderWine()) GTEST_SKIP() << "Linux permissions";
  TempDir temp;
  chmod(temp.path().c_str(), 0755);
  WriteFile(temp / "fin", "x\n");
  WriteFile(temp / "ro", "");
  WriteFile(temp / "secret", "x\n");
  chmod((temp / "ro").c_str(), 0444);
  chmod((temp / "secret").c_str(), 0);
  Limits nobody;
  nobody.as_nobody = true;
  ExpectReport(RunIn(temp.path(), {"fin", "ro"}, nobody),
               IoReport("00401A24", "File access denied"));
  ExpectReport(RunIn(temp.path(), {"secret"}, nobody), IoReport("00401A10", "File access denied"));
}

// The rest are Linux-only: devices, limits and signals.
class LinuxFailures : public testing::Test {
 protected:
  void SetUp() override {
    if (UnderWine()) GTEST_SKIP() << "Linux only";
  }
};

// A rebuild tool (make) tells an output written by its modification time:
// an output that is left empty, or was emptied, is still rewritten.
TEST_F(LinuxFailures, AnEmptyOutputStillGetsANewModificationTime) {
  TempDir temp;
  WriteFile(temp / "fin", "");
  for (const std::string& old : {std::string(), std::string("old content")}) {
    std::string out = temp / "fout";
    WriteFile(out, old);
    const struct timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), past, 0), 0);
    ExpectSuccess(RunIn(temp.path(), {}));
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_GT(info.st_mtim.tv_sec, 1'000'000'000) << "an output of " << old.size() << " bytes";
  }
}

TEST_F(LinuxFailures, FullDisk) {
  TempDir temp;
  WriteFile(temp / "fin", "a line\n");
  ExpectReport(RunIn(temp.path(), {"fin", "/dev/full"}), IoReport("00401C50", "I/O error 28"));
}

TEST_F(LinuxFailures, ReadError) {
  TempDir temp;
  ExpectReport(RunIn(temp.path(), {"/proc/self/mem"}), IoReport("00401B08", "I/O error 5"));
}

TEST_F(LinuxFailures, TooManyOpenFiles) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
  TempDir temp;
  WriteFile(temp / "fin", "x\n");
  Limits limits;
  limits.open_files = 4;
  ExpectReport(RunIn(temp.path(), {}, limits), IoReport("00401A24", "Too many open files"));
}

TEST_F(LinuxFailures, OutOfMemory) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime reserves the address space itself";
  TempDir temp;
  // /dev/zero is one endless line: it outgrows any address-space limit.
  Limits limits;
  limits.address_space = 64 << 20;
  ExpectReport(RunIn(temp.path(), {"/dev/zero"}, limits),
               Report("EOutOfMemory", "00402E40", "Out of memory"));
}

// Runaway recursion of every shape ends with the "Stack overflow" report,
// soon, and holding no more than the 256 MiB budget and a little besides.
TEST(Limits, RunawayRecursionEndsSoonInBoundedMemory) {
  auto markers = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\\0";
    return text;
  };
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"plain self-use", "#macro r\nagain \\0\n#usemacro r \\0\n#endmacro\n#usemacro r x\n"},
      {"a large argument to a helper at every level",
       "#macro BIG\n#endmacro\n#macro R\n#usemacro BIG " + std::string(65'000, 'x') +
           "\n#usemacro R\n#endmacro\n#usemacro R\n"},
      {"an argument that grows by a constant",
       "#macro g\n#usemacro g \\0" + std::string(100, 'x') + "\n#endmacro\n#usemacro g\n"},
      {"an argument that doubles",
       "#macro R\n#usemacro R " + markers(2) + "\n#endmacro\n#usemacro R ab\n"},
      {"ten-fold growth", "#macro R\n#usemacro R " + markers(10) + "\n#endmacro\n#usemacro R ab\n"},
      {"hundred-fold growth",
       "#macro R\n#usemacro R " + markers(100) + "\n#endmacro\n#usemacro R ab\n"},
      {"mutual recursion",
       "#macro A\n#usemacro B \\0\\0\n#endmacro\n#macro B\n#usemacro A \\0x\\0\n#endmacro\n"
       "#usemacro A ab\n"},
      {"growth through the names it defines",
       "#macro R\n#macro n\\0\n#usemacro R \\0\\0\n#endmacro\n#usemacro R ab\n"},
  };
  constexpr long kBudgetKilobytes = 256 << 10;
  constexpr long kMarginKilobytes = 32 << 10;  // frames, tables, the program itself
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / "fin", c.input);
    Outcome outcome = RunIn(temp.path(), {});
    ExpectReport(outcome, Report("EStackOverflow", "00402F18", "Stack overflow"));
    // A hang guard only; the speed itself is measured in the benchmarks.
    EXPECT_LT(outcome.elapsed.count(), 60) << c.name;
    if (!Sanitized() && !UnderWine()) {
      EXPECT_LT(outcome.peak_kilobytes, kBudgetKilobytes + kMarginKilobytes) << c.name;
    }
    EXPECT_EQ(ReadFile(temp / "fout").size() % 128, 0u) << c.name;
  }
}

TEST_F(LinuxFailures, BrokenOutputPipeEndsQuietly) {
  TempDir temp;
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\n";
  WriteFile(temp / "fin", input);
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child child = Start(temp.path(), {"fin", "pipe"});
  int reader = open(fifo.c_str(), O_RDONLY);
  char buffer[256];
  ASSERT_GT(read(reader, buffer, sizeof buffer), 0);
  close(reader);
  Outcome outcome = Finish(child);
  EXPECT_EQ(outcome.signal, SIGPIPE);
  EXPECT_EQ(outcome.stdout_bytes, "");
}

TEST_F(LinuxFailures, InterruptEndsAtOnceWithoutReport) {
  TempDir temp;
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR);  // keeps the pipe open, never writes
  Child child = Start(temp.path(), {"pipe"});
  EXPECT_TRUE(WaitUntilBlockedIn(child.pid, SYS_read)) << "never read the pipe";
  kill(child.pid, SIGINT);
  Outcome outcome = Finish(child);
  close(writer);
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_EQ(outcome.stdout_bytes, "");
  EXPECT_EQ(ReadFile(temp / "fout"), "");
}

TEST_F(LinuxFailures, DevicesAndPipesAsInput) {
  TempDir temp;
  ExpectSuccess(RunIn(temp.path(), {"/dev/null", "out"}));
  EXPECT_EQ(ReadFile(temp / "out"), "");
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child child = Start(temp.path(), {"pipe", "out"});
  int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_EQ(write(writer, "#macro m\n<\\0>\n#endmacro\n", 24), 24);
  ASSERT_EQ(write(writer, "#usemacro m piped\n", 18), 18);
  close(writer);
  ExpectSuccess(Finish(child));
  EXPECT_EQ(ReadFile(temp / "out"), "<piped>\r\n");
}

// Raw Windows command lines, started as written by the launcher beside the .exe.
// Windows' reserved device names as the output: NUL takes the lines and
// keeps nothing; CON writes to the console, and where the process has none
// (as under Wine without a terminal) the system refuses it, which linemac
// reports as it reports any failed create.
TEST(WindowsDevices, ReservedNamesAsTheOutput) {
  if (!UnderWine()) GTEST_SKIP() << "Windows only";
  TempDir temp;
  WriteFile(temp / "in", "a line\n");
  ExpectSuccess(RunIn(temp.path(), {"in", "NUL"}));
  Outcome console = RunIn(temp.path(), {"in", "CON"});
  if (console.status != 0) {
    ExpectReport(console, IoReport("00401A24", "I/O error 6"));
  }
  EXPECT_FALSE(Exists(temp / "NUL"));
  EXPECT_FALSE(Exists(temp / "CON"));
}

TEST(WindowsCommandLine, SplittingRules) {
  if (!UnderWine()) GTEST_SKIP() << "Windows only";
  // LINEMAC_LAUNCHER names it, else it lies beside the program.
  std::string launcher = Env("LINEMAC_LAUNCHER");
  if (launcher.empty()) {
    launcher = Env("LINEMAC_BIN");
    launcher = launcher.substr(0, launcher.size() - BaseName(launcher).size()) + "win_launch.exe";
  }
  struct Case {
    const char* command_line;
    const char* output;  // the file that must receive the input's lines
  } cases[] = {
      {"linemac.exe \"\" \"in put\" out1", "out1"},   // a pair of quotes is no argument
      {"linemac.exe\tin\" \"put o\"ut\"2", "out2"},   // quoted and unquoted pieces join
      {"linemac.exe \"in put\"\"\" \"out3", "out3"},  // an unclosed quote runs to the end
      {"linemac.exe dir\\\"in put\" out4", "out4"},   // a backslash before a quote is ordinary
      {"linemac.exe \"\"\"\" \"\"", "fout"},          // no arguments at all: the defaults
  };
  for (const Case& c : cases) {
    TempDir temp;
    mkdir((temp / "dir").c_str(), 0755);
    WriteFile(temp / "in put", "spaced\n");
    WriteFile(temp / "dir/in put", "spaced\n");
    WriteFile(temp / "fin", "spaced\n");
    WriteFile(temp / "cmdline.txt", c.command_line);
    ExpectSuccess(RunIn(temp.path(), {}, {}, launcher));
    EXPECT_EQ(ReadFile(temp / c.output), "spaced\r\n") << c.command_line;
  }
}

// The budget counts the bytes that active expansions hold: shapes that hold
// less than its 256 MiB complete, those that would hold more end with
// "Stack overflow", and each takes little more memory than it holds.
TEST(Limits, BudgetCountsWhatIsHeld) {
  // `levels` macros, each passing its argument on to the next, the last
  // writing "end"; the outermost use passes `size` bytes.
  auto chain = [](int levels, size_t size) {
    std::string input;
    for (int i = 0; i < levels; ++i)
      input += "#macro m" + std::to_string(i) + "\n#usemacro m" + std::to_string(i + 1) +
               " \\0\n#endmacro\n";
    input += "#macro m" + std::to_string(levels) + "\nend\n#endmacro\n";
    return input + "#usemacro m0 " + std::string(size, 'x') + "\n";
  };
  // Macros that use the one below twice, `levels` deep, the lowest defining
  // `name` from the end of the input; the highest writes "top" first.
  auto doubling = [](int levels, const std::string& name) {
    std::string input = "#macro d0\n#macro " + name + "\n#endmacro\n";
    for (int i = 1; i <= levels; ++i) {
      std::string below = "#usemacro d" + std::to_string(i - 1) + " \\0";
      input += "#macro d" + std::to_string(i) + "\n" + (i == levels ? "top\n" : "") + below +
               "a\n" + below + "b\n#endmacro\n";
    }
    return input + "#usemacro d" + std::to_string(levels) + " x\n";
  };
  const std::string overflow = "overflow";
  // Inputs are made one at a time: the child starts as a copy of this
  // process, whose memory counts in its peak.
  struct Case {
    const char* what;
    std::function<std::string()> input;
    std::string output;  // or `overflow`
    long peak_megabytes;
  } cases[] = {
      {"a 64 MiB argument through two nested uses",
       [] {
         return "#macro a\n#usemacro bb \\0\n#endmacro\n#macro bb\n#usemacro ccc \\0\n#endmacro\n"
                "#macro ccc\nok\n#endmacro\n#usemacro a " +
                std::string(64 << 20, 'x') + "\n";
       },
       "ok\n", 400},
      // Held at the deepest point: the directive line (13 bytes and the
      // argument) and the argument pushed, 2 * 134,217,721 + 13 bytes, one
      // byte under the figure.
      {"a 134,217,721-byte argument through one nested use", [&] { return chain(1, 134'217'721); },
       "end\n", 560},
      {"a 134,217,722-byte argument through one nested use", [&] { return chain(1, 134'217'722); },
       overflow, 560},
      {"4,095 levels of 32,769 bytes", [&] { return chain(4'095, 32'769); }, "end\n", 200},
      {"8,190 levels of 32,769 bytes", [&] { return chain(8'190, 32'769); }, "end\n", 288},
      {"8,200 levels of 32,769 bytes", [&] { return chain(8'200, 32'769); }, overflow, 288},
      {"65,000 levels of 4,096 bytes, in shared chunks", [&] { return chain(65'000, 4'096); },
       "end\n", 288},
      {"65,600 levels of 4,096 bytes", [&] { return chain(65'600, 4'096); }, overflow, 288},
      {"65,000 levels of 4,097 bytes, each its own", [&] { return chain(65'000, 4'097); }, "end\n",
       288},
      {"65,600 levels of 4,097 bytes", [&] { return chain(65'600, 4'097); }, overflow, 288},
      {"one 1,100-byte name defined 262,144 times",
       [&] { return doubling(18, std::string(1'100, 'n')); }, "top\n", 16},
      {"33,554,432 names made from the arguments", [&] { return doubling(25, "n\\0"); }, overflow,
       288},
  };
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / "fin", c.input());
    Outcome outcome = RunIn(temp.path(), {});
    if (c.output == overflow) {
      ExpectReport(outcome, Report("EStackOverflow", "00402F18", "Stack overflow"));
    } else {
      ExpectSuccess(outcome);
      EXPECT_EQ(ReadFile(temp / "fout"), Crlf(c.output)) << c.what;
    }
    if (!Sanitized() && !UnderWine()) {
      EXPECT_LT(outcome.peak_kilobytes, c.peak_megabytes << 10) << c.what;
    }
  }
}

// Deep nesting and many macros, through the real binary.
TEST(Limits, DeepNestingEachLevelDefinedFromTheInput) {
  // Each level defines the next macro from the input and uses it: two
  // expansions a level, 100,000 in all at the deepest point.
  const int levels = 100'000 / 2;
  std::string input = "#macro level\n#macro \\0\n#usemacro \\0\n#endmacro\n#usemacro level n1\n";
  std::string expected = "bottom\n";
  for (int i = 1; i < levels; ++i) {
    input +=
        "#usemacro level n" + std::to_string(i + 1) + "\nup " + std::to_string(i) + "\n#endmacro\n";
  }
  input += "bottom\n#endmacro\n";
  for (int i = levels - 1; i >= 1; --i) expected += "up " + std::to_string(i) + "\n";
  TempDir temp;
  WriteFile(temp / "fin", input);
  ExpectSuccess(RunIn(temp.path(), {}));
  EXPECT_EQ(ReadFile(temp / "fout"), Crlf(expected));
}

TEST(Limits, ManyMacrosAndBodyLines) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    input += "#macro m" + std::to_string(i) + "\n";
    for (int j = 0; j < 5; ++j)
      input += "\\0 " + std::to_string(i) + "." + std::to_string(j) + "\n";
    input += "#endmacro\n";
  }
  for (int i = 2999; i >= 0; i -= 7) {
    input += "#usemacro m" + std::to_string(i) + " u\n";
    for (int j = 0; j < 5; ++j)
      expected += "u " + std::to_string(i) + "." + std::to_string(j) + "\n";
  }
  TempDir temp;
  WriteFile(temp / "fin", input);
  ExpectSuccess(RunIn(temp.path(), {}));
  EXPECT_EQ(ReadFile(temp / "fout"), Crlf(expected));
}

TEST(Report, NamesTheRenamedBinary) {
  TempDir temp;
  std::string suffix = UnderWine() ? ".exe" : "";
  // A path longer than MAX_PATH (260 characters) is read whole.
  std::string deep = temp / std::string(200, 'd');
  std::filesystem::create_directory(deep);
  for (std::string name : {"renamed-tool", "a-name-past-the-old-limit-of-windows-paths"}) {
    std::string copy = (name == "renamed-tool" ? temp.path() : deep) + "/" + name + suffix;
    std::filesystem::copy_file(Env("LINEMAC_BIN"), copy);
    ExpectReport(RunIn(temp.path(), {}, {}, copy),
                 Report("EInOutError", "00401A10", "File not found", name + suffix));
  }
}

TEST_F(LinuxFailures, FileSizeLimitIsAFailedWrite) {
  // Past the limit a write fails with EFBIG (27) instead of killing the run.
  Limits limits;
  limits.file_size = 129;
  struct Case {
    std::string input;
    const char* position;  // where the failed write shows
    size_t kept;           // bytes the output keeps
  } cases[] = {
      {std::string(126, 'x') + "\n" + std::string(126, 'y') + "\n", "00401C50", 129},  // a line
      {std::string(126, 'x') + "\nab\n", "00401D14", 129},  // the rest, at the close
  };
  for (const Case& c : cases) {
    TempDir temp;
    WriteFile(temp / "fin", c.input);
    ExpectReport(RunIn(temp.path(), {}, limits), IoReport(c.position, "I/O error 27"));
    EXPECT_EQ(ReadFile(temp / "fout").size(), c.kept) << c.position;
  }
}

TEST_F(LinuxFailures, SmallMemoryLimitsNeverAbort) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime reserves the address space itself";
  TempDir temp;
  WriteFile(temp / "fin", "#macro m\n\\0\n#endmacro\n#usemacro m fits\n");
  // Large extra arguments are copied at the start, before any file is open.
  std::vector<std::string> large(60, std::string(120'000, 'a'));
  large.insert(large.begin(), {"fin", "fout"});
  Limits limits;
  limits.stack = 64 << 20;  // room for 7 MB of arguments
  int reported = 0;
  // Steps finer than the gap, under 100 KB with the C++ runtime linked in,
  // between the least limit the program starts under and the least it runs
  // under.
  for (rlim_t kilobytes = 2048; kilobytes <= 16384; kilobytes += 64) {
    limits.address_space = kilobytes << 10;
    for (const auto& arguments : {std::vector<std::string>{}, large}) {
      Outcome outcome = RunIn(temp.path(), arguments, limits);
      std::string where =
          std::to_string(kilobytes) + "K, " + std::to_string(arguments.size()) + " arguments";
      EXPECT_EQ(outcome.signal, 0) << where;
      if (outcome.status == 127) continue;  // too little to start the program at all
      if (outcome.status == 1) {
        ++reported;
        EXPECT_EQ(Visible(outcome.stdout_bytes),
                  Visible(Report("EOutOfMemory", "00402E40", "Out of memory")))
            << where;
      } else {
        EXPECT_EQ(outcome.status, 0) << where;
        EXPECT_EQ(ReadFile(temp / "fout"), "fits\r\n") << where;
      }
    }
  }
  EXPECT_GT(reported, 0) << "no limit was tight enough to be reported";
}

TEST_F(LinuxFailures, BackslashIsPartOfTheModuleName) {
  TempDir temp;
  std::filesystem::copy_file(Env("LINEMAC_BIN"), temp / "lin\\mac");
  ExpectReport(RunIn(temp.path(), {}, {}, temp / "lin\\mac"),
               Report("EInOutError", "00401A10", "File not found", "lin\\mac"));
}

TEST_F(LinuxFailures, ReportToAClosedStandardOutputStillExitsWithOne) {
  TempDir temp;
  Child child = Start(temp.path(), {});
  close(child.stdout_fd);
  child.stdout_fd = -1;
  Outcome outcome = Finish(child);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 1);
}

// With its standard output closed, linemac's output file cannot take that
// descriptor: the report goes nowhere instead of into the file.
TEST_F(LinuxFailures, ClosedStandardDescriptorsNeverReceiveTheReport) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime reserves the address space itself";
  TempDir temp;
  Limits limits;
  limits.address_space = 64 << 20;
  Outcome outcome =
      RunIn(temp.path(), {"-c", "exec \"$0\" /dev/zero out <&- >&-", Env("LINEMAC_BIN")}, limits,
            "/bin/sh");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(Visible(ReadFile(temp / "out")), "");
}

TEST_F(LinuxFailures, DanglingLinkIntoAMissingDirectory) {
  TempDir temp;
  WriteFile(temp / "fin", "x\n");
  std::filesystem::create_symlink("nodir/target", temp / "link");
  ExpectReport(RunIn(temp.path(), {"fin", "link"}), IoReport("00401A24", "Invalid filename"));
}

// Runs on the same files: a run holds a shared lock on its input and an
// exclusive one on its output, so a second run that would write either is
// refused at once with I/O error 32, and nothing is lost. Plain readers are
// not held up.
TEST_F(LinuxFailures, ConcurrentRunsOnTheSameOutput) {
  TempDir temp;
  WriteFile(temp / "other", "other\n");
  WriteFile(temp / "y", "old y\n");
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR);  // the first run waits on it with y open
  Child first = Start(temp.path(), {"pipe", "y"});
  // Reading the pipe: y is created, locked and truncated.
  ASSERT_TRUE(WaitUntilBlockedIn(first.pid, SYS_read)) << "never read the pipe";
  ASSERT_EQ(ReadFile(temp / "y"), "");  // created, and readable by anyone

  ExpectReport(RunIn(temp.path(), {"other", "y"}), IoReport("00401A24", "I/O error 32"));
  ExpectReport(RunIn(temp.path(), {"y", "w"}), IoReport("00401A10", "I/O error 32"));
  EXPECT_FALSE(Exists(temp / "w"));

  ASSERT_EQ(write(writer, "first\n", 6), 6);
  close(writer);
  ExpectSuccess(Finish(first));
  EXPECT_EQ(ReadFile(temp / "y"), "first\r\n");
}

TEST_F(LinuxFailures, ConcurrentRunWritingTheInput) {
  TempDir temp;
  WriteFile(temp / "x", "from x\n");
  WriteFile(temp / "other", "other\n");
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The first run has x open and waits for a reader of its output.
  Child first = Start(temp.path(), {"x", "pipe"});
  // Opening the pipe, so x is open and locked already.
  ASSERT_TRUE(WaitUntilBlockedIn(first.pid, SYS_openat)) << "never opened the pipe";

  ExpectReport(RunIn(temp.path(), {"other", "x"}), IoReport("00401A24", "I/O error 32"));
  EXPECT_EQ(ReadFile(temp / "x"), "from x\n");

  int reader = open(fifo.c_str(), O_RDONLY);
  char buffer[64];
  ssize_t got = read(reader, buffer, sizeof buffer);
  close(reader);
  ExpectSuccess(Finish(first));
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "from x\r\n");
}

TEST_F(LinuxFailures, TwoRunsSwappingInputAndOutputLoseNothing) {
  // linemac x y & linemac y x: whichever way they meet, neither file is left
  // empty, and a run that did not complete says so.
  std::string lines;
  for (int i = 0; i < 50'000; ++i) lines += "line " + std::to_string(i) + "\n";
  for (int round = 0; round < 10; ++round) {
    TempDir temp;
    WriteFile(temp / "x", lines);
    WriteFile(temp / "y", lines);
    Child a = Start(temp.path(), {"x", "y"});
    Child b = Start(temp.path(), {"y", "x"});
    Outcome outcomes[] = {Finish(a), Finish(b)};
    for (const Outcome& outcome : outcomes) {
      EXPECT_EQ(outcome.signal, 0);
      if (outcome.status != 0) {
        EXPECT_TRUE(outcome.stdout_bytes.ends_with("\nI/O error 32.\r\n")) << outcome.stdout_bytes;
      }
    }
    EXPECT_GE(ReadFile(temp / "x").size() + ReadFile(temp / "y").size(), 2 * lines.size())
        << "round " << round;
  }
}

}  // namespace
}  // namespace linemac
