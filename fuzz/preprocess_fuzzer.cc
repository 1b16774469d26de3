// Runs the whole preprocessor on arbitrary bytes in memory and checks what
// must hold for any input: output lines end in CR LF and hold no other CR or
// LF, a run either completes or ends in one of its own reports, and the
// reference model gives the same bytes and the same end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_text.h"
#include "core/line_channel.h"
#include "core/preprocess_text.h"
#include "core/text_files.h"
#include "lsp/lsp_document.h"
#include "map/line_map.h"
#include "marked_output.h"
#include "reference_model.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr size_t kMaxOutput = 64 << 10;
// Runaway recursion meets these bounds in a moment, not after 100,000 levels.
constexpr linemac::ExpansionLimits kLimits{2'000, 16 << 20};
constexpr uint64_t kMaxReplayedLines = 200'000;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every CR is followed by an LF and every LF preceded by a CR. A run cut short
// may end between the two bytes of a line end.
void CheckLineEnds(std::string_view output, bool complete) {
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r') Check(i + 1 < output.size() ? output[i + 1] == '\n' : !complete);
    if (output[i] == '\n') Check(i > 0 && output[i - 1] == '\r');
  }
  if (complete) Check(output.empty() || output.ends_with("\r\n"));
}

// The checker runs the same core: it never crashes, every diagnostic and note
// stands on a line of the input with a column inside it, and it reports
// runaway recursion exactly where linemac ends with "Stack overflow", unless
// its own bound on replayed lines stopped it first.
void CheckDiagnostics(std::string_view input, const linemac::TextResult& run) {
  linemac::CheckResult check =
      linemac::CheckText(input, linemac::HashKey{9, 10}, {kLimits, kMaxReplayedLines});
  std::vector<size_t> sizes;  // the bytes of each input line, CRs included
  std::vector<size_t> starts;
  for (size_t start = 0;;) {
    size_t end = input.find('\n', start);
    starts.push_back(start);
    sizes.push_back((end == std::string_view::npos ? input.size() : end) - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto lines = static_cast<int64_t>(sizes.size());
  bool runaway = false;
  bool stopped = false;
  for (const linemac::Diagnostic& diagnostic : check.diagnostics) {
    Check(diagnostic.line >= 1 && diagnostic.line <= lines);
    Check(diagnostic.column >= 1 &&
          diagnostic.column <= sizes[static_cast<size_t>(diagnostic.line - 1)] + 1);
    // Columns are the file's: a stray CR and a bad escape point at their byte.
    size_t at = starts[static_cast<size_t>(diagnostic.line - 1)] + diagnostic.column - 1;
    if (diagnostic.tag == "stray-cr") Check(at < input.size() && input[at] == '\r');
    if (diagnostic.tag == "bad-escape") Check(at < input.size() && input[at] == '\\');
    for (const linemac::DiagnosticNote& note : diagnostic.notes)
      Check(note.line >= 1 && note.line <= lines);
    runaway = runaway || diagnostic.tag == "runaway-recursion";
    stopped = stopped || diagnostic.tag == "expansion-limit";
  }
  // A run that filled its output first never got as far; the check writes nothing.
  if (!run.report.starts_with("Exception EInOutError") && !stopped)
    Check(runaway == run.report.starts_with("Exception EStackOverflow"));
}

}  // namespace

// The reference model reads the input the plain way: the same bytes and the
// same end; where linemac filled its output first, what it wrote begins the
// model's output.
void CheckAgainstModel(std::string_view input, const linemac::TextResult& run) {
  linemac::ModelResult model =
      linemac::ModelPreprocess(input, kLimits.depth, kLimits.memory, kMaxOutput + 128);
  if (run.report.starts_with("Exception EInOutError")) {
    Check(std::string_view(model.output).starts_with(run.output));
    return;
  }
  Check(!model.cut_short);
  Check(model.overflow == run.report.starts_with("Exception EStackOverflow"));
  Check(model.output == run.output);
}

// The map names a line of the input for every output line and every use,
// the model's origins; the marked output is linemac's with exactly the
// markers those origins call for.
void CheckMap(std::string_view input, const linemac::TextResult& run) {
  linemac::TextFileSystem files("fin", input);
  std::vector<linemac::Origin> origins;
  auto lines = static_cast<int64_t>(std::count(input.begin(), input.end(), '\n') + 1);
  linemac::TraceOrigins(
      files, "fin",
      [&](const linemac::Origin& origin) {
        Check(origin.input_line >= 1 && origin.input_line <= lines);
        for (const linemac::OriginUse& use : origin.uses) Check(use.line >= 1 && use.line <= lines);
        if (origins.size() < 4096) origins.push_back(origin);
      },
      linemac::HashKey{9, 10}, kLimits);
  if (run.status != 0 || origins.size() == 4096) return;
  linemac::TextFileSystem marked_files("fin", input);
  linemac::RunResult marked =
      linemac::WriteMarked(marked_files, "fin", "fout", linemac::MarkerKind::kGas, "f.lmac",
                           linemac::HashKey{9, 10}, kLimits);
  Check(marked.status == 0);
  std::optional<std::string> expected =
      linemac::ExpectedMarkedOutput(origins, run.output, linemac::MarkerKind::kGas, "f.lmac");
  Check(expected.has_value());
  Check(*marked_files.Output("fout") == *expected);
}

// The language server's view of the document: every definition, use and
// escape at a place inside the document, each place the same in linemac's
// lines and the client's, and a use's expansion bounded and, whole, the
// lines that linemac writes.
void CheckDocument(std::string_view input, std::string_view output) {
  linemac::Document document{
      std::string(input), linemac::HashKey{9, 10}, {kLimits, kMaxReplayedLines}};
  const linemac::DocumentLines& lines = document.lines();
  for (const linemac::MacroDefinition& definition : document.definitions()) {
    Check(definition.line >= 0 && definition.line < document.LineCount());
    Check(definition.body_line < 0 || (definition.body_line <= definition.last_line &&
                                       definition.last_line < document.LineCount()));
    auto [begin, end] = document.NameRange(definition.line);
    Check(begin <= end && end <= document.Line(definition.line).size());
  }
  for (const linemac::MacroUse& use : document.uses())
    Check(use.line >= 0 && use.line < document.LineCount());
  for (const linemac::Escape& escape : document.escapes())
    Check(escape.byte + 2 <= document.Line(escape.line).size());
  for (size_t offset = 0; offset <= input.size(); ++offset) {
    linemac::BytePosition place = lines.PositionOf(offset);
    Check(place.line < document.LineCount() && place.byte <= document.Line(place.line).size());
    if (offset < input.size() && input[offset] != '\r' && input[offset] != '\n') {
      Check(lines.OffsetOf(place) == offset);
      Check(document.Line(place.line)[place.byte] == input[offset]);
    }
    linemac::ClientPosition client = lines.ClientOf(offset);
    size_t back = lines.OffsetOfClient(client);
    Check(back == offset || (back + 1 == offset && input[back] == '\r' && input[offset] == '\n'));
  }
  // What the analysis keeps for a hover is what a hover's own run finds.
  for (size_t i = 0; i < document.uses().size() && i < 3; ++i) {
    int64_t line = document.uses()[i].line;
    Check(document.Expansion(line, linemac::kHoverLines, linemac::kHoverBytes) ==
          linemac::UseExpansion(input, line, document.limits(), linemac::HashKey{9, 10},
                                linemac::kHoverLines, linemac::kHoverBytes));
  }
  if (!document.uses().empty()) {
    std::vector<std::string> expansion = document.Expansion(document.uses().front().line, 5, 40);
    Check(expansion.size() <= 6);
    // The whole expansion holds linemac's own output lines, at the places
    // its origins give, as far as the output reached the file.
    std::vector<std::string_view> written;
    for (size_t at = 0, end; (end = output.find("\r\n", at)) != std::string_view::npos;
         at = end + 2)
      written.push_back(output.substr(at, end - at));
    linemac::ExpansionBounds bounds;
    bounds.max_lines = 50;
    bounds.with_uses = true;
    linemac::UseLines whole = document.Expand(document.uses().front().line, bounds);
    int64_t previous = 0;
    for (const linemac::ExpandedLine& line : whole.lines) {
      Check(line.origin.output_line > previous);
      previous = line.origin.output_line;
      Check(line.origin.input_line >= 1 && line.origin.input_line <= document.LineCount());
      if (static_cast<size_t>(line.origin.output_line) <= written.size())
        Check(written[static_cast<size_t>(line.origin.output_line - 1)] == line.text);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  linemac::TextResult result =
      linemac::PreprocessText(input, linemac::HashKey{7, 8}, kMaxOutput, kLimits);
  CheckDiagnostics(input, result);
  CheckAgainstModel(input, result);
  CheckMap(input, result);
  CheckDocument(input, result.output);
  if (result.status == 0) {
    Check(result.report.empty());
    CheckLineEnds(result.output, true);
    return 0;
  }
  Check(result.status == 1);
  // The only reports an in-memory run can end with, as literal bytes.
  const std::string_view reports[] = {
      "Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n",
      "Exception EOutOfMemory in module linemac at 00402E40.\nOut of memory.\r\n",
      "Exception EInOutError in module linemac at 00401C50.\nI/O error 28.\r\n",
  };
  bool known = false;
  for (std::string_view report : reports) known = known || result.report == report;
  Check(known);
  Check(result.output.size() % linemac::kBlockSize == 0);  // only whole blocks were written
  CheckLineEnds(result.output, false);
  return 0;
}
