// Formats the two-line failure report that ends a failed run.
#ifndef LINEMAC_REPORT_H_
#define LINEMAC_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace linemac {

/// A report formatted into a fixed buffer, so that it can be made after
/// memory has run out. A module name is one path component, far shorter than
/// the buffer; anything beyond it would be cut.
class ReportBuffer {
 public:
  ReportBuffer(const Failure& failure, std::string_view module_name);
  /// The report's bytes, valid while the buffer lives (so not on a temporary).
  std::string_view text() const& { return std::string_view(bytes_, size_); }
  std::string_view text() const&& = delete;

 private:
  void Append(std::string_view piece);

  // The report's two lines: about 80 bytes beside the module name.
  static constexpr size_t kCapacity = 1024;
  char bytes_[kCapacity];
  size_t size_ = 0;
};

/// "Exception CLASS in module MODULE at HHHHHHHH." LF, then the message with a
/// period added unless it is empty or already ends with one, then CR LF.
std::string FormatReport(const Failure& failure, std::string_view module_name);

/// The report's second line without its CR LF, the message with its period
/// ("File not found."): what a companion says of a failed run in a message
/// of its own.
std::string ReportMessage(const Failure& failure);

}  // namespace linemac

#endif  // LINEMAC_REPORT_H_
