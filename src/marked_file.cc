// The marked output's way to its file.
#include "marked_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "companion_platform.h"

namespace linemac {

namespace {

namespace fs = std::filesystem;

// The temporary files of earlier runs for `output`, which an interrupted run
// leaves: each has a random name, so no later run would ever reuse one.
void RemoveLeftovers(const std::string& output) {
  fs::path path = PathFromUtf8(output);
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path::string_type prefix = PathFromUtf8(TemporaryPrefix(output)).filename().native();
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().native().starts_with(prefix)) {
      std::error_code ignored;
      fs::remove(entry->path(), ignored);
    }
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
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(key.k1));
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
