// The macro name index.
#include "core/macro_table.h"

#include <cstring>
#include <new>

#include "core/huge_pages.h"

namespace linemac {

namespace {

constexpr size_t kFirstSlots = 16;
constexpr size_t kFirstEntries = 16;

}  // namespace

std::string_view MacroTable::NameOf(const Entry& entry) const {
  uint32_t size_field = entry.size_field();
  if (size_field <= kInlineName) return std::string_view(entry.inline_name, size_field);
  std::string_view names(long_names_.data(), long_names_.size());
  if (size_field != kLongSize) return names.substr(entry.offset, size_field);
  uint64_t size;
  std::memcpy(&size, names.data() + entry.offset, sizeof size);
  return names.substr(entry.offset + sizeof size, size);
}

size_t MacroTable::Probe(std::string_view name, uint32_t hash) const {
  uint32_t mask = Mask();
  uint32_t tag = hash & ~mask;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == 0) return i;
    if ((slot & ~mask) == tag && Holds(entries_[(slot & mask) - 1], name)) return i;
  }
}

int64_t MacroTable::Find(std::string_view name) {
  if (last_found_ != 0) {
    const Entry& last = entries_[last_found_ - 1];
    if (Holds(last, name)) return last.start();
  }
  if (slot_count_ == 0) return -1;
  uint32_t slot = slots_[Probe(name, Hash(name))];
  if (slot == 0) return -1;
  last_found_ = slot & Mask();
  return entries_[last_found_ - 1].start();
}

void MacroTable::Prefetch(std::string_view name) const {
  if (slot_count_ == 0) return;
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[Hash(name) & Mask()]);
#endif
}

int64_t MacroTable::Define(std::string_view name, int64_t start) {
  ++count_;
  uint32_t hash = Hash(name);
  // The first definition wins; a repeated one grows nothing.
  size_t at = 0;
  if (slot_count_ > 0) {
    at = Probe(name, hash);
    if (uint32_t slot = slots_[at]; slot != 0) return entries_[(slot & Mask()) - 1].start();
  }
  // Unreachable in practice: no body store comes near 256 TiB.
  if (start < 0 || static_cast<uint64_t>(start) > kStartMask) throw std::bad_alloc();
  if (used_ == entry_capacity_) GrowEntries();
  if (4 * (used_ + 1) > 3 * slot_count_) {
    GrowIndex();
    at = Probe(name, hash);
  }
  Entry entry;
  uint64_t size_field;
  if (name.size() <= kInlineName) {
    size_field = name.size();
    std::memset(entry.inline_name, 0, kInlineName);
    if (!name.empty()) std::memcpy(entry.inline_name, name.data(), name.size());
  } else {
    entry.offset = long_names_.size();
    if (name.size() < kLongSize) {
      size_field = name.size();
    } else {
      size_field = kLongSize;
      uint64_t size = name.size();
      long_names_.append(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
    }
    long_names_.append(name);
  }
  entry.start_and_size = static_cast<uint64_t>(start) | size_field << kStartBits;
  entries_[used_++] = entry;
  slots_[at] = (hash & ~Mask()) | static_cast<uint32_t>(used_);
  return -1;
}

void MacroTable::GrowEntries() {
  size_t capacity = entry_capacity_ == 0 ? kFirstEntries : 2 * entry_capacity_;
  Reallocate(entries_, capacity);
  entry_capacity_ = capacity;
  AdviseHugePages(entries_.get(), capacity * sizeof(Entry));
}

void MacroTable::GrowIndex() {
  size_t count = slot_count_ == 0 ? kFirstSlots : 2 * slot_count_;
  // An entry's number must fit in the slot beside the hash's high bits.
  if (static_cast<uint64_t>(count) > kMostSlots) throw std::bad_alloc();
  // Grown in place and filled again from the entries: the old slots are
  // not needed to place them, so the index is never held twice.
  Reallocate(slots_, count);
  slot_count_ = count;
  AdviseHugePages(slots_.get(), count * sizeof(uint32_t));
  std::memset(slots_.get(), 0, count * sizeof(uint32_t));
  uint32_t mask = Mask();
  // The entries keep no hash: each name is hashed again, in the order
  // they stand, once for each doubling (so about once a name in all).
  for (size_t number = 1; number <= used_; ++number) {
    uint32_t hash = Hash(NameOf(entries_[number - 1]));
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (hash & ~mask) | static_cast<uint32_t>(number);
  }
}

void MacroTable::Release() {
  slots_.reset();
  slot_count_ = 0;
  entries_.reset();
  entry_capacity_ = 0;
  used_ = 0;
  long_names_.Release();
  last_found_ = 0;
}

}  // namespace linemac
