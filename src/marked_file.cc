// The marked output's way to its file.
#include "marked_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "companion_platform.h"

namespace linemac {

namespace {

namespace fs = std::filesystem;

// The digits of a temporary file's random part.
constexpr size_t kRandomDigits = 16;

// Whether `name` is a temporary file's name after `prefix`: the prefix and
// exactly the random part's digits.
bool IsTemporaryName(const fs::path::string_type& name, const fs::path::string_type& prefix) {
  if (name.size() != prefix.size() + kRandomDigits || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The temporary files of earlier runs for `output`, which an interrupted run
// leaves: each has a random name, so no later run would ever reuse one. A
// run still writing one holds it, and keeps it.
void RemoveLeftovers(const std::string& output) {
  fs::path path = PathFromUtf8(output);
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path::string_type prefix = PathFromUtf8(TemporaryPrefix(output)).filename().native();
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    if (IsTemporaryName(entry->path().filename().native(), prefix))
      RemoveIfAbandoned(entry->path());
  }
}

}  // namespace

std::string TemporaryPrefix(const std::string& output) { return output + ".linemac-map-tmp-"; }

RunResult WriteMarkedFile(FileSystem& files, MarkerKind kind, const std::string& input,
                          const std::string& output, std::string_view shown, const HashKey& key) {
  std::error_code same_error;
  if (input != "-" && fs::equivalent(PathFromUtf8(input), PathFromUtf8(output), same_error)) {
    // As linemac: the output would overwrite the input.
    return {kExitFailure,
            Failure::Io({CheckPoint::kCreateOutput, IoError::Other(kSharingViolation)})};
  }
  RemoveLeftovers(output);
  if (!ReplaceableByRename(output)) return WriteMarked(files, input, output, kind, shown, key);

  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%0*llx", static_cast<int>(kRandomDigits),
                static_cast<unsigned long long>(key.k1));
  std::string temporary = TemporaryPrefix(output) + suffix;
  fs::path temporary_path = PathFromUtf8(temporary);
  fs::path output_path = PathFromUtf8(output);
  RemovedOnInterrupt removed(temporary);
  RunResult run = WriteMarked(files, input, temporary, kind, shown, key);
  std::error_code error;
  if (!run.failure) {
    fs::file_status old = fs::status(output_path, error);
    if (!error && fs::is_regular_file(old))
      fs::permissions(temporary_path, old.permissions(), error);
    fs::rename(temporary_path, output_path, error);
    if (error)
      run = {kExitFailure, Failure::Io({CheckPoint::kCloseOutput, IoError::Other(error.value())})};
  }
  if (run.failure) fs::remove(temporary_path, error);
  return run;
}

}  // namespace linemac
