// The defined name that a name not defined was likely meant to be: for a
// use of "epilouge" where "epilogue" is defined, "did you mean 'epilogue'?".
#ifndef LINEMAC_CLOSE_NAMES_H_
#define LINEMAC_CLOSE_NAMES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

/// Names of fewer bytes neither get nor are a suggestion: one edit turns
/// nearly any short name into any other.
inline constexpr size_t kShortestSuggested = 3;
/// Names longer than this get none, and are not kept.
inline constexpr size_t kLongestSuggested = 64;
/// The most names that the finds of one check compare with: a file with
/// many thousands of names and uses of undefined ones gets suggestions up to
/// there, and its check stays linear past that.
inline constexpr uint64_t kMaxNameComparisons = 10'000'000;

class CloseNames {
 public:
  /// Adds a defined name, in the order of definition.
  void Add(std::string_view name);
  /// The first name added that `name` is close to, or none: the same but for
  /// the case of its ASCII letters, or one byte changed, added or taken away,
  /// or two neighbours swapped (near_misses.h's OneEditAway).
  /// None once kMaxNameComparisons comparisons have been made. The name
  /// found is valid until the next Add.
  std::optional<std::string_view> Find(std::string_view name);

 private:
  struct Added {
    size_t order;   // its place among those added
    size_t offset;  // where it stands in names_
  };
  // Every name kept, one after the other, so that adding one costs no
  // allocation of its own.
  std::string names_;
  // The names by their size: a close name differs in size by one at most.
  std::array<std::vector<Added>, kLongestSuggested + 1> by_size_;
  size_t added_ = 0;
  uint64_t comparisons_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_CLOSE_NAMES_H_
