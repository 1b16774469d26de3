// Where a diagnostic of the check stands in a document's file: the check
// counts lines by LF and columns in bytes of the file's line, and gives the
// length of what it is about where it knows it. Every diagnostic gets a
// range that is not empty where its line is not, since some clients
// underline nothing for an empty one.
#ifndef LINEMAC_LSP_DIAGNOSTIC_RANGE_H_
#define LINEMAC_LSP_DIAGNOSTIC_RANGE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "check/diagnostic.h"
#include "lsp/lsp_lines.h"

namespace linemac {

/// The file offset of byte column `column` (from 1) of the check's line
/// `line` (from 1) in `text`, whose lines are `lines`; line 0 is the file's
/// start. It stands past the CRs there, which end no line for linemac,
/// unless `at_cr`: the place is the CR itself.
size_t CheckOffset(const DocumentLines& lines, std::string_view text, int64_t line, size_t column,
                   bool at_cr = false);

/// The file offsets from and to which `diagnostic` stands: its length from
/// its column, or where it has none, the word (a run of bytes but blanks)
/// that starts at its column; at a blank, that blank; at the end of its
/// line, the word before.
std::pair<size_t, size_t> DiagnosticBytes(const DocumentLines& lines, std::string_view text,
                                          const Diagnostic& diagnostic);

}  // namespace linemac

#endif  // LINEMAC_LSP_DIAGNOSTIC_RANGE_H_
