// The macro name index.
#include "macro_table.h"

#include <cstring>

namespace linemac {

namespace {
// Has to be a power of two, because slots are picked with a mask of the size less one; doubling
// keeps it so.
constexpr size_t kFirstCapacity = 16;
}  // namespace

// A short name lies in its slot and a longer one in long_names_ at offset. A size of kHugeName
// means the real length stands there as eight bytes before the name. The view is good only until
// the table changes.
std::string_view MacroTable::NameOf(const Slot& slot) const {
  if (slot.size <= kInlineName) return std::string_view(slot.inline_name, slot.size);
  if (slot.size != kHugeName) return std::string_view(long_names_).substr(slot.offset, slot.size);
  uint64_t size;
  std::memcpy(&size, long_names_.data() + slot.offset, sizeof size);
  return std::string_view(long_names_).substr(slot.offset + sizeof size, size);
}

// Probes onward from the tag's slot to the name or the first free slot, marked by a negative
// start. Needs a non-empty table with a free slot, or it would not end.
size_t MacroTable::Lookup(std::string_view name, uint32_t tag) const {
  size_t mask = slots_.size() - 1;
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.start < 0 || (slot.tag == tag && NameOf(slot) == name)) return i;
  }
}

int64_t MacroTable::Find(std::string_view name) {
  // A repeated search skips the hash. Entries stay put until Grow or Release, which both reset
  // last_found_.
  if (last_found_ != kNoSlot) {
    const Slot& last = slots_[last_found_];
    if (last.size == name.size() && NameOf(last) == name) return last.start;
  }
  if (slots_.empty()) return -1;
  size_t i = Lookup(name, static_cast<uint32_t>(Hash(name)));
  if (slots_[i].start >= 0) last_found_ = i;
  return slots_[i].start;
}

// Counts repeated definitions too. A start must not be negative, or the slot would still look
// free.
void MacroTable::Define(std::string_view name, int64_t start) {
  ++count_;
  auto tag = static_cast<uint32_t>(Hash(name));
  // The first definition wins; a repeated one grows nothing.
  if (!slots_.empty() && slots_[Lookup(name, tag)].start >= 0) return;
  // Keeps a quarter of the slots free: with 16, the 13th name makes it grow.
  if (4 * (used_ + 1) > 3 * slots_.size()) Grow();
  // Looked up again because Grow may have moved everything.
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
}

void MacroTable::Grow() {
  // The tag's 32 bits pick the slot: far more slots than memory could hold.
  last_found_ = kNoSlot;
  std::vector<Slot> old(slots_.empty() ? kFirstCapacity : 2 * slots_.size());
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.start < 0) continue;
    // The stored tag suffices: names are distinct and their offsets stay valid.
    size_t i = slot.tag & mask;
    while (slots_[i].start >= 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// Swapping with empty objects gives the memory back; count_ is kept.
void MacroTable::Release() {
  std::vector<Slot>().swap(slots_);
  std::string().swap(long_names_);
  used_ = 0;
  last_found_ = kNoSlot;
}

}  // namespace linemac
