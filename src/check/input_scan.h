// The checker's own reading of the raw input bytes that a run tells it of:
// where CRs are dropped without ending a line, and where a Ctrl-Z ends the
// input and how much is left behind it. linemac itself never looks for either.
#ifndef LINEMAC_INPUT_SCAN_H_
#define LINEMAC_INPUT_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check/block_count.h"
#include "core/block_scan.h"
#include "core/file.h"

namespace linemac {

/// How many bytes after a Ctrl-Z end are counted exactly: linemac never
/// reads them, and they may never end (a device, a pipe).
inline constexpr uint64_t kCtrlZCountLimit = uint64_t{1} << 20;

class InputScan {
 public:
  struct StrayCr {
    int64_t line;   // counted from 1, a line ending at LF
    size_t column;  // the CR's byte column in the line of the file, from 1
  };
  struct CtrlZ {
    int64_t line = 0;        // 0: none ended the input
    uint64_t after = 0;      // the bytes after the Ctrl-Z, at most kCtrlZCountLimit
    bool more_than = false;  // there are more than `after`, which is the limit
  };

  /// Scans the next block of the input; an empty one ends it.
  void Feed(std::string_view bytes);
  /// Feed for a block whose LFs and CRs the reader found (`marks`).
  void Feed(std::string_view bytes, const BlockMarks& marks) {
    if (bytes.size() == kWholeBlock && !stopped_ && pending_cr_column_ == 0) [[likely]] {
      BlockCount count = CountMarkedBlock(marks);
      if (!count.odd && !CtrlZStartsLine(bytes.data(), count.lines)) [[likely]]
        return Take(count);
      return FeedRest(bytes, true);
    }
    FeedRest(bytes, false);
  }
  /// The input ended at the Ctrl-Z found last; `rest` reads what follows
  /// the blocks fed so far.
  void EndAtCtrlZ(InputHandle& rest);

  const std::vector<StrayCr>& stray_crs() const { return stray_crs_; }
  /// The byte column in the file of the byte at `kept_column` (from 1) of
  /// `line` as linemac reads it, with its CRs dropped: the stray CRs before
  /// it added. A line is complete once a later line has been fed.
  size_t FileColumn(int64_t line, size_t kept_column) const;
  const CtrlZ& ctrl_z() const { return ctrl_z_; }

 private:
  void Stray() { stray_crs_.push_back({line_, pending_cr_column_}); }
  // Feed for all but the usual block: after a Ctrl-Z end, at the end of the
  // input, a block shorter than linemac's, and where a CR or a Ctrl-Z may
  // matter (`odd`: the block is known to hold a byte that may). Out of line,
  // so that the usual block costs no more than its count.
  [[gnu::noinline]] void FeedRest(std::string_view bytes, bool odd);
  // Takes the count of a block that holds neither a CR nor a Ctrl-Z.
  void Take(const BlockCount& count) {
    if (count.lines > 0) {
      line_ += static_cast<int64_t>(count.lines);
      kept_ = 0;
      crs_ = 0;
    }
    kept_ += count.after_last;
    at_line_start_ = count.lines > 0 && count.after_last == 0;
  }
  // Whether a Ctrl-Z starts a line in the kWholeBlock bytes from `bytes`,
  // which hold `lines` LFs: only there does it matter. Where they hold
  // none, only the first byte may start one; else a Ctrl-Z anywhere sends
  // the block the longer way.
  bool CtrlZStartsLine(const char* bytes, size_t lines) const {
    constexpr char kCtrlZ = 26;
    if (lines == 0) return at_line_start_ && bytes[0] == kCtrlZ;
    return HoldsCtrlZ(bytes);
  }
  // Scans `bytes` a line at a time, for its CRs and a Ctrl-Z.
  void FeedByLine(std::string_view bytes);

  int64_t line_ = 1;
  size_t kept_ = 0;               // bytes of this line but its CRs
  size_t crs_ = 0;                // CRs of this line
  bool at_line_start_ = true;     // no byte of this line yet, CR or other
  size_t pending_cr_column_ = 0;  // a CR was the last byte, at this column; 0: none
  bool stopped_ = false;          // a Ctrl-Z at a line start: nothing after it is a line
  int64_t ctrl_z_line_ = 0;
  uint64_t after_ctrl_z_ = 0;  // the bytes from the Ctrl-Z on, in the blocks fed
  std::vector<StrayCr> stray_crs_;
  CtrlZ ctrl_z_;
};

}  // namespace linemac

#endif  // LINEMAC_INPUT_SCAN_H_
