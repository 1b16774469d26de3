// Blocks that grow where they lie, so that a table that grows never holds
// its old and its new block together. A block of kMappedFrom bytes or more
// has pages of its own on Linux, which grow by remapping: neither copied nor
// left behind in the heap, where the smaller blocks it grew from would stay
// resident beside it. Elsewhere (and under the address sanitizer, which
// checks heap blocks only) every block is realloc's.
#ifndef LINEMAC_REALLOCATE_H_
#define LINEMAC_REALLOCATE_H_

#include <cstddef>
#include <memory>
#include <type_traits>

namespace linemac {

/// The size from which a block is mapped on its own where blocks can be.
inline constexpr size_t kMappedFrom = size_t{4} << 10;

/// `block` of `old_size` bytes (from Reallocate, or null with 0) resized to
/// `size` bytes, at least 1, its contents kept. Running out of memory is
/// handled as operator new handles it: the new-handler runs and the call is
/// tried again, or std::bad_alloc is thrown; `block` is then left as it was.
void* Reallocate(void* block, size_t old_size, size_t size);
/// Whether a block of `size` bytes from Reallocate has pages of its own: a
/// mapping that it starts, and ends within its last page.
bool OwnsPages(size_t size);
/// Frees a block of `size` bytes from Reallocate (or one from malloc or
/// calloc, whose size is given as 0).
void FreeBlockOf(void* block, size_t size);

/// Frees a block from Reallocate, of the size it keeps; 0, the size it
/// starts with, frees one from malloc or calloc.
struct FreeBlock {
  size_t size = 0;
  void operator()(void* block) const { FreeBlockOf(block, size); }
};

/// `block` resized to `count` elements of T, which must be trivially
/// copyable. Where it throws, `block` keeps the old one.
template <typename T>
void Reallocate(std::unique_ptr<T[], FreeBlock>& block, size_t count) {
  static_assert(std::is_trivially_copyable_v<T>, "the block's bytes are moved");
  size_t size = count * sizeof(T);
  void* grown = Reallocate(block.get(), block.get_deleter().size, size);
  (void)block.release();  // moved, or freed
  block.reset(static_cast<T*>(grown));
  block.get_deleter().size = size;
}

}  // namespace linemac

#endif  // LINEMAC_REALLOCATE_H_
