// Blocks that grow where they lie: realloc, which for a large block (mapped
// on its own) remaps its pages instead of copying them, so that a table that
// doubles never holds its old and its new block together.
#ifndef LINEMAC_REALLOCATE_H_
#define LINEMAC_REALLOCATE_H_

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace linemac {

/// `block` (from Reallocate, or null) resized to `size` bytes, its contents
/// kept. Running out of memory is handled as operator new handles it: the
/// new-handler runs and the call is tried again, or std::bad_alloc is thrown.
inline void* Reallocate(void* block, size_t size) {
  for (;;) {
    if (void* grown = std::realloc(block, size)) return grown;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

/// Frees a block from Reallocate.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

/// `block` resized to `count` elements of T, which must be trivially
/// copyable. Where it throws, `block` keeps the old one.
template <typename T>
void Reallocate(std::unique_ptr<T[], FreeBlock>& block, size_t count) {
  static_assert(std::is_trivially_copyable_v<T>, "realloc moves the bytes");
  void* grown = Reallocate(block.get(), count * sizeof(T));
  (void)block.release();  // moved or freed by realloc
  block.reset(static_cast<T*>(grown));
}

}  // namespace linemac

#endif  // LINEMAC_REALLOCATE_H_
