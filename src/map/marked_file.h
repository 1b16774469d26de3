// linemac-map's marked OUTPUT, written as linemac writes an output: a new
// name or a regular file through a temporary file renamed into place, and
// anything else in place, with linemac's reports either way; or written on
// standard output.
#ifndef LINEMAC_MARKED_FILE_H_
#define LINEMAC_MARKED_FILE_H_

#include <string>
#include <string_view>

#include "companions/companion.h"
#include "core/file.h"
#include "core/hash_key.h"
#include "core/run.h"
#include "map/line_map.h"

namespace linemac {

/// The name of the temporary files beside `output`, up to their random part.
std::string TemporaryPrefix(const std::string& output);

/// Runs linemac on `input` from `files` with its output marked for `kind`
/// (the markers naming `shown`) into `output` (UTF-8). The temporary files
/// that earlier runs for `output` left are removed first. Where `output` may
/// be replaced (ReplaceableByRename), the run writes a temporary file beside
/// it, removed on failure and on an ending signal, and renamed into place
/// with the old file's permissions after a completed run, so that no partial
/// output ever has the name; otherwise it writes `output` itself, as linemac
/// does. An `output` that is `input` is refused with a sharing violation.
RunResult WriteMarkedFile(FileSystem& files, MarkerKind kind, const std::string& input,
                          const std::string& output, std::string_view shown, const HashKey& key);

/// Runs linemac on `input` from `files` with its output marked for `kind`
/// (the markers naming `shown`) onto `out`, whole lines at a time, so that
/// a failed run leaves there the lines written before it. A failed write to
/// `out` ends the run; `out` then says it failed.
RunResult WriteMarkedToStandardOutput(FileSystem& files, MarkerKind kind, const std::string& input,
                                      std::string_view shown, const HashKey& key,
                                      CompanionOutput& out);

}  // namespace linemac

#endif  // LINEMAC_MARKED_FILE_H_
