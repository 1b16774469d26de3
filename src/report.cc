// Formats the failure report.
#include "report.h"

#include <cstdio>

namespace linemac {

// Builds the texts that tell a user of a failure. IoMessage goes by the condition and shows the
// number only for kNone and kOther; its texts carry no final period, which FormatReport adds.
std::string IoMessage(const IoError& error) {
  switch (error.condition) {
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
  return "I/O error " + std::to_string(error.code);
}

std::string FormatReport(std::string_view class_name, std::string_view module_name,
                         uint32_t position, std::string_view message) {
  // Eight digits and the terminating null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(position));
  std::string report = "Exception ";
  report.append(class_name).append(" in module ").append(module_name);
  report.append(" at ").append(hex).append(".\n").append(message);
  // The emptiness test must come first: back() on an empty view is undefined.
  if (!message.empty() && message.back() != '.') report += '.';
  report += "\r\n";
  return report;
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  // The result views the caller's bytes, and is empty for a path ending in a separator.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace linemac
