// linemac-map's work on the shared core: the origin of every output line,
// and linemac's output with line markers for the next tool.
#ifndef LINEMAC_LINE_MAP_H_
#define LINEMAC_LINE_MAP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/file.h"
#include "core/hash_key.h"
#include "core/run.h"
#include "map/origins.h"

namespace linemac {

/// The line markers of the tools that read them.
enum class MarkerKind {
  kCpp,   // # LINE "FILE": the C preprocessor's line markers
  kGas,   // the same form, which GNU as reads as line control
  kNasm,  // %line LINE-1+1 FILE: nasm numbers the next line LINE
};

/// "cpp", "gas" or "nasm"; nothing for any other name.
std::optional<MarkerKind> MarkerKindNamed(std::string_view name);

/// Whether `kind`'s tool can read `file` in a marker: nasm refuses a control
/// character in its file names, however escaped, but for the bell, the
/// backspace, the tab and the escape.
bool MarkersCanName(MarkerKind kind, std::string_view file);

/// The marker line, with CR LF, that makes the next line line `line` of
/// `file` for `kind`: the name quoted as that tool reads it.
std::string MarkerLine(MarkerKind kind, int64_t line, std::string_view file);

/// The line map's JSON line for `origin`, an output line of `file`.
std::string OriginJson(std::string_view file, const Origin& origin);
/// Its uses' members: `"uses":[...]`, and `"more_uses":N` when some are left out.
std::string OriginUsesJson(const Origin& origin);

/// Runs linemac on `input` from `files`, writing to `output` what linemac
/// writes, with a marker line before each line whose origin does not follow
/// on from the line before; the markers name `file_in_markers`.
RunResult WriteMarked(FileSystem& files, const std::string& input, const std::string& output,
                      MarkerKind kind, std::string_view file_in_markers, const HashKey& key,
                      ExpansionLimits limits = {});

/// Runs linemac on `input` from `files`, its output discarded, telling
/// `on_origin` of each output line's origin.
RunResult TraceOrigins(FileSystem& files, const std::string& input,
                       const std::function<void(const Origin&)>& on_origin, const HashKey& key,
                       ExpansionLimits limits = {});
/// The same for as long as `on_origin` returns true: after a false the run
/// stops at its next write, and `*stopped` says so (its result is then the
/// failed write, no end of linemac's).
RunResult TraceOriginsWhile(FileSystem& files, const std::string& input,
                            const std::function<bool(const Origin&)>& on_origin, const HashKey& key,
                            bool* stopped, ExpansionLimits limits = {});
/// The same, writing linemac's output to `output` through `files`.
RunResult TraceOrigins(FileSystem& files, const std::string& input, const std::string& output,
                       const std::function<void(const Origin&)>& on_origin, const HashKey& key,
                       ExpansionLimits limits = {});

}  // namespace linemac

#endif  // LINEMAC_LINE_MAP_H_
