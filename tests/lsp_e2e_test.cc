// linemac-lsp through its binary, where only a real process shows it: a
// standard output that fails, and memory that runs out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "process_harness.h"

namespace linemac {
namespace {

// LINEMAC_LSP_BIN in the environment names another linemac-lsp to test.
const std::string kLsp =
    std::getenv("LINEMAC_LSP_BIN") ? std::getenv("LINEMAC_LSP_BIN") : LINEMAC_LSP_BIN;

std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kSession =
    Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
    Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
    Framed(R"({"jsonrpc":"2.0","method":"exit"})");

// Runs the server on `input` with its standard output a pipe whose reader
// has gone before it starts; its exit status, and what it said on standard
// error in `*errors`.
int RunWithoutReader(const TempDir& dir, const std::string& input, std::string* errors) {
  WriteFile(dir / "in", input);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((dir / "in").c_str(), O_RDONLY);
    int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    execl(kLsp.c_str(), kLsp.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  *errors = ReadFile(dir / "err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LspBinary, AFailedWriteEndsTheServerWithStatusOne) {
  if (UnderWine()) GTEST_SKIP() << "a POSIX pipe";
  TempDir dir;
  std::string errors;
  EXPECT_EQ(RunWithoutReader(dir, kSession, &errors), 1);
  EXPECT_EQ(errors, "linemac-lsp: error writing standard output: Broken pipe\n");
}

// A message larger than memory allows ends the server, with the report on
// standard error: standard output holds only whole frames.
TEST(LspBinary, RunningOutOfMemoryWritesNothingUnframed) {
  if (UnderWine() || Sanitized()) GTEST_SKIP() << "an address-space limit";
  TempDir dir;
  WriteFile(dir / "in", Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})") +
                            "Content-Length: 1000000000\r\n\r\n");
  Limits limits;
  limits.address_space = rlim_t{256} << 20;
  Outcome outcome =
      RunIn(dir.path(), {"-c", "{ cat in; head -c 600000000 /dev/zero; } | exec '" + kLsp + "'"},
            limits, "/bin/sh");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.stderr_bytes, "linemac-lsp: error: Out of memory. [out-of-memory]\n");
  // The answer to initialize is there or not, as the large message arrived
  // before or after the server took its batch; nothing else may be.
  if (outcome.stdout_bytes.empty()) return;
  ASSERT_TRUE(outcome.stdout_bytes.starts_with("Content-Length: ")) << outcome.stdout_bytes;
  size_t header_end = outcome.stdout_bytes.find("\r\n\r\n");
  ASSERT_NE(header_end, std::string::npos);
  size_t length = std::stoul(outcome.stdout_bytes.substr(16, header_end - 16));
  EXPECT_EQ(outcome.stdout_bytes.size(), header_end + 4 + length) << outcome.stdout_bytes;
}

// Running out of memory in one document's analysis is told as a
// diagnostic or a message, and the server goes on: the hover after it and
// shutdown are answered.
TEST(LspBinary, RunningOutOfMemoryInOneDocumentLeavesTheServerGoing) {
  if (UnderWine() || Sanitized()) GTEST_SKIP() << "an address-space limit";
  struct Case {
    const char* text;  // as a JSON string
    rlim_t megabytes;
  } cases[] = {
      // Each level doubles its argument; a name is defined at each level.
      {R"(#macro r\n#usemacro r \\0\\0\n#endmacro\n#usemacro r x\n)", 150},
      {R"(#macro r\n#macro n\\0\n#usemacro r \\0x\n#endmacro\n#usemacro r x\n)", 200},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(
        dir / "in",
        Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
            Framed(
                R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///r.lmac","version":1,"text":")" +
                std::string(c.text) + R"("}}})") +
            Framed(
                R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///r.lmac"},"position":{"line":3,"character":10}}})") +
            Framed(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})") +
            Framed(R"({"jsonrpc":"2.0","method":"exit"})"));
    Limits limits;
    limits.address_space = c.megabytes << 20;
    Outcome outcome = RunIn(dir.path(), {"-c", "exec '" + kLsp + "' < in"}, limits, "/bin/sh");
    EXPECT_EQ(outcome.status, 0) << c.text << "\n" << outcome.stderr_bytes;
    EXPECT_EQ(outcome.stderr_bytes, "");
    const std::string& out = outcome.stdout_bytes;
    EXPECT_TRUE(out.find("out-of-memory") != std::string::npos ||
                out.find("window/showMessage") != std::string::npos)
        << c.text;
    EXPECT_NE(out.find(R"("id":2,"jsonrpc":"2.0","result")"), std::string::npos) << c.text;
    EXPECT_NE(out.find(R"("id":3,"jsonrpc":"2.0","result":null)"), std::string::npos) << c.text;
  }
}

}  // namespace
}  // namespace linemac
