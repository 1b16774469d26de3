// The run driver.
#include "core/run.h"

#include "core/failure.h"
#include "core/line_channel.h"
#include "core/preprocessor.h"

namespace linemac {

namespace {

struct Paths {
  std::string InputPath = "fin";
  std::string OutputPath = "fout";
};

Paths TakePaths(const std::vector<std::string>& arguments) {
  Paths paths;
  int taken = 0;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;  // an empty argument does not exist
    if (taken == 0) paths.InputPath = argument;
    if (taken == 1) paths.OutputPath = argument;
    if (++taken == 2) break;
  }
  return paths;
}

// The main loop: every line of the input file goes to ProcessLine, whose
// result is not looked at, so a stray #endmacro changes nothing here. With
// no observer to tell and the output written in blocks, the lines that
// ProcessLine would only copy or drop are passed by the channel itself, and
// a use it has found goes straight to the preprocessor's use.
void ProcessFile(LineChannel& channel, Preprocessor& preprocessor, bool observed) {
  if (!observed && !channel.output().flushes_each_line()) [[likely]] {
    preprocessor.ProcessPassedLines();
    return;
  }
  LineCursor cursor = FileSource;
  if (channel.passes_untold_lines()) {
    // The observer is told of no ordinary or empty line but the first: after
    // it, the lines up to the next one it is told of are passed each time.
    if (channel.AtEndOfInput()) return;
    if (!channel.SkipUntoldLine()) preprocessor.ProcessLine(channel.GetNextLine(cursor));
    for (;;) {
      channel.PassUntoldLines();
      if (channel.AtEndOfInput()) return;
      preprocessor.ProcessLine(channel.GetNextLine(cursor));
    }
  }
  if (channel.filters_lines()) {
    // The observer's filter leaves most comment lines untold: those are
    // dropped by their first bytes, as the directive rules would drop them.
    while (!channel.AtEndOfInput())
      if (!channel.SkipUntoldLine()) preprocessor.ProcessLine(channel.GetNextLine(cursor));
    return;
  }
  while (!channel.AtEndOfInput()) preprocessor.ProcessLine(channel.GetNextLine(cursor));
}

void RunFiles(const Paths& paths, FileSystem& files, ExpansionLimits limits, Observer* observer,
              const HashKey& key) {
  InputFile input(observer);
  input.Open(files, paths.InputPath);
  OutputFile output;  // only touched once the input is open
  output.Create(files, paths.OutputPath);
  BodyLines bodies;
  LineChannel channel(input, output, bodies);
  Preprocessor preprocessor(channel, bodies, limits, observer, key);
  ProcessFile(channel, preprocessor, observer != nullptr);
  output.Close();
  input.Close();
  preprocessor.ReleaseTables();
}

}  // namespace

RunResult Run(const std::vector<std::string>& arguments, FileSystem& files, ExpansionLimits limits,
              Observer* observer, const HashKey& key) {
  // On a failure the files and tables are released as the stack unwinds,
  // before the report is made; the output buffer is dropped, not written.
  return RunGuarded([&]() -> RunResult {
    try {
      RunFiles(TakePaths(arguments), files, limits, observer, key);
      return {};
    } catch (const IoFailure& failure) {
      return {kExitFailure, Failure::Io(failure)};
    } catch (const NestingTooDeep&) {
      return {kExitFailure, Failure::StackOverflow()};
    }
  });
}

}  // namespace linemac
