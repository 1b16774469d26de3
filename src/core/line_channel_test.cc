#include "core/line_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/directives.h"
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

// The main loop of a run that no observer watches: PassLines, which reads
// the lines it leaves. Returns what was written and those lines.
struct Passed {
  std::string output;
  std::vector<std::string> left;
};

Passed PassAll(std::string_view bytes, size_t read_limit) {
  FakeFileSystem files;
  files.AddFile("in", std::string(bytes));
  files.SetReadLimit(read_limit);
  InputFile input;
  input.Open(files, "in");
  OutputFile output;
  output.Create(files, "out");
  Passed passed;
  std::string_view line;
  for (InputFile::Passed kind;
       (kind = input.PassLines(output, &line)) != InputFile::Passed::kEnd;) {
    // A use is told apart only where the line is one.
    if (kind == InputFile::Passed::kUse) {
      EXPECT_TRUE(HasDirectiveWord(line, kUseMacroWord)) << Visible(line);
    }
    passed.left.emplace_back(line);
  }
  EXPECT_TRUE(input.AtEndOfInput());
  output.Close();
  input.Close();
  passed.output = *files.Contents("out");
  return passed;
}

TEST(InputFileTest, PassesOrdinaryLinesAndSkipsDroppedOnes) {
  const std::string long_line(300, 'q');
  struct Case {
    std::string bytes;
    std::string output;
    std::vector<std::string> left;
  } cases[] = {
      // Ordinary lines are written without their CRs; empty lines write nothing
      {"a\nb", "a\r\nb\r\n", {}},
      {"a\r\n\n\r\nb\rc\n", "a\r\nbc\r\n", {""}},  // one starting with a CR is left
      {long_line + "\r\n" + long_line, Crlf(long_line + "\n" + long_line + "\n"), {}},
      {"x\n\x1Ay\n", "x\r\n", {}},
      // '#' lines: definitions and uses are left, every other one skipped
      {"#macro m\n#usemacro m\n#endmacro\n#\n#x\n", "", {"#macro m", "#usemacro m"}},
      {"#macro\n#usemacro\n#macros\n#usemacros x\n", "", {"#macro", "#usemacro"}},
      {"#usemacro" + long_line + "\n#" + long_line + "\nz\n", "z\r\n", {}},
      {"#usemacro " + long_line + "\n", "", {"#usemacro " + long_line}},
      {"#use\rmacro m\n#ma\rcro\n", "", {"#usemacro m", "#macro"}},
  };
  for (const Case& c : cases) {
    for (size_t limit : {size_t{1}, size_t{5}, size_t{9}, kBlockSize}) {
      Passed passed = PassAll(c.bytes, limit);
      std::string where = "input " + Visible(c.bytes) + " read " + std::to_string(limit);
      EXPECT_EQ(passed.output, c.output) << where;
      // A dropped line whose first bytes a block cuts may be left as well.
      std::vector<std::string> left;
      for (const std::string& line : passed.left)
        if (!line.starts_with('#') || HasDirectiveWord(line, kMacroWord) ||
            HasDirectiveWord(line, kUseMacroWord))
          left.push_back(line);
      EXPECT_EQ(left, c.left) << where;
      // Read in whole blocks, a dropped line running on past its block is
      // never left: its first bytes settle it.
      for (const std::string& line : passed.left) {
        if (limit == kBlockSize && line.size() >= kBlockSize) {
          EXPECT_TRUE(HasDirectiveWord(line, kUseMacroWord)) << where;
        }
      }
    }
  }
}

TEST(InputFileTest, PassesLinesOfEveryLengthWhole) {
  // Each length on each side of the block's moves, at every place in the
  // block, ending in it or in the next or running on past that.
  auto text = [](size_t size) { return std::string(size, static_cast<char>('a' + size % 26)); };
  std::string bytes;
  std::string expected;
  for (size_t size = 0; size <= 3 * kBlockSize; ++size) {
    bytes += text(size) + "\n";
    if (size > 0) expected += text(size) + "\r\n";
  }
  for (size_t limit : {size_t{1}, size_t{100}, kBlockSize}) {
    Passed passed = PassAll(bytes, limit);
    EXPECT_EQ(passed.output, expected) << "read " << limit;
    EXPECT_TRUE(passed.left.empty()) << "read " << limit;
  }
}

TEST(InputFileTest, LeavesUsesOfEveryLengthWhole) {
  // Uses that end in their block, in the next or further on, at every place
  // in the block; some with a CR in their first bytes or further on, and
  // lines that only start like a use, which are skipped.
  auto text = [](size_t size) { return std::string(size, static_cast<char>('a' + size % 26)); };
  std::string bytes;
  std::vector<std::string> left;
  for (size_t size = 0; size <= 2 * kBlockSize + 20; ++size) {
    std::string use = "#usemacro " + text(size);
    switch (size % 5) {
      case 0:
        bytes += use + "\n";
        break;
      case 1:
        bytes += "#usemacro\r " + text(size) + "\n";
        break;
      case 2:
        bytes += use.substr(0, use.size() / 2) + "\r" + use.substr(use.size() / 2) + "\n";
        break;
      case 3:
        bytes += "#usemacrox" + text(size) + "\n";
        continue;
      default:
        bytes += use + "\r\n";
        break;
    }
    left.push_back(use);
  }
  for (size_t limit : {size_t{1}, size_t{100}, kBlockSize}) {
    Passed passed = PassAll(bytes, limit);
    EXPECT_EQ(passed.output, "") << "read " << limit;
    // A dropped line whose first bytes a block cuts may be left as well.
    std::erase_if(passed.left,
                  [](const std::string& line) { return !HasDirectiveWord(line, kUseMacroWord); });
    EXPECT_EQ(passed.left, left) << "read " << limit;
  }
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

// Lines of pieces whose sizes fall on each side of the buffer's ends,
// written through a LineWriter between lines written by PutLine: the bytes
// and the 128-byte writes are those of PutText and EndLine alone.
TEST(OutputFileTest, LineWriterWritesAsPutTextDoes) {
  const std::vector<std::vector<size_t>> lines = {
      {0},      {1, 2, 3}, {5, 9, 17},       {120},    {127},    {128},    {126, 1},
      {129, 0}, {255},     {256, 3},         {300},    {7, 300}, {64, 64}, {250, 250, 250},
      {4},      {8},       {16, 16, 16, 16}, {1000, 1}};
  auto write = [&](bool through_writer) {
    FakeFileSystem files;
    files.RecordWriteSizes();
    OutputFile output;
    output.Create(files, "out");
    char next = 'a';
    for (const std::vector<size_t>& sizes : lines) {
      output.PutLine("between");
      std::vector<std::string> pieces;
      for (size_t size : sizes) pieces.emplace_back(size, next++);
      if (through_writer) {
        LineWriter writer(output);
        for (const std::string& piece : pieces) writer.Put(piece);
        writer.EndLine();
        writer.Close();
      } else {
        for (const std::string& piece : pieces) output.PutText(piece.data(), piece.size());
        output.EndLine();
      }
    }
    output.Close();
    return Written{*files.Contents("out"), files.WriteSizes()};
  };
  Written plain = write(false);
  Written written = write(true);
  EXPECT_EQ(written.bytes, plain.bytes);
  EXPECT_EQ(written.writes, plain.writes);
}

}  // namespace
}  // namespace linemac
