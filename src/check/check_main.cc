// linemac-check: reports what linemac would do silently to each FILE, as
// diagnostics that editors and CI parse. linemac itself is not changed.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/checker.h"
#include "check/output_format.h"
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
    "  --format=gcc     FILE:LINE:COL: warning: MESSAGE [TAG] (the default)\n"
    "  --format=json    one JSON object per line\n"
    "  --format=sarif   one SARIF 2.1.0 log of every FILE, for code scanning\n"
    "  --format=github  GitHub Actions workflow commands: ::warning file=...::MESSAGE\n"
    "  --werror         exit with status 1 on any warning\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "  --               end of options: every later argument is a FILE\n"
    "\n"
    "Exit status: 0 no warning, 1 a warning with --werror or any error, 2 bad usage.\n";
constexpr linemac::ProgramDescription kDescription{"linemac-check", kUsage,
                                                   linemac::kLinemacVersion};

int Usage(const std::string& problem) {
  return linemac::CompanionUsage(kDescription.name, problem);
}

// File names as this system writes them, for the formats that give them
// as URIs.
constexpr linemac::PathStyle kPaths =
    LINEMAC_WINDOWS_PATHS ? linemac::PathStyle::kWindows : linemac::PathStyle::kPosix;

constexpr std::string_view kFormatOption = "--format=";

struct Options {
  bool werror = false;
  linemac::OutputFormat format = linemac::OutputFormat::kGcc;
  std::vector<std::string> paths;
};

// The diagnostic for memory that runs out in a file's check.
linemac::Diagnostic OutOfMemory() {
  return {0, 0, linemac::Severity::kError, "out-of-memory", "Out of memory.", {}, {}};
}

// Checks one FILE and prints its diagnostics; the exit status it calls for.
int CheckOne(const Options& options, const std::string& path, linemac::FileSystem& files,
             linemac::DiagnosticWriter& writer, linemac::CompanionOutput& out) {
  std::string shown = linemac::ShownInput(path);
  const linemac::Diagnostic out_of_memory = OutOfMemory();
  linemac::OutOfMemoryReport::Prepare(writer.Last(shown, out_of_memory));
  linemac::CheckResult result = linemac::CheckFile(files, path, {}, linemac::SystemRandomKey());
  int status = kClean;
  for (const linemac::Diagnostic& diagnostic : result.diagnostics) {
    out.Print(writer.Next(shown, diagnostic));
    // After the first, a SARIF result needs a separator before it.
    if (writer.written() == 1)
      linemac::OutOfMemoryReport::Prepare(writer.Last(shown, out_of_memory));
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
        } else if (std::optional<linemac::OutputFormat> format =
                       option.starts_with(kFormatOption)
                           ? linemac::OutputFormatNamed(option.substr(kFormatOption.size()))
                           : std::nullopt) {
          options.format = *format;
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
  linemac::DiagnosticWriter writer(options.format, kPaths);
  // Memory that runs out before the first check is that check's, in a
  // SARIF log that is whole: with its opening until that is written.
  std::string start = writer.Start();
  std::string first_report = writer.Last(linemac::ShownInput(options.paths[0]), OutOfMemory());
  linemac::OutOfMemoryReport::Prepare(start + first_report);
  out.Print(start);
  linemac::OutOfMemoryReport::Prepare(std::move(first_report));
  int status = kClean;
  for (const std::string& path : options.paths) {
    try {
      if (CheckOne(options, path, *files, writer, out) != kClean) status = kFound;
    } catch (const std::bad_alloc&) {
      linemac::OutOfMemoryReport::Report();
    }
    if (out.failed()) break;  // nothing reaches the reader any more
  }
  out.Print(writer.Finish());
  return out.Finish(status);
}

}  // namespace

int main(int argc, char** argv) {
  return linemac::RunCompanion(kDescription.name, argc, argv, RealMain);
}
