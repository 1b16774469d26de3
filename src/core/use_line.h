// The fields of a "#usemacro" line, split in one pass.
#ifndef LINEMAC_USE_LINE_H_
#define LINEMAC_USE_LINE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/find_byte.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace linemac {

/// The most arguments a use passes; the tenth comma ends them.
inline constexpr int kArgumentCount = 10;

/// The name of a use and the text of its arguments, from `fields`, the text
/// after "#usemacro" and its blank: the name runs up to the first blank (or
/// the end), the arguments from after that blank up to the tenth comma (or
/// the end).
struct UseFields {
  std::string_view name;
  std::string_view arguments;
};
inline UseFields SplitUse(std::string_view fields) {
  // Names are short: a plain loop beats a call.
  const char* begin = fields.data();
  const char* end = begin + fields.size();
  const char* blank = begin;
  while (blank != end && *blank != ' ') ++blank;
  UseFields use;
  use.name = std::string_view(begin, static_cast<size_t>(blank - begin));
  if (blank != end) {  // without a blank there are no arguments
    const char* text = blank + 1;
    use.arguments = std::string_view(text, static_cast<size_t>(end - text));
  }
  return use;
}

/// Finds the commas of `text`, up to the tenth: their offsets go to
/// `commas`, and their count is returned. Offset is uint32_t or size_t, wide
/// enough for the text's size. SSE2 compares on x86-64, a plain loop
/// elsewhere.
template <typename Offset>
inline int FindCommas(std::string_view text, Offset* commas) {
  const char* bytes = text.data();
  const size_t size = text.size();
  int found = 0;
  size_t pos = 0;
#if defined(__SSE2__)
  // Sixteen bytes a compare, while sixteen are left; each comma's bit is
  // taken in order.
  const __m128i comma = _mm_set1_epi8(',');
  for (; size - pos >= 16; pos += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, comma)));
    for (; mask != 0; mask &= mask - 1) {
      commas[found] = static_cast<Offset>(pos + static_cast<size_t>(std::countr_zero(mask)));
      if (++found == kArgumentCount) return found;
    }
  }
  // The last bytes, fewer than sixteen, in one compare.
  size_t left = size - pos;
  if (left >= 4) {
    for (unsigned mask = MatchesInShortStretch(bytes + pos, left, comma); mask != 0;
         mask &= mask - 1) {
      commas[found] = static_cast<Offset>(pos + static_cast<size_t>(std::countr_zero(mask)));
      if (++found == kArgumentCount) return found;
    }
    return found;
  }
#endif
  for (; pos < size; ++pos) {
    if (bytes[pos] != ',') continue;
    commas[found] = static_cast<Offset>(pos);
    if (++found == kArgumentCount) return found;
  }
  return found;
}

/// The readable bytes that the padded searches below need after their text.
inline constexpr size_t kUseLinePadding = 16;

/// Where one argument lies in the text of a use's arguments.
struct ArgumentPiece {
  uint32_t begin;
  uint32_t size;
};

// The searches below are for text followed by kUseLinePadding readable
// bytes, whatever they hold: one compare for each sixteen bytes, those past
// the end masked off. Their text holds less than 4 GiB.
#if defined(__SSE2__)
namespace use_line_detail {
// The bits of the sixteen bytes at `text + pos` that equal `byte` and lie
// within the first `size` bytes of `text`.
inline unsigned MatchesAt(const char* text, size_t size, size_t pos, char byte) {
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
  auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(byte))));
  return size - pos < 16 ? mask & ((1u << (size - pos)) - 1) : mask;
}
}  // namespace use_line_detail
#endif

/// The size of the name that `fields` starts with: SplitUse's name.
inline size_t NameSizeOfPadded(const char* fields, size_t size) {
#if defined(__SSE2__)
  for (size_t pos = 0; pos < size; pos += 16) {
    unsigned blanks = use_line_detail::MatchesAt(fields, size, pos, ' ');
    if (blanks != 0) return pos + static_cast<size_t>(std::countr_zero(blanks));
  }
  return size;
#else
  return SplitUse(std::string_view(fields, size)).name.size();
#endif
}

/// FindCommas, for padded text.
template <typename Offset>
inline int FindCommasPadded(const char* text, size_t size, Offset* commas) {
#if defined(__SSE2__)
  int found = 0;
  for (size_t pos = 0; pos < size; pos += 16) {
    for (unsigned mask = use_line_detail::MatchesAt(text, size, pos, ','); mask != 0;
         mask &= mask - 1) {
      commas[found] = static_cast<Offset>(pos + static_cast<size_t>(std::countr_zero(mask)));
      if (++found == kArgumentCount) return found;
    }
  }
  return found;
#else
  return FindCommas(std::string_view(text, size), commas);
#endif
}

/// Where each of the ten arguments in the padded `text` lies, into
/// `pieces`: the last one given ends at the tenth comma or the end, and
/// those not given are empty, at the end. Returns how many commas it met,
/// kArgumentCount at the tenth.
inline int SplitArgumentsPadded(const char* text, size_t size, ArgumentPiece* pieces) {
  // All ten empty at the end first, in a few whole moves; each comma found,
  // and the end, then gives one.
  std::fill(pieces, pieces + kArgumentCount, ArgumentPiece{static_cast<uint32_t>(size), 0});
  int found = 0;
  uint32_t begin = 0;
#if defined(__SSE2__)
  for (size_t pos = 0; pos < size; pos += 16) {
    for (unsigned mask = use_line_detail::MatchesAt(text, size, pos, ','); mask != 0;
         mask &= mask - 1) {
      auto end = static_cast<uint32_t>(pos + static_cast<size_t>(std::countr_zero(mask)));
      pieces[found] = {begin, end - begin};
      begin = end + 1;
      if (++found == kArgumentCount) return found;
    }
  }
#else
  for (size_t pos = 0; pos < size; ++pos) {
    if (text[pos] != ',') continue;
    auto end = static_cast<uint32_t>(pos);
    pieces[found] = {begin, end - begin};
    begin = end + 1;
    if (++found == kArgumentCount) return found;
  }
#endif
  pieces[found] = {begin, static_cast<uint32_t>(size) - begin};
  return found;
}

/// How many arguments the padded `text` of a use gives, for a use that
/// nothing writes: none where it is empty, else one more than its commas,
/// and kArgumentCount from the tenth; and in `*used`, how many of its bytes
/// they take: up to the tenth comma, or all of them. Only counts: no piece
/// is kept.
inline int CountArgumentsPadded(const char* text, size_t size, size_t* used) {
  int commas = 0;
#if defined(__SSE2__)
  for (size_t pos = 0; pos < size; pos += 16) {
    for (unsigned mask = use_line_detail::MatchesAt(text, size, pos, ','); mask != 0;
         mask &= mask - 1) {
      if (++commas == kArgumentCount) {
        *used = pos + static_cast<size_t>(std::countr_zero(mask));
        return kArgumentCount;
      }
    }
  }
#else
  for (size_t pos = 0; pos < size; ++pos) {
    if (text[pos] == ',' && ++commas == kArgumentCount) {
      *used = pos;
      return kArgumentCount;
    }
  }
#endif
  *used = size;
  return size == 0 ? 0 : commas + 1;
}

}  // namespace linemac

#endif  // LINEMAC_USE_LINE_H_
