// The ways a run can end early, and the fixed position value of each.
#ifndef LINEMAC_FAILURE_H_
#define LINEMAC_FAILURE_H_

#include <cstdint>

#include "io_error.h"

namespace linemac {

/// The places where a file operation's outcome is checked. Each value is the
/// position printed in the failure report, so it never changes.
enum class CheckPoint : uint32_t {
  kOpenInput = 0x00401A10,
  kCreateOutput = 0x00401A24,
  kEndOfInput = 0x00401B08,
  kReadLine = 0x00401B3C,
  kWriteLine = 0x00401C50,
  kCloseOutput = 0x00401D14,
  kCloseInput = 0x00401D28,
};

/// Positions of the two reports that do not come from a file operation.
inline constexpr uint32_t kOutOfMemoryPosition = 0x00402E40;
inline constexpr uint32_t kStackOverflowPosition = 0x00402F18;

/// Thrown by the I/O check: a file operation failed and the run is over.
struct IoFailure {
  CheckPoint point;
  IoError error;
};

/// Thrown when expansions nest deeper than the run allows.
struct NestingTooDeep {};

/// The I/O check: returns when `error` is no failure, else ends the run.
inline void CheckIo(const IoError& error, CheckPoint point) {
  if (error.failed()) throw IoFailure{point, error};
}

}  // namespace linemac

#endif  // LINEMAC_FAILURE_H_
