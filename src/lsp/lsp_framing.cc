// The language server's wire format.
#include "lsp/lsp_framing.h"

#include <algorithm>
#include <limits>

namespace linemac {

namespace {

constexpr std::string_view kLengthName = "content-length";
constexpr std::string_view kLengthField = "content-length:";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `text` is `lower` (a name in lower case) in any case.
bool EqualsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(),
                                                   [](char a, char b) { return Lower(a) == b; });
}

// Where `lower` (in lower case) stands in `text` in any case, from `from` on.
size_t FindNoCase(std::string_view text, std::string_view lower, size_t from) {
  for (size_t at = from; at + lower.size() <= text.size(); ++at)
    if (EqualsNoCase(text.substr(at, lower.size()), lower)) return at;
  return std::string_view::npos;
}

// A field's value as a length: decimal digits, blanks around them allowed;
// a value past what size_t holds gives its largest value.
std::optional<size_t> DecimalValue(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  constexpr size_t kMost = std::numeric_limits<size_t>::max();
  size_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    size_t digit = static_cast<size_t>(c - '0');
    length = length > (kMost - digit) / 10 ? kMost : length * 10 + digit;
  }
  return length;
}

}  // namespace

std::optional<size_t> ContentLength(std::string_view header) {
  for (size_t at = 0; at <= header.size();) {
    size_t end = std::min(header.find("\r\n", at), header.size());
    std::string_view field = header.substr(at, end - at);
    size_t colon = field.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(field.substr(0, colon), kLengthName))
      return DecimalValue(field.substr(colon + 1));
    at = end + 2;
  }
  return std::nullopt;
}

bool MessageReader::Fill() {
  if (ended_) return false;
  char buffer[1 << 16];
  size_t got = read_(buffer, sizeof buffer);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  pending_.append(buffer, got);
  return true;
}

bool MessageReader::Resynchronise() {
  size_t from = 1;  // past the header that could not be used
  for (;;) {
    size_t at = FindNoCase(pending_, kLengthField, from);
    if (at != std::string::npos) {
      pending_.erase(0, at);
      resync_ = false;
      return true;
    }
    // Only a tail shorter than the field's name can still begin it.
    size_t keep = std::min(pending_.size(), kLengthField.size() - 1);
    pending_.erase(0, pending_.size() - keep);
    from = 0;
    if (!Fill()) return false;
  }
}

bool MessageReader::Skip(size_t length) {
  for (;;) {
    size_t take = std::min(length, pending_.size());
    pending_.erase(0, take);
    length -= take;
    if (length == 0) return true;
    if (!Fill()) return false;
  }
}

std::optional<std::string> MessageReader::Next() {
  for (;;) {
    if (resync_ && !Resynchronise()) return std::nullopt;
    size_t header_end;
    while ((header_end = pending_.find(kHeaderEnd)) == std::string::npos &&
           pending_.size() <= kMaxHeader) {
      if (!Fill()) return std::nullopt;
    }
    std::optional<size_t> length;
    if (header_end <= kMaxHeader)
      length = ContentLength(std::string_view(pending_).substr(0, header_end));
    if (!length) {
      resync_ = true;
      if (lost_) continue;  // one answer for all that is lost before the next message
      lost_ = true;
      return std::string();
    }
    pending_.erase(0, header_end + kHeaderEnd.size());
    lost_ = false;
    if (*length > kMaxBody) {
      if (!Skip(*length)) return std::nullopt;
      return std::string();
    }
    while (pending_.size() < *length)
      if (!Fill()) return std::nullopt;
    std::string body = pending_.substr(0, *length);
    pending_.erase(0, *length);
    return body;
  }
}

bool MessageReader::Buffered() const {
  size_t start = 0;
  if (resync_) {
    start = FindNoCase(pending_, kLengthField, 1);
    if (start == std::string::npos) return false;
  }
  size_t header_end = pending_.find(kHeaderEnd, start);
  if (header_end == std::string::npos) return false;
  std::optional<size_t> length;
  if (header_end - start <= kMaxHeader)
    length = ContentLength(std::string_view(pending_).substr(start, header_end - start));
  if (!length) return !lost_;  // a lost message is answered at once
  if (*length > kMaxBody) return false;
  return pending_.size() - header_end - kHeaderEnd.size() >= *length;
}

std::string Frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace linemac
