// The block scan's portable word arithmetic, for targets without SSE2.
#include "core/block_scan.h"

namespace linemac {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
constexpr uint64_t kHigh = 0x8080808080808080;
constexpr size_t kWordBytes = 8;

// The word's eight bytes with byte i in bits 8i..8i+7, whatever the byte order.
uint64_t LoadWord(const char* bytes) {
  uint64_t word = 0;
  for (size_t i = 0; i < kWordBytes; ++i)
    word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return word;
}

// One bit a byte of `word` equal to `byte`, bit i for byte i. Exact: adding
// 0x7f to each byte's low seven bits never carries into the next byte.
uint64_t MatchBits(uint64_t word, unsigned char byte) {
  uint64_t diff = word ^ (kOnes * byte);
  uint64_t nonzero = ((diff & kLow7) + kLow7) | diff;
  uint64_t zero_high = ~nonzero & kHigh;  // the top bit of each equal byte
  // Gathers the eight top bits into the multiply's top byte, byte i to bit i.
  return ((zero_high >> 7) * 0x0102040810204080) >> 56;
}

}  // namespace

BlockMarks ScanBlockPortable(const char* block, size_t size) {
  BlockMarks marks;
  for (size_t i = 0; i < kScanBlockSize / kWordBytes; ++i) {
    uint64_t word = LoadWord(block + i * kWordBytes);
    constexpr size_t kWordsPerMaskWord = 64 / kWordBytes;
    size_t shift = (i % kWordsPerMaskWord) * kWordBytes;
    marks.lf.words[i / kWordsPerMaskWord] |= MatchBits(word, '\n') << shift;
    marks.cr.words[i / kWordsPerMaskWord] |= MatchBits(word, '\r') << shift;
  }
  marks.lf.KeepFirst(size);
  marks.cr.KeepFirst(size);
  return marks;
}

}  // namespace linemac
