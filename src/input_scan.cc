// Stray CRs and the Ctrl-Z end, from the raw bytes.
#include "input_scan.h"

#include <algorithm>

namespace linemac {

namespace {
constexpr char kCtrlZ = 26;
constexpr size_t kBlock = 128;
}  // namespace

void InputScan::Feed(std::string_view bytes) {
  if (stopped_) {
    after_ctrl_z_ += bytes.size();
    return;
  }
  // A CR at the end of one block stays pending, since the LF that excuses it may open the next;
  // only the empty block settles it.
  if (bytes.empty() && pending_cr_column_ > 0) Stray();  // a CR ends the input
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    // "a\r\n" records nothing, while "a\rb" records column 2.
    if (pending_cr_column_ > 0 && c != '\n') Stray();
    pending_cr_column_ = 0;
    // A CR also ends the line start, so a Ctrl-Z behind one is an ordinary byte.
    if (at_line_start_ && c == kCtrlZ) {
      stopped_ = true;
      ctrl_z_line_ = line_;
      after_ctrl_z_ = bytes.size() - i;
      return;
    }
    at_line_start_ = false;
    if (c == '\n') {
      ++line_;
      kept_ = 0;
      at_line_start_ = true;
    } else if (c == '\r') {
      pending_cr_column_ = kept_ + 1;
    } else {
      ++kept_;
    }
  }
}

void InputScan::EndAtCtrlZ(InputHandle& rest) {
  uint64_t trailing = after_ctrl_z_;
  bool more = true;
  char block[kBlock];
  // The limit stops the reading where the input never ends; a failed read counts as its end.
  while (more && trailing < kCtrlZCountLimit) {
    size_t got = 0;
    more = !rest.Read(block, sizeof block, &got).failed() && got > 0;
    trailing += got;
  }
  ctrl_z_ = {ctrl_z_line_, std::min(trailing, kCtrlZCountLimit), more};
}

}  // namespace linemac
