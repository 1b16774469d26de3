// The language server's wire format: message bodies framed by a header with
// a Content-Length field, read from a byte stream and written to one.
#ifndef LINEMAC_LSP_FRAMING_H_
#define LINEMAC_LSP_FRAMING_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace linemac {

/// The length a header's Content-Length field gives: the field's name in any
/// case, its value decimal digits with optional blanks around them. Nothing
/// when the header has no such field or its value is anything else.
std::optional<size_t> ContentLength(std::string_view header);

/// Reads one message framed with a Content-Length header from `read` (which
/// returns up to `size` bytes into `buffer`, 0 at the end): its body, or
/// nothing at the end of the input. A body longer than kMaxBody is skipped by
/// its length and gives an empty body, which the server answers as a parse
/// error. A header without a usable length gives one empty body too; the
/// reader then skips to the next "Content-Length:" (in any case) and reads
/// on from there.
class MessageReader {
 public:
  using ReadFunction = std::function<size_t(char* buffer, size_t size)>;
  /// The longest body kept; a longer one is read past.
  static constexpr size_t kMaxBody = (size_t{1} << 31) - 1;
  /// The longest header looked through for its end.
  static constexpr size_t kMaxHeader = size_t{1} << 16;

  explicit MessageReader(ReadFunction read) : read_(std::move(read)) {}
  std::optional<std::string> Next();
  /// A whole message is already read in, so Next will not wait.
  bool Buffered() const;

 private:
  bool Fill();
  // Drops the bytes before the next "Content-Length:" after the first byte;
  // false when the input ends first.
  bool Resynchronise();
  // Reads `length` bytes past the end of the header at `header_end` and
  // drops them; false when the input ends first.
  bool Skip(size_t length);

  ReadFunction read_;
  std::string pending_;
  bool ended_ = false;
  bool resync_ = false;  // pending_ does not start at a header: find the next
  bool lost_ = false;    // a lost message has been answered since the last good one
};

/// The body framed for the wire.
std::string Frame(std::string_view body);

}  // namespace linemac

#endif  // LINEMAC_LSP_FRAMING_H_
