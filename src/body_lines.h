// The store of macro body lines: every body line of every macro, in the order
// read, kept in one growing buffer so that storing a line allocates nothing
// of its own.
#ifndef LINEMAC_BODY_LINES_H_
#define LINEMAC_BODY_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linemac {

class BodyLines {
 public:
  void Append(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
  }

  int64_t Count() const { return static_cast<int64_t>(ends_.size()); }

  /// Line `index` (0 <= index < Count()). The view is valid until the next Append.
  std::string_view Line(int64_t index) const {
    size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }

  void Release() {
    std::string().swap(text_);
    std::vector<size_t>().swap(ends_);
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;  // end offset of each line in text_
};

}  // namespace linemac

#endif  // LINEMAC_BODY_LINES_H_
