// linemac-check's diagnostics as a SARIF 2.1.0 log, the format of code
// scanning: one run of the checker, its rules from the tags, and a result for
// each diagnostic, its notes as related locations. The log is written as it
// goes: its opening, the results one a line, then its close.
#ifndef LINEMAC_SARIF_FORMAT_H_
#define LINEMAC_SARIF_FORMAT_H_

#include <string>
#include <string_view>

#include "check/diagnostic.h"

namespace linemac {

/// How the system names files: Windows takes a backslash as a separator
/// and names drives and shares.
enum class PathStyle { kPosix, kWindows };

/// The URI reference of the file `path` names: a relative path stays
/// relative, with '/' between its parts; an absolute one becomes a file:
/// URI. Every byte that is not ASCII, and every character that a path in a
/// URI cannot hold as itself (blanks, '%', '#', '?', ':' but a drive's), is
/// percent-encoded, so that any name, UTF-8 or not, gives a valid URI.
std::string ArtifactUri(std::string_view path, PathStyle style);

/// The log up to its first result: the tool with its version and a rule for
/// each tag, and the opening of the run's results, then a line end.
std::string SarifLogStart();

/// One result, a JSON object on one line with its line end: the rule and
/// level, the message, the location (the region's start where the
/// diagnostic has a line and a column) and a related location for each
/// note. Messages show their bytes as the gcc format does (Shown), so the
/// log is valid UTF-8 whatever the file holds.
std::string SarifResult(std::string_view file, const Diagnostic& diagnostic, PathStyle style);

/// What separates two results.
inline constexpr std::string_view kSarifResultSeparator = ",";

/// The close of the results, the run and the log, with a line end.
std::string SarifLogEnd();

}  // namespace linemac

#endif  // LINEMAC_SARIF_FORMAT_H_
