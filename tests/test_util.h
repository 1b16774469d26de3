// Helpers shared by the tests.
#ifndef LINEMAC_TEST_UTIL_H_
#define LINEMAC_TEST_UTIL_H_

#include <string>
#include <string_view>

namespace linemac {

/// `text` with every LF turned into CR LF: expected output written readably.
inline std::string Crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

/// Bytes shown with control and high bytes escaped, for failure messages.
inline std::string Visible(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      result += static_cast<char>(c);
    } else {
      result += "\\x";
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
  }
  return result;
}

}  // namespace linemac

#endif  // LINEMAC_TEST_UTIL_H_
