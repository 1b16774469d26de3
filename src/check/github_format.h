// linemac-check's diagnostics as GitHub Actions workflow commands, which the
// runner turns into annotations on the files and lines they name.
#ifndef LINEMAC_GITHUB_FORMAT_H_
#define LINEMAC_GITHUB_FORMAT_H_

#include <string>
#include <string_view>

#include "check/diagnostic.h"

namespace linemac {

/// "::warning file=FILE,line=LINE,col=COL,title=TAG::MESSAGE" (::error for an
/// error, ::notice for a note), without line and col for the file as a
/// whole, then a "::notice file=FILE,line=LINE,title=TAG::MESSAGE" for each
/// of its notes; each command on a line. The message shows its bytes as the
/// gcc format does (Shown). Escaped as the runner reads them back: in the
/// message '%', CR and LF as %25, %0D and %0A; in a property ':' and ','
/// too, as %3A and %2C.
std::string FormatGithub(std::string_view file, const Diagnostic& diagnostic);

}  // namespace linemac

#endif  // LINEMAC_GITHUB_FORMAT_H_
