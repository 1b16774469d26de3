#include "core/macro_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace linemac {
namespace {

TEST(MacroTableTest, FirstDefinitionWins) {
  MacroTable table(HashKey{3, 4});
  EXPECT_EQ(table.Find("m"), -1);
  const std::string long_name(100, 'n');
  table.Define("m", 0);
  table.Define("", 3);
  table.Define(long_name, 7);
  table.Define("m", 9);
  table.Define(long_name, 12);
  EXPECT_EQ(table.Find("m"), 0);
  EXPECT_EQ(table.Find(""), 3);
  EXPECT_EQ(table.Find(long_name), 7);
  EXPECT_EQ(table.Find(long_name + "x"), -1);
  EXPECT_EQ(table.Find("M"), -1);
  EXPECT_EQ(table.MacroCount(), 5);
}

TEST(MacroTableTest, KeepsEveryNameAsItGrows) {
  MacroTable table(HashKey{3, 4});
  // Each name is looked up as soon as it is defined, and "m0" after it, so
  // that the name found last keeps changing while the slots move.
  for (int i = 0; i < 50'000; ++i) {
    table.Define("m" + std::to_string(i) + std::string(i % 50, 'x'), i);
    ASSERT_EQ(table.Find("m" + std::to_string(i) + std::string(i % 50, 'x')), i) << i;
    ASSERT_EQ(table.Find("m0"), 0) << i;
  }
  for (int i = 0; i < 50'000; ++i) {
    ASSERT_EQ(table.Find("m" + std::to_string(i) + std::string(i % 50, 'x')), i) << i;
  }
  EXPECT_EQ(table.Find("m50000"), -1);
}

TEST(MacroTableTest, ClustersThatWrapSurviveGrowth) {
  // A name's home is the low 32 bits of its hash scaled to the table's size:
  // names whose bits 24 to 31 are all set have their home in the last 1/256
  // of the slots at every size, so their cluster runs past the end and wraps
  // around while the table grows (and is rehashed in place) from 16 slots
  // to over 400; names with other homes are mixed in.
  const HashKey key{3, 4};
  std::vector<std::string> names;
  for (int i = 0; names.size() < 300; ++i) {
    std::string name = "w" + std::to_string(i);
    if (((HashName(SipHashStart(key), name) >> 24) & 0xFF) == 0xFF || i % 512 == 0)
      names.push_back(name);
  }
  MacroTable table(key);
  for (size_t i = 0; i < names.size(); ++i) {
    table.Define(names[i], static_cast<int64_t>(i));
    for (size_t j = 0; j <= i; ++j)
      ASSERT_EQ(table.Find(names[j]), static_cast<int64_t>(j)) << i << " " << j;
  }
  EXPECT_EQ(table.Find("w-none"), -1);
}

TEST(MacroTableTest, TellsApartNamesThatShareTheirFirstBytes) {
  // Names held in the entry (up to 8 bytes) and beside it, equal up to their
  // last byte or differing only in length, with a NUL inside and none at all.
  const std::string long_name(300, 'q');
  const std::vector<std::string> names = {"",
                                          std::string(1, '\0'),
                                          std::string("a\0", 2),
                                          "a",
                                          "abcdefg",
                                          "abcdefgh",
                                          "abcdefgi",
                                          "abcdefghi",
                                          "abcdefghj",
                                          long_name,
                                          long_name + "q",
                                          long_name.substr(0, 299) + "r"};
  MacroTable table(HashKey{5, 6});
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.Define(names[i], static_cast<int64_t>(10 * i)), -1) << i;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.Find(names[i]), static_cast<int64_t>(10 * i)) << i;
  }
  for (const char* missing : {"abcdefghk", "abcdefgj", "ab", "b"}) {
    EXPECT_EQ(table.Find(missing), -1) << missing;
  }
  EXPECT_EQ(table.Find(long_name + "qq"), -1);
}

TEST(MacroTableTest, KeepsNamesOfEveryLength) {
  // Around 64 KiB, where a name's size no longer fits beside its start and
  // is kept with the name; each size twice, differing in the last byte.
  MacroTable table(HashKey{5, 6});
  const size_t sizes[] = {9, 0xFFFE, 0xFFFF, 0x10000, 100'000};
  auto name = [](size_t size, char last) { return std::string(size - 1, 'z') + last; };
  int64_t start = 0;
  for (size_t size : sizes) {
    EXPECT_EQ(table.Define(name(size, 'a'), start++), -1) << size;
    EXPECT_EQ(table.Define(name(size, 'b'), start++), -1) << size;
  }
  start = 0;
  for (size_t size : sizes) {
    EXPECT_EQ(table.Find(name(size, 'a')), start++) << size;
    EXPECT_EQ(table.Find(name(size, 'b')), start++) << size;
    EXPECT_EQ(table.Find(name(size, 'c')), -1) << size;
    EXPECT_EQ(table.Find(name(size, 'a') + 'a'), -1) << size;
  }
  EXPECT_EQ(table.Define(name(0x10000, 'b'), 99), 7);
}

TEST(MacroTableTest, NamesWithTheSameHashBitsStayApart) {
  // Two names whose hashes agree in all the 32 bits the index keeps: only
  // their bytes tell them apart, as their sizes are equal too. Found by a birthday search under
  // this key.
  const HashKey key{7, 8};
  std::unordered_map<uint32_t, std::string> seen;
  std::string first, second;
  for (int i = 0; first.empty(); ++i) {
    std::string name = "c" + std::to_string(10'000'000 + i);  // all of one size
    auto [it, fresh] = seen.emplace(static_cast<uint32_t>(HashName(SipHashStart(key), name)), name);
    if (!fresh) {
      first = it->second;
      second = name;
    }
  }
  MacroTable table(key);
  EXPECT_EQ(table.Define(first, 1), -1);
  EXPECT_EQ(table.Find(second), -1);
  EXPECT_EQ(table.Define(second, 2), -1);
  EXPECT_EQ(table.Find(first), 1);
  EXPECT_EQ(table.Find(second), 2);
  EXPECT_EQ(table.Define(first, 3), 1);
  EXPECT_EQ(table.Define(second, 4), 2);
}

TEST(MacroTableTest, FirstDefinitionWinsAcrossGrowth) {
  // Each name is defined again after the index and the entries have grown
  // past it; at each threshold (three quarters of 16, 32, ...) the counts
  // around it are checked.
  MacroTable table(HashKey{3, 4});
  constexpr int kNames = 3'000;
  for (int i = 0; i < kNames; ++i) {
    ASSERT_EQ(table.Define("g" + std::to_string(i), i), -1) << i;
    ASSERT_EQ(table.Define("g" + std::to_string(i / 2), -5), i / 2) << i;
  }
  for (int i = 0; i < kNames; ++i) ASSERT_EQ(table.Find("g" + std::to_string(i)), i) << i;
  EXPECT_EQ(table.MacroCount(), 2 * kNames);
}

TEST(MacroTableTest, ReleasedTableStartsAgain) {
  MacroTable table(HashKey{3, 4});
  const std::string long_name(40, 'l');
  for (int i = 0; i < 100; ++i) table.Define("r" + std::to_string(i), i);
  table.Define(long_name, 100);
  EXPECT_EQ(table.Find("r7"), 7);  // remembered as found last
  table.Release();
  EXPECT_EQ(table.Find("r7"), -1);
  EXPECT_EQ(table.Find(long_name), -1);
  // Defined again, the names take their new starts; long names are kept
  // afresh, not where the released ones were.
  EXPECT_EQ(table.Define("other" + long_name, 1), -1);
  EXPECT_EQ(table.Define(long_name, 2), -1);
  EXPECT_EQ(table.Define("r7", 3), -1);
  EXPECT_EQ(table.Find(long_name), 2);
  EXPECT_EQ(table.Find("other" + long_name), 1);
  EXPECT_EQ(table.Find("r7"), 3);
  EXPECT_EQ(table.Find("r8"), -1);
  EXPECT_EQ(table.MacroCount(), 104);
}

TEST(MacroTableTest, PrefetchChangesNoAnswer) {
  MacroTable table(HashKey{3, 4});
  table.Prefetch("p");  // an empty table
  EXPECT_EQ(table.FindPrefetched(), -1);
  table.Define("p", 4);
  EXPECT_EQ(table.FindPrefetched(), 4);  // defined after its prefetch
  EXPECT_EQ(table.Find("q"), -1);        // not taken for the name found last
  // A name of the same size prefetched: its kept hash is not taken for p's.
  table.Prefetch("q");
  EXPECT_EQ(table.FindPrefetched(), -1);
  EXPECT_EQ(table.Find("p"), 4);
  EXPECT_EQ(table.Find("q"), -1);
  table.Define("q", 5);  // found after it was not
  EXPECT_EQ(table.Find("q"), 5);
  // The table grows many times between a prefetch and the lookups.
  table.Prefetch("r0");
  for (int i = 0; i < 1000; ++i) table.Define("r" + std::to_string(i), 10 + i);
  EXPECT_EQ(table.FindPrefetched(), 10);
  EXPECT_EQ(table.Find("r0"), 10);
  // The longest name whose hash is kept, and names that differ from it only
  // in a zero byte or in size.
  const std::string eight = "12345678";
  table.Prefetch(eight);
  table.Define(eight, 2000);
  EXPECT_EQ(table.FindPrefetched(), 2000);
  EXPECT_EQ(table.Find(std::string("1234567\0", 8)), -1);
  EXPECT_EQ(table.Find("1234567"), -1);
  EXPECT_EQ(table.Find(eight), 2000);
  // A longer one is not taken, and the one before is forgotten.
  const std::string nine = "123456789";
  table.Define(nine, 3000);
  table.Prefetch(nine);
  EXPECT_EQ(table.FindPrefetched(), -1);
  EXPECT_EQ(table.Find(nine), 3000);
  table.Prefetch("p");
  table.Release();
  EXPECT_EQ(table.FindPrefetched(), -1);
  EXPECT_EQ(table.Find("p"), -1);
}

TEST(SipHashTest, ReferenceVector) {
  // The reference test of SipHash-2-4: key 00..0f, message 00..0e.
  HashKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string message;
  for (char c = 0; c < 15; ++c) message += c;
  EXPECT_EQ((SipHash<2, 4>(SipHashStart(key), message)), 0xa129ca6149be45e5ull);
  EXPECT_EQ((SipHash<2, 4>(SipHashStart(key), "")), 0x726fdb47dd0e0e31ull);
}

TEST(SipHashTest, WordFormAgreesWithTheBytes) {
  // The reference vectors of SipHash-2-4 for messages 00..07 of 0 to 8
  // bytes, key 00..0f; and SipHash-1-3, whose only reading of a short name
  // is the word form, against the byte form.
  const HashKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  const uint64_t reference[] = {
      0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull, 0x0d6c8009d9a94f5aull,
      0x85676696d7fb7e2dull, 0xcf2794e0277187b7ull, 0x18765564cd99a68dull,
      0xcbc9466e58fee3ceull, 0xab0200f58b01d137ull, 0x93f5f5799a932462ull};
  std::string message;
  for (size_t size = 0; size <= 8; ++size) {
    uint64_t word = 0;
    for (size_t i = 0; i < size; ++i) word |= uint64_t{i} << (8 * i);
    EXPECT_EQ((SipHashOfWord<2, 4>(SipHashStart(key), size, word)), reference[size]) << size;
    EXPECT_EQ((SipHash<2, 4>(SipHashStart(key), message)), reference[size]) << size;
    EXPECT_EQ((SipHashOfWord<1, 3>(SipHashStart(key), size, word)),
              (SipHash<1, 3>(SipHashStart(key), message)))
        << size;
    message += static_cast<char>(size);
  }
}

TEST(SipHashTest, ShortWordTakesEachByteInPlace) {
  // Bytes that differ in every position and bit, at every size below 8,
  // against the plain byte-by-byte reading.
  const unsigned char bytes[] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA};
  for (size_t size = 0; size < 8; ++size) {
    uint64_t expected = 0;
    for (size_t i = 0; i < size; ++i) expected |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    EXPECT_EQ(ShortWord(bytes, size), expected) << size;
  }
}

TEST(MacroTableTest, SlotsDependOnTheKey) {
  // Under two keys the same names fall into other slots: no input can be
  // built to collide without knowing the key.
  const HashKey a{1, 2};
  const HashKey b{3, 4};
  int moved = 0;
  for (int i = 0; i < 64; ++i) {
    std::string name = "name" + std::to_string(i);
    if ((HashName(SipHashStart(a), name) & 0xFFFF) != (HashName(SipHashStart(b), name) & 0xFFFF))
      ++moved;
  }
  EXPECT_GT(moved, 60);
  // Lookups find every name whatever the key.
  MacroTable table(b);
  table.Define("x", 5);
  EXPECT_EQ(table.Find("x"), 5);
}

}  // namespace
}  // namespace linemac
