// One run of linemac for the playground: its output and report, each output
// line's origin and the checker's diagnostics, from the companions' own code.
#include "web/playground.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "check/check_text.h"
#include "check/diagnostic.h"
#include "core/report.h"
#include "core/text_files.h"
#include "lsp/lsp_expansion.h"
#include "map/line_map.h"

namespace linemac {

namespace {

constexpr char kInput[] = "fin";
constexpr char kOutput[] = "fout";
// A hover's expansion: as many lines, each cut to as many bytes, as the
// language server shows.
constexpr size_t kExpansionLines = 40;
constexpr size_t kExpansionLineBytes = 200;

// The result is written by hand rather than through a JSON library: its
// strings keep bytes that are not UTF-8 as JsonString writes them, as
// linemac-map and linemac-check do, which a library would refuse or replace.
void AppendOrigin(std::string& json, const Origin& origin) {
  json += "{\"output\":" + std::to_string(origin.output_line) +
          ",\"line\":" + std::to_string(origin.input_line) + "," + OriginUsesJson(origin) + "}";
}

void AppendDiagnostic(std::string& json, const Diagnostic& diagnostic) {
  json += "{\"line\":" + std::to_string(diagnostic.line) +
          ",\"column\":" + std::to_string(diagnostic.column) +
          ",\"length\":" + std::to_string(diagnostic.length) +
          ",\"severity\":" + JsonString(SeverityName(diagnostic.severity)) +
          ",\"tag\":" + JsonString(diagnostic.tag) +
          ",\"message\":" + JsonString(diagnostic.message) + ",\"notes\":[";
  for (size_t i = 0; i < diagnostic.notes.size(); ++i) {
    const DiagnosticNote& note = diagnostic.notes[i];
    json += std::string(i ? "," : "") + "{\"line\":" + std::to_string(note.line) +
            ",\"message\":" + JsonString(note.message) + "}";
  }
  json += "]";
  if (diagnostic.fix) {
    const DiagnosticFix& fix = *diagnostic.fix;
    json += ",\"fix\":{\"begin\":" + std::to_string(fix.begin) +
            ",\"end\":" + std::to_string(fix.end) +
            ",\"replacement\":" + JsonString(fix.replacement) +
            ",\"title\":" + JsonString(fix.title) + "}";
  }
  json += "}";
}

}  // namespace

PlaygroundResult RunPlayground(std::string_view input, const HashKey& key, size_t output_limit,
                               size_t origin_limit) {
  PlaygroundResult result;
  std::string& json = result.json;
  json = "{\"origins\":[";
  size_t origins = 0;
  TextFileSystem files(kInput, input, output_limit);
  RunResult run = RunGuarded([&] {
    return TraceOrigins(
        files, kInput, kOutput,
        [&](const Origin& origin) {
          if (origins++ >= origin_limit) return;
          if (origins > 1) json += ',';
          AppendOrigin(json, origin);
        },
        key);
  });
  result.output = files.TakeOutput(kOutput);
  json += "],\"more_origins\":" + std::to_string(origins - std::min(origins, origin_limit)) +
          ",\"status\":" + std::to_string(run.status) + ",\"report\":" +
          JsonString(run.failure ? FormatReport(*run.failure, "linemac") : std::string());

  CheckResult check = CheckText(input, key);
  json += ",\"diagnostics\":[";
  for (size_t i = 0; i < check.diagnostics.size(); ++i) {
    if (i) json += ',';
    AppendDiagnostic(json, check.diagnostics[i]);
  }
  json += "],\"omitted\":" + std::to_string(check.omitted) + "}";
  return result;
}

std::string PlaygroundExpansion(std::string_view input, int64_t line, const HashKey& key) {
  std::vector<std::string> lines =
      UseExpansion(input, line - 1, CheckLimits{}, key, kExpansionLines, kExpansionLineBytes);
  std::string json = "[";
  for (size_t i = 0; i < lines.size(); ++i) json += (i ? "," : "") + JsonString(lines[i]);
  return json + "]";
}

}  // namespace linemac
