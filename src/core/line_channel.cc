// Block-buffered line reading and writing.
#include "core/line_channel.h"

#include <algorithm>
#include <cstring>

#include "core/failure.h"

namespace linemac {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

void InputFile::Open(FileSystem& files, const std::string& path) {
  CheckIo(files.OpenInput(path, &handle_), CheckPoint::kOpenInput);
}

bool InputFile::Refill(CheckPoint point) {
  if (at_eof_) return false;
  size_t got = 0;
  CheckIo(handle_->Read(block_, kBlockSize, &got), point);
  pos_ = 0;
  fill_ = got;
  marks_ = ScanBlock(block_, got);
  at_eof_ = got == 0;
  if (observer_) [[unlikely]]
    observer_->OnInputBytes(std::string_view(block_, got));
  return !at_eof_;
}

bool InputFile::AtEndOfInput() {
  if (pos_ == fill_ && !Refill(CheckPoint::kEndOfInput)) return true;
  if (block_[pos_] != kCtrlZ) return false;
  if (observer_) [[unlikely]]
    TellCtrlZ();
  return true;
}

void InputFile::TellCtrlZ() {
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
    if (lf < fill_ && marks_.cr.NextFrom(pos_) > lf) {
      const char* start = block_ + pos_;
      size_t size = lf - pos_;
      pos_ = lf + 1;
      return std::string_view(start, size);
    }
  }
  line_.clear();
  while (pos_ < fill_ || Refill(CheckPoint::kReadLine)) {
    size_t lf = marks_.lf.NextFrom(pos_);  // kBlockSize when the line goes on
    AppendUpTo(std::min(lf, fill_));
    if (lf < fill_) {
      ++pos_;  // the LF ends the line and is consumed
      return line_;
    }
  }
  return line_;
}

void InputFile::AppendUpTo(size_t end) {
  while (pos_ < end) {
    size_t cr = marks_.cr.NextFrom(pos_);
    size_t keep_end = std::min(cr, end);
    line_.append(block_ + pos_, keep_end - pos_);
    pos_ = cr < end ? cr + 1 : end;  // a CR is left out
  }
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
