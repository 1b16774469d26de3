// The two-line failure report that ends a failed run.
#ifndef LINEMAC_REPORT_H_
#define LINEMAC_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "io_error.h"

namespace linemac {

/// The message for a failed file operation: a fixed text for the conditions
/// that have one, else "I/O error N" with the system's number.
std::string IoMessage(const IoError& error);

/// "Exception CLASS in module MODULE at HHHHHHHH." LF, then the message with a
/// period added unless it is empty or already ends with one, then CR LF.
std::string FormatReport(std::string_view class_name, std::string_view module_name,
                         uint32_t position, std::string_view message);

/// The last component of a path, with '/' and '\' both taken as separators.
std::string_view BaseName(std::string_view path);

}  // namespace linemac

#endif  // LINEMAC_REPORT_H_
