// The loop that finishes a write the system took only part of.
#ifndef LINEMAC_WRITE_FULLY_H_
#define LINEMAC_WRITE_FULLY_H_

#include <cstddef>

#include "core/io_error.h"

namespace linemac {

/// Writes all `size` bytes through `write_once(data, size, &written)`, which
/// makes one attempt and reports how many bytes it took. A short write is
/// finished with the rest; one that takes nothing fails with `no_progress`,
/// so that a device that accepts nothing cannot keep the loop going for ever.
template <typename WriteOnce>
IoError WriteFully(const WriteOnce& write_once, const char* data, size_t size,
                   IoError no_progress) {
  while (size > 0) {
    size_t written = 0;
    IoError error = write_once(data, size, &written);
    if (error.failed()) return error;
    if (written == 0) return no_progress;
    data += written;
    size -= written;
  }
  return IoError::Ok();
}

}  // namespace linemac

#endif  // LINEMAC_WRITE_FULLY_H_
