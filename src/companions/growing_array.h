// An array of plain records that grows where it lies: appended to at its
// end and doubled with Reallocate, so that a large one is remapped rather
// than copied, as the records of deep nesting or of many body lines are.
#ifndef LINEMAC_GROWING_ARRAY_H_
#define LINEMAC_GROWING_ARRAY_H_

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "core/reallocate.h"

namespace linemac {

/// T is trivially copyable (Reallocate moves its bytes).
template <typename T>
class GrowingArray {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return items_.get(); }
  const T* end() const { return items_.get() + size_; }
  T& operator[](size_t at) { return items_[at]; }
  const T& operator[](size_t at) const { return items_[at]; }
  T& back() { return items_[size_ - 1]; }
  /// The records, as long as none is added or taken away.
  std::span<const T> view() const { return {items_.get(), size_}; }

  void push_back(const T& item) {
    if (size_ == capacity_) [[unlikely]]
      Grow();
    items_[size_++] = item;
  }
  /// Makes the next record in place from `fields`, its members in order.
  template <typename... Fields>
  T& emplace_back(Fields&&... fields) {
    if (size_ == capacity_) [[unlikely]]
      Grow();
    return *new (&items_[size_++]) T{std::forward<Fields>(fields)...};
  }
  void pop_back() { --size_; }

  // Appending where room was made first: the caller tests full() before
  // anything else, and in its rare case calls MakeRoom and starts again, so
  // that its common case makes no call.
  bool full() const { return size_ == capacity_; }
  void MakeRoom() {
    if (full()) Grow();
  }
  /// push_back of an array that is not full().
  void PushInRoom(const T& item) { items_[size_++] = item; }
  /// emplace_back of an array that is not full().
  template <typename... Fields>
  T& EmplaceInRoom(Fields&&... fields) {
    return *new (&items_[size_++]) T{std::forward<Fields>(fields)...};
  }

 private:
  static constexpr size_t kFirstCapacity = 64;

  [[gnu::noinline]] void Grow() {
    size_t capacity = std::max(2 * capacity_, kFirstCapacity);
    Reallocate(items_, capacity);
    capacity_ = capacity;
  }

  std::unique_ptr<T[], FreeBlock> items_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_GROWING_ARRAY_H_
