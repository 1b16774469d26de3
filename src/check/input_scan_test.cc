#include "check/input_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "check/block_count.h"
#include "core/block_scan.h"

namespace linemac {
namespace {

class NoMoreInput : public InputHandle {
 public:
  IoError Read(char*, size_t, size_t* got) override {
    *got = 0;
    return IoError::Ok();
  }
  IoError Close() override { return IoError::Ok(); }
};

// Inputs of every size across the vector chunks, mostly LFs and letters with
// tabs, a CR, a Ctrl-Z or another control byte here and there, and a run of LFs long enough that
// the per-lane counts are summed before they overflow.
std::vector<std::string> Inputs() {
  std::mt19937 random(7);
  std::vector<std::string> inputs;
  const char kBytes[] = "ab\n\n\n\t\x1F\x0B\r\x1A";
  for (size_t size = 0; size < 300; ++size) {
    for (int odd = 0; odd < 2; ++odd) {
      std::string input;
      for (size_t i = 0; i < size; ++i) input += kBytes[random() % (odd ? 10 : 6)];
      inputs.push_back(input);
    }
  }
  inputs.push_back(std::string(5000, '\n') + "x");
  inputs.push_back("x" + std::string(4100, '\n'));
  return inputs;
}

TEST(InputScanTest, VectorCountMatchesTheByteCount) {
  for (const std::string& input : Inputs()) {
    BlockCount fast = CountBlock(input.data(), input.size());
    BlockCount slow = CountBlockPortable(input.data(), input.size());
    EXPECT_EQ(fast.lines, slow.lines) << input.size();
    EXPECT_EQ(fast.after_last, slow.after_last) << input.size();
    EXPECT_EQ(fast.odd, slow.odd) << input.size();
    if (input.size() < kWholeBlock) continue;
    // From the reader's marks of the first block, only a CR makes it odd.
    std::string_view block = std::string_view(input).substr(0, kWholeBlock);
    BlockCount whole = CountBlockPortable(block.data(), block.size());
    BlockCount marked = CountMarkedBlock(ScanBlock(block.data(), kWholeBlock));
    EXPECT_EQ(marked.lines, whole.lines) << block;
    EXPECT_EQ(marked.after_last, whole.after_last) << block;
    EXPECT_EQ(marked.odd, block.find('\r') != block.npos) << block;
    EXPECT_EQ(HoldsCtrlZ(block.data()), block.find('\x1A') != block.npos) << block;
  }
}

// Blocks that hold no CR or Ctrl-Z are only counted, the others scanned a
// line at a time: however the input is cut into blocks, the stray CRs and
// the Ctrl-Z end are those that a reading of the whole file finds.
TEST(InputScanTest, SameFindingsHoweverTheInputIsCut) {
  for (const std::string& input : Inputs()) {
    std::vector<std::pair<int64_t, size_t>> strays;
    int64_t line = 1, ctrl_z_line = 0;
    size_t column = 1;
    for (size_t i = 0; i < input.size(); ++i, ++column) {
      if (input[i] == '\x1A' && column == 1) {
        ctrl_z_line = line;
        break;
      }
      if (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'))
        strays.emplace_back(line, column);
      if (input[i] == '\n') ++line, column = 0;
    }
    // A cut of 0 stands for the reader's blocks, fed with their marks.
    for (size_t cut :
         {size_t{0}, size_t{1}, size_t{3}, size_t{17}, size_t{128}, input.size() + 1}) {
      InputScan scan;
      for (size_t at = 0; at < input.size(); at += cut == 0 ? kWholeBlock : cut) {
        if (cut > 0) {
          scan.Feed(std::string_view(input).substr(at, cut));
          continue;
        }
        char block[kWholeBlock] = {};
        size_t size = std::min(kWholeBlock, input.size() - at);
        std::copy_n(input.data() + at, size, block);
        scan.Feed(std::string_view(block, size), ScanBlock(block, size));
      }
      scan.Feed({});
      NoMoreInput rest;
      scan.EndAtCtrlZ(rest);
      std::vector<std::pair<int64_t, size_t>> found;
      for (const InputScan::StrayCr& cr : scan.stray_crs()) found.emplace_back(cr.line, cr.column);
      EXPECT_EQ(found, strays) << input.size() << " cut " << cut;
      EXPECT_EQ(scan.ctrl_z().line, ctrl_z_line) << input.size() << " cut " << cut;
    }
  }
}

}  // namespace
}  // namespace linemac
