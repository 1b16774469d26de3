// The macro name index.
#include "macro_table.h"

#include <cstring>

namespace linemac {

namespace {
constexpr size_t kFirstCapacity = 16;
}  // namespace

std::string_view MacroTable::NameOf(const Slot& slot) const {
  if (slot.size <= kInlineName) return std::string_view(slot.inline_name, slot.size);
  return std::string_view(long_names_).substr(slot.offset, slot.size);
}

size_t MacroTable::Lookup(std::string_view name, uint64_t hash) const {
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.start < 0 || (slot.hash == hash && NameOf(slot) == name)) return i;
  }
}

int64_t MacroTable::Find(std::string_view name) const {
  if (slots_.empty()) return -1;
  return slots_[Lookup(name, Hash(name))].start;
}

void MacroTable::Define(std::string_view name, int64_t start) {
  ++count_;
  if (2 * (used_ + 1) > slots_.size()) Grow();
  uint64_t hash = Hash(name);
  Slot& slot = slots_[Lookup(name, hash)];
  if (slot.start >= 0) return;  // the first definition wins
  slot.hash = hash;
  slot.start = start;
  slot.size = name.size();
  if (name.size() <= kInlineName) {
    if (!name.empty()) std::memcpy(slot.inline_name, name.data(), name.size());
  } else {
    slot.offset = long_names_.size();
    long_names_.append(name);
  }
  ++used_;
}

void MacroTable::Grow() {
  std::vector<Slot> old(slots_.empty() ? kFirstCapacity : 2 * slots_.size());
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.start < 0) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].start >= 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void MacroTable::Release() {
  std::vector<Slot>().swap(slots_);
  std::string().swap(long_names_);
  used_ = 0;
}

}  // namespace linemac
