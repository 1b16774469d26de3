// A byte buffer that grows where it lies: appended to at its end, doubled
// with Reallocate, so that a large buffer is remapped rather than copied and
// its old and new blocks are never held together.
#ifndef LINEMAC_GROWING_BYTES_H_
#define LINEMAC_GROWING_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/reallocate.h"

namespace linemac {

class GrowingBytes {
 public:
  size_t size() const { return size_; }
  const char* data() const { return bytes_.get(); }
  char& operator[](size_t at) { return bytes_.get()[at]; }

  GrowingBytes& operator+=(char byte) {
    Reserve(size_ + 1);
    bytes_.get()[size_++] = byte;
    return *this;
  }
  void append(std::string_view text) {
    if (text.empty()) return;
    Reserve(size_ + text.size());
    std::memcpy(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  /// Makes room for `count` more bytes and returns where they go, after
  /// the last; Added then counts those written there.
  char* Room(size_t count) {
    Reserve(size_ + count);
    return bytes_.get() + size_;
  }
  void Added(size_t count) { size_ += count; }
  /// Puts `text` in place of the `count` bytes at `at`; what follows moves.
  void replace(size_t at, size_t count, std::string_view text) {
    Reserve(size_ - count + text.size());
    char* bytes = bytes_.get();
    std::memmove(bytes + at + text.size(), bytes + at + count, size_ - at - count);
    std::memcpy(bytes + at, text.data(), text.size());
    size_ = size_ - count + text.size();
  }
  /// Frees the buffer; it is empty again.
  void Release() {
    bytes_.reset();
    size_ = capacity_ = 0;
  }

 private:
  static constexpr size_t kFirstCapacity = 256;

  void Reserve(size_t size) {
    if (size <= capacity_) [[likely]]
      return;
    size_t capacity = std::max({size, 2 * capacity_, kFirstCapacity});
    Reallocate(bytes_, capacity);
    capacity_ = capacity;
  }

  std::unique_ptr<char[], FreeBlock> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_GROWING_BYTES_H_
