// Copies of the few bytes that most pieces of a line take, without a call.
#ifndef LINEMAC_SHORT_COPY_H_
#define LINEMAC_SHORT_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace linemac {

/// Copies `size` bytes, exactly: up to 32 in two overlapping moves (or three
/// single bytes) instead of a call, more with memcpy. `from` may be null
/// when `size` is 0.
inline void CopyShort(char* to, const char* from, size_t size) {
  if (size >= 8 && size <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size > 0 && size < 4) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size > 16 && size <= 32) {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + size - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + size - 16, tail, 16);
  } else if (size > 32) {
    std::memcpy(to, from, size);
  }
}

/// CopyShort for text mostly of 17 to 32 bytes, as a use line's fields
/// are: that size is tried first.
inline void CopyShortLongFirst(char* to, const char* from, size_t size) {
  if (size > 16 && size <= 32) [[likely]] {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + size - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + size - 16, tail, 16);
    return;
  }
  CopyShort(to, from, size);
}

/// Copies `size` bytes, at most 128, in sixteen-byte moves: as many from
/// the start as from the end, overlapping in the middle, so that no byte
/// past the piece is read or written. The two must not overlap.
inline void CopyUpTo128(char* to, const char* from, size_t size) {
  constexpr size_t kMove = 16;
  auto moves = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(to + i * kMove, from + i * kMove, kMove);
      std::memcpy(to + size - (i + 1) * kMove, from + size - (i + 1) * kMove, kMove);
    }
  };
  if (size <= kMove) {
    CopyShort(to, from, size);
  } else if (size <= 2 * kMove) {
    moves(1);
  } else if (size <= 4 * kMove) {
    moves(2);
  } else {
    moves(4);
  }
}

}  // namespace linemac

#endif  // LINEMAC_SHORT_COPY_H_
