// linemac-check: reports what linemac would do silently to each FILE, as
// diagnostics that editors and CI parse. linemac itself is not changed.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "check/checker.h"
#include "companions/companion.h"
#include "companions/shown_input.h"
#include "companions/version.h"
#include "core/file.h"
#include "core/random_key.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = linemac::kCompanionFailure;  // warnings with --werror, any error

constexpr std::string_view kUsage =
    "Usage: linemac-check [OPTION]... FILE...\n"
    "Reports, for each FILE of linemac input, what linemac would do to it without a word:\n"
    "dropped near-directives, bodies that do not end, undefined or redefined macros,\n"
    "bad escapes, lost arguments, odd bytes and runaway recursion.\n"
    "With FILE -, reads standard input.\n"
    "\n"
    "  --format=gcc   FILE:LINE:COL: warning: MESSAGE [TAG] (the default)\n"
    "  --format=json  one JSON object per line\n"
    "  --werror       exit with status 1 on any warning\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of options: every later argument is a FILE\n"
    "\n"
    "Exit status: 0 no warning, 1 a warning with --werror or any error, 2 bad usage.\n";
constexpr linemac::ProgramDescription kDescription{"linemac-check", kUsage,
                                                   linemac::kLinemacVersion};

int Usage(const std::string& problem) {
  return linemac::CompanionUsage(kDescription.name, problem);
}

struct Options {
  bool werror = false;
  bool json = false;
  std::vector<std::string> paths;
};

std::string Format(const Options& options, std::string_view file,
                   const linemac::Diagnostic& diagnostic) {
  return options.json ? linemac::FormatJson(file, diagnostic)
                      : linemac::FormatGcc(file, diagnostic);
}

// Checks one FILE and prints its diagnostics; the exit status it calls for.
int CheckOne(const Options& options, const std::string& path, linemac::FileSystem& files,
             linemac::CompanionOutput& out) {
  std::string shown = linemac::ShownInput(path);
  linemac::Diagnostic out_of_memory{
      0, 0, linemac::Severity::kError, "out-of-memory", "Out of memory.", {}};
  linemac::OutOfMemoryReport::Prepare(Format(options, shown, out_of_memory));
  linemac::CheckResult result = linemac::CheckFile(files, path, {}, linemac::SystemRandomKey());
  int status = kClean;
  for (const linemac::Diagnostic& diagnostic : result.diagnostics) {
    out.Print(Format(options, shown, diagnostic));
    if (diagnostic.severity == linemac::Severity::kError) status = kFound;
    if (diagnostic.severity == linemac::Severity::kWarning && options.werror) status = kFound;
  }
  if (result.omitted > 0) {
    linemac::CompanionError(std::string(kDescription.name) + ": " + shown + ": " +
                            std::to_string(result.omitted) + " more diagnostics not shown\n");
  }
  return status;
}

int RealMain(int argc, char** argv) {
  linemac::CompanionOutput out(kDescription.name);
  Options options;
  linemac::CompanionArguments arguments =
      linemac::ReadCompanionArguments(argc, argv, kDescription, out, [&](std::string_view option) {
        if (option == "--werror") {
          options.werror = true;
        } else if (option == "--format=gcc" || option == "--format=json") {
          options.json = option == "--format=json";
        } else {
          return false;
        }
        return true;
      });
  if (arguments.finished) return *arguments.finished;
  options.paths = std::move(arguments.operands);
  if (options.paths.empty()) return Usage("no FILE given");
  for (const std::string& path : options.paths)
    if (path.empty()) return Usage("an empty FILE name");

  auto files = linemac::CompanionFiles();
  int status = kClean;
  for (const std::string& path : options.paths) {
    try {
      if (CheckOne(options, path, *files, out) != kClean) status = kFound;
    } catch (const std::bad_alloc&) {
      linemac::OutOfMemoryReport::Report();
    }
    if (out.failed()) break;  // nothing reaches the reader any more
  }
  return out.Finish(status);
}

}  // namespace

int main(int argc, char** argv) {
  return linemac::RunCompanion(kDescription.name, argc, argv, RealMain);
}
