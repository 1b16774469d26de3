// linemac-check: reports what linemac would do silently to each FILE, as
// diagnostics that editors and CI parse. linemac itself is not changed.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checker.h"
#include "file.h"
#include "random_key.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;  // warnings with --werror, or any error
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

}  // namespace

int main(int argc, char** argv) {
  bool werror = false;
  bool json = false;
  bool options_done = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (options_done || argument == "-" || !argument.starts_with("-")) {
      paths.emplace_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help") {
      Print(kUsage);
      return kClean;
    } else if (argument == "--version") {
      Print(kVersion);
      Print("\n");
      return kClean;
    } else if (argument == "--werror") {
      werror = true;
    } else if (argument == "--format=gcc") {
      json = false;
    } else if (argument == "--format=json") {
      json = true;
    } else {
      return Usage("unknown option '" + std::string(argument) + "'");
    }
  }
  if (paths.empty()) return Usage("no FILE given");

  auto files = linemac::CreateFileSystem();
  int status = kClean;
  for (const std::string& path : paths) {
    if (path.empty()) return Usage("an empty FILE name");
    std::string shown = path == "-" ? "<stdin>" : path;
    linemac::CheckResult result = linemac::CheckFile(*files, path == "-" ? "/dev/stdin" : path, {},
                                                     linemac::SystemRandomKey());
    for (const linemac::Diagnostic& diagnostic : result.diagnostics) {
      Print(json ? linemac::FormatJson(shown, diagnostic) : linemac::FormatGcc(shown, diagnostic));
      if (diagnostic.severity == linemac::Severity::kError) status = kFound;
      if (diagnostic.severity == linemac::Severity::kWarning && werror) status = kFound;
    }
    if (result.omitted > 0) {
      std::fprintf(stderr, "linemac-check: %s: %zu more diagnostics not shown\n", shown.c_str(),
                   result.omitted);
    }
  }
  return status;
}
