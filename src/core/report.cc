// Formats the failure report.
#include "core/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace linemac {

namespace {

// The out-of-memory and stack-overflow reports come whole from constants; an I/O failure starts
// from kIoReport and gets its own position and message.
ReportText TextOf(const Failure& failure) {
  switch (failure.kind) {
    case Failure::kOutOfMemory:
      return kOutOfMemoryReport;
    case Failure::kStackOverflow:
      return kStackOverflowReport;
    case Failure::kIo:
      break;
  }
  ReportText text = kIoReport;
  text.position = static_cast<uint32_t>(failure.point);
  text.message = ConditionMessage(failure.error.condition);
  return text;
}

}  // namespace

ReportBuffer::ReportBuffer(const Failure& failure, std::string_view module_name) {
  ReportText text = TextOf(failure);
  char hex[8];
  // Takes four bits at a time from the top, shifting by 28 down to 0, so leading zeros stay:
  // 0x00401A10 gives "00401A10", its third digit from (position >> 20) & 15 = 4.
  for (int i = 0; i < 8; ++i) hex[i] = "0123456789ABCDEF"[(text.position >> (28 - 4 * i)) & 15];
  Append("Exception ");
  Append(text.class_name);
  Append(" in module ");
  Append(module_name);
  Append(" at ");
  Append(std::string_view(hex, sizeof hex));
  Append(".\n");
  // An empty message means the condition has no text, so the error's number is printed instead;
  // the other branch can then call back().
  if (text.message.empty()) {
    char number[16];
    auto end = std::to_chars(number, number + sizeof number, failure.error.code).ptr;
    Append(kNumberedIoMessage);
    Append(std::string_view(number, static_cast<size_t>(end - number)));
    Append(".");
  } else {
    Append(text.message);
    if (text.message.back() != '.') Append(".");
  }
  Append("\r\n");
}

void ReportBuffer::Append(std::string_view piece) {
  // size_ never passes kCapacity, so the subtraction cannot wrap; once a piece has been cut, later
  // ones add nothing.
  size_t take = std::min(piece.size(), kCapacity - size_);
  std::memcpy(bytes_ + size_, piece.data(), take);
  size_ += take;
}

std::string FormatReport(const Failure& failure, std::string_view module_name) {
  ReportBuffer buffer(failure, module_name);
  return std::string(buffer.text());
}

std::string ReportMessage(const Failure& failure) {
  ReportBuffer buffer(failure, "");
  std::string_view report = buffer.text();
  // The first LF ends line one, so the message starts right after it.
  report.remove_prefix(report.find('\n') + 1);
  report.remove_suffix(2);  // CR LF
  return std::string(report);
}

}  // namespace linemac
