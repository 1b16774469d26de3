// UTF-8 to and from the wide characters of Win32's W functions.
#ifndef LINEMAC_WIDE_TEXT_WIN32_H_
#define LINEMAC_WIDE_TEXT_WIN32_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace linemac {

inline std::wstring WideFromUtf8(std::string_view utf8) {
  // MultiByteToWideChar rejects a length of 0, so empty text must not reach it.
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  // With no buffer the call only counts. The explicit size leaves out a terminator: the two bytes
  // C3 A9 give 1.
  int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
  if (chars > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), chars);
  return wide;
}

inline std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  // A count of 0 means the conversion failed; the caller then gets an empty string, the same as
  // for empty input.
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace linemac

#endif  // LINEMAC_WIDE_TEXT_WIN32_H_
