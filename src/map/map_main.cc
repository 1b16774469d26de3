// linemac-map: where each line of linemac's output comes from, as a map, as
// line markers for the next tool, or as that tool's messages rewritten.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostic.h"
#include "companions/companion.h"
#include "companions/companion_platform.h"
#include "companions/excerpt.h"
#include "companions/shown_input.h"
#include "companions/version.h"
#include "core/file.h"
#include "core/random_key.h"
#include "core/report.h"
#include "map/line_map.h"
#include "map/marked_file.h"
#include "map/remap.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = linemac::kCompanionFailure;
constexpr int kToolNotRun = 126;
constexpr int kToolNotFound = 127;
constexpr std::string_view kProgram = "linemac-map";
constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kStandardOutput = "-";

constexpr std::string_view kUsage =
    "Usage: linemac-map [OPTION]... INPUT\n"
    "  or:  linemac-map --markers=cpp|gas|nasm INPUT OUTPUT\n"
    "  or:  linemac-map --remap INPUT OUTPUT [TOOL-OUTPUT]\n"
    "  or:  linemac-map --run INPUT OUTPUT -- TOOL [ARGUMENT]...\n"
    "Tells where each line of linemac's output of INPUT comes from.\n"
    "\n"
    "Without a mode, prints the line map: one JSON object per output line with the\n"
    "input line it came from and the uses that replayed it, innermost first.\n"
    "  --markers=KIND  write linemac's output of INPUT to OUTPUT with line markers\n"
    "                  for the C preprocessor (cpp), GNU as (gas) or nasm\n"
    "  --remap         rewrite the messages of a tool that read OUTPUT (from\n"
    "                  TOOL-OUTPUT, or standard input) to name INPUT's lines\n"
    "  --run           run TOOL, which reads OUTPUT, and rewrite its standard output\n"
    "                  and error as --remap does; exit with its status\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "With INPUT (or TOOL-OUTPUT) -, reads standard input; --markers with OUTPUT -\n"
    "writes standard output.\n"
    "\n"
    "Exit status: 0 done, 1 a failure (linemac's report, as linemac gives it), 2 bad usage;\n"
    "with --run, the tool's status.\n";
constexpr linemac::ProgramDescription kDescription{kProgram, kUsage, linemac::kLinemacVersion};

int Usage(const std::string& problem) { return linemac::CompanionUsage(kProgram, problem); }

// The report linemac gives for `failure`, this program's name in it.
void PrintReport(const linemac::Failure& failure, linemac::CompanionOutput& out) {
  linemac::ReportBuffer report(failure, kProgram);
  out.Print(report.text());
}

int PrintMap(const std::string& input, linemac::CompanionOutput& out) {
  std::unique_ptr<linemac::FileSystem> files = linemac::CompanionFiles();
  std::string shown = linemac::ShownInput(input);
  bool stopped = false;
  linemac::RunResult run = linemac::TraceOriginsWhile(
      *files, input,
      [&](const linemac::Origin& origin) {
        out.Print(linemac::OriginJson(shown, origin));
        return !out.failed();
      },
      linemac::SystemRandomKey(), &stopped);
  if (!run.failure || stopped) return kDone;  // a failed write: Finish reports it
  linemac::CompanionError(std::string(kProgram) + ": " + shown + ": " +
                          linemac::ReportMessage(*run.failure) + "\n");
  return kFailed;
}

int WriteMarkers(linemac::MarkerKind kind, const std::string& input, const std::string& output,
                 linemac::CompanionOutput& out) {
  std::unique_ptr<linemac::FileSystem> files = linemac::CompanionFiles();
  std::string shown = linemac::ShownInput(input);
  if (!linemac::MarkersCanName(kind, shown)) {
    linemac::CompanionError(
        "linemac-map: nasm cannot read a file name with a control character"
        " in its markers: " +
        linemac::Quote(shown) + "\n");
    return kFailed;
  }
  if (output == kStandardOutput) {
    // Standard output carries the marked lines, so linemac's report goes on
    // standard error; a failed write is Finish's to report.
    linemac::RunResult run = linemac::WriteMarkedToStandardOutput(*files, kind, input, shown,
                                                                  linemac::SystemRandomKey(), out);
    if (!run.failure || out.failed()) return run.failure ? kFailed : kDone;
    linemac::ReportBuffer report(*run.failure, kProgram);
    linemac::CompanionError(report.text());
    return kFailed;
  }
  linemac::RunResult run =
      linemac::WriteMarkedFile(*files, kind, input, output, shown, linemac::SystemRandomKey());
  if (!run.failure) return kDone;
  PrintReport(*run.failure, out);
  return kFailed;
}

// The origins of `wanted` output lines. The first lookup runs linemac to its
// end, so that a failed run is reported once, with the status it gives; the
// later ones stop after the last line wanted.
class OriginLookup {
 public:
  OriginLookup(const std::string& input, int& status) : input_(input), status_(status) {}

  std::map<int64_t, linemac::Origin> operator()(const std::set<int64_t>& wanted) {
    std::map<int64_t, linemac::Origin> origins;
    std::unique_ptr<linemac::FileSystem> files = linemac::CompanionFiles();
    bool to_the_end = first_;
    bool stopped = false;
    linemac::RunResult run = linemac::TraceOriginsWhile(
        *files, input_,
        [&](const linemac::Origin& origin) {
          if (wanted.count(origin.output_line)) origins.emplace(origin.output_line, origin);
          return to_the_end || (!wanted.empty() && origin.output_line < *wanted.rbegin());
        },
        linemac::SystemRandomKey(), &stopped);
    if (first_ && run.failure) {
      linemac::CompanionError(std::string(kProgram) + ": " + input_ + ": " +
                              linemac::ReportMessage(*run.failure) + "\n");
      status_ = kFailed;
    }
    first_ = false;
    return origins;
  }
  // Runs linemac to its end where no lookup has, so that a failed run is
  // reported even when no message names an output line.
  void Finish() {
    if (first_) (*this)({});
  }

 private:
  const std::string& input_;
  int& status_;
  bool first_ = true;
};

// Reads the messages as they come and writes them rewritten: a pause in the
// messages on standard input writes what is held.
int RemapMessages(const std::string& input, const std::string& output,
                  const std::string& messages_path, linemac::CompanionOutput& out) {
  std::unique_ptr<linemac::FileSystem> files = linemac::CompanionFiles();
  std::unique_ptr<linemac::InputHandle> messages;
  std::string shown = linemac::ShownInput(messages_path);
  auto failed = [&](linemac::CheckPoint point, linemac::IoError error) {
    linemac::CompanionError(std::string(kProgram) + ": " + shown + ": " +
                            linemac::ReportMessage(linemac::Failure::Io({point, error})) + "\n");
    return kFailed;
  };
  if (linemac::IoError error = files->OpenInput(messages_path, &messages); error.failed())
    return failed(linemac::CheckPoint::kOpenInput, error);
  int status = kDone;
  // What has passed is written before a lookup, which may take long.
  linemac::MessageRemapper remapper(
      input, output,
      [&, lookup = OriginLookup(input, status)](const std::set<int64_t>& wanted) mutable {
        out.Flush();
        return lookup(wanted);
      },
      [&](std::string_view text) { out.Print(text); });
  std::vector<char> block(1 << 16);
  for (size_t got = 1; got > 0 && !out.failed();) {
    if (linemac::IoError error = messages->Read(block.data(), block.size(), &got); error.failed()) {
      remapper.Flush(true);
      return failed(linemac::CheckPoint::kReadLine, error);
    }
    remapper.Add(std::string_view(block.data(), got));
    if (messages_path == kStandardInput && !linemac::StandardInputWaiting()) {
      remapper.Flush(false);
      out.Flush();
    }
  }
  remapper.Flush(true);
  return status;
}

// Runs the tool in `command` and writes its standard output and error, each
// rewritten as --remap rewrites messages, on this program's own; a pause in
// either writes what is held. Ends with the tool's status, or with the
// mapping's failure after a tool that succeeded.
int RunAndRemap(const std::string& input, const std::string& output,
                const std::vector<std::string>& command, linemac::CompanionOutput& out) {
  int status = kDone;
  // One lookup for both streams, so that a failed run is reported once.
  OriginLookup lookup(input, status);
  auto looked_up = [&](const std::set<int64_t>& wanted) {
    out.Flush();
    return lookup(wanted);
  };
  linemac::MessageRemapper remapped_output(input, output, looked_up,
                                           [&](std::string_view text) { out.Print(text); });
  linemac::MessageRemapper remapped_errors(
      input, output, looked_up, [](std::string_view text) { linemac::CompanionError(text); });
  linemac::ToolRun run = linemac::RunTool(
      command, [&](linemac::StandardStream stream, std::string_view bytes, bool more) {
        linemac::MessageRemapper& remapper =
            stream == linemac::StandardStream::kOutput ? remapped_output : remapped_errors;
        remapper.Add(bytes);
        if (!more) {
          remapper.Flush(false);
          out.Flush();
        }
      });
  remapped_output.Flush(true);
  remapped_errors.Flush(true);
  if (run.error == ENOSYS) {
    linemac::CompanionError(std::string(kProgram) + ": --run is not available in this build\n");
    return kFailed;
  }
  if (run.error != 0) {
    linemac::CompanionError(std::string(kProgram) + ": " + command[0] + ": " +
                            std::strerror(run.error) + "\n");
    // A shell's statuses for a command it cannot find and one it cannot run.
    return run.error == ENOENT ? kToolNotFound : kToolNotRun;
  }
  lookup.Finish();
  return run.status != 0 ? run.status : status;
}

int RealMain(int argc, char** argv) {
  linemac::CompanionOutput out(kProgram);
  std::optional<linemac::MarkerKind> markers;
  bool remap = false;
  bool run = false;
  std::optional<std::string> bad_kind;
  linemac::CompanionArguments arguments =
      linemac::ReadCompanionArguments(argc, argv, kDescription, out, [&](std::string_view option) {
        constexpr std::string_view kMarkers = "--markers=";
        if (option.starts_with(kMarkers)) {
          markers = linemac::MarkerKindNamed(option.substr(kMarkers.size()));
          if (!markers) bad_kind = std::string(option.substr(kMarkers.size()));
          return true;
        }
        remap = remap || option == "--remap";
        run = run || option == "--run";
        return option == "--remap" || option == "--run";
      });
  if (arguments.finished) return *arguments.finished;
  if (bad_kind) return Usage("unknown marker kind '" + *bad_kind + "'");
  const std::vector<std::string>& operands = arguments.operands;
  for (const std::string& operand : operands)
    if (operand.empty()) return Usage("an empty file name");
  if (int{markers.has_value()} + int{remap} + int{run} > 1)
    return Usage("give one of --markers, --remap and --run");
  int status;
  if (markers) {
    if (operands.size() != 2) return Usage("--markers takes INPUT and OUTPUT");
    status = WriteMarkers(*markers, operands[0], operands[1], out);
  } else if (remap) {
    if (operands.size() < 2 || operands.size() > 3)
      return Usage("--remap takes INPUT, OUTPUT and at most one TOOL-OUTPUT");
    status = RemapMessages(operands[0], operands[1],
                           operands.size() == 3 ? operands[2] : std::string(kStandardInput), out);
  } else if (run) {
    if (operands.size() < 3) return Usage("--run takes INPUT, OUTPUT, then -- and the TOOL to run");
    status = RunAndRemap(operands[0], operands[1],
                         std::vector<std::string>(operands.begin() + 2, operands.end()), out);
  } else {
    if (operands.size() != 1) return Usage("give one INPUT");
    status = PrintMap(operands[0], out);
  }
  return out.Finish(status);
}

}  // namespace

int main(int argc, char** argv) { return linemac::RunCompanion(kProgram, argc, argv, RealMain); }
