// The macro table: each macro name with the start of its first definition in
// the body store. The macros stand in a dense array of 16-byte entries, in
// the order they were defined, which hold short names themselves; an
// open-addressing index of 4-byte slots, at most three quarters full, finds
// them. So a macro costs under 27 bytes beyond its name at any count, and
// the index, a quarter of the size of a table of whole entries, stays in
// the caches far longer. Names are hashed with a keyed hash, so that no input
// can make them collide.
#ifndef LINEMAC_MACRO_TABLE_H_
#define LINEMAC_MACRO_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/growing_bytes.h"
#include "core/reallocate.h"
#include "core/siphash.h"

namespace linemac {

class MacroTable {
 public:
  /// Names are hashed under `key`, so that their slots cannot be foreseen.
  explicit MacroTable(const HashKey& key) : key_(key) {}

  /// Records a definition of `name` whose body starts at `start` in the body
  /// store (BodyLines::Start), so that a use goes there directly. A name
  /// defined before keeps its first start; the definition still counts.
  /// Returns that first start, or -1 when the name is new.
  int64_t Define(std::string_view name, int64_t start);
  /// The start of the first definition of `name`, or -1 when there is none.
  /// Not const: it remembers the last name found.
  int64_t Find(std::string_view name);
  /// Starts loading the index slot where a lookup of `name` begins, so that
  /// a Find of it soon after does not wait for memory. Changes nothing.
  void Prefetch(std::string_view name) const;
  /// Every definition made, repeated names included.
  int64_t MacroCount() const { return count_; }
  void Release();

 private:
  // A name of up to 8 bytes is held in its entry itself.
  static constexpr size_t kInlineName = 8;
  // An entry's start and its name's size share one word: the start in the
  // low 48 bits (a body store of 256 TiB is beyond any address space), the
  // size in the high 16.
  static constexpr int kStartBits = 48;
  static constexpr uint64_t kStartMask = (uint64_t{1} << kStartBits) - 1;
  // The size field of a name of 64 KiB or more, whose size stands in
  // long_names_ before it.
  static constexpr uint32_t kLongSize = 0xFFFF;
  struct Entry {
    uint64_t start_and_size;
    union {
      char inline_name[kInlineName];  // names up to kInlineName bytes
      uint64_t offset;                // longer ones: their place in long_names_
    };
    int64_t start() const { return static_cast<int64_t>(start_and_size & kStartMask); }
    uint32_t size_field() const { return static_cast<uint32_t>(start_and_size >> kStartBits); }
  };
  static_assert(sizeof(Entry) == 16);

  // An index slot holds 0 when free, else the entry's number counted from 1
  // in its low bits (those of the index's mask: a number is always below the
  // index's size) and the hash's bits above the mask in its high ones, so
  // that a probe passes other names without reading their entries. With
  // 32-bit slots the index holds at most 2^32 slots.
  static constexpr uint64_t kMostSlots = uint64_t{1} << 32;

  uint32_t Hash(std::string_view name) const { return static_cast<uint32_t>(HashName(key_, name)); }
  std::string_view NameOf(const Entry& entry) const;
  // Whether `entry` is the one of `name`: a size that differs tells at
  // once, without reading a long name.
  bool Holds(const Entry& entry, std::string_view name) const {
    uint32_t field = entry.size_field();
    if (field != (name.size() < kLongSize ? name.size() : kLongSize)) return false;
    return NameOf(entry) == name;
  }
  uint32_t Mask() const { return static_cast<uint32_t>(slot_count_ - 1); }
  // The index slot that names `name`, or the free slot where it would go.
  size_t Probe(std::string_view name, uint32_t hash) const;
  void GrowIndex();
  void GrowEntries();

  HashKey key_;
  // The index: a power of two of slots, at most three quarters used. It
  // grows in place (Reallocate) and is filled again from the entries, so
  // that it is never held twice.
  std::unique_ptr<uint32_t[], FreeBlock> slots_;
  size_t slot_count_ = 0;
  // The entries, in the order the names were first defined. They grow in
  // place too, and never move relative to each other.
  std::unique_ptr<Entry[], FreeBlock> entries_;
  size_t entry_capacity_ = 0;
  size_t used_ = 0;
  GrowingBytes long_names_;
  int64_t count_ = 0;
  // The number (from 1) of the entry found last, 0 when none. A defined name
  // keeps its start for good (the first definition wins), so a run of uses
  // of one macro is answered here without hashing the name again.
  size_t last_found_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_MACRO_TABLE_H_
