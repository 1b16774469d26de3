// Growing blocks: realloc's below kMappedFrom, and on Linux pages of their
// own from it, grown with mremap.
#include "core/reallocate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The address sanitizer checks the bounds of heap blocks only: under it,
// every block stays there.
#if defined(__SANITIZE_ADDRESS__)
#define LINEMAC_CHECKED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LINEMAC_CHECKED_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(LINEMAC_CHECKED_HEAP)
#define LINEMAC_MAPPED_BLOCKS 1
#include <sys/mman.h>
#endif

namespace linemac {
namespace {

// Runs `attempt` until it gives a block, calling the new-handler between
// attempts as operator new does; std::bad_alloc when there is none.
template <typename Attempt>
void* UntilAllocated(Attempt attempt) {
  for (;;) {
    if (void* block = attempt()) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

#if defined(LINEMAC_MAPPED_BLOCKS)
void* MapPages(size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

// `block` of `old_size` bytes remapped to `size`, moved where it cannot
// grow in place; null where that fails. A mapping that advice has split in
// parts cannot be remapped as one: it is then copied to new pages.
void* Remap(void* block, size_t old_size, size_t size) {
  void* moved = mremap(block, old_size, size, MREMAP_MAYMOVE);
  if (moved != MAP_FAILED) return moved;
  void* pages = MapPages(size);
  if (!pages) return nullptr;
  std::memcpy(pages, block, std::min(old_size, size));
  munmap(block, old_size);
  return pages;
}
#endif

}  // namespace

bool OwnsPages([[maybe_unused]] size_t size) {
#if defined(LINEMAC_MAPPED_BLOCKS)
  return size >= kMappedFrom;
#else
  return false;
#endif
}

void* Reallocate(void* block, size_t old_size, size_t size) {
#if defined(LINEMAC_MAPPED_BLOCKS)
  if (OwnsPages(size)) {
    if (block && OwnsPages(old_size)) {
      return UntilAllocated([&] { return Remap(block, old_size, size); });
    }
    // From the heap to pages of its own: copied once, and its heap block
    // goes back to the small ones.
    void* pages = UntilAllocated([&] { return MapPages(size); });
    if (block) std::memcpy(pages, block, old_size);
    std::free(block);
    return pages;
  }
  if (block && OwnsPages(old_size)) {  // shrunk below: back to the heap
    void* heap = UntilAllocated([&] { return std::malloc(size); });
    std::memcpy(heap, block, size);
    munmap(block, old_size);
    return heap;
  }
#else
  (void)old_size;
#endif
  return UntilAllocated([&] { return std::realloc(block, size); });
}

void FreeBlockOf(void* block, [[maybe_unused]] size_t size) {
  if (!block) return;
#if defined(LINEMAC_MAPPED_BLOCKS)
  if (OwnsPages(size)) {
    munmap(block, size);
    return;
  }
#endif
  std::free(block);
}

}  // namespace linemac
