// Huge pages for large blocks: a table looked up at random touches a new
// page at almost every lookup, and with 2 MiB pages far fewer of those miss
// the address translation cache.
#ifndef LINEMAC_HUGE_PAGES_H_
#define LINEMAC_HUGE_PAGES_H_

#include <cstddef>

namespace linemac {

/// The smallest block worth asking for: one huge page.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

/// Asks the system to back the whole huge pages within `block` (of `size`
/// bytes) with huge pages where it has them. Only advice: nothing changes
/// where it has none, and a refusal is not an error.
void AdviseHugePages(void* block, size_t size);

}  // namespace linemac

#endif  // LINEMAC_HUGE_PAGES_H_
