// The outcome of one file operation, as the platform layer reports it.
#ifndef LINEMAC_IO_ERROR_H_
#define LINEMAC_IO_ERROR_H_

namespace linemac {

/// The conditions that have a message of their own in the failure report.
/// Everything else is reported by its number.
enum class IoCondition {
  kNone,
  kFileNotFound,
  kPathNotFound,
  kTooManyOpenFiles,
  kAccessDenied,
  kOther,
};

/// A failed (or successful) file operation: the condition it falls under and
/// the operating system's own error number, passed on unchanged.
struct IoError {
  IoCondition condition = IoCondition::kNone;
  int code = 0;

  static IoError Ok() { return {}; }
  static IoError Other(int code) { return {IoCondition::kOther, code}; }
  bool failed() const { return condition != IoCondition::kNone; }
};

/// The number used when the output names the input file (a sharing violation).
inline constexpr int kSharingViolation = 32;
/// The number of a full disk (ENOSPC), which the in-memory files report too.
inline constexpr int kDiskFull = 28;

}  // namespace linemac

#endif  // LINEMAC_IO_ERROR_H_
