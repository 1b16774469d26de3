#include "core/line_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "fake_file.h"
#include "test_util.h"

namespace linemac {
namespace {

// Reads every line the way the main loop does: an end test before each line.
std::vector<std::string> ReadAll(std::string_view bytes, size_t read_limit) {
  FakeFileSystem files;
  files.AddFile("in", std::string(bytes));
  files.SetReadLimit(read_limit);
  InputFile input;
  input.Open(files, "in");
  std::vector<std::string> lines;
  while (!input.AtEndOfInput()) lines.emplace_back(input.ReadLine());
  input.Close();
  return lines;
}

TEST(InputFileTest, SplitsBytesIntoLines) {
  const std::string long_line(1000, 'q');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      // Line ends and CRs
      {"a\r\nb", {"a", "b"}},
      {"a\rb\n", {"ab"}},
      {"x\n\n", {"x", ""}},
      {"x\n", {"x"}},
      {"x\n\ry\n", {"x", "y"}},  // a CR after an LF is dropped from the next line
      {"\r\r\n", {""}},
      {"a\r", {"a"}},
      {"", {}},
      {"\n", {""}},
      // Ctrl-Z first in a line ends the input; elsewhere it is an ordinary byte
      {"x\n\x1Ay\n", {"x"}},
      {"\x1A", {}},
      {"a\x1A"
       "b\n",
       {"a\x1A"
        "b"}},
      {"x\n\r\x1A", {"x", "\x1A"}},
      // Every other byte is ordinary
      {std::string("n\0l\n", 4), {std::string("n\0l", 3)}},
      {"\x80\xFF\xC3\xA9\n", {"\x80\xFF\xC3\xA9"}},
      // No length limit, across many blocks
      {long_line + "\r\n" + long_line, {long_line, long_line}},
  };
  for (const Case& c : cases) {
    for (size_t limit : {size_t{1}, size_t{7}, kBlockSize}) {
      EXPECT_EQ(ReadAll(c.bytes, limit), c.lines)
          << "input " << Visible(c.bytes) << " read " << limit << " at a time";
    }
  }
}

TEST(InputFileTest, ReadsOneBlockAtATime) {
  FakeFileSystem files;
  files.AddFile("in", std::string(300, 'z'));
  InputFile input;
  input.Open(files, "in");
  ASSERT_FALSE(input.AtEndOfInput());
  EXPECT_EQ(input.ReadLine().size(), 300u);
  EXPECT_TRUE(input.AtEndOfInput());
  // Blocks of 128, 128 and 44 bytes, then the read that finds the end.
  files.FailAt(FileOperation::kRead, 5, IoError::Other(5));
  EXPECT_TRUE(input.AtEndOfInput());  // the end, once met, is not read again
}

struct Written {
  std::string bytes;
  std::vector<size_t> writes;
};

Written WriteLines(const std::vector<std::string>& lines, FileKind kind) {
  FakeFileSystem files;
  files.SetOutputKind(kind);
  files.RecordWriteSizes();
  OutputFile output;
  output.Create(files, "out");
  for (const std::string& line : lines) output.PutLine(line);
  output.Close();
  return {*files.Contents("out"), files.WriteSizes()};
}

TEST(OutputFileTest, WritesWholeBlocksAndTheRestAtTheClose) {
  std::string line(100, 'a');
  Written written = WriteLines({line, line, line}, FileKind::kDisk);
  EXPECT_EQ(written.bytes, Crlf(line + "\n" + line + "\n" + line + "\n"));
  EXPECT_EQ(written.writes, (std::vector<size_t>{128, 128, 50}));

  EXPECT_EQ(WriteLines({std::string(126, 'b')}, FileKind::kPipe).writes,
            std::vector<size_t>{128});  // exactly full: nothing left for the close
  EXPECT_TRUE(WriteLines({}, FileKind::kDisk).writes.empty());
}

TEST(OutputFileTest, WritesEveryByteAsHeld) {
  std::string bytes("\0\x80\xFFz", 4);
  EXPECT_EQ(WriteLines({bytes, ""}, FileKind::kDisk).bytes, bytes + "\r\n\r\n");
}

TEST(OutputFileTest, CharacterDeviceGetsEveryLineAtItsEnd) {
  Written written = WriteLines({"ab", std::string(130, 'c'), "d"}, FileKind::kCharDevice);
  EXPECT_EQ(written.writes, (std::vector<size_t>{4, 128, 4, 3}));
}

}  // namespace
}  // namespace linemac
