// Block-buffered line reading and writing.
#include "core/line_channel.h"

#include <algorithm>
#include <cstring>

#include "core/directives.h"
#include "core/failure.h"

namespace linemac {

namespace {

constexpr char kCtrlZ = 26;
// The first bytes of a '#' line that tell whether it is a definition or a use:
// "#usemacro " is the longest word with its blank.
constexpr size_t kDirectiveHead = 1 + kUseMacroWord.size() + 1;
static_assert(kMacroWord.size() <= kUseMacroWord.size());

}  // namespace

void InputFile::Open(FileSystem& files, const std::string& path) {
  CheckIo(files.OpenInput(path, &handle_), CheckPoint::kOpenInput);
}

bool InputFile::Refill(CheckPoint point) {
  if (at_eof_) return false;
  size_t got = 0;
  IoError error = handle_->Read(block_, kBlockSize, &got);
  if (error.failed()) [[unlikely]]
    FailRead(error, point);
  pos_ = 0;
  fill_ = got;
  marks_ = ScanBlock(block_, got);
  block_has_cr_ = (marks_.cr.words[0] | marks_.cr.words[1]) != 0;
  at_eof_ = got == 0;
  if (observer_) [[unlikely]] {
    if (untold_) [[unlikely]]
      TellLinesRead(point);
    observer_->OnInputBytes(std::string_view(block_, got));
  }
  return !at_eof_;
}

void InputFile::FailRead(const IoError& error, CheckPoint point) {
  if (untold_) observer_->OnLinesRead(LinesReadWhole(point));
  throw IoFailure{point, error};
}

void InputFile::TellLinesRead(CheckPoint point) {
  // At the end of the input, the line in progress is read whole as it is;
  // elsewhere it may be one that goes untold.
  observer_->OnLinesRead(at_eof_ ? lines_read_ : LinesReadWhole(point));
  untold_ = !at_eof_ && point != CheckPoint::kEndOfInput;
}

bool InputFile::AtEndOfInput() {
  if (pos_ == fill_ && !Refill(CheckPoint::kEndOfInput)) return true;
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
  while (pos_ < fill_ || Refill(CheckPoint::kReadLine)) {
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

bool InputFile::PassOrdinaryLine(OutputFile& output, std::string_view* line) {
  if (block_[pos_] == '\r') {  // the line's first byte is further on
    *line = ReadLine();
    return false;
  }
  ++lines_read_;
  size_t lf = marks_.lf.NextFrom(pos_);
  if (lf < fill_ && NextCr() > lf) {
    if (lf > pos_) output.PutLine(std::string_view(block_ + pos_, lf - pos_));
    pos_ = lf + 1;  // an empty line writes nothing
    return true;
  }
  StreamLine(output);
  return true;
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

bool InputFile::SkipDroppedLine(std::string_view* line) {
  size_t lf = marks_.lf.NextFrom(pos_);
  size_t cr = NextCr();
  if (lf < fill_ && cr > lf) {
    // The whole line lies in the block, with no CR. Only a byte after the
    // '#' that starts a directive word needs ProcessLine; it drops the rest.
    char second = block_[pos_ + 1];  // the LF, at the latest
    if (second == kMacroWord[0] || second == kUseMacroWord[0]) {
      ++lines_read_;
      *line = std::string_view(block_ + pos_, lf - pos_);
      pos_ = lf + 1;
      return false;
    }
    ++lines_read_;
    pos_ = lf + 1;
    return true;
  }
  // A line running on past the block is settled by its first bytes; where
  // the block cuts them, or they hold a CR, it is read the whole way.
  size_t head_end = std::min({lf, fill_, pos_ + kDirectiveHead});
  if ((lf >= fill_ && fill_ - pos_ < kDirectiveHead) || cr < head_end) {
    *line = ReadLine();
    return false;
  }
  std::string_view head(block_ + pos_, head_end - pos_);
  if (HasDirectiveWord(head, kMacroWord) || HasDirectiveWord(head, kUseMacroWord)) {
    *line = ReadLine();
    return false;
  }
  ++lines_read_;
  SkipRestOfLine();
  return true;
}

void InputFile::SkipRestOfLine() {
  while (pos_ < fill_ || Refill(CheckPoint::kReadLine)) {
    size_t lf = marks_.lf.NextFrom(pos_);
    if (lf < fill_) {
      pos_ = lf + 1;
      return;
    }
    pos_ = fill_;
  }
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
  // Most comments end in the block: settled here, without the loop's call.
  size_t lf = marks_.lf.NextFrom(pos_);
  if (lf < fill_) {
    pos_ = lf + 1;
    return true;
  }
  pos_ = fill_;
  SkipRestOfLine();
  return true;
}

void InputFile::Close() {
  IoError error = handle_->Close();
  handle_.reset();
  CheckIo(error, CheckPoint::kCloseInput);
}

void OutputFile::Create(FileSystem& files, const std::string& path) {
  CheckIo(files.CreateOutput(path, &handle_), CheckPoint::kCreateOutput);
  flush_each_line_ = handle_->Kind() == FileKind::kCharDevice;
}

void OutputFile::WriteBlock(const char* data, size_t size, CheckPoint point) {
  CheckIo(handle_->Write(data, size), point);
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

char* OutputFile::WriteFirstBlockFrom(char* end) {
  fill_ = static_cast<size_t>(end - block_);
  WriteFirstBlock();
  return block_ + fill_;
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
