#include "core/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/line_channel.h"
#include "core/observer.h"
#include "core/report.h"
#include "fake_file.h"
#include "input_maker.h"
#include "test_util.h"

namespace linemac {
namespace {

// Any key will do: the output never depends on it.
constexpr HashKey kKey{11, 12};

// The report of a run, or "" after a completed one.
std::string ReportOf(const RunResult& result) {
  return result.failure ? FormatReport(*result.failure, "linemac") : "";
}

// The report of an I/O failure at `position`, as literal bytes.
std::string IoReport(const char* position, const char* message) {
  return std::string("Exception EInOutError in module linemac at ") + position + ".\n" + message +
         ".\r\n";
}

// 100 lines of 60 bytes: 6200 bytes of output, 48 whole blocks and 56 bytes.
std::string SixtyByteLines() {
  std::string input;
  for (int i = 0; i < 100; ++i) input += std::string(60, static_cast<char>('a' + i % 26)) + "\n";
  return input;
}

struct FaultCase {
  const char* name;
  std::string input;
  FileOperation operation;
  int nth;
  IoError error;
  std::string report;
  size_t output_size;  // bytes that reached the output
};

TEST(RunTest, FailureAtEveryCheckPoint) {
  const std::string lines = SixtyByteLines();
  const std::string long_line = std::string(200, 'x') + "\n";
  const FaultCase cases[] = {
      {"open input",
       lines,
       FileOperation::kOpenInput,
       1,
       {IoCondition::kFileNotFound, 2},
       IoReport("00401A10", "File not found"),
       0},
      {"create output",
       lines,
       FileOperation::kCreateOutput,
       1,
       {IoCondition::kAccessDenied, 5},
       IoReport("00401A24", "File access denied"),
       0},
      {"end test", lines, FileOperation::kRead, 1, IoError::Other(5),
       IoReport("00401B08", "I/O error 5"), 0},
      {"line read",
       long_line,
       FileOperation::kRead,
       2,
       {IoCondition::kTooManyOpenFiles, 4},
       IoReport("00401B3C", "Too many open files"),
       0},
      {"first block write", lines, FileOperation::kWrite, 1, IoError::Other(112),
       IoReport("00401C50", "I/O error 112"), 0},
      {"release of the output", lines, FileOperation::kCloseOutput, 1, IoError::Other(9),
       IoReport("00401D14", "I/O error 9"), 6200},
      {"release of the input",
       lines,
       FileOperation::kCloseInput,
       1,
       {IoCondition::kPathNotFound, 3},
       IoReport("00401D28", "Invalid filename"),
       6200},
  };
  for (const FaultCase& c : cases) {
    FakeFileSystem files;
    files.AddFile("fin", c.input);
    files.FailAt(c.operation, c.nth, c.error);
    RunResult result = linemac::Run({}, files, {}, nullptr, kKey);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(ReportOf(result), c.report) << c.name;
    EXPECT_EQ(*files.Contents("fin"), c.input) << c.name;
    const std::string* output = files.Contents("fout");
    if (c.operation == FileOperation::kOpenInput || c.operation == FileOperation::kCreateOutput) {
      EXPECT_EQ(output, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(output, nullptr) << c.name;
    EXPECT_EQ(*output, Crlf(lines).substr(0, c.output_size)) << c.name;
  }
}

TEST(RunTest, FailureAtEveryBlockWrite) {
  // 48 whole blocks while lines are written, then the rest at the close.
  const std::string lines = SixtyByteLines();
  int nth = 1;
  for (;; ++nth) {
    FakeFileSystem files;
    files.AddFile("fin", lines);
    files.FailAt(FileOperation::kWrite, nth, IoError::Other(28));
    RunResult result = linemac::Run({}, files, {}, nullptr, kKey);
    if (!files.FaultFired()) {
      EXPECT_EQ(*files.Contents("fout"), Crlf(lines));
      break;
    }
    const char* position = nth <= 48 ? "00401C50" : "00401D14";  // a line write, the close
    EXPECT_EQ(ReportOf(result), IoReport(position, "I/O error 28")) << "write " << nth;
    EXPECT_EQ(*files.Contents("fout"), Crlf(lines).substr(0, (nth - 1) * kBlockSize))
        << "write " << nth;
    EXPECT_EQ(*files.Contents("fin"), lines);
  }
  EXPECT_EQ(nth, 50);  // 48 blocks, the rest at the close, then none to fail
}

TEST(RunTest, ALineCrossingBlocksIsWrittenOnlyOnceReadWhole) {
  // Lines of 60 bytes end in the block after their first, those of 200 span
  // two or three blocks. When the nth read fails, the output holds the whole
  // blocks of the lines read to their LF before it, and nothing of the line
  // being read.
  for (size_t length : {60, 200}) {
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += std::string(length, static_cast<char>('a' + i)) + "\n";
    size_t blocks = (lines.size() + kBlockSize - 1) / kBlockSize;
    int nth = 1;
    for (;; ++nth) {
      FakeFileSystem files;
      files.AddFile("fin", lines);
      files.FailAt(FileOperation::kRead, nth, IoError::Other(5));
      RunResult result = linemac::Run({}, files, {}, nullptr, kKey);
      if (!files.FaultFired()) break;
      std::string read = lines.substr(0, (nth - 1) * kBlockSize);
      std::string complete = Crlf(read.substr(0, read.rfind('\n') + 1));
      EXPECT_EQ(*files.Contents("fout"),
                complete.substr(0, complete.size() / kBlockSize * kBlockSize))
          << length << ", read " << nth;
      EXPECT_EQ(result.status, kExitFailure) << length << ", read " << nth;
    }
    EXPECT_EQ(nth, static_cast<int>(blocks) + 2) << length;  // the blocks, then the end's read
  }
}

// An observer that leaves comment lines starting "# x" untold, and where
// asked ordinary and empty lines too, and records the input lines it is
// told of and how far it learns the input was read.
class XFilteringObserver : public Observer {
 public:
  explicit XFilteringObserver(bool takes_untold = false, bool takes_marks = false)
      : takes_untold_(takes_untold), takes_marks_(takes_marks) {
    filter_.told_after_blanks.fill(true);
    filter_.told_after_blanks['x'] = false;
  }
  const DroppedLineFilter* dropped_line_filter() const override { return &filter_; }
  bool takes_untold_lines() const override { return takes_untold_; }
  // Told by the default OnInputBlock, which tells OnLinesRead.
  bool takes_block_marks() const override { return takes_marks_; }
  void OnLinesRead(int64_t lines) override {
    EXPECT_GE(lines, last_read) << "never less than a line told";
    last_read = lines;
  }
  void OnLine(const LineOrigin& origin, std::string_view) override {
    if (origin.body_position >= 0) return;
    told.push_back(origin.input_line);
    last_read = origin.input_line;
  }
  void OnBodyLine(StorePosition, int64_t input_line, std::string_view, PieceList) override {
    told.push_back(input_line);
    last_read = input_line;
  }

  std::vector<int64_t> told;
  int64_t last_read = 0;

 private:
  const bool takes_untold_;
  const bool takes_marks_;
  DroppedLineFilter filter_;
};

// Whether an observer that takes untold lines may be left untold of `line`
// (its bytes, its LF gone), line `number` of the file.
bool MayGoUntold(std::string_view line, int64_t number) {
  size_t after = line.find_first_not_of(" \t", 1);
  if (line.starts_with("# ") && after != line.npos && line[after] == 'x') return true;
  return number > 1 && (line.empty() || (line[0] != '#' && line[0] != '\r' && line[0] != 26));
}

TEST(RunTest, AFilteringObserverIsToldOfEveryLineButTheCommentsItLeavesOut) {
  // Comment lines in the block and across blocks, one whose head a CR or
  // the block's end cuts, and the lines the filter keeps: '#x', '# y',
  // directives, a body line "# x" and ordinary lines, empty, short, with
  // CRs, and across blocks. An observer that takes untold lines is also
  // left untold of the ordinary and empty lines but the first (of the
  // ordinary ones only where the output is not flushed at each line); the
  // output is the same but where it is discarded.
  std::string input;
  for (size_t i = 0; i < 30; ++i) {
    input += "# x" + std::string(i * 9, 'c') + "\n";
    input += "#  \tx\n# y\n#x\n" + std::string(i * 5, 'o') + "\n";
    input += i % 7 == 0 ? "# \rx\n" : "#" + std::string(i * 11, ' ') + "x\n";
    if (i % 10 == 3) input += "#macro m\n# x in a body\n#endmacro\n#usemacro m\n";
    if (i % 4 == 1) input += std::string(i * 7, 'r') + "\r" + std::string(i, 's') + "\r\n\n\n";
  }
  struct Mode {
    bool takes_untold;
    FileKind output;
    bool takes_marks = false;
  };
  for (Mode mode : {Mode{false, FileKind::kDisk}, Mode{true, FileKind::kDisk},
                    Mode{true, FileKind::kCharDevice}, Mode{true, FileKind::kDiscarded},
                    Mode{true, FileKind::kDiscarded, true}}) {
    SCOPED_TRACE(testing::Message() << mode.takes_untold << " " << static_cast<int>(mode.output)
                                    << " " << mode.takes_marks);
    for (const std::string& text : {input, input + "# x at the end", "plain\n" + input + "last"}) {
      FakeFileSystem plain;
      plain.AddFile("fin", text);
      ASSERT_EQ(linemac::Run({}, plain, {}, nullptr, kKey).status, 0);
      FakeFileSystem files;
      files.AddFile("fin", text);
      files.SetOutputKind(mode.output);
      XFilteringObserver observer(mode.takes_untold, mode.takes_marks);
      ASSERT_EQ(linemac::Run({}, files, {}, &observer, kKey).status, 0);
      if (mode.output != FileKind::kDiscarded) {
        EXPECT_EQ(*files.Contents("fout"), *plain.Contents("fout"));
      }
      int64_t lines = std::count(text.begin(), text.end(), '\n') + (text.back() != '\n');
      EXPECT_EQ(observer.last_read, lines);
      // Untold: only comments whose first byte after the blanks is 'x', and
      // with untold lines taken, the ordinary and empty lines but the first.
      std::vector<bool> told(lines + 1);
      for (int64_t line : observer.told) told[line] = true;
      size_t begin = 0;
      int64_t untold = 0;
      for (int64_t line = 1; line <= lines; ++line) {
        size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view bytes = std::string_view(text).substr(begin, end - begin);
        bool may_go = MayGoUntold(bytes, mode.takes_untold ? line : 1);
        if (!told[line]) ++untold;
        EXPECT_TRUE(told[line] || may_go) << line << ": " << bytes;
        // Every ordinary line that may go untold does, but where each output
        // line is flushed.
        EXPECT_FALSE(told[line] && may_go && !bytes.starts_with("#") &&
                     mode.output != FileKind::kCharDevice)
            << line << ": " << bytes;
        begin = end + 1;
      }
      EXPECT_GT(untold, lines / 4);
    }
    // A failed read ends the run with every line before the block it reads,
    // and none of the line it is in, known as read.
    for (int nth = 1;; ++nth) {
      FakeFileSystem files;
      files.AddFile("fin", input);
      files.SetOutputKind(mode.output);
      files.FailAt(FileOperation::kRead, nth, IoError::Other(5));
      XFilteringObserver observer(mode.takes_untold, mode.takes_marks);
      linemac::Run({}, files, {}, &observer, kKey);
      if (!files.FaultFired()) break;
      std::string read = input.substr(0, std::min(input.size(), (nth - 1) * kBlockSize));
      EXPECT_EQ(observer.last_read, std::count(read.begin(), read.end(), '\n')) << "read " << nth;
    }
  }
}

// Records the events of the body lines that expansions replay, one a line
// of text. One that takes runs writes each run out as the events that its
// lines would have been told one by one, checking that the run holds only
// lines that may stand in one.
class ReplayRecorder : public Observer {
 public:
  explicit ReplayRecorder(bool takes_runs) : takes_runs_(takes_runs) {}
  bool takes_replayed_runs() const override { return takes_runs_; }
  void OnLine(const LineOrigin& origin, std::string_view line) override {
    events += "line " + std::to_string(origin.input_line) + " " +
              std::to_string(origin.body_position) + " " + std::string(line) + "\n";
  }
  void OnBodyLine(StorePosition position, int64_t, std::string_view text, PieceList) override {
    bodies[position] = std::string(text);
  }
  void OnUse(std::string_view name, size_t name_offset, StorePosition start,
             std::string_view arguments, size_t used, int given) override {
    events += "use " + std::string(name) + " " + std::to_string(name_offset) + " " +
              std::to_string(start) + " [" + std::string(arguments) + "] " + std::to_string(used) +
              " " + std::to_string(given) + "\n";
  }
  void OnExpansionEnd() override { events += "end\n"; }
  void OnReplay(StorePosition position) override {
    events += "replay " + std::to_string(position) + "\n";
  }
  void OnOutputLine() override { events += "output\n"; }
  void OnReplayedRun(StorePosition first, StorePosition end) override {
    EXPECT_TRUE(takes_runs_);
    auto line = bodies.find(first);
    ASSERT_NE(line, bodies.end()) << first;
    bool ended = false;  // by the terminator
    for (; line != bodies.end() && line->first != end; ++line) {
      const std::string& text = line->second;
      events += "replay " + std::to_string(line->first) + "\n";
      if (text == "#endmacro") {
        events += "line 0 " + std::to_string(line->first) + " #endmacro\n";
        ended = true;
        break;
      }
      EXPECT_TRUE(text.empty() || (text[0] != '#' && text[0] != '\\')) << text;
      if (!text.empty()) events += "output\n";
    }
    // A run that ends its expansion ends at the terminator or the store's end.
    EXPECT_EQ(end < 0, ended || line == bodies.end()) << first << " to " << end;
    ++runs;
  }

  std::string events;
  int runs = 0;
  std::map<StorePosition, std::string> bodies;

 private:
  const bool takes_runs_;
};

// An observer that takes replayed runs learns what one told of every line
// does, in the same order, and the output is the same: on runs compiled or
// not, cut where long, with empty lines, lines that start with a marker,
// nested uses, a run that reaches the end of the input, and generated inputs.
TEST(RunTest, AReplayedRunStandsForTheLinesItHolds) {
  std::string long_body;
  for (int i = 0; i < 300; ++i) long_body += "line " + std::to_string(i) + " of \\0\n";
  std::vector<std::string> inputs = {
      std::string("#macro m\na \\0\n\nb\n\\1 first\nc\n#endmacro\n") +
          "#usemacro m x,y\n#usemacro m z\n#usemacro m\n",
      "#macro big\n" + long_body + "#endmacro\n#usemacro big 1\n#usemacro big 2\n#usemacro big 3\n",
      std::string("#macro i\nin \\0\n#endmacro\n#macro o\nx\n#usemacro i \\0\ny\n#usemacro i\n") +
          "#endmacro\n#usemacro o 1\n#usemacro o 2\n#usemacro o 3\n",
      "#macro e\na\n\nb\n#macro f\nc\nd",
      "#macro e\na\nb\n#endmacro\n#usemacro e\n#macro f\nc\nd\n#usemacro f\n",
      // Whole bodies used in turn and again, past the tenth comma, with no
      // arguments and with no blank after the name.
      std::string("#macro w\nw \\0 \\9\n#endmacro\n#macro v\nv \\1\n\n#endmacro\n") +
          "#usemacro w 1,2,3,4,5,6,7,8,9,10,11\n#usemacro w\n#usemacro v a,b\n#usemacro v a,b\n" +
          "#usemacro w,x\n#usemacro w ,,\n#macro w\nagain\n#endmacro\n#usemacro w\n#usemacro v\n",
  };
  for (unsigned seed = 0; seed < 300; ++seed) inputs.push_back(InputMaker(seed).Input());
  int runs = 0;
  for (const std::string& input : inputs) {
    std::string outputs[2];
    std::string events[2];
    for (bool takes_runs : {false, true}) {
      FakeFileSystem files;
      files.AddFile("fin", input);
      ReplayRecorder recorder(takes_runs);
      // Runaway recursion ends soon.
      RunResult result = linemac::Run({}, files, {200, 1 << 20}, &recorder, kKey);
      events[takes_runs] = recorder.events + ReportOf(result);
      outputs[takes_runs] = files.Contents("fout") ? *files.Contents("fout") : "(none)";
      runs += recorder.runs;
    }
    EXPECT_EQ(events[1], events[0]) << input;
    EXPECT_EQ(outputs[1], outputs[0]) << input;
  }
  EXPECT_GT(runs, 500);
}

// Each file operation fails at its 1st, 2nd, 3rd ... call, until a run
// completes without the failure being reached, on an input that reads body
// lines inside definitions, defines macros from an expansion and writes
// during deep nesting: every failure gives its check point's report, the
// input is never touched, and the output holds whole blocks of what a
// complete run writes (all of it when a release fails).
TEST(RunTest, EveryCallOfEveryOperationMayFail) {
  std::string input;
  for (int i = 0; i < 40; ++i) {
    input += "#macro l" + std::to_string(i) + "\n" + std::string(50, 'p') + " \\0\n#usemacro l" +
             std::to_string(i + 1) + " \\0x\n#endmacro\n";
  }
  input += "#macro deep\n#usemacro l0 \\0\n#endmacro\n";
  input += "#macro make\n#macro made\\0\nline \\1\n#endmacro\n";
  for (int i = 0; i < 30; ++i) {
    input += "#usemacro deep " + std::to_string(i) + "\n#usemacro make " + std::to_string(i) +
             ",arg\n" + std::string(150, 'r') + "\n#endmacro\n";
  }
  FakeFileSystem clean;
  clean.AddFile("fin", input);
  ASSERT_EQ(linemac::Run({}, clean, {}, nullptr, kKey).status, 0);
  const std::string complete = *clean.Contents("fout");
  ASSERT_GT(complete.size(), 60'000u);

  struct Operation {
    FileOperation operation;
    const char* position;  // of the report; a read fails at the end test or the line read
  } operations[] = {
      {FileOperation::kOpenInput, "00401A10"},   {FileOperation::kCreateOutput, "00401A24"},
      {FileOperation::kRead, nullptr},           {FileOperation::kWrite, nullptr},
      {FileOperation::kCloseOutput, "00401D14"}, {FileOperation::kCloseInput, "00401D28"},
  };
  for (const Operation& o : operations) {
    int nth = 1;
    for (;; ++nth) {
      FakeFileSystem files;
      files.AddFile("fin", input);
      files.FailAt(o.operation, nth, IoError::Other(99));
      RunResult result = linemac::Run({}, files, {}, nullptr, kKey);
      std::string where = "operation " + std::to_string(static_cast<int>(o.operation)) + ", call " +
                          std::to_string(nth);
      EXPECT_EQ(*files.Contents("fin"), input) << where;
      if (!files.FaultFired()) {
        EXPECT_EQ(result.status, 0) << where;
        EXPECT_EQ(*files.Contents("fout"), complete) << where;
        break;
      }
      std::string report = ReportOf(result);
      if (o.position) {
        EXPECT_EQ(report, IoReport(o.position, "I/O error 99")) << where;
      } else if (o.operation == FileOperation::kRead) {
        EXPECT_TRUE(report == IoReport("00401B08", "I/O error 99") ||
                    report == IoReport("00401B3C", "I/O error 99"))
            << where << ": " << report;
      } else {
        EXPECT_TRUE(report == IoReport("00401C50", "I/O error 99") ||
                    report == IoReport("00401D14", "I/O error 99"))
            << where << ": " << report;
      }
      const std::string* output = files.Contents("fout");
      if (!output) continue;  // the output was never created
      if (o.operation == FileOperation::kCloseOutput || o.operation == FileOperation::kCloseInput) {
        EXPECT_EQ(*output, complete) << where;  // all was written before the failed release
        continue;
      }
      EXPECT_EQ(output->size() % kBlockSize, 0u) << where;
      EXPECT_EQ(*output, complete.substr(0, output->size())) << where;
    }
    EXPECT_GT(nth, 1) << "operation " << static_cast<int>(o.operation) << " never called";
  }
}

TEST(RunTest, WritesThatTakePartOrNothing) {
  // Ordinary lines; short expansions; and a body longer than the buffer,
  // whose blocks are written from inside its run as they fill.
  std::string uses = "#macro short\n\\0 and \\1\n#endmacro\n";
  std::string long_body = "#macro long\n";
  for (int i = 0; i < 40; ++i) long_body += "line " + std::to_string(i) + " of \\0 and \\1\n";
  long_body += "#endmacro\n";
  for (int i = 0; i < 50; ++i) {
    uses += "#usemacro short a" + std::to_string(i) + ",b\n";
    long_body += "#usemacro long " + std::string(i, 'x') + ",y\n";
  }
  for (const std::string& input : {SixtyByteLines(), uses, long_body}) {
    FakeFileSystem clean;
    clean.AddFile("fin", input);
    ASSERT_EQ(linemac::Run({}, clean, {}, nullptr, kKey).status, 0);
    // Short writes are finished with the rest: nothing is lost.
    FakeFileSystem partial;
    partial.AddFile("fin", input);
    partial.SetWriteChunk(5);
    EXPECT_EQ(linemac::Run({}, partial, {}, nullptr, kKey).status, 0);
    EXPECT_EQ(*partial.Contents("fout"), *clean.Contents("fout"));
    // A write that takes nothing fails instead of being tried for ever.
    FakeFileSystem stalled;
    stalled.AddFile("fin", input);
    stalled.SetWriteChunk(0);
    EXPECT_EQ(ReportOf(linemac::Run({}, stalled, {}, nullptr, kKey)),
              IoReport("00401C50", "I/O error 5"));
  }
}

TEST(RunTest, MissingInputLeavesAnExistingOutputAlone) {
  FakeFileSystem files;
  files.AddFile("fout", "old");
  RunResult result = linemac::Run({}, files, {}, nullptr, kKey);
  EXPECT_EQ(ReportOf(result), IoReport("00401A10", "File not found"));
  EXPECT_EQ(*files.Contents("fout"), "old");
}

TEST(RunTest, OutputNamingTheInputIsRefused) {
  FakeFileSystem files;
  files.AddFile("same", "keep\n");
  RunResult result = linemac::Run({"same", "same"}, files, {}, nullptr, kKey);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ReportOf(result), IoReport("00401A24", "I/O error 32"));
  EXPECT_EQ(*files.Contents("same"), "keep\n");
}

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
    FakeFileSystem files;
    files.AddFile(c.input, "line\n");
    RunResult result = linemac::Run(c.arguments, files, {}, nullptr, kKey);
    EXPECT_EQ(result.status, 0) << c.input << " " << c.output;
    ASSERT_NE(files.Contents(c.output), nullptr) << c.input << " " << c.output;
    EXPECT_EQ(*files.Contents(c.output), "line\r\n");
  }
}

}  // namespace
}  // namespace linemac
