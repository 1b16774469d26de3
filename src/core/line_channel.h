// The line channel: the only road between the preprocessor and its files.
// Input is read in 128-byte blocks and split into lines; output lines get a
// CR LF and leave through a 128-byte buffer in whole blocks.
#ifndef LINEMAC_LINE_CHANNEL_H_
#define LINEMAC_LINE_CHANNEL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/block_scan.h"
#include "core/body_lines.h"
#include "core/directives.h"
#include "core/failure.h"
#include "core/file.h"
#include "core/observer.h"
#include "core/short_copy.h"

namespace linemac {

inline constexpr size_t kBlockSize = 128;
static_assert(kBlockSize == kScanBlockSize, "each block read is scanned whole");

/// Where GetNextLine takes its lines from: the input file, or the body store
/// from a given line on, moving on by one line with each line taken.
class LineCursor {
 public:
  /// The cursor on the input file; it never moves.
  static constexpr LineCursor InputFile() { return LineCursor(kFileSource); }
  /// A cursor on the body store's line at `position` (BodyLines::Start).
  static constexpr LineCursor BodyLine(StorePosition position) { return LineCursor(position); }

  bool OnInputFile() const { return value_ == kFileSource; }
  /// Where in the body store the line it takes next starts (not on the input file).
  StorePosition store_position() const { return value_; }

 private:
  friend class LineChannel;
  static constexpr int64_t kFileSource = -1;
  constexpr explicit LineCursor(int64_t value) : value_(value) {}

  int64_t value_;
};

/// The cursor that stands for the input file.
inline constexpr LineCursor FileSource = LineCursor::InputFile();

class OutputFile;
class LineWriter;

/// The input text file. Every operation runs the I/O check of its own check point.
class InputFile {
 public:
  /// Tells `observer` (if any) of every block read and of a Ctrl-Z end.
  explicit InputFile(Observer* observer = nullptr)
      : observer_(observer),
        filter_(observer ? observer->dropped_line_filter() : nullptr),
        passes_untold_(filter_ != nullptr && observer->takes_untold_lines()),
        tells_marks_(observer != nullptr && observer->takes_block_marks()) {}
  void Open(FileSystem& files, const std::string& path);
  /// True when no byte is left or the next unread byte is a Ctrl-Z.
  bool AtEndOfInput();
  /// The next line, without its LF and without any CR. Valid until the next
  /// call of any of these operations.
  std::string_view ReadLine();
  /// The bytes of the block at hand not read yet, CRs and all: a glimpse of
  /// what comes next, valid until the next read.
  std::string_view Unread() const { return std::string_view(block_ + pos_, fill_ - pos_); }
  /// What PassLines stopped at.
  enum class Passed {
    kEnd,   // the end of the input
    kLine,  // a line for the preprocessor
    kUse,   // a line that starts with "#usemacro" and a blank, or is that word alone
  };
  /// The reading of the main loop of a run that no observer watches and
  /// whose output is written in blocks (a LineWriter's): takes the lines up
  /// to the next one that needs the preprocessor and returns it in `line`,
  /// read as ReadLine reads it, or returns kEnd where AtEndOfInput would say
  /// the input is at its end. On the way, a line not starting with '#' is
  /// written to `output` as it is read, without being put together first, an
  /// empty line is dropped, and a '#' line whose word is neither "macro" nor
  /// "usemacro" is skipped without being copied.
  Passed PassLines(OutputFile& output, std::string_view* line) {
    // Uses mostly follow one another: the next, where the block holds it
    // whole, is told here, before the loop's setting up.
    switch (TakeUseLine(line)) {
      case Taken::kUse:
        return Passed::kUse;
      case Taken::kNone:
        return PassLinesInBlocks(output, line);
      case Taken::kCrossing:
        break;
    }
    return PassCrossingLine(output, line);
  }
  /// Whether the observer's filter leaves some lines untold.
  bool filters_lines() const { return filter_ != nullptr; }
  /// Whether the observer also goes untold of ordinary and empty lines.
  bool passes_untold_lines() const { return passes_untold_; }
  /// For a run whose observer goes untold of ordinary and empty lines:
  /// takes the lines from here on that it is not told of (ordinary lines,
  /// written to `output` as PassLines writes them, or not at all where the
  /// output is discarded; empty lines; and the comment lines that
  /// SkipUntoldLine takes), and stops before the next other line or where
  /// AtEndOfInput would say the input is at its end.
  void PassUntoldLines(OutputFile& output) {
    // A directive, or a '#' line that is told, comes next: mostly a use
    // after a use, which needs no loop set up.
    if (pos_ + 1 < fill_ && block_[pos_] == '#' && block_[pos_ + 1] != ' ') return;
    PassUntoldLinesInBlocks(output);
  }
  /// For a run with a filter: takes the next line, which must be there,
  /// where it is a comment line that the filter leaves untold, and returns
  /// true; else takes nothing.
  bool SkipUntoldLine() {
    // Directives, '#' and their word, go straight on to be read.
    if (block_[pos_] != '#' || pos_ + 1 >= fill_ || block_[pos_ + 1] != ' ') return false;
    return SkipUntoldComment();
  }
  void Close();
  /// The number of lines read so far: the number of the last one.
  int64_t lines_read() const { return lines_read_; }

 private:
  // Reads the next block; false at the end of the file. Inline, so that
  // the read returns straight into the loop that needs the block.
  [[gnu::always_inline]] inline bool Refill(CheckPoint point);
  // Refill at kEndOfInput, out of line.
  [[gnu::noinline]] bool RefillAtEnd();
  // Refill for a run that an observer watches, in its block loop.
  [[gnu::always_inline]] inline bool RefillWatched(CheckPoint point);
  // Tells an observer that takes marks of the block just read at `point`.
  [[gnu::always_inline]] inline void TellMarks(CheckPoint point);
  // Refill's reading and scanning of the next block, telling no one.
  [[gnu::always_inline]] inline void ReadBlock(CheckPoint point);
  // The read that TryRead did not make: returns the count, or throws.
  [[gnu::noinline]] size_t FinishRefill(CheckPoint point);
  // Adds the block's bytes from pos_ up to `end` to line_, less its CRs, and
  // moves pos_ to `end`.
  void AppendUpTo(size_t end);
  // Where the block's first CR from pos_ on stands; kBlockSize if none.
  size_t NextCr() const { return block_has_cr_ ? marks_.cr.NextFrom(pos_) : kBlockSize; }
  // What TakeUseLine found.
  enum class Taken {
    kUse,       // a use, taken
    kNone,      // nothing taken
    kCrossing,  // nothing taken: a '#' line that runs on past the block
  };
  // Takes the next line where it is a use that the block holds whole, with
  // no CR, into `line`.
  Taken TakeUseLine(std::string_view* line) {
    if (pos_ >= fill_ || block_[pos_] != '#') return Taken::kNone;
    size_t lf = marks_.lf.NextFrom(pos_);
    if (lf >= kBlockSize) [[unlikely]]
      return Taken::kCrossing;
    if (NextCr() < lf) return Taken::kNone;
    std::string_view text(block_ + pos_, lf - pos_);
    if (!HasDirectiveWord(text, kUseMacroWord)) return Taken::kNone;
    ++lines_read_;
    pos_ = lf + 1;
    *line = text;
    return Taken::kUse;
  }
  // PassLines for a '#' line that runs on past the block: reads it as
  // SettleLongDirective reads it, into `line`, without the block loop's
  // setting up, where its first bytes in the block tell a use or are not
  // there whole with no CR; else the block loop takes it.
  Passed PassCrossingLine(OutputFile& output, std::string_view* line);
  // PassUntoldLines for the lines from pos_ on, through the block loop.
  void PassUntoldLinesInBlocks(OutputFile& output);
  // PassLines for the lines from pos_ on, through the block loop.
  Passed PassLinesInBlocks(OutputFile& output, std::string_view* line);
  // PassLines for a line not starting with '#' that the block does not hold
  // whole without a CR (++lines_read_ is done), where the next block ends
  // it and neither holds a CR in it: returns false where it is not that, to
  // be streamed on from pos_, where it may already have moved.
  [[gnu::always_inline]] inline bool PassLineIntoNextBlock(LineWriter& out);
  // Writes the ordinary line at pos_ through `out`, onto `output`, and
  // moves past it: in one move where the block holds it `whole` (with no
  // CR) and its LF at `lf`, else as it arrives.
  [[gnu::always_inline]] inline void PassOrdinaryLine(LineWriter& out, OutputFile& output,
                                                      bool whole, size_t lf);
  // Writes the line from pos_ on to `output`, its pieces without CRs held
  // while it is read, after the first bytes the output buffer holds already.
  void StreamLine(OutputFile& output);
  // PassLines for a '#' line that the block does not hold whole without a
  // CR: skips it when its first bytes tell it is dropped, else reads it
  // into `line` and says which kind it is.
  Passed SettleLongDirective(std::string_view* line);
  // ReadLine for a line that runs on past the block: where it holds no CR
  // and the next block ends it, the two parts are joined in joined_.
  [[gnu::always_inline]] inline std::string_view ReadCrossingLine();
  // The rest of ReadLine's loop: adds the line from pos_ on to line_, less
  // its CRs, reading on as needed.
  std::string_view ReadRestOfLine();
  // Hands the observer the rest of the input after a Ctrl-Z end, once.
  void TellCtrlZ();
  // SkipUntoldLine for a line that starts with '#' and a blank.
  bool SkipUntoldComment();
  // Moves pos_ past the next LF, reading on as needed, or to the end of
  // the input; kWatched where an observer watches the run.
  template <bool kWatched>
  [[gnu::always_inline]] inline void SkipRestOfLine();
  // Moves pos_ past the line whose LF the block's marks put at `lf`, or,
  // where the block holds none (lf at or past fill_), past the next one read.
  // kWatched as for SkipRestOfLine.
  template <bool kWatched>
  [[gnu::always_inline]] inline void SkipLineTo(size_t lf);
  // A read that fails: tells a filtering observer how many lines were read
  // whole, where a line went untold, then throws.
  [[noreturn, gnu::noinline]] void FailRead(IoError error, CheckPoint point);
  // Tells the filtering observer, where a line went untold, how many lines
  // were read whole before the block just read.
  void TellLinesRead(CheckPoint point);
  // What TellLinesRead tells, which is then known.
  int64_t TakeLinesRead(CheckPoint point);
  // Tells the observer of the block just read at `point`, and before it,
  // where a line went untold, how many lines were read whole.
  [[gnu::noinline]] void TellBlock(CheckPoint point);
  // The lines read whole when the block read at `point` is needed: a read
  // in a line's middle is for the line in progress.
  int64_t LinesReadWhole(CheckPoint point) const {
    return point == CheckPoint::kEndOfInput ? lines_read_ : lines_read_ - 1;
  }

  Observer* observer_;
  const DroppedLineFilter* filter_;  // the observer's, if it filters lines
  const bool passes_untold_;         // and whether it takes untold lines
  const bool tells_marks_;           // whether it takes blocks with their marks
  // A line was left untold since the observer last learnt how far the
  // input was read (OnLinesRead).
  bool untold_ = false;
  std::unique_ptr<InputHandle> handle_;
  // Zeroed once: the scan reads the whole block, also past a short read's
  // bytes, and branches on what it finds there before masking it off.
  char block_[kBlockSize] = {};
  size_t pos_ = 0;
  size_t fill_ = 0;
  BlockMarks marks_;  // the LFs and CRs of the block's first fill_ bytes
  bool block_has_cr_ = false;
  bool at_eof_ = false;
  std::string line_;
  // A line of two blocks' parts, joined; zeroed as block_ is.
  char joined_[2 * kBlockSize] = {};
  int64_t lines_read_ = 0;
};

/// The output text file.
class OutputFile {
 public:
  /// Creates the file.
  void Create(FileSystem& files, const std::string& path);
  /// Writes the line's bytes, then CR LF.
  void PutLine(std::string_view text) {
    PutText(text.data(), text.size());
    EndLine();
  }
  /// Writes part of a line; EndLine completes it. Lets a line be written in
  /// pieces without first being put together.
  void PutText(const char* data, size_t size) {
    if (size < kBlockSize - fill_) {  // the common case: it fits, the block not yet full
      CopyShort(block_ + fill_, data, size);
      fill_ += size;
      return;
    }
    PutTextInBlocks(data, size);
  }
  /// Holds as much of `size` bytes as the buffer and the block after it take,
  /// writing nothing; returns how many it took. The rest of a line can then
  /// wait for its last read before any write is made. WriteHeld must follow
  /// before any other call.
  size_t Buffer(const char* data, size_t size) {
    size_t take = std::min(size, sizeof block_ - 1 - fill_);
    if (take > 0) std::memcpy(block_ + fill_, data, take);
    fill_ += take;
    return take;
  }
  /// Writes the whole block that Buffer may have filled, keeping the rest.
  void WriteHeld() {
    if (fill_ >= kBlockSize) [[unlikely]]
      WriteFirstBlock();
  }
  /// Writes CR LF.
  void EndLine() {
    if (fill_ + sizeof kLineEnd < kBlockSize && !flush_each_line_) [[likely]] {
      std::memcpy(block_ + fill_, kLineEnd, sizeof kLineEnd);
      fill_ += sizeof kLineEnd;
      return;
    }
    EndLineInBlocks();
  }
  /// Writes what is left in the buffer, then releases the file.
  void Close();
  /// Whether each line is written as it ends (a character device): a
  /// LineWriter does not do that.
  bool flushes_each_line() const { return flush_each_line_; }
  /// Whether nothing reads what is written.
  bool discards() const { return discards_; }

 private:
  friend class LineWriter;
  static constexpr char kLineEnd[2] = {'\r', '\n'};

  // Copies `size` (at most kBlockSize) bytes, a line of an input block.
  static void CopyUpToBlock(char* to, const char* from, size_t size) {
    static_assert(kBlockSize == 128, "CopyUpTo128 takes a block");
    CopyUpTo128(to, from, size);
  }
  // The slow roads of PutText and EndLine stay out of line, so that their
  // callers' fast paths stay small.
  [[gnu::noinline]] void PutTextInBlocks(const char* data, size_t size);
  void WriteFirstBlock();
  // LineWriter's way back for a piece that does not fit the buffer: takes
  // the fill from `end`, writes the text, and returns the new end.
  [[gnu::noinline]] char* PutTextFrom(char* end, const char* data, size_t size);
  // The write of `size` bytes after TryWrite wrote `done` of them: writes
  // the rest, or discards the buffer's bytes and throws.
  [[gnu::noinline]] void FinishWrite(const char* data, size_t size, ptrdiff_t done,
                                     CheckPoint point);
  // The line end where the block fills or each line is flushed.
  [[gnu::noinline]] void EndLineInBlocks();
  // Writes what the buffer holds, if anything.
  void Flush(CheckPoint point);
  // Writes from here, so that the system's call returns straight to the
  // caller.
  [[gnu::always_inline]] void WriteBlock(const char* data, size_t size, CheckPoint point) {
    ptrdiff_t done = handle_->TryWrite(data, size);
    if (done != static_cast<ptrdiff_t>(size)) [[unlikely]]
      FinishWrite(data, size, done, point);
  }

  std::unique_ptr<OutputHandle> handle_;
  // A block, and room for one more that only Buffer fills.
  char block_[2 * kBlockSize];
  size_t fill_ = 0;
  bool flush_each_line_ = false;
  bool discards_ = false;
};

/// Writes lines into an OutputFile's buffer through a pointer of its own,
/// rather than through the file's fill count at every piece: the bytes, and
/// the 128-byte writes, are those of PutText and EndLine. The block is
/// written when it is full once a line ends, or when a piece does not fit:
/// no read comes in between. Nothing else may write to the file until Close.
/// Not for a file that flushes each line.
class LineWriter {
 public:
  explicit LineWriter(OutputFile& file)
      : file_(file),
        end_(file.block_ + file.fill_),
        limit_(file.block_ + sizeof file.block_ - 1),
        full_(file.block_ + kBlockSize) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void Put(const char* data, size_t size) {
    if (size <= static_cast<size_t>(limit_ - end_)) [[likely]] {
      CopyShort(end_, data, size);
      end_ += size;
      return;
    }
    end_ = file_.PutTextFrom(end_, data, size);
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }
  /// Put for `data` followed by at least kPadding readable bytes: up to
  /// that many go in one fixed-size move.
  static constexpr size_t kPadding = 16;
  void PutPadded(const char* data, size_t size) {
    if (size <= kPadding && limit_ - end_ >= static_cast<ptrdiff_t>(kPadding)) [[likely]] {
      std::memcpy(end_, data, kPadding);  // the bytes past `size` are written over later
      end_ += size;
      return;
    }
    Put(data, size);
  }
  /// The bytes the buffer takes before a piece goes the slow road.
  size_t room() const { return static_cast<size_t>(limit_ - end_); }
  /// Put into a writer with room() for the piece: no check.
  void PutInRoom(const char* data, size_t size) {
    CopyShort(end_, data, size);
    end_ += size;
  }
  /// PutPadded, of any size, into a writer with room() for the piece and
  /// kPadding more: no check.
  void PutPaddedInRoom(const char* data, size_t size) {
    if (size <= kPadding) [[likely]] {
      std::memcpy(end_, data, kPadding);  // the bytes past `size` are written over later
    } else {
      std::memcpy(end_, data, size);
    }
    end_ += size;
  }
  /// PutPaddedInRoom for a piece of at most kPadding bytes: one move.
  void PutShortPaddedInRoom(const char* data, size_t size) {
    std::memcpy(end_, data, kPadding);  // the bytes past `size` are written over later
    end_ += size;
  }
  /// Put for a piece of at most kBlockSize bytes into a writer with room()
  /// for it: no check.
  void PutPieceInRoom(const char* data, size_t size) {
    OutputFile::CopyUpToBlock(end_, data, size);
    end_ += size;
  }
  /// Put and EndLine for a line of at most kBlockSize bytes.
  [[gnu::always_inline]] void PutShortLine(const char* data, size_t size) {
    if (size + sizeof OutputFile::kLineEnd <= room()) [[likely]] {
      OutputFile::CopyUpToBlock(end_, data, size);
      std::memcpy(end_ + size, OutputFile::kLineEnd, sizeof OutputFile::kLineEnd);
      end_ += size + sizeof OutputFile::kLineEnd;
      if (end_ >= full_) [[unlikely]]
        WriteFirstBlock();
      return;
    }
    Put(data, size);
    EndLine();
  }
  /// Ends the line with CR LF.
  void EndLine() {
    if (limit_ - end_ >= 2) [[likely]] {
      std::memcpy(end_, OutputFile::kLineEnd, sizeof OutputFile::kLineEnd);
      end_ += sizeof OutputFile::kLineEnd;
    } else {
      end_ = file_.PutTextFrom(end_, OutputFile::kLineEnd, sizeof OutputFile::kLineEnd);
    }
    if (end_ >= full_) [[unlikely]]
      WriteFirstBlock();
  }
  /// Writes the first block when it is full, as a line end does. It leaves
  /// room() for at least kRoomAfterEndRun bytes.
  static constexpr size_t kRoomAfterEndRun = kBlockSize;
  void EndRun() {
    if (end_ >= full_) [[unlikely]]
      WriteFirstBlock();
  }
  /// Hands the fill back to the file: after a line end or EndRun, or with
  /// the start of a line held, for Buffer and WriteHeld to go on with.
  void Close() { file_.fill_ = static_cast<size_t>(end_ - file_.block_); }
  /// Takes the fill from the file again, after others wrote to it since Close.
  void Resume() { end_ = file_.block_ + file_.fill_; }

 private:
  // Writes the full first block from here, so that the system's call
  // returns straight to the loop that wrote the line, and moves what
  // follows it to the buffer's start.
  [[gnu::always_inline]] void WriteFirstBlock() {
    file_.WriteBlock(file_.block_, kBlockSize, CheckPoint::kWriteLine);
    auto held = static_cast<size_t>(end_ - full_);
    CopyUpTo128(file_.block_, full_, held);  // at most a block less one byte: no overlap
    end_ = file_.block_ + held;
  }

  static_assert(sizeof OutputFile::block_ - 1 - (kBlockSize - 1) >= kRoomAfterEndRun,
                "below a full block, the buffer has that room");

  OutputFile& file_;
  char* end_;          // where the next byte goes
  char* const limit_;  // the buffer's end, as Buffer keeps it
  char* const full_;   // one block on from the buffer's start
};

/// Where the preprocessor gets its lines and puts its output.
class LineChannel {
 public:
  LineChannel(InputFile& input, OutputFile& output, const BodyLines& bodies)
      : input_(input), output_(output), bodies_(bodies) {}

  bool AtEndOfInput() { return input_.AtEndOfInput(); }
  /// InputFile::PassLines onto this channel's output.
  InputFile::Passed PassLines(std::string_view* line) { return input_.PassLines(output_, line); }
  bool filters_lines() const { return input_.filters_lines(); }
  bool passes_untold_lines() const { return input_.passes_untold_lines(); }
  /// InputFile::PassUntoldLines onto this channel's output.
  void PassUntoldLines() { input_.PassUntoldLines(output_); }
  /// InputFile::SkipUntoldLine.
  bool SkipUntoldLine() { return input_.SkipUntoldLine(); }
  /// The number of the input line read last.
  int64_t InputLineNumber() const { return input_.lines_read(); }
  /// InputFile::Unread.
  std::string_view UnreadInput() const { return input_.Unread(); }

  /// The next line of the input file when `cursor` is FileSource (the cursor
  /// stays), else the body line at `cursor`, which moves on by one.
  std::string_view GetNextLine(LineCursor& cursor) {
    if (cursor.OnInputFile()) return input_.ReadLine();
    return bodies_.LineAt(&cursor.value_);
  }

  /// GetNextLine for a cursor on the body store, with the line's pieces.
  std::string_view GetNextBodyLine(LineCursor& cursor, PieceList* pieces) {
    return bodies_.LineAt(&cursor.value_, pieces);
  }

  void PutLine(std::string_view text) { output_.PutLine(text); }
  OutputFile& output() { return output_; }

  /// Writes one line in pieces: `pieces` is called with a sink whose
  /// append(std::string_view) adds to the line; then the line is ended.
  template <typename Pieces>
  void PutLineInPieces(const Pieces& pieces) {
    struct Sink {
      OutputFile& output;
      void append(std::string_view piece) {
        if (!piece.empty())
          output.PutText(piece.data(), piece.size());  // an empty one may have no data
      }
    } sink{output_};
    pieces(sink);
    output_.EndLine();
  }

 private:
  InputFile& input_;
  OutputFile& output_;
  const BodyLines& bodies_;
};

}  // namespace linemac

#endif  // LINEMAC_LINE_CHANNEL_H_
