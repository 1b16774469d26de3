// The checker's own reading of the raw input bytes that a run tells it of:
// where CRs are dropped without ending a line, and where a Ctrl-Z ends the
// input and how much is left behind it. linemac itself never looks for either.
#ifndef LINEMAC_INPUT_SCAN_H_
#define LINEMAC_INPUT_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "file.h"

namespace linemac {

/// How far past a Ctrl-Z end the input is counted: linemac never reads it,
/// and it may never end (a device, a pipe).
inline constexpr uint64_t kCtrlZCountLimit = uint64_t{1} << 20;

class InputScan {
 public:
  struct StrayCr {
    int64_t line;   // counted from 1, a line ending at LF
    size_t column;  // the CR's place among the line's kept bytes, from 1
  };
  struct CtrlZ {
    int64_t line = 0;       // 0: none ended the input
    uint64_t trailing = 0;  // the bytes from the Ctrl-Z on, counted up to the limit
    bool at_least = false;  // there are more than `trailing`
  };

  /// Scans the next block of the input; an empty one ends it.
  void Feed(std::string_view bytes);
  /// The input ended at the Ctrl-Z found last; `rest` reads what follows
  /// the blocks fed so far.
  void EndAtCtrlZ(InputHandle& rest);

  const std::vector<StrayCr>& stray_crs() const { return stray_crs_; }
  const CtrlZ& ctrl_z() const { return ctrl_z_; }

 private:
  void Stray() { stray_crs_.push_back({line_, pending_cr_column_}); }

  int64_t line_ = 1;
  size_t kept_ = 0;               // bytes of this line but its CRs
  bool at_line_start_ = true;     // no byte of this line yet, CR or other
  size_t pending_cr_column_ = 0;  // a CR was the last byte; 0: none
  bool stopped_ = false;          // a Ctrl-Z at a line start: nothing after it is a line
  int64_t ctrl_z_line_ = 0;
  uint64_t after_ctrl_z_ = 0;
  std::vector<StrayCr> stray_crs_;
  CtrlZ ctrl_z_;
};

}  // namespace linemac

#endif  // LINEMAC_INPUT_SCAN_H_
