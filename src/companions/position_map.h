// A map from body-store positions to records that hold their own position,
// kept in the order added: the records in one growing array, found through
// an open-addressing index of their numbers, so that adding one allocates
// nothing of its own.
#ifndef LINEMAC_POSITION_MAP_H_
#define LINEMAC_POSITION_MAP_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "companions/growing_array.h"
#include "core/body_lines.h"

namespace linemac {

/// Record is trivially copyable; its member kPosition is its key.
template <typename Record, StorePosition Record::*kPosition>
class PositionMap {
 public:
  /// The record at `position`, and whether it was added now (as Record{}
  /// with its position). References stay valid until the next record is
  /// added.
  std::pair<Record*, bool> FindOrAdd(StorePosition position) {
    if (2 * (records_.size() + 1) > slots_.size()) Grow();
    size_t i = SlotOf(position);
    if (slots_[i] != kEmpty) return {&records_[slots_[i]], false};
    slots_[i] = static_cast<uint32_t>(records_.size());
    Record record{};
    record.*kPosition = position;
    records_.push_back(record);
    return {&records_.back(), true};
  }
  /// The record at `position`, or nullptr when there is none.
  const Record* Find(StorePosition position) const {
    size_t ordinal = OrdinalOf(position);
    return ordinal == SIZE_MAX ? nullptr : &records_[ordinal];
  }
  /// The place of the record at `position` in the order added, or SIZE_MAX
  /// when there is none.
  size_t OrdinalOf(StorePosition position) const {
    if (slots_.empty()) return SIZE_MAX;
    size_t i = SlotOf(position);
    return slots_[i] == kEmpty ? SIZE_MAX : slots_[i];
  }

  /// The records, in the order added; the one added `ordinal`-th.
  std::span<const Record> records() const { return records_.view(); }
  Record& operator[](size_t ordinal) { return records_[ordinal]; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The slot that holds `position`'s number, or the empty one where it goes.
  size_t SlotOf(StorePosition position) const {
    size_t mask = slots_.size() - 1;
    // Fibonacci hashing: positions grow in small steps, the top bits spread them.
    size_t i = (static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15ULL) >> shift_;
    while (slots_[i] != kEmpty && records_[slots_[i]].*kPosition != position) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    size_t size = slots_.empty() ? 16 : 2 * slots_.size();
    shift_ = 64;
    for (size_t bits = size; bits > 1; bits >>= 1) --shift_;
    slots_.assign(size, kEmpty);
    for (size_t n = 0; n < records_.size(); ++n)
      slots_[SlotOf(records_[n].*kPosition)] = static_cast<uint32_t>(n);
  }

  GrowingArray<Record> records_;
  std::vector<uint32_t> slots_;  // a power of two in number, at most half used
  int shift_ = 64;
};

}  // namespace linemac

#endif  // LINEMAC_POSITION_MAP_H_
