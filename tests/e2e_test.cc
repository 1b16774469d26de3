// End-to-end tests through the real binary: the fixtures in cases/ and the
// examples, then real file failures. LINEMAC_BIN names the binary; with
// LINEMAC_RUNNER set (to "wine"), it is a Windows build run through it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace linemac {
namespace {

// Settings come from the environment, with the build's own paths as defaults.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  if (value) return value;
  std::string_view key = name;
  if (key == "LINEMAC_BIN") return LINEMAC_DEFAULT_BIN;
  if (key == "LINEMAC_CASES") return LINEMAC_DEFAULT_CASES;
  if (key == "LINEMAC_EXAMPLES") return LINEMAC_DEFAULT_EXAMPLES;
  if (key == "LINEMAC_SANITIZED") return LINEMAC_DEFAULT_SANITIZED;
  return "";
}

bool UnderWine() { return !Env("LINEMAC_RUNNER").empty(); }
bool Sanitized() { return !Env("LINEMAC_SANITIZED").empty(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

struct Outcome {
  int status = -1;  // exit status, or -1 when killed
  int signal = 0;   // the signal that killed it
  std::string stdout_bytes;
};

struct Limits {
  std::optional<rlim_t> address_space;
  std::optional<rlim_t> open_files;
  bool as_nobody = false;  // when root, run as an unprivileged user
};

// A scratch directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR")) + "/linemac-e2e-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() { std::system(("chmod -R u+w '" + path_ + "'; rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Starts `binary` (LINEMAC_BIN when empty) in `dir` with `arguments`; its
// standard output goes to a pipe whose read end is returned in `*stdout_fd`.
pid_t Start(const std::string& dir, const std::vector<std::string>& arguments, const Limits& limits,
            int* stdout_fd, const std::string& binary = "") {
  std::vector<std::string> words;
  if (UnderWine()) words.push_back(Env("LINEMAC_RUNNER"));
  words.push_back(binary.empty() ? Env("LINEMAC_BIN") : binary);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
    close_range(3, ~0U, 0);  // nothing inherited from the test process
    // The dispositions a user's shell gives, whatever this process inherited.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (limits.address_space) {
      rlimit limit{*limits.address_space, *limits.address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.open_files) {
      rlimit limit{*limits.open_files, *limits.open_files};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limits.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  *stdout_fd = pipe_fds[0];
  return pid;
}

Outcome Finish(pid_t pid, int stdout_fd) {
  Outcome outcome;
  char buffer[4096];
  ssize_t count;
  while ((count = read(stdout_fd, buffer, sizeof buffer)) > 0)
    outcome.stdout_bytes.append(buffer, count);
  close(stdout_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

Outcome RunIn(const std::string& dir, const std::vector<std::string>& arguments,
              const Limits& limits = {}) {
  int stdout_fd = -1;
  pid_t pid = Start(dir, arguments, limits, &stdout_fd);
  return Finish(pid, stdout_fd);
}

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

void ExpectReport(const Outcome& outcome, const std::string& report) {
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(Visible(outcome.stdout_bytes), Visible(report));
}

void ExpectSuccess(const Outcome& outcome) {
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Visible(outcome.stdout_bytes), "");
}

std::vector<std::string> FixtureNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name.size() > 3 && name.ends_with(".in"))
        names.push_back(name.substr(0, name.size() - 3));
    }
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each NAME.in runs through the binary; its output must be NAME.out with
// every LF as CR LF.
void RunFixtures(const std::string& dir) {
  std::vector<std::string> names = FixtureNames(dir);
  ASSERT_FALSE(names.empty()) << "no fixtures in " << dir;
  for (const std::string& name : names) {
    TempDir temp;
    WriteFile(temp / "in", ReadFile(dir + "/" + name + ".in"));
    Outcome outcome = RunIn(temp.path(), {"in", "out"});
    ExpectSuccess(outcome);
    EXPECT_EQ(ReadFile(temp / "out"), Crlf(ReadFile(dir + "/" + name + ".out")))
        << "fixture " << name;
  }
}

TEST(Fixtures, Cases) { RunFixtures(Env("LINEMAC_CASES")); }
TEST(Fixtures, Examples) { RunFixtures(Env("LINEMAC_EXAMPLES")); }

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
    symlink("x", (temp / "link").c_str());
    link((temp / "x").c_str(), (temp / "hard").c_str());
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
  Limits nobody{.address_space = std::nullopt, .open_files = std::nullopt, .as_nobody = true};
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
  ExpectReport(
      RunIn(temp.path(), {}, {.address_space = std::nullopt, .open_files = 4, .as_nobody = false}),
      IoReport("00401A24", "Too many open files"));
}

TEST_F(LinuxFailures, OutOfMemory) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime reserves the address space itself";
  TempDir temp;
  // /dev/zero is one endless line: it outgrows any address-space limit.
  ExpectReport(RunIn(temp.path(), {"/dev/zero"},
                     {.address_space = 64 << 20, .open_files = std::nullopt, .as_nobody = false}),
               Report("EOutOfMemory", "00402E40", "Out of memory"));
}

TEST(Limits, RunawayRecursionUnderAMemoryLimit) {
  TempDir temp;
  WriteFile(temp / "fin", "#macro r\nagain \\0\n#usemacro r \\0\n#endmacro\n#usemacro r x\n");
  Limits limits;
  bool limited = !Sanitized() && !UnderWine();
  if (limited) limits.address_space = 256 << 20;
  auto start = std::chrono::steady_clock::now();
  ExpectReport(RunIn(temp.path(), {}, limits),
               Report("EStackOverflow", "00402F18", "Stack overflow"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  std::string output = ReadFile(temp / "fout");
  EXPECT_EQ(output.size() % 128, 0u);
  EXPECT_EQ(output.substr(0, 18), "again x\r\nagain x\r\n");

  // Growing arguments: memory stays bounded too.
  WriteFile(temp / "fin",
            "#macro g\n#usemacro g \\0" + std::string(100, 'x') + "\n#endmacro\n#usemacro g\n");
  if (limited) limits.address_space = size_t{1} << 30;
  ExpectReport(RunIn(temp.path(), {}, limits),
               Report("EStackOverflow", "00402F18", "Stack overflow"));
}

TEST_F(LinuxFailures, BrokenOutputPipeEndsQuietly) {
  TempDir temp;
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\n";
  WriteFile(temp / "fin", input);
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int stdout_fd;
  pid_t pid = Start(temp.path(), {"fin", "pipe"}, {}, &stdout_fd);
  int reader = open(fifo.c_str(), O_RDONLY);
  char buffer[256];
  ASSERT_GT(read(reader, buffer, sizeof buffer), 0);
  close(reader);
  Outcome outcome = Finish(pid, stdout_fd);
  EXPECT_EQ(outcome.signal, SIGPIPE);
  EXPECT_EQ(outcome.stdout_bytes, "");
}

TEST_F(LinuxFailures, InterruptEndsAtOnceWithoutReport) {
  TempDir temp;
  std::string fifo = temp / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR);  // keeps the pipe open, never writes
  int stdout_fd;
  pid_t pid = Start(temp.path(), {"pipe"}, {}, &stdout_fd);
  // Wait until it is blocked reading the pipe.
  std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd/3";
  for (int i = 0; i < 500; ++i) {
    char target[256];
    ssize_t size = readlink(fd_dir.c_str(), target, sizeof target);
    if (size > 0 && std::string_view(target, size).ends_with("/pipe")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGINT);
  Outcome outcome = Finish(pid, stdout_fd);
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
  int stdout_fd;
  pid_t pid = Start(temp.path(), {"pipe", "out"}, {}, &stdout_fd);
  int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_EQ(write(writer, "#macro m\n<\\0>\n#endmacro\n", 24), 24);
  ASSERT_EQ(write(writer, "#usemacro m piped\n", 18), 18);
  close(writer);
  ExpectSuccess(Finish(pid, stdout_fd));
  EXPECT_EQ(ReadFile(temp / "out"), "<piped>\r\n");
}

// Raw Windows command lines, started as written by the launcher beside the .exe.
TEST(WindowsCommandLine, SplittingRules) {
  if (!UnderWine()) GTEST_SKIP() << "Windows only";
  std::string launcher = Env("LINEMAC_BIN");
  launcher = launcher.substr(0, launcher.size() - BaseName(launcher).size()) + "win_launch.exe";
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
    int stdout_fd;
    pid_t pid = Start(temp.path(), {}, {}, &stdout_fd, launcher);
    ExpectSuccess(Finish(pid, stdout_fd));
    EXPECT_EQ(ReadFile(temp / c.output), "spaced\r\n") << c.command_line;
  }
}

// Nesting and tables far past the old fixed sizes, through the real binary.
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
  std::string renamed = UnderWine() ? "renamed-tool.exe" : "renamed-tool";
  std::string copy = temp / renamed;
  ASSERT_EQ(std::system(("cp '" + Env("LINEMAC_BIN") + "' '" + copy + "'").c_str()), 0);
  int stdout_fd;
  pid_t pid = Start(temp.path(), {}, {}, &stdout_fd, copy);
  ExpectReport(Finish(pid, stdout_fd),
               Report("EInOutError", "00401A10", "File not found", renamed));
}

}  // namespace
}  // namespace linemac
