// Columns as the client counts them: the position encoding agreed at
// initialize, a line's characters counted in its units, and places in a
// document given to the client and taken from it in those units.
#ifndef LINEMAC_LSP_POSITIONS_H_
#define LINEMAC_LSP_POSITIONS_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lsp/lsp_lines.h"

namespace linemac {

/// What a position's character counts: UTF-16 code units, the protocol's
/// default, or UTF-8 bytes.
enum class PositionEncoding { kUtf16, kUtf8 };

/// The encoding for a client that sent `capabilities` at initialize (null
/// where it sent none): UTF-8 where its general.positionEncodings offers
/// it, UTF-16 otherwise.
PositionEncoding NegotiateEncoding(const nlohmann::json* capabilities);

/// The encoding's name in the protocol.
std::string_view EncodingName(PositionEncoding encoding);

/// The bytes of the character at the start of `text`, with its units in
/// `encoding` in `*units`. A byte that is not valid UTF-8 is a character of
/// one byte and one unit.
size_t CharacterSize(std::string_view text, PositionEncoding encoding, size_t* units);

/// The units of `text` in `encoding`.
size_t CharacterCount(std::string_view text, PositionEncoding encoding);

/// The byte offset in `line` (one line, without its end) of its character
/// `character` in `encoding`. A place inside a character is the character's
/// end; one past the line's end is the line's end.
size_t LineByte(std::string_view line, int64_t character, PositionEncoding encoding);

/// Places in a document's lines as the client names them: its lines, and
/// characters in `encoding`.
class ClientPlaces {
 public:
  /// `lines` must outlive this.
  ClientPlaces(const DocumentLines& lines, PositionEncoding encoding)
      : lines_(lines), encoding_(encoding) {}

  /// The Position of the file offset `offset`.
  nlohmann::json Position(size_t offset) const;
  /// The Range from file offset `begin` to file offset `end`.
  nlohmann::json Range(size_t begin, size_t end) const;
  /// The Range of bytes `begin` to `end` of linemac's line `line`.
  nlohmann::json Range(int64_t line, size_t begin, size_t end) const;
  /// The place in linemac's lines that a client's Position names; BadParams
  /// where its line or character is not an integer.
  BytePosition PlaceOf(const nlohmann::json& position) const;

 private:
  const DocumentLines& lines_;
  PositionEncoding encoding_;
};

}  // namespace linemac

#endif  // LINEMAC_LSP_POSITIONS_H_
