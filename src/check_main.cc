// linemac-check: reports what linemac would do silently to each FILE, as
// diagnostics that editors and CI parse. linemac itself is not changed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "checker.h"
#include "file.h"
#include "process_setup.h"
#include "random_key.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;  // warnings with --werror, any error, or a failed write
constexpr int kBadUsage = 2;
constexpr std::string_view kVersion = "linemac-check 1.0.0";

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
    "\n"
    "Exit status: 0 no warning, 1 a warning with --werror or any error, 2 bad usage.\n";

void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int Usage(const std::string& problem) {
  std::fprintf(stderr, "linemac-check: %s\nTry 'linemac-check --help'.\n", problem.c_str());
  return kBadUsage;
}

// Everything printed must have reached standard output: a full disk or a
// closed pipe is a failure of the check, said on standard error.
int Flushed(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  int number = errno;
  std::fprintf(stderr, "linemac-check: error writing standard output: %s\n", std::strerror(number));
  return kFound;
}

// Where memory runs out, the file being checked gets the out-of-memory error
// and the check ends with status 1. A reserve freed at the first shortage
// lets the check unwind and report what it found; a second shortage writes
// the error prepared for the file, allocating nothing.
class OutOfMemory {
 public:
  // Made before the handler is installed; making it allocates nothing.
  static OutOfMemory& Instance() {
    static OutOfMemory instance;
    return instance;
  }
  // Called before each file: what to write for it, and a new reserve.
  void Prepare(std::string report) {
    report_ = std::move(report);
    if (!reserve_) reserve_ = std::malloc(kReserve);
  }
  [[noreturn]] void Report() const {
    std::string_view report = report_.empty() ? kUnprepared : std::string_view(report_);
    std::fflush(stdout);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    std::_Exit(kFound);
  }
  static void Handler() {
    OutOfMemory& self = Instance();
    if (!self.reserve_) self.Report();
    std::free(self.reserve_);
    self.reserve_ = nullptr;
    throw std::bad_alloc();
  }

 private:
  static constexpr size_t kReserve = 4 << 20;
  static constexpr std::string_view kUnprepared =
      "linemac-check: error: Out of memory. [out-of-memory]\n";
  std::string report_;
  void* reserve_ = nullptr;
};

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
int CheckOne(const Options& options, const std::string& path, linemac::FileSystem& files) {
  std::string shown = path == "-" ? "<stdin>" : path;
  linemac::Diagnostic out_of_memory{
      0, 0, linemac::Severity::kError, "out-of-memory", "Out of memory.", {}};
  OutOfMemory::Instance().Prepare(Format(options, shown, out_of_memory));
  linemac::CheckResult result;
  if (path == "-") {
    std::unique_ptr<linemac::InputHandle> input;
    linemac::IoError error = linemac::OpenStandardInput(&input);
    if (error.failed()) {
      std::fprintf(stderr, "linemac-check: cannot read standard input: %s\n",
                   std::strerror(error.code));
      return kFound;
    }
    result = linemac::CheckInput(std::move(input), {}, linemac::SystemRandomKey());
  } else {
    result = linemac::CheckFile(files, path, {}, linemac::SystemRandomKey());
  }
  int status = kClean;
  for (const linemac::Diagnostic& diagnostic : result.diagnostics) {
    Print(Format(options, shown, diagnostic));
    if (diagnostic.severity == linemac::Severity::kError) status = kFound;
    if (diagnostic.severity == linemac::Severity::kWarning && options.werror) status = kFound;
  }
  if (result.omitted > 0) {
    std::fprintf(stderr, "linemac-check: %s: %zu more diagnostics not shown\n", shown.c_str(),
                 result.omitted);
  }
  return status;
}

int RealMain(int argc, char** argv) {
  Options options;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (options_done || argument == "-" || !argument.starts_with("-")) {
      options.paths.emplace_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help") {
      Print(kUsage);
      return Flushed(kClean);
    } else if (argument == "--version") {
      Print(kVersion);
      Print("\n");
      return Flushed(kClean);
    } else if (argument == "--werror") {
      options.werror = true;
    } else if (argument == "--format=gcc") {
      options.json = false;
    } else if (argument == "--format=json") {
      options.json = true;
    } else {
      return Usage("unknown option '" + std::string(argument) + "'");
    }
  }
  if (options.paths.empty()) return Usage("no FILE given");
  for (const std::string& path : options.paths)
    if (path.empty()) return Usage("an empty FILE name");

  auto files = linemac::CreateFileSystem();
  int status = kClean;
  for (const std::string& path : options.paths) {
    try {
      if (CheckOne(options, path, *files) != kClean) status = kFound;
    } catch (const std::bad_alloc&) {
      OutOfMemory::Instance().Report();
    }
    // No use going on when nothing reaches the reader.
    if (std::ferror(stdout)) break;
  }
  return Flushed(status);
}

}  // namespace

int main(int argc, char** argv) {
  linemac::PrepareProcess();
  // A closed pipe is a failed write, reported, not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  OutOfMemory::Instance();
  std::set_new_handler(OutOfMemory::Handler);
  try {
    return RealMain(argc, argv);
  } catch (const std::bad_alloc&) {
    OutOfMemory::Instance().Report();
  }
}
