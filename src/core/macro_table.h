// The macro table: each macro name with the start of its first definition in
// the body store. An open-addressing table of 24-byte slots, at most three
// quarters full (so under 64 bytes a macro beyond its name), which hold short
// names themselves; names are hashed with a keyed hash, so that no input can
// make them collide.
#ifndef LINEMAC_MACRO_TABLE_H_
#define LINEMAC_MACRO_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  /// Every definition made, repeated names included.
  int64_t MacroCount() const { return count_; }
  void Release();

 private:
  // 24 bytes: a name of up to 8 bytes is held in the slot itself.
  static constexpr size_t kInlineName = 8;
  // The size field of a name of 4 GiB or more, whose size stands in
  // long_names_ before it.
  static constexpr uint32_t kHugeName = UINT32_MAX;
  struct Slot {
    uint32_t tag = 0;    // the low 32 bits of the name's hash, which pick the slot
    uint32_t size = 0;   // the name's size, or kHugeName
    int64_t start = -1;  // -1: the slot is free
    union {
      char inline_name[kInlineName];  // names up to kInlineName bytes
      uint64_t offset;                // longer ones: their place in long_names_
    };
  };

  static_assert(sizeof(Slot) == 24);

  uint64_t Hash(std::string_view name) const { return HashName(key_, name); }
  std::string_view NameOf(const Slot& slot) const;
  // The slot holding `name`, or the free slot where it would go.
  size_t Lookup(std::string_view name, uint32_t tag) const;
  void Grow();

  HashKey key_;
  // A power of two in number, at most three quarters used. They grow in
  // place (Reallocate) and are rehashed there.
  std::unique_ptr<Slot[], FreeBlock> slots_;
  size_t capacity_ = 0;
  std::string long_names_;
  size_t used_ = 0;
  int64_t count_ = 0;
  // The slot of the name found last. A defined name keeps its start for good
  // (the first definition wins), so a run of uses of one macro is answered
  // here without hashing the name again; the name is compared with the one
  // the slot holds, so the answer is right whatever the slot holds now.
  // kNoSlot when none.
  static constexpr size_t kNoSlot = SIZE_MAX;
  size_t last_found_ = kNoSlot;
};

}  // namespace linemac

#endif  // LINEMAC_MACRO_TABLE_H_
