/*
 * Drives whole runs over an in-memory file system and checks the status, the report and the bytes
 * left in both files. Most tests make one operation fail or set up files that must be refused,
 * then compare the report with one built by Report from the expected check point. The last covers
 * how paths are picked from the arguments.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <string>

#include "failure.h"
#include "line_channel.h"
#include "memory_file.h"
#include "report.h"
#include "test_util.h"

namespace linemac {
namespace {

// The report formatter itself is checked against literal reports in report_test.cc.
std::string Report(CheckPoint point, const std::string& message) {
  // The check point's numeric value is what the report prints as its position.
  return FormatReport("EInOutError", "linemac", static_cast<uint32_t>(point), message);
}

// 100 lines of 60 bytes: 6200 bytes of output, 48 whole blocks and 56 bytes.
std::string SixtyByteLines() {
  std::string input;
  // Neighbouring lines differ in their letter, so a lost or repeated line shows in the comparison.
  for (int i = 0; i < 100; ++i) input += std::string(60, static_cast<char>('a' + i % 26)) + "\n";
  return input;
}

struct FaultCase {
  const char* name;
  std::string input;
  FileOperation operation;
  // Counted from 1 among the calls of `operation`: the read cases use 1 for the end test and 2 for
  // a read inside a line.
  int nth;
  IoError error;
  std::string report;
  size_t output_size;  // bytes that reached the output
};

TEST(RunTest, FailureAtEveryCheckPoint) {
  const std::string lines = SixtyByteLines();
  // Long enough that the second read falls in the middle of the line, and so is reported at
  // kReadLine rather than kEndOfInput.
  const std::string long_line = std::string(200, 'x') + "\n";
  const FaultCase cases[] = {
      {"open input",
       lines,
       FileOperation::kOpenInput,
       1,
       {IoCondition::kFileNotFound, 2},
       Report(CheckPoint::kOpenInput, "File not found"),
       0},
      {"create output",
       lines,
       FileOperation::kCreateOutput,
       1,
       {IoCondition::kAccessDenied, 5},
       Report(CheckPoint::kCreateOutput, "File access denied"),
       0},
      {"end test", lines, FileOperation::kRead, 1, IoError::Other(5),
       Report(CheckPoint::kEndOfInput, "I/O error 5"), 0},
      {"line read",
       long_line,
       FileOperation::kRead,
       2,
       {IoCondition::kTooManyOpenFiles, 4},
       Report(CheckPoint::kReadLine, "Too many open files"),
       0},
      {"first block write", lines, FileOperation::kWrite, 1, IoError::Other(112),
       Report(CheckPoint::kWriteLine, "I/O error 112"), 0},
      {"release of the output", lines, FileOperation::kCloseOutput, 1, IoError::Other(9),
       Report(CheckPoint::kCloseOutput, "I/O error 9"), 6200},
      {"release of the input",
       lines,
       FileOperation::kCloseInput,
       1,
       {IoCondition::kPathNotFound, 3},
       Report(CheckPoint::kCloseInput, "Invalid filename"),
       6200},
  };
  for (const FaultCase& c : cases) {
    MemoryFileSystem files;
    files.AddFile("fin", c.input);
    files.FailAt(c.operation, c.nth, c.error);
    // Qualified because testing::Test has a private member named Run, which would hide the
    // function inside a test body.
    RunResult result = linemac::Run({}, files, "linemac");
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.report, c.report) << c.name;
    // No failure may alter the input.
    EXPECT_EQ(*files.Contents("fin"), c.input) << c.name;
    const std::string* output = files.Contents("fout");
    // Failing this early, the run must not have created an output at all.
    if (c.operation == FileOperation::kOpenInput || c.operation == FileOperation::kCreateOutput) {
      EXPECT_EQ(output, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(output, nullptr) << c.name;
    // Comparing with `lines` also holds for the `long_line` case, as its `output_size` is 0. The
    // two close failures expect all 6200 bytes: the data was written before the close failed.
    EXPECT_EQ(*output, Crlf(lines).substr(0, c.output_size)) << c.name;
  }
}

TEST(RunTest, FailureAtEveryBlockWrite) {
  // 48 whole blocks while lines are written, then the rest at the close.
  const std::string lines = SixtyByteLines();
  // Write 49 is the last, carrying the 56 bytes left over after 48 blocks of 128.
  for (int nth = 1; nth <= 49; ++nth) {
    MemoryFileSystem files;
    files.AddFile("fin", lines);
    files.FailAt(FileOperation::kWrite, nth, IoError::Other(28));
    RunResult result = linemac::Run({}, files, "linemac");
    CheckPoint point = nth <= 48 ? CheckPoint::kWriteLine : CheckPoint::kCloseOutput;
    EXPECT_EQ(result.report, Report(point, "I/O error 28")) << "write " << nth;
    // Only the blocks before the failed one arrive: none for write 1, 48 * 128 = 6144 bytes for
    // write 49.
    EXPECT_EQ(*files.Contents("fout"), Crlf(lines).substr(0, (nth - 1) * kBlockSize))
        << "write " << nth;
    EXPECT_EQ(*files.Contents("fin"), lines);
  }
}

TEST(RunTest, MissingInputLeavesAnExistingOutputAlone) {
  MemoryFileSystem files;
  files.AddFile("fout", "old");
  // With no "fin" present, the run must stop before it creates, and so empties, "fout".
  RunResult result = linemac::Run({}, files, "linemac");
  EXPECT_EQ(result.report, Report(CheckPoint::kOpenInput, "File not found"));
  EXPECT_EQ(*files.Contents("fout"), "old");
}

TEST(RunTest, OutputNamingTheInputIsRefused) {
  MemoryFileSystem files;
  files.AddFile("same", "keep\n");
  // Creating the output would destroy the input, so the refusal comes at kCreateOutput, after the
  // input has been opened.
  RunResult result = linemac::Run({"same", "same"}, files, "linemac");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.report, Report(CheckPoint::kCreateOutput, "I/O error 32"));
  EXPECT_EQ(*files.Contents("same"), "keep\n");
}

TEST(RunTest, OutputOfUnknownKindIsRefused) {
  MemoryFileSystem files;
  files.AddFile("fin", "x\n");
  files.SetOutputKind(FileKind::kUnknown);
  EXPECT_EQ(linemac::Run({}, files, "linemac").report,
            Report(CheckPoint::kCreateOutput, "I/O error 105"));
}

// Missing paths default to "fin" and "fout", words past the second are ignored, empty ones do not
// count as a position, and "--help" is a path like any other.
TEST(RunTest, PathsFromTheArguments) {
  struct Case {
    std::vector<std::string> arguments;
    const char* input;
    const char* output;
  } cases[] = {
      {{}, "fin", "fout"},
      {{"a"}, "a", "fout"},
      {{"a", "b", "c"}, "a", "b"},
      {{"", "a", "", "b"}, "a", "b"},
      {{"--help"}, "--help", "fout"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.AddFile(c.input, "line\n");
    RunResult result = linemac::Run(c.arguments, files, "linemac");
    EXPECT_EQ(result.status, 0) << c.input << " " << c.output;
    // Stops the test here, since the next line dereferences the pointer.
    ASSERT_NE(files.Contents(c.output), nullptr) << c.input << " " << c.output;
    EXPECT_EQ(*files.Contents(c.output), "line\r\n");
  }
}

}  // namespace
}  // namespace linemac
