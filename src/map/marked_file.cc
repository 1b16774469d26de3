// The marked output's way to its file.
#include "map/marked_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "companions/companion_platform.h"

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

// Writes the file at `from` into `to` in place, with linemac's reports for
// `to`.
RunResult CopyInPlace(FileSystem& files, const std::string& from, const std::string& to) {
  auto failed = [](CheckPoint point, IoError error) {
    return RunResult{kExitFailure, Failure::Io({point, error})};
  };
  std::unique_ptr<InputHandle> source;
  if (IoError error = files.OpenInput(from, &source); error.failed())
    return failed(CheckPoint::kCreateOutput, error);
  std::unique_ptr<OutputHandle> target;
  if (IoError error = files.CreateOutput(to, &target); error.failed())
    return failed(CheckPoint::kCreateOutput, error);
  std::vector<char> block(1 << 16);
  for (;;) {
    size_t got = 0;
    if (IoError error = source->Read(block.data(), block.size(), &got); error.failed())
      return failed(CheckPoint::kWriteLine, error);
    if (got == 0) break;
    if (IoError error = target->Write(block.data(), got); error.failed())
      return failed(CheckPoint::kWriteLine, error);
  }
  source->Close();
  if (IoError error = target->Close(); error.failed())
    return failed(CheckPoint::kCloseOutput, error);
  return {};
}

// Standard output as the run's output: each write's whole lines go on at
// once, through a pipe to the next tool as they are made; the end of an
// unfinished line waits for the rest of it, so that a console never gets
// half a character.
class StandardOutputHandle : public OutputHandle {
 public:
  explicit StandardOutputHandle(CompanionOutput& out) : out_(out) {}
  FileKind Kind() override { return FileKind::kPipe; }
  IoError Write(const char* data, size_t size) override {
    held_.append(data, size);
    if (size_t end = held_.rfind('\n'); end != std::string::npos) {
      out_.Print(std::string_view(held_).substr(0, end + 1));
      held_.erase(0, end + 1);
    }
    return Result();
  }
  IoError Close() override {
    out_.Print(held_);
    held_.clear();
    out_.Flush();
    return Result();
  }

 private:
  // The number a failed write to standard output ends the run with; its
  // report is CompanionOutput's, not linemac's.
  static constexpr int kFailedWrite = 5;
  IoError Result() const { return out_.failed() ? IoError::Other(kFailedWrite) : IoError::Ok(); }

  CompanionOutput& out_;
  std::string held_;
};

// The run's input from `files`, its output standard output.
class StandardOutputFiles : public FileSystem {
 public:
  StandardOutputFiles(FileSystem& files, CompanionOutput& out) : files_(files), out_(out) {}
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    return files_.OpenInput(path, file);
  }
  IoError CreateOutput(const std::string&, std::unique_ptr<OutputHandle>* file) override {
    *file = std::make_unique<StandardOutputHandle>(out_);
    return IoError::Ok();
  }

 private:
  FileSystem& files_;
  CompanionOutput& out_;
};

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
  std::error_code error;
  fs::file_status old = fs::status(output_path, error);
  bool existing = !error && fs::is_regular_file(old);
  // Never more readable than the file it replaces; a new name gets what
  // linemac would give it.
  unsigned mode = existing ? static_cast<unsigned>(old.permissions() & fs::perms::all) : 0666;
  std::optional<RemovedOnInterrupt> removed(std::in_place, temporary);
  if (!CreateNewFile(temporary, mode)) {
    // No room for a temporary file beside OUTPUT (a folder that may not be
    // written, a name too long): written in place, as linemac writes it.
    removed.reset();
    return WriteMarked(files, input, output, kind, shown, key);
  }
  RunResult run = WriteMarked(files, input, temporary, kind, shown, key);
  if (!run.failure) {
    if (existing) fs::permissions(temporary_path, old.permissions(), error);
    fs::rename(temporary_path, output_path, error);
    // A file that may be written but not replaced (another's, in a sticky
    // folder) takes the finished output in place.
    if (error) run = CopyInPlace(files, temporary, output);
  }
  fs::remove(temporary_path, error);
  return run;
}

RunResult WriteMarkedToStandardOutput(FileSystem& files, MarkerKind kind, const std::string& input,
                                      std::string_view shown, const HashKey& key,
                                      CompanionOutput& out) {
  StandardOutputFiles standard(files, out);
  return WriteMarked(standard, input, "-", kind, shown, key);
}

}  // namespace linemac
