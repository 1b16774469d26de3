// Huge pages for large blocks: a table looked up at random touches a new
// page at almost every lookup, and with 2 MiB pages far fewer of those miss
// the address translation cache.
#ifndef LINEMAC_HUGE_PAGES_H_
#define LINEMAC_HUGE_PAGES_H_

#include <cstddef>

namespace linemac {

/// The size of a huge page, to which the advice is aligned.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;
/// The smallest block worth asking for. Below it the gain was not seen
/// (the block's pages mostly hit the address translation cache anyway),
/// while a block that grows in huge pages raised the peak memory by a page
/// or two.
inline constexpr size_t kHugePagesFrom = size_t{32} << 20;

/// Asks the system to back `block`, of `size` bytes from Reallocate, with
/// huge pages where it has them, if it is at least kHugePagesFrom: all of it
/// where it has pages of its own (OwnsPages), else the whole huge pages
/// within it. Only advice: nothing changes where the system has none, and a
/// refusal is not an error.
void AdviseHugePages(void* block, size_t size);

}  // namespace linemac

#endif  // LINEMAC_HUGE_PAGES_H_
