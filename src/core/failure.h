// The ways a run can end early: the I/O check with its check points, and the
// three kinds of failure report with their class names, positions and
// messages. Every text and number that a report prints comes from here.
#ifndef LINEMAC_FAILURE_H_
#define LINEMAC_FAILURE_H_

#include <cstdint>
#include <string_view>

#include "core/io_error.h"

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

/// Thrown by the I/O check: a file operation failed and the run is over.
struct IoFailure {
  CheckPoint point;
  IoError error;
};

/// The I/O check: returns when `error` is no failure, else ends the run.
inline void CheckIo(const IoError& error, CheckPoint point) {
  if (error.failed()) throw IoFailure{point, error};
}

/// How a failed run ended, as its report tells it.
struct Failure {
  enum Kind { kIo, kOutOfMemory, kStackOverflow };
  Kind kind = kIo;
  CheckPoint point = CheckPoint::kOpenInput;  // kIo only
  IoError error;                              // kIo only

  static Failure Io(const IoFailure& failure) { return {kIo, failure.point, failure.error}; }
  static Failure OutOfMemory() { return {kOutOfMemory, {}, {}}; }
  static Failure StackOverflow() { return {kStackOverflow, {}, {}}; }
};

/// What the report of each kind of failure prints. An I/O failure takes its
/// position from the check point and its message from the error.
struct ReportText {
  std::string_view class_name;
  uint32_t position;
  std::string_view message;
};
inline constexpr ReportText kIoReport = {"EInOutError", 0, ""};
inline constexpr ReportText kOutOfMemoryReport = {"EOutOfMemory", 0x00402E40, "Out of memory"};
inline constexpr ReportText kStackOverflowReport = {"EStackOverflow", 0x00402F18, "Stack overflow"};

/// The fixed message of an I/O condition; empty for one reported by its
/// number ("I/O error N").
constexpr std::string_view ConditionMessage(IoCondition condition) {
  switch (condition) {
    case IoCondition::kFileNotFound:
      return "File not found";
    case IoCondition::kPathNotFound:
      return "Invalid filename";
    case IoCondition::kTooManyOpenFiles:
      return "Too many open files";
    case IoCondition::kAccessDenied:
      return "File access denied";
    case IoCondition::kNone:
    case IoCondition::kOther:
      break;
  }
  return "";
}
inline constexpr std::string_view kNumberedIoMessage = "I/O error ";

}  // namespace linemac

#endif  // LINEMAC_FAILURE_H_
