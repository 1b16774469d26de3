// How diagnostics show the bytes of a file: valid UTF-8 as it is, other bytes
// escaped, long texts cut to an excerpt.
#ifndef LINEMAC_EXCERPT_H_
#define LINEMAC_EXCERPT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace linemac {

/// The most bytes of a name or a line that a diagnostic quotes; a longer one
/// is cut there and ends in "…".
inline constexpr size_t kExcerptBytes = 64;

/// The length of the UTF-8 sequence at the start of `text`, or 0 when it is
/// not a valid one (overlong forms, surrogates and code points past U+10FFFF
/// included); `*code` receives its code point.
size_t Utf8Sequence(std::string_view text, uint32_t* code);

/// At most kExcerptBytes of `text`, cut where no UTF-8 sequence is split,
/// and then "…" where anything was left out: a name as a message shows it
/// without quotes. The first kExcerptBytes + 1 bytes of a text are enough
/// to show it as the whole text shows.
std::string Excerpt(std::string_view text);

/// `prefix` and an excerpt of `text` (kExcerptBytes, cut where no UTF-8
/// sequence is split, then "…") in single quotes, its bytes as they are: the
/// form in which messages hold names, for each format to show in its way.
std::string QuoteBytes(std::string_view text, std::string_view prefix = {});

/// `text` with each byte that a terminal would not show as text escaped as
/// \xNN; valid UTF-8 stays as it is.
std::string Shown(std::string_view text);

/// QuoteBytes, then Shown: a quote for a message meant only for people.
std::string Quote(std::string_view text, std::string_view prefix = {});

}  // namespace linemac

#endif  // LINEMAC_EXCERPT_H_
