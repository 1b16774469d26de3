// Runs linemac-map's core in memory on arbitrary bytes in each of its output
// modes and checks what must hold for any input: the line map is valid JSON
// naming a line of the input for every output line, in order; the marked
// output for cpp, gas and nasm is linemac's output with marker lines put in,
// exactly where the origins call for them; --remap keeps every message line,
// adds only its notes, and gives the same bytes however the messages arrive.
//
// The input: a first byte that picks the pieces the messages arrive in, the
// .lmac text up to the first NUL, and after it the tool's messages about
// "o.s".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/preprocess_text.h"
#include "core/text_files.h"
#include "map/line_map.h"
#include "map/remap.h"
#include "marked_output.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr size_t kMaxOutput = 64 << 10;
constexpr size_t kMaxOrigins = 4096;
constexpr size_t kParsedJson = 64;
constexpr linemac::ExpansionLimits kLimits{2'000, 16 << 20};
constexpr linemac::HashKey kKey{5, 6};
constexpr std::string_view kFile = "f.lmac";

// Aborts, naming the line of the check that failed.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "map_fuzzer.cc:%d: check failed\n", line);
  std::abort();
}

int64_t LineCount(std::string_view text) {
  return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n') + 1);
}

// The origins of the first kMaxOrigins output lines; `*all` says whether that
// was every one.
std::vector<linemac::Origin> Trace(std::string_view input, bool* all) {
  linemac::TextFileSystem files("fin", input);
  std::vector<linemac::Origin> origins;
  bool stopped = false;
  linemac::TraceOriginsWhile(
      files, "fin",
      [&](const linemac::Origin& origin) {
        origins.push_back(origin);
        return origins.size() < kMaxOrigins;
      },
      kKey, &stopped, kLimits);
  *all = !stopped;
  Check(!stopped || origins.size() == kMaxOrigins);
  return origins;
}

// Each origin's JSON line parses, with the fields the manual names, and
// counts the output lines from 1.
void CheckJson(const std::vector<linemac::Origin>& origins, int64_t lines) {
  for (size_t i = 0; i < origins.size(); ++i) {
    // Parsing is slow: the first lines and the last one.
    if (i >= kParsedJson && i + 1 < origins.size()) continue;
    std::string text = linemac::OriginJson(kFile, origins[i]);
    Check(text.ends_with("}\n") && text.find('\n') == text.size() - 1);
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    Check(!json.is_discarded() && json.is_object());
    Check(json.value("output", int64_t{0}) == static_cast<int64_t>(i + 1));
    Check(json.value("file", std::string()) == kFile);
    int64_t line = json.value("line", int64_t{0});
    Check(line >= 1 && line <= lines);
    auto uses = json.find("uses");
    Check(uses != json.end() && uses->is_array() && uses->size() <= linemac::kMaxOriginUses + 1);
    for (const nlohmann::json& use : *uses) {
      Check(use.is_object() && use.contains("macro") && use["macro"].is_string());
      int64_t use_line = use.value("line", int64_t{0});
      Check(use_line >= 1 && use_line <= lines);
    }
    size_t more = json.value("more_uses", size_t{0});
    Check(more == origins[i].more_uses);
    Check(more == 0 || uses->size() == linemac::kMaxOriginUses + 1);
  }
}

// The marked output, read line by line against linemac's: each line is the
// next of linemac's or a marker line, and nothing of linemac's is left out;
// and the markers stand exactly where the origins call for them.
void CheckMarked(std::string_view input, const linemac::TextResult& plain,
                 const std::vector<linemac::Origin>& origins, bool all) {
  // Where linemac filled its output, the marked run would only fill it later.
  if (plain.report.starts_with("Exception EInOutError")) return;
  for (linemac::MarkerKind kind :
       {linemac::MarkerKind::kCpp, linemac::MarkerKind::kGas, linemac::MarkerKind::kNasm}) {
    // Room for linemac's output and a marker before each of its lines.
    linemac::TextFileSystem files("fin", input, kMaxOutput * 16);
    linemac::RunResult marked =
        linemac::WriteMarked(files, "fin", "fout", kind, kFile, kKey, kLimits);
    Check(marked.status == plain.status);
    if (plain.status != 0) continue;
    Check(marked.status == 0);
    std::string_view rest = plain.output;
    std::string_view written = *files.Output("fout");
    std::string_view marker = kind == linemac::MarkerKind::kNasm ? "%line " : "# ";
    while (!written.empty()) {
      size_t end = written.find('\n');
      Check(end != std::string_view::npos);
      std::string_view line = written.substr(0, end + 1);
      if (rest.starts_with(line)) {
        rest.remove_prefix(line.size());
      } else {
        Check(line.starts_with(marker) && line.ends_with("\r\n"));
      }
      written.remove_prefix(end + 1);
    }
    Check(rest.empty());
    if (!all) continue;
    std::optional<std::string> expected =
        linemac::ExpectedMarkedOutput(origins, plain.output, kind, kFile);
    Check(expected.has_value() && *files.Output("fout") == *expected);
  }
}

// The lines of `text`, each without its LF; a last one without LF counts.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

void CheckRemap(std::string_view messages, const std::vector<linemac::Origin>& traced,
                uint8_t pieces) {
  std::map<int64_t, linemac::Origin> origins;
  for (const linemac::Origin& origin : traced) origins.emplace(origin.output_line, origin);
  const std::string input = "i\x01.lmac";  // a name no message holds by chance
  std::string remapped = linemac::Remap(messages, input, "o.s", origins);

  // Every message line is there, in order, each remapped on its own: as it
  // is where it names no known output line, else rewritten to name the input
  // and followed only by notes about the input.
  std::string joined;
  for (std::string_view line : Lines(messages)) {
    std::string alone = linemac::Remap(line, input, "o.s", origins);
    bool known = false;
    for (int64_t number : linemac::ReferencedLines(line, "o.s"))
      known = known || origins.count(number) > 0;
    if (known) {
      std::vector<std::string_view> out = Lines(alone);
      Check(alone.ends_with('\n') && out[0].find(input) != std::string_view::npos);
      for (size_t i = 1; i < out.size(); ++i)
        Check(out[i].starts_with(input) && out[i].find("note: ") != std::string_view::npos);
    } else {
      Check(alone == line);
    }
    joined += alone;
    if (!alone.ends_with('\n')) joined += '\n';
  }
  if (!remapped.ends_with('\n') && !joined.empty()) joined.pop_back();
  Check(joined == remapped);

  // Streamed in pieces of any size, with pauses anywhere, the same bytes.
  std::string streamed;
  std::set<int64_t> asked;
  linemac::MessageRemapper remapper(
      input, "o.s",
      [&](const std::set<int64_t>& lines) {
        asked.insert(lines.begin(), lines.end());
        std::map<int64_t, linemac::Origin> found;
        for (int64_t line : lines)
          if (auto origin = origins.find(line); origin != origins.end()) found.insert(*origin);
        return found;
      },
      [&](std::string_view text) { streamed += text; });
  size_t piece = 1 + (pieces & 31);
  for (size_t start = 0; start < messages.size(); start += piece) {
    remapper.Add(messages.substr(start, piece));
    if (pieces & 64 && (start / piece) % 3 == 0) remapper.Flush(false);
  }
  remapper.Flush(true);
  Check(streamed == remapped);
  Check(asked == linemac::ReferencedLines(messages, "o.s"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  uint8_t pieces = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t nul = rest.find('\0');
  std::string_view input = rest.substr(0, nul);
  std::string_view messages = nul == std::string_view::npos ? "" : rest.substr(nul + 1);

  linemac::TextResult plain = linemac::PreprocessText(input, kKey, kMaxOutput, kLimits);
  bool all = false;
  std::vector<linemac::Origin> origins = Trace(input, &all);
  CheckJson(origins, LineCount(input));
  CheckMarked(input, plain, origins, all);
  CheckRemap(messages, origins, pieces);
  return 0;
}
