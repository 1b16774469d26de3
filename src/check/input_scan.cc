// Stray CRs and the Ctrl-Z end, from the raw bytes.
#include "check/input_scan.h"

#include <algorithm>
#include <cstring>

#include "check/block_count.h"

namespace linemac {

namespace {
constexpr char kCtrlZ = 26;
constexpr size_t kBlock = 128;
}  // namespace

void InputScan::Feed(std::string_view bytes) {
  // Most blocks: whole, neither a CR nor a Ctrl-Z in them or pending before
  // them, so only their lines are counted, with no call.
  if (bytes.size() == kWholeBlock && !stopped_ && pending_cr_column_ == 0) {
    BlockCount count = CountWholeBlock(bytes.data());
    if (!count.odd) return Take(count);
    return FeedRest(bytes, true);
  }
  FeedRest(bytes, false);
}

void InputScan::FeedRest(std::string_view bytes, bool odd) {
  if (stopped_) {
    after_ctrl_z_ += bytes.size();
    return;
  }
  if (bytes.empty() && pending_cr_column_ > 0) Stray();  // a CR ends the input
  if (!odd && pending_cr_column_ == 0 && !bytes.empty()) {
    BlockCount count = CountBlock(bytes.data(), bytes.size());
    if (!count.odd) return Take(count);
  }
  FeedByLine(bytes);
}

void InputScan::FeedByLine(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // A line at a time: memchr finds its end and each CR in it, and the bytes
  // between are only counted.
  while (p < end) {
    if (pending_cr_column_ > 0 && *p != '\n') Stray();
    pending_cr_column_ = 0;
    if (at_line_start_ && *p == kCtrlZ) {
      stopped_ = true;
      ctrl_z_line_ = line_;
      after_ctrl_z_ = static_cast<uint64_t>(end - p);
      return;
    }
    at_line_start_ = false;
    const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* stop = newline ? newline : end;
    while (p < stop) {
      const auto* cr = static_cast<const char*>(std::memchr(p, '\r', stop - p));
      if (!cr) {
        kept_ += static_cast<size_t>(stop - p);
        p = stop;
        break;
      }
      kept_ += static_cast<size_t>(cr - p);
      p = cr + 1;
      // Stray unless a line feed follows; the next block tells when this one ends here.
      pending_cr_column_ = kept_ + crs_ + 1;
      ++crs_;
      if (p < stop) {
        Stray();
        pending_cr_column_ = 0;
      }
    }
    if (newline) {
      pending_cr_column_ = 0;
      ++line_;
      kept_ = 0;
      crs_ = 0;
      at_line_start_ = true;
      p = newline + 1;
    }
  }
}

size_t InputScan::FileColumn(int64_t line, size_t kept_column) const {
  auto first = std::lower_bound(stray_crs_.begin(), stray_crs_.end(), line,
                                [](const StrayCr& cr, int64_t at) { return cr.line < at; });
  auto last = std::upper_bound(first, stray_crs_.end(), line,
                               [](int64_t at, const StrayCr& cr) { return at < cr.line; });
  // The i-th stray CR of the line (from 0) stands before its kept byte at
  // column - i, so those before the byte are a prefix.
  auto before = std::partition_point(first, last, [&](const StrayCr& cr) {
    return cr.column - static_cast<size_t>(&cr - &*first) <= kept_column;
  });
  return kept_column + static_cast<size_t>(before - first);
}

void InputScan::EndAtCtrlZ(InputHandle& rest) {
  // One byte past the limit is enough to tell that there are more.
  uint64_t after = after_ctrl_z_ > 0 ? after_ctrl_z_ - 1 : 0;
  char block[kBlock];
  while (after <= kCtrlZCountLimit) {
    size_t got = 0;
    if (rest.Read(block, sizeof block, &got).failed() || got == 0) break;
    after += got;
  }
  ctrl_z_ = {ctrl_z_line_, std::min(after, kCtrlZCountLimit), after > kCtrlZCountLimit};
}

}  // namespace linemac
