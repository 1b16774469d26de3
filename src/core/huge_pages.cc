// Huge pages through madvise where the system has it; nothing elsewhere.
#include "core/huge_pages.h"

#include <cstdint>

#include "core/reallocate.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace linemac {

void AdviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] size_t size) {
#if defined(MADV_HUGEPAGE)
  if (size < kHugePagesFrom) return;
  if (OwnsPages(size)) {
    // All of its mapping: advice on a part would split it in two or three,
    // which then could not be remapped as one when the block grows. The
    // advice stays with the pages that growing adds.
    (void)madvise(block, size, MADV_HUGEPAGE);
    return;
  }
  // Only the huge pages wholly inside the block: the memory around it may
  // belong to other blocks, or to no mapping at all.
  auto* bytes = static_cast<char*>(block);
  auto begin = reinterpret_cast<uintptr_t>(bytes);
  size_t skipped = (kHugePageBytes - begin % kHugePageBytes) % kHugePageBytes;
  if (skipped >= size) return;
  size_t whole = (size - skipped) / kHugePageBytes * kHugePageBytes;
  if (whole > 0) (void)madvise(bytes + skipped, whole, MADV_HUGEPAGE);
#endif
}

}  // namespace linemac
