// A map from body-store positions to records, kept in the order added: the
// records in one vector, found through an open-addressing index of their
// numbers, so that adding one allocates nothing of its own.
#ifndef LINEMAC_POSITION_MAP_H_
#define LINEMAC_POSITION_MAP_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/body_lines.h"

namespace linemac {

template <typename Record>
class PositionMap {
 public:
  /// The record at `position`, and whether it was added now (as Record{}).
  /// References stay valid until the next record is added.
  std::pair<Record*, bool> FindOrAdd(StorePosition position) {
    if (2 * (records_.size() + 1) > slots_.size()) Grow();
    size_t i = SlotOf(position);
    if (slots_[i] != kEmpty) return {&records_[slots_[i]].second, false};
    slots_[i] = static_cast<uint32_t>(records_.size());
    records_.emplace_back(position, Record{});
    return {&records_.back().second, true};
  }
  Record& operator[](StorePosition position) { return *FindOrAdd(position).first; }
  /// The record at `position`, or nullptr when there is none.
  const Record* Find(StorePosition position) const {
    if (slots_.empty()) return nullptr;
    size_t i = SlotOf(position);
    return slots_[i] == kEmpty ? nullptr : &records_[slots_[i]].second;
  }

  /// The positions and records, in the order added.
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // The slot that holds `position`'s number, or the empty one where it goes.
  size_t SlotOf(StorePosition position) const {
    size_t mask = slots_.size() - 1;
    // Fibonacci hashing: positions grow in small steps, the top bits spread them.
    size_t i = (static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15ULL) >> shift_;
    while (slots_[i] != kEmpty && records_[slots_[i]].first != position) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    size_t size = slots_.empty() ? 16 : 2 * slots_.size();
    shift_ = 64;
    for (size_t bits = size; bits > 1; bits >>= 1) --shift_;
    slots_.assign(size, kEmpty);
    for (size_t n = 0; n < records_.size(); ++n)
      slots_[SlotOf(records_[n].first)] = static_cast<uint32_t>(n);
  }

  std::vector<std::pair<StorePosition, Record>> records_;
  std::vector<uint32_t> slots_;  // a power of two in number, at most half used
  int shift_ = 64;
};

}  // namespace linemac

#endif  // LINEMAC_POSITION_MAP_H_
