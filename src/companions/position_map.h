// A map from body-store positions to records that hold their own position,
// kept in the order added: the records in one growing array, found through
// an open-addressing index of their numbers, each beside its position's low
// bits, so that adding one allocates nothing of its own and a search reads
// no record but the one it finds.
#ifndef LINEMAC_POSITION_MAP_H_
#define LINEMAC_POSITION_MAP_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "companions/growing_array.h"
#include "core/body_lines.h"
#include "core/reallocate.h"

namespace linemac {

/// Record is trivially copyable; its member kPosition is its key.
template <typename Record, StorePosition Record::*kPosition>
class PositionMap {
 public:
  /// Adds the record made of `fields`, the members of Record in order,
  /// whose position stands past that of every record added: positions in
  /// the store only grow. References stay valid until the next is added.
  template <typename... Fields>
  Record& AddLast(Fields&&... fields) {
    MakeRoom();
    return AddLastInRoom(std::forward<Fields>(fields)...);
  }
  /// AddLast where the map HasRoom(), as GrowingArray::PushInRoom.
  bool HasRoom() const { return 2 * (records_.size() + 1) <= slot_count_ && !records_.full(); }
  void MakeRoom() {
    if (2 * (records_.size() + 1) > slot_count_) Grow();
    records_.MakeRoom();
  }
  template <typename... Fields>
  Record& AddLastInRoom(Fields&&... fields) {
    Record& record = records_.EmplaceInRoom(std::forward<Fields>(fields)...);
    Fill(record.*kPosition, records_.size() - 1);
    return record;
  }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  /// The last record added; there is one.
  const Record& back() const { return records_[records_.size() - 1]; }
  /// The record at `position`, or nullptr when there is none.
  const Record* Find(StorePosition position) const {
    size_t ordinal = OrdinalOf(position);
    return ordinal == SIZE_MAX ? nullptr : &records_[ordinal];
  }
  /// The place of the record at `position` in the order added, or SIZE_MAX
  /// when there is none.
  size_t OrdinalOf(StorePosition position) const {
    if (slot_count_ == 0) return SIZE_MAX;
    const uint64_t tag = TagOf(position);
    for (size_t i = HomeOf(position);; i = (i + 1) & (slot_count_ - 1)) {
      uint64_t slot = slots_[i];
      if (slot == 0) return SIZE_MAX;
      // The tag holds the position's low bits: beyond 4 GiB of store, the
      // record tells.
      if ((slot & ~kOrdinalBits) == tag) {
        size_t ordinal = (slot & kOrdinalBits) - 1;
        if (records_[ordinal].*kPosition == position) [[likely]]
          return ordinal;
      }
    }
  }

  /// The records, in the order added; the one added `ordinal`-th.
  std::span<const Record> records() const { return records_.view(); }
  Record& operator[](size_t ordinal) { return records_[ordinal]; }

 private:
  // A slot: the low 32 bits of its record's position above, and one more
  // than the record's ordinal below; 0: empty, as a zeroed block is.
  static constexpr uint64_t kOrdinalBits = UINT32_MAX;

  static uint64_t TagOf(StorePosition position) { return static_cast<uint64_t>(position) << 32; }
  // Fibonacci hashing, whose top bits spread positions that grow in small
  // steps; the low bits are stirred first, or a step such as 29 bytes, the
  // size of two short body lines, lands in runs of neighbouring slots.
  size_t HomeOf(StorePosition position) const {
    uint64_t bits = static_cast<uint64_t>(position);
    return ((bits ^ (bits >> 5)) * 0x9E3779B97F4A7C15ULL) >> shift_;
  }
  // Puts the record at `ordinal`, whose position no other record holds, in
  // the first empty slot from its home on.
  void Fill(StorePosition position, size_t ordinal) {
    size_t i = HomeOf(position);
    while (slots_[i] != 0) i = (i + 1) & (slot_count_ - 1);
    slots_[i] = TagOf(position) | (ordinal + 1);
  }

  [[gnu::noinline]] void Grow() {
    size_t count = slot_count_ == 0 ? 16 : 2 * slot_count_;
    // Zeroed from the start: a large block comes zeroed from the system,
    // with no pass of its own to clear it.
    std::unique_ptr<uint64_t[], FreeBlock> slots(
        static_cast<uint64_t*>(std::calloc(count, sizeof(uint64_t))));
    if (!slots) throw std::bad_alloc();
    slots_ = std::move(slots);
    slot_count_ = count;
    shift_ = 64 - std::countr_zero(count);
    for (size_t n = 0; n < records_.size(); ++n) Fill(records_[n].*kPosition, n);
  }

  GrowingArray<Record> records_;
  std::unique_ptr<uint64_t[], FreeBlock> slots_;
  size_t slot_count_ = 0;  // a power of two, at most half of them used
  int shift_ = 64;
};

}  // namespace linemac

#endif  // LINEMAC_POSITION_MAP_H_
