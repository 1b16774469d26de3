// The macro table: each macro name with the start of its first definition in
// the body store. An open-addressing table of 16-byte slots, between half and
// three quarters full (it grows by half), which hold short names themselves
// and a tag of a long name's hash beside its place: so a macro costs 21 to 32
// bytes beyond its name at any count (4 more for a name over 8 bytes, whose
// hash is kept with it), and a use reads one slot before its body. Names are hashed with a keyed
// hash, so that no input can make them collide.
#ifndef LINEMAC_MACRO_TABLE_H_
#define LINEMAC_MACRO_TABLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/growing_bytes.h"
#include "core/reallocate.h"
#include "core/siphash.h"

namespace linemac {

class MacroTable {
 public:
  /// Names are hashed under `key`, so that their slots cannot be foreseen.
  explicit MacroTable(const HashKey& key) : hash_start_(key) {}

  /// Records a definition of `name` whose body starts at `start` in the body
  /// store (BodyLines::Start), so that a use goes there directly. A name
  /// defined before keeps its first start; the definition still counts.
  /// Returns that first start, or -1 when the name is new.
  int64_t Define(std::string_view name, int64_t start);
  /// The start of the first definition of `name`, or -1 when there is none.
  /// Not const: it remembers the last name found.
  int64_t Find(std::string_view name) {
    if (name.size() <= kKeyedName && KeyOf(name) == last_key_) return last_start_;
    return FindInSlots(name);
  }
  /// Whether the table is large enough for a lookup to wait for memory,
  /// which Prefetch then saves: a small one stays in the cache anyway.
  bool WorthPrefetching() const { return slot_count_ >= kPrefetchedSlots; }
  /// The longest name that Prefetch takes.
  static constexpr size_t kPrefetchedName = 8;
  /// Starts loading the slot where a lookup of `name`, of up to
  /// kPrefetchedName bytes, begins, keeping its hash for FindPrefetched. A
  /// longer name only makes the table forget the one before. Changes no
  /// answer.
  void Prefetch(std::string_view name) {
    if (name.size() > kPrefetchedName) {
      ahead_ = kNoName;
      return;
    }
    PrefetchWord(name.size(), InlineWord(name));
  }
  /// Prefetch for a name of `size` bytes, at most kPrefetchedName, given as
  /// the little-endian word of its bytes with zeros above them.
  void PrefetchWord(size_t size, uint64_t word);
  /// The start of the name given to Prefetch last, or -1 when it is not
  /// defined: so that its body can be loaded before it is used, once its
  /// slot has come in. A name found becomes the one found last, which a
  /// Find of it answers at once. Changes no answer.
  int64_t FindPrefetched();
  /// Every definition made, repeated names included.
  int64_t MacroCount() const { return count_; }
  void Release();

 private:
  // A name of up to 8 bytes is held in its slot itself.
  static constexpr size_t kInlineName = kPrefetchedName;
  // 256 KiB of slots, about 10,000 names: below it, the cache holds the
  // table and most of the bodies.
  static constexpr size_t kPrefetchedSlots = size_t{1} << 14;
  // A slot's start and its name's size share one word: the start in the low
  // 48 bits (a body store of 128 TiB is beyond any address space; bit 47
  // marks a slot still to be placed while the table grows), the size in the
  // high 16.
  static constexpr int kStartBits = 48;
  static constexpr uint64_t kPlacing = uint64_t{1} << 47;
  static constexpr uint64_t kStartMask = kPlacing - 1;
  static constexpr uint64_t kFree = UINT64_MAX;  // a free slot's word
  // A name longer than kInlineName stands in long_names_ after the low 32
  // bits of its hash (which pick its home, so that growing hashes no long
  // name again) and, when its size field is kLongSize (64 KiB or more), its
  // 64-bit size.
  static constexpr uint32_t kLongSize = 0xFFFF;
  // A long name's place in long_names_ takes the low 40 bits of its slot's
  // second word; the hash's top 24 bits, its tag, take the rest, so that a
  // probe passes other names of its size without reading them.
  static constexpr int kOffsetBits = 40;
  static constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
  struct Slot {
    uint64_t start_and_size;
    union {
      char inline_name[kInlineName];  // names up to kInlineName bytes, then zeros
      uint64_t tag_and_offset;        // longer ones
    };
    int64_t start() const { return static_cast<int64_t>(start_and_size & kStartMask); }
    uint32_t size_field() const { return static_cast<uint32_t>(start_and_size >> kStartBits); }
  };
  static_assert(sizeof(Slot) == 16);
  // The table's slots are counted in 32 bits: the home slot is the hash's
  // 32 bits scaled to their number. Fewer where the address space could not
  // hold that many (a 32-bit target).
  static constexpr uint64_t kMostSlots =
      std::min<uint64_t>(uint64_t{1} << 32, SIZE_MAX / sizeof(Slot));

  // Find, past the name found last: the slots' lookup, which keeps the name.
  [[gnu::noinline]] int64_t FindInSlots(std::string_view name);
  // The hash of `name`, whose InlineWord is `word`: a short name's from its word.
  uint64_t Hash(std::string_view name, uint64_t word) const {
    if (name.size() <= kInlineName) return HashShortName(hash_start_, name.size(), word);
    return HashName(hash_start_, name);
  }
  size_t Home(uint64_t hash) const {
    return static_cast<size_t>(((hash & 0xFFFFFFFF) * slot_count_) >> 32);
  }
  static uint64_t Tag(uint64_t hash) { return hash >> kOffsetBits << kOffsetBits; }
  // A name of up to kInlineName bytes as one word, as its slot holds it:
  // such names are compared in one go. 0 for longer ones, never compared so.
  static uint64_t InlineWord(std::string_view name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    if (name.size() == kInlineName) return siphash_detail::LittleEndian64(p);
    return name.size() < kInlineName ? ShortWord(p, name.size()) : 0;
  }
  std::string_view NameOf(const Slot& slot) const;
  // Whether `slot` holds the name of `size` bytes, at most kInlineName,
  // whose InlineWord is `word`: told by the size field and the word alone.
  static bool HoldsShort(const Slot& slot, size_t size, uint64_t word) {
    return slot.size_field() == size &&
           siphash_detail::LittleEndian64(
               reinterpret_cast<const unsigned char*>(slot.inline_name)) == word;
  }
  // The bits of the hash of the name in `slot` that pick its home.
  uint64_t HashOf(const Slot& slot) const;
  // Starts loading those bits where they are not in the slot.
  void PrefetchHashOf(const Slot& slot) const;
  // Whether `slot` holds `name`, whose hash is `hash` and InlineWord `word`:
  // a size or a tag that differs tells at once, without reading a long name.
  bool Holds(const Slot& slot, std::string_view name, uint64_t hash, uint64_t word) const;
  // The slot holding `name`, or the free slot where it would go.
  // ProbeShort: the same for a name of `size` up to kInlineName bytes, told
  // by its InlineWord `word` alone.
  size_t ProbeShort(size_t size, uint64_t hash, uint64_t word) const;
  size_t Probe(std::string_view name, uint64_t hash, uint64_t word) const;
  void Grow();

  // SipHash's state with the key mixed in, which every hash starts from.
  SipHashStart hash_start_;
  // They grow in place (Reallocate) and are rehashed there, so that the
  // table is never held twice.
  std::unique_ptr<Slot[], FreeBlock> slots_;
  size_t slot_count_ = 0;
  size_t used_ = 0;
  GrowingBytes long_names_;
  int64_t count_ = 0;
  // The short name found last and its start: a defined name keeps its first
  // start for good, so a run of uses of one name is answered here without
  // hashing it. Names of up to 16 bytes are held as their size and one or
  // two words (NameKey), compared in one go; kNoName matches no name.
  struct NameKey {
    size_t size;
    uint64_t head;
    uint64_t tail;
    bool operator==(const NameKey&) const = default;
  };
  static constexpr size_t kKeyedName = 16;
  static constexpr NameKey kNoName = {SIZE_MAX, 0, 0};
  static NameKey KeyOf(std::string_view name) {
    // A name of up to 8 bytes is its InlineWord, as a prefetched name is
    // kept; a longer one two loads that cover it, overlapping where it is
    // shorter than both.
    size_t size = name.size();
    if (size <= kInlineName) return NameKey{size, InlineWord(name), 0};
    NameKey key{size, 0, 0};
    std::memcpy(&key.head, name.data(), 8);
    std::memcpy(&key.tail, name.data() + size - 8, 8);
    return key;
  }
  NameKey last_key_ = kNoName;
  int64_t last_start_ = -1;
  // The slot of the longer name found last, for the same reason; the name
  // is compared with the one the slot holds, so the answer is right whatever
  // the slot holds now. kNoSlot when none.
  static constexpr size_t kNoSlot = SIZE_MAX;
  size_t last_found_ = kNoSlot;
  // The name of up to kInlineName bytes given to Prefetch last, by its
  // NameKey, and its hash; kNoName when there is none.
  NameKey ahead_ = kNoName;
  uint64_t ahead_hash_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_MACRO_TABLE_H_
