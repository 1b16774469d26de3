// Writes two workloads of 100,000 macro names of 136 bytes each, every one
// defined and then used: names built to share one slot of a name index that
// hashes with plain 64-bit FNV-1a (folded as h ^ h >> 29, slot = low bits),
// and random names of the same length. The built names are a multicollision:
// 17 blocks of 8 bytes, each block one of a pair whose two members take the
// same FNV state to the same low 48 bits, so all 2^17 combinations agree in
// those bits and so in every slot of a table up to 2^19 slots. Each pair is
// found by a birthday search over 2^24 random blocks.
//
// Usage: collide COLLIDING_OUT RANDOM_OUT
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kOffset = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;
constexpr uint64_t kLow48 = (uint64_t{1} << 48) - 1;
constexpr int kBlocks = 17;
constexpr int kBlockSize = 8;
constexpr size_t kNames = 100'000;

// A block is 8 name characters, packed into a word, lowest byte first.
using Block = uint64_t;

uint64_t Step(uint64_t state, Block block) {
  for (int i = 0; i < kBlockSize; ++i) state = (state ^ ((block >> (8 * i)) & 0xFF)) * kPrime;
  return state;
}

Block RandomBlock(std::mt19937_64& random) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.";
  static_assert(sizeof kLetters == 65, "six bits pick a letter");
  uint64_t bits = random();
  Block block = 0;
  for (int i = 0; i < kBlockSize; ++i, bits >>= 6)
    block |= static_cast<Block>(static_cast<unsigned char>(kLetters[bits & 63])) << (8 * i);
  return block;
}

std::string Text(Block block) {
  std::string text;
  for (int i = 0; i < kBlockSize; ++i) text += static_cast<char>((block >> (8 * i)) & 0xFF);
  return text;
}

// Two blocks that take `state` to the same low 48 bits; `*next` gets one of
// the full states they lead to (the rest of the name only sees the low bits'
// effect through multiplication, which keeps the low 48 bits in step).
std::pair<Block, Block> CollidingPair(uint64_t state, std::mt19937_64& random) {
  constexpr size_t kTries = size_t{1} << 24;
  std::vector<std::pair<uint64_t, Block>> seen(kTries);
  for (;;) {
    for (auto& entry : seen) {
      Block block = RandomBlock(random);
      entry = {Step(state, block) & kLow48, block};
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i].first == seen[i - 1].first && seen[i].second != seen[i - 1].second)
        return {seen[i - 1].second, seen[i].second};
    }
  }
}

void Write(const char* path, const std::vector<std::string>& names) {
  std::FILE* out = std::fopen(path, "w");
  for (const std::string& name : names)
    std::fprintf(out, "#macro %s\nx\n#endmacro\n", name.c_str());
  for (const std::string& name : names) std::fprintf(out, "#usemacro %s\n", name.c_str());
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: collide COLLIDING_OUT RANDOM_OUT\n");
    return 2;
  }
  std::mt19937_64 random(20261222);
  // The low 48 bits of the state after each block are the same for both
  // members of its pair; the high bits differ but never reach the low ones.
  std::vector<std::pair<Block, Block>> pairs;
  uint64_t state = kOffset;
  for (int i = 0; i < kBlocks; ++i) {
    pairs.push_back(CollidingPair(state, random));
    state = Step(state, pairs.back().first);
    std::fprintf(stderr, "collide: block %d of %d\n", i + 1, kBlocks);
  }
  std::vector<std::string> colliding;
  for (size_t n = 0; n < kNames; ++n) {
    std::string name;
    for (int i = 0; i < kBlocks; ++i) name += Text((n >> i) & 1 ? pairs[i].second : pairs[i].first);
    colliding.push_back(name);
  }
  std::vector<std::string> random_names;
  for (size_t n = 0; n < kNames; ++n) {
    std::string name;
    for (int i = 0; i < kBlocks; ++i) name += Text(RandomBlock(random));
    random_names.push_back(name);
  }
  Write(argv[1], colliding);
  Write(argv[2], random_names);
  return 0;
}
