// Block-buffered line reading and writing.
#include "line_channel.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

namespace linemac {

namespace {

constexpr char kCtrlZ = 26;

// Appends `size` bytes to `line`, leaving out every CR.
void AppendWithoutCr(std::string& line, const char* data, size_t size) {
  while (size > 0) {
    const void* cr = std::memchr(data, '\r', size);
    size_t keep = cr ? static_cast<const char*>(cr) - data : size;
    line.append(data, keep);
    if (!cr) return;
    data += keep + 1;
    size -= keep + 1;
  }
}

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
  at_eof_ = got == 0;
  return !at_eof_;
}

bool InputFile::AtEndOfInput() {
  if (pos_ == fill_ && !Refill(CheckPoint::kEndOfInput)) return true;
  if (block_[pos_] != kCtrlZ) return false;
  if (observer_) TellCtrlZ();
  return true;
}

std::string_view InputFile::ReadLine() {
  ++lines_read_;
  // The common case: the whole line, with no CR, lies in the block at hand,
  // and is handed out from there without a copy.
  if (pos_ < fill_) {
    const char* start = block_ + pos_;
    size_t avail = fill_ - pos_;
    const void* lf = std::memchr(start, '\n', avail);
    if (lf) {
      size_t size = static_cast<const char*>(lf) - start;
      if (!std::memchr(start, '\r', size)) {
        pos_ += size + 1;
        return std::string_view(start, size);
      }
    }
  }
  line_.clear();
  cr_pending_ = false;
  while (pos_ < fill_ || Refill(CheckPoint::kReadLine)) {
    const char* start = block_ + pos_;
    size_t avail = fill_ - pos_;
    const void* lf = std::memchr(start, '\n', avail);
    size_t size = lf ? static_cast<const char*>(lf) - start : avail;
    if (observer_) FindStrayCrs(start, size, lf != nullptr);
    AppendWithoutCr(line_, start, size);
    pos_ += size;
    if (lf) {
      ++pos_;  // the LF ends the line and is consumed
      return line_;
    }
  }
  if (observer_ && cr_pending_) observer_->OnStrayCr(lines_read_, pending_cr_column_);
  return line_;
}

void InputFile::FindStrayCrs(const char* data, size_t size, bool ends_at_lf) {
  // A CR that ended the bytes before stands before an LF only if these are none.
  if (cr_pending_ && !(size == 0 && ends_at_lf)) {
    observer_->OnStrayCr(lines_read_, pending_cr_column_);
  }
  cr_pending_ = false;
  size_t kept = line_.size();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\r') {
      ++kept;
      continue;
    }
    if (i + 1 == size) {
      if (ends_at_lf) return;  // CR LF: the line end
      cr_pending_ = true;      // the next block tells
      pending_cr_column_ = kept + 1;
      return;
    }
    observer_->OnStrayCr(lines_read_, kept + 1);
  }
}

void InputFile::TellCtrlZ() {
  // The rest of the input is never read otherwise: count it, once, but no
  // further than the limit, as it may be endless (a device, a pipe).
  uint64_t trailing = fill_ - pos_;
  bool more = true;
  while (more && trailing < kCtrlZCountLimit) {
    size_t got = 0;
    more = !handle_->Read(block_, kBlockSize, &got).failed() && got > 0;
    trailing += got;
  }
  pos_ = fill_ = 0;
  at_eof_ = true;
  observer_->OnCtrlZ(lines_read_ + 1, std::min(trailing, kCtrlZCountLimit), more);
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
