// The macro name index.
#include "core/macro_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/huge_pages.h"

namespace linemac {

namespace {

constexpr size_t kFirstSlots = 16;

}  // namespace

std::string_view MacroTable::NameOf(const Slot& slot) const {
  uint32_t size_field = slot.size_field();
  if (size_field <= kInlineName) return std::string_view(slot.inline_name, size_field);
  std::string_view names(long_names_.data(), long_names_.size());
  uint64_t offset = (slot.tag_and_offset & kOffsetMask) + sizeof(uint32_t);
  if (size_field != kLongSize) return names.substr(offset, size_field);
  uint64_t size;
  std::memcpy(&size, names.data() + offset, sizeof size);
  return names.substr(offset + sizeof size, size);
}

uint64_t MacroTable::HashOf(const Slot& slot) const {
  if (slot.size_field() <= kInlineName) {
    return HashShortName(
        hash_start_, slot.size_field(),
        siphash_detail::LittleEndian64(reinterpret_cast<const unsigned char*>(slot.inline_name)));
  }
  uint32_t hash;
  std::memcpy(&hash, long_names_.data() + (slot.tag_and_offset & kOffsetMask), sizeof hash);
  return hash;
}

bool MacroTable::Holds(const Slot& slot, std::string_view name, uint64_t hash,
                       uint64_t word) const {
  uint32_t field = slot.size_field();
  if (field <= kInlineName) {
    return field == name.size() &&
           siphash_detail::LittleEndian64(
               reinterpret_cast<const unsigned char*>(slot.inline_name)) == word;
  }
  if (field != (name.size() < kLongSize ? name.size() : kLongSize)) return false;
  return (slot.tag_and_offset & ~kOffsetMask) == Tag(hash) && NameOf(slot) == name;
}

size_t MacroTable::ProbeShort(size_t size, uint64_t hash, uint64_t word) const {
  for (size_t i = Home(hash);; i = i + 1 == slot_count_ ? 0 : i + 1) {
    const Slot& slot = slots_[i];
    if (slot.start_and_size == kFree || HoldsShort(slot, size, word)) return i;
  }
}

size_t MacroTable::Probe(std::string_view name, uint64_t hash, uint64_t word) const {
  if (name.size() <= kInlineName) return ProbeShort(name.size(), hash, word);
  auto next = [this](size_t at) { return at + 1 == slot_count_ ? 0 : at + 1; };
  for (size_t i = Home(hash);; i = next(i)) {
    const Slot& slot = slots_[i];
    if (slot.start_and_size == kFree || Holds(slot, name, hash, word)) return i;
  }
}

int64_t MacroTable::FindInSlots(std::string_view name) {
  bool keyed = name.size() <= kKeyedName;
  if (!keyed && last_found_ != kNoSlot) {
    const Slot& last = slots_[last_found_];
    // The hash is not known here: the name is compared whole.
    if (last.size_field() > kInlineName && NameOf(last) == name) return last.start();
  }
  if (slot_count_ == 0) return -1;
  uint64_t word = InlineWord(name);
  size_t i = Probe(name, Hash(name, word), word);
  if (slots_[i].start_and_size == kFree) return -1;
  if (keyed) {
    last_key_ = KeyOf(name);
    last_start_ = slots_[i].start();
  } else {
    last_found_ = i;
  }
  return slots_[i].start();
}

void MacroTable::PrefetchWord(size_t size, uint64_t word) {
  ahead_ = NameKey{size, word, 0};  // its KeyOf
  if (ahead_ == last_key_) return;  // found already: a run of uses of one name
  ahead_hash_ = HashShortName(hash_start_, ahead_.size, ahead_.head);
  if (slot_count_ == 0) return;
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[Home(ahead_hash_)]);
#endif
}

int64_t MacroTable::FindPrefetched() {
  if (ahead_ == last_key_) return last_start_;
  if (slot_count_ == 0 || ahead_ == kNoName) return -1;
  const Slot& slot = slots_[ProbeShort(ahead_.size, ahead_hash_, ahead_.head)];
  if (slot.start_and_size == kFree) return -1;
  // Defined, it keeps this start for good.
  last_key_ = ahead_;
  last_start_ = slot.start();
  return last_start_;
}

int64_t MacroTable::Define(std::string_view name, int64_t start) {
  ++count_;
  uint64_t word = InlineWord(name);
  uint64_t hash = Hash(name, word);
  // The first definition wins; a repeated one grows nothing.
  size_t at = 0;
  if (slot_count_ > 0) {
    at = Probe(name, hash, word);
    if (slots_[at].start_and_size != kFree) return slots_[at].start();
  }
  // Unreachable in practice: no body store comes near 128 TiB.
  if (start < 0 || static_cast<uint64_t>(start) > kStartMask) throw std::bad_alloc();
  if (4 * (used_ + 1) > 3 * slot_count_) {
    Grow();
    at = Probe(name, hash, word);
  }
  Slot slot;
  uint64_t size_field;
  if (name.size() <= kInlineName) {
    size_field = name.size();
    std::memset(slot.inline_name, 0, kInlineName);
    if (!name.empty()) std::memcpy(slot.inline_name, name.data(), name.size());
  } else {
    uint64_t offset = long_names_.size();
    if (offset > kOffsetMask) throw std::bad_alloc();  // a terabyte of names
    slot.tag_and_offset = Tag(hash) | offset;
    auto home_bits = static_cast<uint32_t>(hash);
    long_names_.append(
        std::string_view(reinterpret_cast<const char*>(&home_bits), sizeof home_bits));
    if (name.size() < kLongSize) {
      size_field = name.size();
    } else {
      size_field = kLongSize;
      uint64_t size = name.size();
      long_names_.append(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
    }
    long_names_.append(name);
  }
  slot.start_and_size = static_cast<uint64_t>(start) | size_field << kStartBits;
  slots_[at] = slot;
  ++used_;
  return -1;
}

void MacroTable::Grow() {
  size_t old_count = slot_count_;
  if (old_count == kMostSlots) throw std::bad_alloc();
  // By half, not doubled: the table stays between half and three quarters
  // full, so a macro costs at most 32 bytes whatever the count.
  size_t count =
      old_count == 0
          ? kFirstSlots
          : static_cast<size_t>(std::min<uint64_t>(old_count + old_count / 2, kMostSlots));
  Reallocate(slots_, count);
  Slot free_slot;
  free_slot.start_and_size = kFree;
  free_slot.tag_and_offset = 0;
  std::uninitialized_fill(slots_.get() + old_count, slots_.get() + count, free_slot);
  slot_count_ = count;
  last_found_ = kNoSlot;
  AdviseHugePages(slots_.get(), count * sizeof(Slot));
  // Rehashed in place: every entry is marked, then each is placed at the
  // first slot from its new home that is free or still marked, and a marked
  // one met there is placed next. An entry placed never moves again, and the
  // slots it probed past hold placed entries, so every probe holds at the
  // end, in whatever order the entries are taken. They are taken from the
  // last slot back: an entry's new home, half again its place or so, then
  // lies among slots already taken, free or placed, so that it seldom
  // displaces a marked one and the slots are written in order. A short
  // name is hashed again as it is placed; a long one's hash stands before
  // it in long_names_, which is read in no order, so it is fetched a few
  // slots ahead.
  auto marked = [](const Slot& slot) {
    return slot.start_and_size != kFree && (slot.start_and_size & kPlacing) != 0;
  };
  for (size_t i = 0; i < old_count; ++i) {
    if (slots_[i].start_and_size != kFree) slots_[i].start_and_size |= kPlacing;
  }
  constexpr size_t kFetchAhead = 16;
  for (size_t i = old_count; i-- > 0;) {
    if (i >= kFetchAhead) PrefetchHashOf(slots_[i - kFetchAhead]);
    if (!marked(slots_[i])) continue;
    Slot moving = slots_[i];
    slots_[i] = free_slot;
    for (bool placing = true; placing;) {
      moving.start_and_size &= ~kPlacing;
      size_t j = Home(HashOf(moving));
      while (slots_[j].start_and_size != kFree && !marked(slots_[j])) {
        j = j + 1 == count ? 0 : j + 1;
      }
      placing = marked(slots_[j]);
      std::swap(slots_[j], moving);
    }
  }
}

void MacroTable::PrefetchHashOf(const Slot& slot) const {
  if (slot.start_and_size == kFree || slot.size_field() <= kInlineName) return;
#if defined(__GNUC__)
  __builtin_prefetch(long_names_.data() + (slot.tag_and_offset & kOffsetMask));
#endif
}

void MacroTable::Release() {
  slots_.reset();
  slot_count_ = 0;
  used_ = 0;
  long_names_.Release();
  last_found_ = kNoSlot;
  last_key_ = kNoName;
  last_start_ = -1;
  ahead_ = kNoName;
}

}  // namespace linemac
