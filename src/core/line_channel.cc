// Block-buffered line reading and writing.
#include "core/line_channel.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/directives.h"
#include "core/failure.h"

namespace linemac {

namespace {

constexpr char kCtrlZ = 26;
constexpr size_t kLineEndSize = 2;  // the CR LF the output adds to each line
// The first bytes of a '#' line that tell whether it is a definition or a use:
// "#usemacro " is the longest word with its blank.
constexpr size_t kDirectiveHead = 1 + kUseMacroWord.size() + 1;
static_assert(kMacroWord.size() <= kUseMacroWord.size());

// What the first byte of a line tells PassLines.
enum class LineStart : unsigned char {
  kOrdinary,  // the line goes to the output as it is
  kLf,        // the line is empty
  kHash,      // a directive, or a line dropped
  kOther,     // a CR, after which the first byte is yet to come, or a Ctrl-Z
};
constexpr std::array<LineStart, 256> kLineStarts = [] {
  std::array<LineStart, 256> starts{};
  starts['\n'] = LineStart::kLf;
  starts['#'] = LineStart::kHash;
  starts['\r'] = LineStart::kOther;
  starts[kCtrlZ] = LineStart::kOther;
  return starts;
}();

}  // namespace

void InputFile::Open(FileSystem& files, const std::string& path) {
  CheckIo(files.OpenInput(path, &handle_), CheckPoint::kOpenInput);
}

void InputFile::TellMarks(CheckPoint point) {
  observer_->OnInputBlock(std::string_view(block_, fill_), marks_,
                          untold_ ? TakeLinesRead(point) : -1);
}

void InputFile::ReadBlock(CheckPoint point) {
  ptrdiff_t got = handle_->TryRead(block_, kBlockSize);
  fill_ = got >= 0 ? static_cast<size_t>(got) : FinishRefill(point);
  pos_ = 0;
  marks_ = ScanBlock(block_, fill_);
  block_has_cr_ = (marks_.cr.words[0] | marks_.cr.words[1]) != 0;
  at_eof_ = fill_ == 0;
}

bool InputFile::Refill(CheckPoint point) {
  if (at_eof_) return false;
  ReadBlock(point);
  if (observer_) [[unlikely]]
    TellBlock(point);
  return !at_eof_;
}

bool InputFile::RefillWatched(CheckPoint point) {
  if (at_eof_) return false;
  ReadBlock(point);
  // The checker's kind of observer is told from here, with no call between.
  if (tells_marks_) [[likely]] {
    TellMarks(point);
  } else {
    TellBlock(point);
  }
  return !at_eof_;
}

size_t InputFile::FinishRefill(CheckPoint point) {
  size_t got = 0;
  IoError error = handle_->FinishRead(block_, kBlockSize, &got);
  if (error.failed()) FailRead(error, point);
  return got;
}

void InputFile::TellBlock(CheckPoint point) {
  if (tells_marks_) {
    TellMarks(point);
    return;
  }
  if (untold_) TellLinesRead(point);
  observer_->OnInputBytes(std::string_view(block_, fill_));
}

void InputFile::FailRead(IoError error, CheckPoint point) {
  if (untold_) observer_->OnLinesRead(LinesReadWhole(point));
  throw IoFailure{point, error};
}

void InputFile::TellLinesRead(CheckPoint point) { observer_->OnLinesRead(TakeLinesRead(point)); }

int64_t InputFile::TakeLinesRead(CheckPoint point) {
  // At the end of the input, the line in progress is read whole as it is;
  // elsewhere it may be one that goes untold.
  int64_t lines = at_eof_ ? lines_read_ : LinesReadWhole(point);
  untold_ = !at_eof_ && point != CheckPoint::kEndOfInput;
  return lines;
}

std::string_view InputFile::ReadCrossingLine() {
  ++lines_read_;
  if (NextCr() < fill_) {
    line_.clear();
    return ReadRestOfLine();
  }
  size_t part = fill_ - pos_;
  CopyUpTo128(joined_, block_ + pos_, part);
  pos_ = fill_;
  if (!Refill(CheckPoint::kReadLine)) return std::string_view(joined_, part);  // the input's end
  size_t lf = marks_.lf.NextFrom(0);
  if (lf < kBlockSize && NextCr() > lf) {
    CopyUpTo128(joined_ + part, block_, lf);
    pos_ = lf + 1;
    return std::string_view(joined_, part + lf);
  }
  line_.assign(joined_, part);
  return ReadRestOfLine();
}

template <bool kWatched>
void InputFile::SkipRestOfLine() {
  while (pos_ < fill_ ||
         (kWatched ? RefillWatched(CheckPoint::kReadLine) : Refill(CheckPoint::kReadLine))) {
    size_t lf = marks_.lf.NextFrom(pos_);
    if (lf < fill_) {
      pos_ = lf + 1;
      return;
    }
    pos_ = fill_;
  }
}

template <bool kWatched>
void InputFile::SkipLineTo(size_t lf) {
  if (lf < fill_) [[likely]] {
    pos_ = lf + 1;
    return;
  }
  pos_ = fill_;
  SkipRestOfLine<kWatched>();
}

bool InputFile::RefillAtEnd() { return Refill(CheckPoint::kEndOfInput); }

bool InputFile::AtEndOfInput() {
  // Called at every line of a watched run: its rare read stays out of line.
  if (pos_ == fill_ && !RefillAtEnd()) return true;
  if (block_[pos_] != kCtrlZ) return false;
  if (observer_) [[unlikely]]
    TellCtrlZ();
  return true;
}

void InputFile::TellCtrlZ() {
  if (untold_) observer_->OnLinesRead(lines_read_);
  observer_->OnCtrlZEnd(*handle_);
  // Told once: what follows is never looked at again.
  pos_ = fill_ = 0;
  at_eof_ = true;
}

std::string_view InputFile::ReadLine() {
  ++lines_read_;
  // The common case: the whole line, with no CR, lies in the block at hand,
  // and is handed out from there without a copy.
  if (pos_ < fill_) {
    size_t lf = marks_.lf.NextFrom(pos_);
    if (lf < fill_ && NextCr() > lf) {
      const char* start = block_ + pos_;
      size_t size = lf - pos_;
      pos_ = lf + 1;
      return std::string_view(start, size);
    }
  }
  line_.clear();
  return ReadRestOfLine();
}

std::string_view InputFile::ReadRestOfLine() {
  while (pos_ < fill_ ||
         (observer_ ? RefillWatched(CheckPoint::kReadLine) : Refill(CheckPoint::kReadLine))) {
    size_t lf = marks_.lf.NextFrom(pos_);  // kBlockSize when the line goes on
    size_t end = std::min(lf, fill_);
    if (!block_has_cr_) {  // nearly every block: its bytes go in one piece
      line_.append(block_ + pos_, end - pos_);
      pos_ = end;
    } else {
      AppendUpTo(end);
    }
    if (lf < fill_) {
      ++pos_;  // the LF ends the line and is consumed
      return line_;
    }
  }
  return line_;
}

void InputFile::AppendUpTo(size_t end) {
  while (pos_ < end) {
    size_t cr = NextCr();
    size_t keep_end = std::min(cr, end);
    line_.append(block_ + pos_, keep_end - pos_);
    pos_ = cr < end ? cr + 1 : end;  // a CR is left out
  }
}

bool InputFile::PassLineIntoNextBlock(LineWriter& out) {
  // Its part in this block is held in the output buffer, and the rest
  // follows it once it is read, before any write is made.
  size_t part = fill_ - pos_;
  if (block_has_cr_ || part + kLineEndSize > out.room()) return false;
  out.PutPieceInRoom(block_ + pos_, part);
  pos_ = fill_;
  if (!Refill(CheckPoint::kReadLine)) {  // the line ends the input
    out.EndLine();
    return true;
  }
  size_t lf = marks_.lf.NextFrom(0);
  if (lf >= kBlockSize || NextCr() <= lf || lf + kLineEndSize > out.room()) return false;
  out.PutShortLine(block_, lf);
  pos_ = lf + 1;
  return true;
}

void InputFile::PassOrdinaryLine(LineWriter& out, OutputFile& output, bool whole, size_t lf) {
  if (whole) [[likely]] {
    out.PutShortLine(block_ + pos_, lf - pos_);
    pos_ = lf + 1;
  } else if (!PassLineIntoNextBlock(out)) {  // mostly it is done there
    out.Close();
    StreamLine(output);
    out.Resume();
  }
}

InputFile::Passed InputFile::PassLinesInBlocks(OutputFile& output, std::string_view* line) {
  LineWriter out(output);
  for (;;) {
    if (pos_ == fill_ && !Refill(CheckPoint::kEndOfInput)) break;
    const char* at = block_ + pos_;
    size_t lf = marks_.lf.NextFrom(pos_);  // kBlockSize when the line goes on
    // Whether the block holds the whole line, with no CR.
    bool whole = lf < kBlockSize && (!block_has_cr_ || marks_.cr.NextFrom(pos_) > lf);
    switch (kLineStarts[static_cast<unsigned char>(*at)]) {
      case LineStart::kOrdinary:
        ++lines_read_;
        PassOrdinaryLine(out, output, whole, lf);
        continue;
      case LineStart::kLf:  // an empty line: dropped
        ++lines_read_;
        ++pos_;
        continue;
      case LineStart::kHash: {
        // Only a definition or a use needs the preprocessor; it drops the
        // rest. The byte after the '#' tells most dropped lines at once,
        // unless it is a CR, after which the word is yet to come.
        char second = pos_ + 1 < fill_ ? at[1] : kUseMacroWord[0];
        if (second != kUseMacroWord[0] && second != kMacroWord[0] && second != '\r') {
          ++lines_read_;
          SkipLineTo<false>(lf);
          continue;
        }
        if (!whole) {
          Passed passed = SettleLongDirective(line);
          if (passed == Passed::kEnd) continue;  // dropped
          out.Close();
          return passed;
        }
        std::string_view text(at, lf - pos_);
        Passed passed = second == kUseMacroWord[0]
                            ? (HasDirectiveWord(text, kUseMacroWord) ? Passed::kUse : Passed::kEnd)
                            : (HasDirectiveWord(text, kMacroWord) ? Passed::kLine : Passed::kEnd);
        ++lines_read_;
        pos_ = lf + 1;
        if (passed == Passed::kEnd) continue;
        out.Close();
        *line = text;
        return passed;
      }
      case LineStart::kOther:
        if (*at == kCtrlZ) break;
        // A CR first: the line's first byte is further on.
        out.Close();
        *line = ReadLine();
        return Passed::kLine;
    }
    break;  // a Ctrl-Z
  }
  out.Close();
  return Passed::kEnd;
}

void InputFile::PassUntoldLinesInBlocks(OutputFile& output) {
  // An output that flushes each line takes its ordinary lines the way
  // they are told.
  bool writes = !output.discards();
  bool passes_ordinary = !writes || !output.flushes_each_line();
  LineWriter out(output);
  for (;;) {
    if (pos_ == fill_ && !RefillWatched(CheckPoint::kEndOfInput)) break;
    const char* at = block_ + pos_;
    size_t lf = marks_.lf.NextFrom(pos_);  // kBlockSize when the line goes on
    switch (kLineStarts[static_cast<unsigned char>(*at)]) {
      case LineStart::kOrdinary:
        if (!passes_ordinary) break;
        ++lines_read_;
        untold_ = true;
        if (!writes) {
          SkipLineTo<true>(lf);
        } else {
          PassOrdinaryLine(out, output,
                           lf < kBlockSize && (!block_has_cr_ || marks_.cr.NextFrom(pos_) > lf),
                           lf);
        }
        continue;
      case LineStart::kLf:
        ++lines_read_;
        untold_ = true;
        ++pos_;
        continue;
      case LineStart::kHash:
        // The usual comment, '#', a blank and a byte that the filter leaves
        // untold, no CR before it in the block, is settled here; the rest
        // as SkipUntoldLine settles them.
        if (pos_ + 2 < fill_ && at[1] == ' ' && at[2] != ' ' && at[2] != '\t' &&
            !filter_->Tells(at[2]) && NextCr() > pos_ + 2) [[likely]] {
          ++lines_read_;
          untold_ = true;
          SkipLineTo<true>(lf);
          continue;
        }
        if (SkipUntoldLine()) continue;
        break;
      case LineStart::kOther:
        break;
    }
    break;  // a line to be told, or a Ctrl-Z
  }
  out.Close();
}

void InputFile::StreamLine(OutputFile& output) {
  // The pieces go into the output buffer while it has room; what does not
  // fit waits in line_ for the line's end, so that no write comes before the
  // line's last read, as when a line is read whole and then written.
  line_.clear();
  bool buffer_full = false;
  auto put = [&](const char* data, size_t size) {
    if (!buffer_full) {
      size_t taken = output.Buffer(data, size);
      if (taken == size) return;
      data += taken;
      size -= taken;
      buffer_full = true;
    }
    line_.append(data, size);
  };
  while (pos_ < fill_ || Refill(CheckPoint::kReadLine)) {
    size_t lf = marks_.lf.NextFrom(pos_);
    size_t end = std::min(lf, fill_);
    while (pos_ < end) {
      size_t cr = NextCr();
      size_t keep_end = std::min(cr, end);
      put(block_ + pos_, keep_end - pos_);
      pos_ = cr < end ? cr + 1 : end;
    }
    if (lf < fill_) {
      ++pos_;
      break;
    }
  }
  output.WriteHeld();
  if (!line_.empty()) output.PutText(line_.data(), line_.size());
  output.EndLine();
}

InputFile::Passed InputFile::SettleLongDirective(std::string_view* line) {
  // The line is settled by its first bytes; where the block cuts them, or
  // they hold a CR, it is read the whole way.
  size_t lf = marks_.lf.NextFrom(pos_);
  size_t head_end = std::min({lf, fill_, pos_ + kDirectiveHead});
  bool read_whole = (lf >= fill_ && fill_ - pos_ < kDirectiveHead) || NextCr() < head_end;
  Passed passed = Passed::kLine;
  if (!read_whole) {
    // The line read keeps these bytes: the CRs it leaves out come after them.
    std::string_view head(block_ + pos_, head_end - pos_);
    if (HasDirectiveWord(head, kUseMacroWord)) {
      passed = Passed::kUse;
    } else if (!HasDirectiveWord(head, kMacroWord)) {
      ++lines_read_;
      SkipRestOfLine<false>();
      return Passed::kEnd;
    }
  }
  *line = lf < fill_ ? ReadLine() : ReadCrossingLine();
  // Read whole, the line is a use where it starts as one, as the
  // preprocessor tells it first.
  if (read_whole && HasDirectiveWord(*line, kUseMacroWord)) passed = Passed::kUse;
  return passed;
}

InputFile::Passed InputFile::PassCrossingLine(OutputFile& output, std::string_view* line) {
  if (fill_ - pos_ < kDirectiveHead || NextCr() < pos_ + kDirectiveHead) {
    // Its first bytes are cut by the block or hold a CR: it is read whole
    // here, as SettleLongDirective would read it, and is a use where it
    // starts as one. Any other goes to the preprocessor, which drops it
    // where it is no definition.
    *line = ReadCrossingLine();
    return HasDirectiveWord(*line, kUseMacroWord) ? Passed::kUse : Passed::kLine;
  }
  if (!HasDirectiveWord(std::string_view(block_ + pos_, kDirectiveHead), kUseMacroWord))
    return PassLinesInBlocks(output, line);
  *line = ReadCrossingLine();
  return Passed::kUse;
}

bool InputFile::SkipUntoldComment() {
  // The head up to the byte that settles the line lies in the block, with
  // no CR: else the line is read and told.
  size_t end = std::min(fill_, NextCr());
  size_t at = pos_ + 1;
  if (at >= end) return false;
  while (++at < end && (block_[at] == ' ' || block_[at] == '\t')) {
  }
  if (at >= end || filter_->Tells(block_[at])) return false;
  ++lines_read_;
  untold_ = true;
  // Most comments end in the block: settled without the loop's call.
  SkipLineTo<true>(marks_.lf.NextFrom(pos_));
  return true;
}

void InputFile::Close() {
  IoError error = handle_->Close();
  handle_.reset();
  CheckIo(error, CheckPoint::kCloseInput);
}

void OutputFile::Create(FileSystem& files, const std::string& path) {
  CheckIo(files.CreateOutput(path, &handle_), CheckPoint::kCreateOutput);
  FileKind kind = handle_->Kind();
  flush_each_line_ = kind == FileKind::kCharDevice;
  discards_ = kind == FileKind::kDiscarded;
}

void OutputFile::PutTextInBlocks(const char* data, size_t size) {
  while (size > 0) {
    if (fill_ == 0 && size >= kBlockSize) {
      // A whole block straight from the line: no copy through the buffer.
      WriteBlock(data, kBlockSize, CheckPoint::kWriteLine);
      data += kBlockSize;
      size -= kBlockSize;
      continue;
    }
    size_t take = std::min(kBlockSize - fill_, size);
    std::memcpy(block_ + fill_, data, take);
    fill_ += take;
    data += take;
    size -= take;
    if (fill_ == kBlockSize) {
      fill_ = 0;
      WriteBlock(block_, kBlockSize, CheckPoint::kWriteLine);
    }
  }
}

void OutputFile::WriteFirstBlock() {
  size_t held = fill_ - kBlockSize;
  fill_ = 0;  // a failed write discards the bytes
  WriteBlock(block_, kBlockSize, CheckPoint::kWriteLine);
  std::memmove(block_, block_ + kBlockSize, held);
  fill_ = held;
}

char* OutputFile::PutTextFrom(char* end, const char* data, size_t size) {
  fill_ = static_cast<size_t>(end - block_);
  WriteHeld();
  PutText(data, size);
  return block_ + fill_;
}

void OutputFile::FinishWrite(const char* data, size_t size, ptrdiff_t done, CheckPoint point) {
  IoError error = handle_->FinishWrite(data, size, done);
  if (error.failed()) [[unlikely]] {
    fill_ = 0;  // a failed write discards the bytes
    CheckIo(error, point);
  }
}

void OutputFile::EndLineInBlocks() {
  PutText(kLineEnd, sizeof kLineEnd);
  if (flush_each_line_) Flush(CheckPoint::kWriteLine);
}

void OutputFile::Flush(CheckPoint point) {
  if (fill_ == 0) return;
  size_t size = fill_;
  fill_ = 0;  // a failed write discards the bytes
  WriteBlock(block_, size, point);
}

void OutputFile::Close() {
  Flush(CheckPoint::kCloseOutput);
  IoError error = handle_->Close();
  handle_.reset();
  CheckIo(error, CheckPoint::kCloseOutput);
}

}  // namespace linemac
