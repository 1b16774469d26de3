#include "core/block_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace linemac {
namespace {

// The marks a byte-by-byte reading gives.
BlockMarks MarksOneByOne(const std::string& block, size_t size) {
  BlockMarks marks;
  for (size_t i = 0; i < size; ++i) {
    uint64_t bit = uint64_t{1} << (i % 64);
    if (block[i] == '\n') marks.lf.words[i / 64] |= bit;
    if (block[i] == '\r') marks.cr.words[i / 64] |= bit;
  }
  return marks;
}

void ExpectSameMarks(const BlockMarks& got, const BlockMarks& want, const std::string& what) {
  for (size_t w = 0; w < 2; ++w) {
    EXPECT_EQ(got.lf.words[w], want.lf.words[w]) << what << " LF word " << w;
    EXPECT_EQ(got.cr.words[w], want.cr.words[w]) << what << " CR word " << w;
  }
}

void ExpectBothScansMatch(const std::string& block, size_t size, const std::string& what) {
  ASSERT_EQ(block.size(), kScanBlockSize);
  BlockMarks want = MarksOneByOne(block, size);
  ExpectSameMarks(ScanBlock(block.data(), size), want, what + " (built-in scan)");
  ExpectSameMarks(ScanBlockPortable(block.data(), size), want, what + " (portable scan)");
}

TEST(BlockScanTest, MarksEveryLfAndCrOfTheFilledPart) {
  // Bytes next to LF and CR in value, and bytes with the top bit set, which
  // word arithmetic could take for a match through a borrow or carry.
  const std::string near = std::string("\n\r\x0b\x0c\x09\x0e\x8a\x8d\xff\x00\x1a", 11);
  std::string block(kScanBlockSize, 'a');
  for (size_t i = 0; i < kScanBlockSize; ++i) block[i] = near[i % near.size()];
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{63}, size_t{64},
                      size_t{65}, size_t{127}, kScanBlockSize})
    ExpectBothScansMatch(block, size, "size " + std::to_string(size));

  // An LF or CR alone at each place: the lane and word edges above all.
  for (char end : {'\n', '\r'}) {
    for (size_t at = 0; at < kScanBlockSize; ++at) {
      std::string one(kScanBlockSize, '\0');
      one[at] = end;
      ExpectBothScansMatch(one, kScanBlockSize, "one at " + std::to_string(at));
      ExpectBothScansMatch(one, at, "just past the filled part at " + std::to_string(at));
    }
  }
}

TEST(BlockScanTest, AgreesWithByteByByteOnRandomBlocks) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<size_t> size(0, kScanBlockSize);
  for (int round = 0; round < 2000; ++round) {
    std::string block(kScanBlockSize, '\0');
    // Every fourth byte a line end, so that both masks are dense.
    for (char& c : block)
      c = byte(random) % 4 == 0 ? "\n\r"[byte(random) % 2] : static_cast<char>(byte(random));
    ExpectBothScansMatch(block, size(random), "round " + std::to_string(round));
  }
}

TEST(BlockScanTest, NextFromFindsTheFirstMarkAtOrAfter) {
  BlockMask mask;
  mask.words[0] = (uint64_t{1} << 3) | (uint64_t{1} << 63);
  mask.words[1] = uint64_t{1} << 0 | (uint64_t{1} << 63);
  struct Case {
    size_t from, next;
  } cases[] = {{0, 3}, {3, 3}, {4, 63}, {63, 63}, {64, 64}, {65, 127}, {127, 127}};
  for (const Case& c : cases) EXPECT_EQ(mask.NextFrom(c.from), c.next) << "from " << c.from;
  EXPECT_EQ(BlockMask{}.NextFrom(0), kScanBlockSize);
  EXPECT_EQ(BlockMask{}.NextFrom(64), kScanBlockSize);
}

}  // namespace
}  // namespace linemac
