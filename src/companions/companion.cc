// The companions' shared set-up, output and out-of-memory report.
#include "companions/companion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "companions/companion_platform.h"
#include "core/process_setup.h"

namespace linemac {

namespace {

// Runs a companion's main inside a process prepared for it, and turns a failed write or a lack of
// memory into a message and an exit status. RunCompanion sets the process up, hands real_main its
// arguments and catches the std::bad_alloc that the new-handler throws. The handler, Prepare and
// Report share one static state: a prepared text, a stream and a block of 4 << 20 = 4194304 bytes
// that is given back at the first shortage. StartCompanion must come first, since it fills in that
// state before it installs the handler. CompanionOutput keeps its own error, which Finish turns
// into the final status.
constexpr size_t kReserve = 4 << 20;
constexpr std::string_view kUnprepared = "error: Out of memory. [out-of-memory]\n";

// The one state the new-handler reaches. Making it allocates nothing, and it
// is made before the handler is installed.
struct Shortage {
  std::string_view program;  // what the report names before any was prepared
  std::string report;
  StandardStream stream = StandardStream::kOutput;  // where the report goes
  void* reserve = nullptr;
};

Shortage& TheShortage() {
  static Shortage shortage;
  return shortage;
}

class CompanionFileSystem : public FileSystem {
 public:
  // Only inputs treat "-" specially; CreateOutput passes the same name on as an ordinary path.
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    if (path == "-") return OpenStandardInput(file);
    return system_->OpenInput(path, file);
  }
  IoError CreateOutput(const std::string& path, std::unique_ptr<OutputHandle>* file) override {
    return system_->CreateOutput(path, file);
  }

 private:
  std::unique_ptr<FileSystem> system_ = CreateUtf8FileSystem();
};

}  // namespace

std::unique_ptr<FileSystem> CompanionFiles() { return std::make_unique<CompanionFileSystem>(); }

void StartCompanion(std::string_view program, StandardStream report_on) {
  PrepareProcess();
  ReportBrokenPipes();
  ReportFileSizeLimit();
  UseBinaryStandardStreams();
  TheShortage().program = program;
  TheShortage().stream = report_on;
  std::set_new_handler(OutOfMemoryReport::Handler);
  // An empty report selects the PROGRAM form in Report; this call also takes the first reserve.
  OutOfMemoryReport::Prepare({});
}

int RunCompanion(std::string_view program, int argc, char** argv,
                 int (*real_main)(int argc, char** argv), StandardStream report_on) {
  StartCompanion(program, report_on);
  try {
    // The arguments in UTF-8 wherever the system has them wider.
    std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    // The pointers lead into the strings of `arguments`, which must neither change nor go while
    // real_main runs.
    std::vector<char*> words;
    for (std::string& argument : arguments) words.push_back(argument.data());
    // Keeps the convention that argv[argc] is null; the count passed below leaves this entry out.
    words.push_back(nullptr);
    return real_main(static_cast<int>(arguments.size()), words.data());
  } catch (const std::bad_alloc&) {
    // Does not return, so this path needs no status.
    OutOfMemoryReport::Report();
  }
}

void CompanionError(std::string_view text) {
  bool written = false;
  if (!WriteToConsole(StandardStream::kError, text, &written))
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int CompanionUsage(std::string_view program, std::string_view problem) {
  std::string name(program);
  CompanionError(name + ": " + std::string(problem) + "\nTry '" + name + " --help'.\n");
  return kCompanionBadUsage;
}

CompanionArguments ReadCompanionArguments(int argc, char** argv, const ProgramDescription& program,
                                          CompanionOutput& out,
                                          const std::function<bool(std::string_view)>& option) {
  CompanionArguments arguments;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // Tested first, so that after "--" even "--help" is an operand: `a -- --help` gives the
    // operands "a" and "--help".
    if (options_done || argument == "-" || !argument.starts_with("-")) {
      arguments.operands.emplace_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help") {
      out.Print(program.usage);
      // 0, or kCompanionFailure where the text could not be written; later words are not looked
      // at.
      arguments.finished = out.Finish(0);
      return arguments;
    } else if (argument == "--version") {
      out.Print(std::string(program.name) + " " + std::string(program.version) + "\n");
      arguments.finished = out.Finish(0);
      return arguments;
    } else if (!option(argument)) {
      arguments.finished =
          CompanionUsage(program.name, "unknown option '" + std::string(argument) + "'");
      return arguments;
    }
  }
  return arguments;
}

void CompanionOutput::Print(std::string_view text) {
  if (failed()) return;
  bool written = false;
  if (WriteToConsole(StandardStream::kOutput, text, &written)) {
    Check(written);
  } else {
    // A full count may mean only that the bytes reached stdio's buffer; their failure can then
    // show first in Flush.
    Check(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
  }
}

void CompanionOutput::Flush() {
  if (!failed()) Check(std::fflush(stdout) == 0);
}

void CompanionOutput::Check(bool written) {
  // Asked right after the failed write, before another call can change errno; later failures do
  // not replace the first reason.
  if (!written && error_ == 0) error_ = LastWriteError();
}

int CompanionOutput::Finish(int status) {
  Flush();
  if (!failed()) return status;
  std::string_view program = program_;
  CompanionError(std::string(program) +
                 ": error writing standard output: " + std::strerror(error_) + "\n");
  return kCompanionFailure;
}

void OutOfMemoryReport::Prepare(std::string report) {
  Shortage& shortage = TheShortage();
  shortage.report = std::move(report);
  // malloc does not call the new-handler, so a failure here just leaves the reserve null, and the
  // next shortage reports at once. An unused reserve is kept for the next piece of work.
  if (!shortage.reserve) shortage.reserve = std::malloc(kReserve);
}

void OutOfMemoryReport::Report() {
  const Shortage& shortage = TheShortage();
  // Output already buffered goes out ahead of the report.
  std::fflush(stdout);
  FILE* file = shortage.stream == StandardStream::kError ? stderr : stdout;
  if (shortage.report.empty()) {
    std::fwrite(shortage.program.data(), 1, shortage.program.size(), file);
    std::fwrite(": ", 1, 2, file);
    std::fwrite(kUnprepared.data(), 1, kUnprepared.size(), file);
  } else {
    std::fwrite(shortage.report.data(), 1, shortage.report.size(), file);
  }
  std::fflush(file);
  // _Exit runs no destructors or atexit functions and need not flush stdio, hence the flush before
  // it.
  std::_Exit(kCompanionFailure);
}

void OutOfMemoryReport::Handler() {
  Shortage& shortage = TheShortage();
  // Null when the reserve was spent since the last Prepare or could not be had: nothing is left to
  // unwind with.
  if (!shortage.reserve) Report();
  std::free(shortage.reserve);
  shortage.reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace linemac
