// Close names, compared only with names of a size one edit can reach.
#include "check/close_names.h"

#include <algorithm>

#include "check/near_misses.h"

namespace linemac {

namespace {

// Add files each name under its length in by_size_ and appends its bytes to names_. Find walks the
// buckets one shorter, equal and one longer, and takes the earliest added match among them. All
// finds on one object draw on the same count of comparisons.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

void CloseNames::Add(std::string_view name) {
  if (name.size() < kShortestSuggested || name.size() > kLongestSuggested) return;
  // An offset stays right when names_ grows and moves its bytes.
  by_size_[name.size()].push_back({added_++, names_.size()});
  names_.append(name);
}

std::optional<std::string_view> CloseNames::Find(std::string_view name) {
  if (name.size() < kShortestSuggested || name.size() > kLongestSuggested + 1) return std::nullopt;
  const Added* best = nullptr;
  size_t best_size = 0;
  // A 3-byte name starts at bucket 2, which Add leaves empty; a 65-byte one looks at bucket 64
  // alone, the array's last.
  for (size_t size = name.size() - 1; size <= std::min(name.size() + 1, kLongestSuggested);
       ++size) {
    for (const Added& candidate : by_size_[size]) {
      if (comparisons_ == kMaxNameComparisons) return std::nullopt;
      ++comparisons_;
      std::string_view kept = std::string_view(names_).substr(candidate.offset, size);
      if (kept == name || (!EqualIgnoringCase(name, kept) && !OneEditAway(name, kept))) continue;
      if (!best || candidate.order < best->order) {
        best = &candidate;
        best_size = size;
      }
      break;  // the first of this size is the earliest of this size
    }
  }
  if (!best) return std::nullopt;
  return std::string_view(names_).substr(best->offset, best_size);
}

}  // namespace linemac
