// The macro name index.
#include "core/macro_table.h"

#include <cstring>
#include <memory>
#include <utility>

namespace linemac {

namespace {

constexpr size_t kFirstCapacity = 16;

// While the slots are rehashed, a start of -2 or less marks an entry still to
// be placed; -1 is a free slot.
constexpr int64_t kFree = -1;
bool Marked(int64_t start) { return start <= -2; }
int64_t Mark(int64_t start) { return -2 - start; }  // its own inverse

}  // namespace

std::string_view MacroTable::NameOf(const Slot& slot) const {
  if (slot.size <= kInlineName) return std::string_view(slot.inline_name, slot.size);
  if (slot.size != kHugeName) return std::string_view(long_names_).substr(slot.offset, slot.size);
  uint64_t size;
  std::memcpy(&size, long_names_.data() + slot.offset, sizeof size);
  return std::string_view(long_names_).substr(slot.offset + sizeof size, size);
}

size_t MacroTable::Lookup(std::string_view name, uint32_t tag) const {
  size_t mask = capacity_ - 1;
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.start < 0 || (slot.tag == tag && NameOf(slot) == name)) return i;
  }
}

int64_t MacroTable::Find(std::string_view name) {
  if (last_found_ != kNoSlot) {
    const Slot& last = slots_[last_found_];
    if (last.size == name.size() && NameOf(last) == name) return last.start;
  }
  if (capacity_ == 0) return -1;
  size_t i = Lookup(name, static_cast<uint32_t>(Hash(name)));
  if (slots_[i].start >= 0) last_found_ = i;
  return slots_[i].start;
}

int64_t MacroTable::Define(std::string_view name, int64_t start) {
  ++count_;
  auto tag = static_cast<uint32_t>(Hash(name));
  // The first definition wins; a repeated one grows nothing.
  if (capacity_ > 0) {
    if (int64_t first = slots_[Lookup(name, tag)].start; first >= 0) return first;
  }
  if (4 * (used_ + 1) > 3 * capacity_) Grow();
  Slot& slot = slots_[Lookup(name, tag)];
  slot.tag = tag;
  slot.start = start;
  if (name.size() <= kInlineName) {
    slot.size = static_cast<uint32_t>(name.size());
    if (!name.empty()) std::memcpy(slot.inline_name, name.data(), name.size());
  } else {
    slot.offset = long_names_.size();
    if (name.size() < kHugeName) {
      slot.size = static_cast<uint32_t>(name.size());
    } else {
      slot.size = kHugeName;
      uint64_t size = name.size();
      long_names_.append(reinterpret_cast<const char*>(&size), sizeof size);
    }
    long_names_.append(name);
  }
  ++used_;
  return -1;
}

void MacroTable::Grow() {
  // The tag's 32 bits pick the slot: far more slots than memory could hold.
  last_found_ = kNoSlot;
  size_t old_capacity = capacity_;
  size_t capacity = old_capacity == 0 ? kFirstCapacity : 2 * old_capacity;
  Reallocate(slots_, capacity);
  std::uninitialized_fill(slots_.get() + old_capacity, slots_.get() + capacity, Slot{});
  capacity_ = capacity;
  // Rehashed in place: every entry is marked, then each is placed at the
  // first slot along its probe that is free or still marked, and a marked
  // one met there is placed next. An entry placed never moves again, and the
  // slots it probed past hold placed entries, so every probe holds at the end.
  for (size_t i = 0; i < old_capacity; ++i) {
    if (slots_[i].start >= 0) slots_[i].start = Mark(slots_[i].start);
  }
  size_t mask = capacity - 1;
  for (size_t i = 0; i < old_capacity; ++i) {
    if (!Marked(slots_[i].start)) continue;
    Slot moving = slots_[i];
    slots_[i].start = kFree;
    for (bool placing = true; placing;) {
      moving.start = Mark(moving.start);
      size_t j = moving.tag & mask;
      while (slots_[j].start >= 0) j = (j + 1) & mask;
      placing = Marked(slots_[j].start);
      std::swap(slots_[j], moving);
    }
  }
}

void MacroTable::Release() {
  slots_.reset();
  capacity_ = 0;
  std::string().swap(long_names_);
  used_ = 0;
  last_found_ = kNoSlot;
}

}  // namespace linemac
