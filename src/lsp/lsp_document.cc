// A document's analysis from linemac's own run.
#include "lsp/lsp_document.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "check/check_text.h"
#include "companions/naming_directive.h"
#include "companions/run_tracker.h"
#include "core/run.h"
#include "core/text_files.h"
#include "lsp/lsp_expansion.h"
#include "lsp/text_input_files.h"

namespace linemac {

namespace {

// Definitions and uses whose names are built from arguments are kept up to
// these bounds, so that a document keeps little however it runs away: a
// runaway makes new names without end. Those that stand as written are at
// most one a line.
constexpr size_t kMaxBuiltRecords = 1'000;
constexpr size_t kMaxBuiltNameBytes = size_t{64} << 10;

// The most of a first body line that is kept for completion's detail.
constexpr size_t kMaxDetailBytes = 200;

// The most expansions kept for hovers: once there are this many, they are
// made again.
constexpr size_t kMaxKeptExpansions = 1'000;

// What the run made of a line, as bits of Document::line_kinds_.
constexpr uint8_t kBodyLine = 1;  // read into a body
constexpr uint8_t kReplayed = 2;  // replayed, and handled as a directive

// Thrown from the recorder to end a run that went past its bound.
struct Stopped {};

class Recorder : private Observer {
 public:
  Recorder(const Document& document, const CheckLimits& limits,
           std::vector<MacroDefinition>& definitions, std::vector<MacroUse>& uses,
           std::vector<Escape>& escapes, std::vector<uint8_t>& line_kinds,
           TopLevelOutputs& top_level)
      : document_(document),
        limits_(limits),
        definitions_(definitions),
        uses_(uses),
        escapes_(escapes),
        line_kinds_(line_kinds),
        top_level_(top_level) {}

  // The observer to run with: the run's tracker, which tells this one.
  Observer* observer() { return &tracker_; }
  // The line of the outermost use when the run went past its bound, or -1.
  int64_t stopped_at() const { return stopped_at_; }
  bool dropped() const { return dropped_; }

 private:
  void OnLine(const LineOrigin& origin, std::string_view) override {
    if (origin.body_position >= 0) Mark(tracker_.line(), kReplayed);
  }
  void OnDefinition(std::string_view name, size_t, StorePosition, StorePosition first) override {
    defining_ = -1;
    bool literal = Literal(name);
    auto [index, added] = Find(definition_index_, literal, name, definitions_.size());
    if (!added) return;
    defining_ = static_cast<int64_t>(definitions_.size());
    definitions_.push_back({std::string(name), tracker_.line() - 1, -1, -1, literal, first < 0,
                            tracker_.input_line() - 1, ""});
  }
  void OnBodyLine(StorePosition, int64_t input_line, std::string_view text,
                  PieceList pieces) override {
    Mark(input_line, kBodyLine);
    PieceCursor cursor(pieces);
    Piece piece;
    for (size_t column; cursor.NextEscape(&piece, &column);)
      escapes_.push_back({input_line - 1, column, piece.marker != Piece::kError});
    if (defining_ < 0) return;
    MacroDefinition& definition = definitions_[static_cast<size_t>(defining_)];
    if (definition.body_line < 0) {
      definition.body_line = input_line - 1;
      definition.first_body_line = CutLine(text, kMaxDetailBytes);
    }
    definition.last_line = input_line - 1;
  }
  void OnUse(std::string_view name, size_t, StorePosition start, std::string_view, size_t,
             int) override {
    if (tracker_.uses().empty()) top_level_.OnUse(tracker_.line() - 1, start >= 0);
    int64_t definition_line =
        start < 0 ? -1 : tracker_.definitions()[tracker_.used_definition()].line - 1;
    bool literal = Literal(name);
    auto [index, added] = Find(use_index_, literal, name, uses_.size());
    if (added) {
      uses_.push_back({std::string(name), tracker_.line() - 1, literal, definition_line});
    } else if (index < uses_.size() && uses_[index].definition_line < 0) {
      uses_[index].definition_line = definition_line;  // a later replay found it defined
    }
  }
  void OnExpansionEnd() override {
    if (tracker_.uses().size() == 1) top_level_.OnExpansionEnd();
  }
  void OnOutputLine() override { top_level_.OnOutputLine(); }
  void OnReplay(StorePosition) override {
    if (tracker_.replayed() <= limits_.replayed_lines) return;
    stopped_at_ = tracker_.uses().front().line - 1;
    throw Stopped{};
  }

  void Mark(int64_t input_line, uint8_t kind) {
    if (input_line > 0 && static_cast<size_t>(input_line) <= line_kinds_.size())
      line_kinds_[static_cast<size_t>(input_line - 1)] |= kind;
  }
  // The records of one kind: those of names as written by their line (a
  // name as written is the line's own), the others by line and name.
  struct Index {
    std::vector<size_t> by_line;  // kNone where the line has none
    std::unordered_map<std::string, size_t> built;
  };
  static constexpr size_t kNone = SIZE_MAX;

  // The index of the record of `name` on the current line in `index`, and
  // whether it is new: then `next` is its index, unless the records built
  // from arguments are full, when nothing is added.
  std::pair<size_t, bool> Find(Index& index, bool literal, std::string_view name, size_t next) {
    auto line = static_cast<size_t>(tracker_.line());
    if (literal && line < index.by_line.size()) {
      size_t& slot = index.by_line[line];
      if (slot != kNone) return {slot, false};
      slot = next;
      return {next, true};
    }
    std::string key = std::to_string(tracker_.line());
    if (!literal) (key += ':') += name;
    auto found = index.built.find(key);
    if (found != index.built.end()) return {found->second, false};
    if (!literal) {
      if (built_records_ == kMaxBuiltRecords || name.size() > kMaxBuiltNameBytes - built_bytes_) {
        dropped_ = true;
        return {SIZE_MAX, false};
      }
      ++built_records_;
      built_bytes_ += name.size();
    }
    index.built.emplace(std::move(key), next);
    return {next, true};
  }
  // The name stands in the line being handled as it stands in the file:
  // substitution made none of it.
  bool Literal(std::string_view name) const {
    if (!tracker_.substituted()) return true;
    std::optional<std::string_view> written = WrittenName(document_.Line(tracker_.line() - 1));
    return written && *written == name;
  }

  const Document& document_;
  const CheckLimits& limits_;
  std::vector<MacroDefinition>& definitions_;
  std::vector<MacroUse>& uses_;
  std::vector<Escape>& escapes_;
  std::vector<uint8_t>& line_kinds_;
  TopLevelOutputs& top_level_;
  RunTracker tracker_{*this, 0};  // names are the records' own
  Index definition_index_{std::vector<size_t>(line_kinds_.size() + 1, kNone), {}};
  Index use_index_{std::vector<size_t>(line_kinds_.size() + 1, kNone), {}};
  size_t built_records_ = 0, built_bytes_ = 0;
  bool dropped_ = false;
  int64_t defining_ = -1;
  int64_t stopped_at_ = -1;
};

// Whether `line`, replayed from a body, could become a directive whose word
// or name comes from an argument: it starts with '#' or a backslash, and a
// backslash stands before the end of its name field.
bool MayBuildName(std::string_view line) {
  if (line.empty() || (line[0] != '#' && line[0] != '\\')) return false;
  size_t word_end = line.find(' ');
  size_t name_end = word_end == std::string_view::npos ? line.size() : line.find(' ', word_end + 1);
  return line.substr(0, name_end).find('\\') != std::string_view::npos;
}

// Whether the name of a body line, `rest` being the line after its directive
// word and blank, could be `name` once its escapes are replaced: a marker by
// an argument (any text without a comma, where a blank ends the name), a
// backslash before anything else by "ERROR", and a trailing one by nothing.
bool CouldBuild(std::string_view rest, std::string_view name) {
  std::vector<bool> reach(name.size() + 1, false);  // the bytes of `name` built so far
  reach[0] = true;
  auto literal = [&](std::string_view text) {
    std::vector<bool> next(reach.size(), false);
    for (size_t at = 0; at + text.size() < reach.size(); ++at)
      next[at + text.size()] = reach[at] && name.substr(at, text.size()) == text;
    reach = std::move(next);
  };
  for (size_t at = 0; at < rest.size() && rest[at] != ' '; ++at) {
    if (rest[at] != '\\') {
      literal(rest.substr(at, 1));
    } else if (at + 1 == rest.size()) {
      break;
    } else if (rest[++at] < '0' || rest[at] > '9') {
      literal("ERROR");
    } else {
      // An argument takes any bytes up to a comma, or ends the name at a
      // blank in it.
      for (size_t from = 0; from < reach.size(); ++from) {
        if (!reach[from]) continue;
        size_t comma = name.find(',', from);
        if (comma == std::string_view::npos) return true;
        for (size_t to = from + 1; to <= comma; ++to) reach[to] = true;
      }
    }
  }
  return reach.back();
}

// Cuts `check` to kMaxKeptDiagnostics, errors first, then the others in
// the order of their lines, and each one's notes to kMaxKeptNotes, the last
// saying how many more there were. `*dropped` counts the diagnostics cut;
// `*at_least`: the check itself kept no more, so there may be more.
void KeepFew(CheckResult& check, size_t* dropped, bool* at_least) {
  std::vector<Diagnostic>& diagnostics = check.diagnostics;
  size_t errors = static_cast<size_t>(std::count_if(
      diagnostics.begin(), diagnostics.end(),
      [](const Diagnostic& diagnostic) { return diagnostic.severity == Severity::kError; }));
  size_t room = kMaxKeptDiagnostics - std::min(kMaxKeptDiagnostics, errors);
  std::vector<Diagnostic> kept;
  for (Diagnostic& diagnostic : diagnostics) {
    if (diagnostic.severity != Severity::kError) {
      if (room == 0) continue;
      --room;
    }
    if (diagnostic.notes.size() > kMaxKeptNotes) {
      size_t more = diagnostic.notes.size() - (kMaxKeptNotes - 1);
      DiagnosticNote last{
          diagnostic.notes.back().line,
          "and " + std::to_string(more) + " more notes; linemac-check lists them all"};
      diagnostic.notes.resize(kMaxKeptNotes - 1);
      diagnostic.notes.push_back(std::move(last));
    }
    kept.push_back(std::move(diagnostic));
  }
  *dropped = diagnostics.size() - kept.size() + check.omitted;
  *at_least = check.omitted > 0;
  check.omitted = 0;
  diagnostics = std::move(kept);
  diagnostics.shrink_to_fit();
}

}  // namespace

std::optional<std::string_view> WrittenName(std::string_view line) {
  std::optional<NamingDirective> directive = ReadNamingDirective(line);
  if (!directive || directive->name.find('\\') != std::string_view::npos) return std::nullopt;
  return directive->name;
}

Document::Document(std::string text, const HashKey& key, const CheckLimits& limits,
                   std::function<void()> after_shortage)
    : text_(std::move(text)),
      lines_(text_),
      key_(key),
      limits_(limits),
      after_shortage_(std::move(after_shortage)),
      line_kinds_(static_cast<size_t>(lines_.LineCount()), 0) {
  check_ = CheckText(text_, key_, limits_);
  bool short_of_memory =
      std::any_of(check_.diagnostics.begin(), check_.diagnostics.end(),
                  [](const Diagnostic& diagnostic) { return diagnostic.tag == "out-of-memory"; });
  if (short_of_memory && after_shortage_) after_shortage_();
  KeepFew(check_, &dropped_, &dropped_at_least_);
  // The document as the input, and the output kept for the uses at the top level.
  TextInputFiles files("input", text_, [&] { return top_level_.Output(); });
  Recorder recorder(*this, limits_, definitions_, uses_, escapes_, line_kinds_, top_level_);
  bool recorded_short_of_memory = false;
  bool complete = false;
  try {
    RunResult run = Run({"input", "output"}, files, limits_.expansion, recorder.observer(), key_);
    recorded_short_of_memory = run.failure && run.failure->kind == Failure::kOutOfMemory;
    complete = !run.failure;
  } catch (const Stopped&) {
  }
  top_level_.Finish(complete);
  if (recorded_short_of_memory && after_shortage_) after_shortage_();
  definitions_.shrink_to_fit();
  uses_.shrink_to_fit();
  escapes_.shrink_to_fit();
  if (recorder.stopped_at() >= 0 || recorder.dropped() || recorded_short_of_memory) {
    for (int64_t line = 0; line < LineCount() && !may_build_names_; ++line)
      may_build_names_ = MayBuildName(Line(line));
  }
  if (recorder.stopped_at() >= 0) {
    incomplete_ =
        "the analysis stops in the expansion of the use on line " +
        std::to_string(lines_.ClientOf(lines_.LineStart(recorder.stopped_at())).line + 1) +
        ", after " + std::to_string(limits_.replayed_lines) + " replayed body lines";
  } else if (recorded_short_of_memory) {
    incomplete_ = "the analysis ran out of memory";
  } else if (recorder.dropped()) {
    incomplete_ = "the document builds more names from arguments than the analysis keeps";
  }
}

std::pair<size_t, size_t> Document::NameRange(int64_t line) const {
  std::string_view text = Line(line);
  if (std::optional<NamingDirective> directive = ReadNamingDirective(text))
    return {directive->name_offset, directive->name_offset + directive->name.size()};
  // A line that is no directive as it stands becomes one at a replay, which
  // builds its word: the name is most likely the field after the first blank.
  size_t word_end = text.find(' ');
  if (word_end == std::string_view::npos) return {text.size(), text.size()};
  size_t name_end = text.find(' ', word_end + 1);
  if (name_end == std::string_view::npos) name_end = text.size();
  return {word_end + 1, name_end};
}

bool Document::NameIsBuilt(int64_t line) const {
  if (line < 0 || line >= LineCount() || !(line_kinds_[static_cast<size_t>(line)] & kBodyLine))
    return false;
  auto [begin, end] = NameRange(line);
  return Line(line).substr(begin, end - begin).find('\\') != std::string_view::npos;
}

bool Document::Replayed(int64_t line) const {
  return line >= 0 && line < LineCount() && (line_kinds_[static_cast<size_t>(line)] & kReplayed);
}

std::vector<std::string> Document::BuiltNames(int64_t line) const {
  std::vector<std::string> names;
  for (const MacroDefinition& definition : definitions_)
    if (definition.line == line && !definition.literal) names.push_back(definition.name);
  for (const MacroUse& use : uses_)
    if (use.line == line && !use.literal) names.push_back(use.name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<int64_t> Document::LinesThatCouldBuild(std::string_view name) const {
  std::vector<int64_t> lines;
  for (int64_t line = 0; line < LineCount(); ++line) {
    if (!NameIsBuilt(line) || Replayed(line) || !ReadNamingDirective(Line(line))) continue;
    if (CouldBuild(Line(line).substr(NameRange(line).first), name)) lines.push_back(line);
  }
  return lines;
}

std::vector<int64_t> Document::LinesNaming(std::string_view name) const {
  std::vector<int64_t> lines;
  for (int64_t line = 0; line < LineCount(); ++line)
    if (WrittenName(Line(line)) == name) lines.push_back(line);
  // The run's own records add the lines it read with a backslash in the
  // name, where it is no escape, and the names it built.
  for (const MacroDefinition& definition : definitions_)
    if (definition.name == name) lines.push_back(definition.line);
  for (const MacroUse& use : uses_)
    if (use.name == name) lines.push_back(use.line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

const MacroDefinition* Document::FirstDefinition(std::string_view name) const {
  for (const MacroDefinition& definition : definitions_)
    if (definition.first && definition.name == name) return &definition;
  return nullptr;
}

const MacroDefinition* Document::DefinitionUsed(int64_t line, std::string_view name) const {
  bool handled = false;
  int64_t definition_line = -1;
  for (const MacroUse& use : uses_) {
    if (use.line != line || use.name != name) continue;
    handled = true;
    definition_line = std::max(definition_line, use.definition_line);
  }
  if (!handled) return FirstDefinition(name);
  for (const MacroDefinition& definition : definitions_)
    if (definition.first && definition.line == definition_line && definition.name == name)
      return &definition;
  return nullptr;
}

std::vector<std::string> Document::Expansion(int64_t line, size_t max_lines,
                                             size_t max_bytes) const {
  if (max_lines == kHoverLines && max_bytes == kHoverBytes) {
    if (std::optional<std::vector<std::string>> kept = top_level_.Lines(line)) return *kept;
  }
  auto key = std::make_tuple(line, max_lines, max_bytes);
  if (auto found = expansions_.find(key); found != expansions_.end()) return found->second;
  ExpansionEnd end = ExpansionEnd::kWhole;
  std::vector<std::string> lines =
      UseExpansion(text_, line, limits_, key_, max_lines, max_bytes, after_shortage_, &end);
  if (end == ExpansionEnd::kOutOfMemory) return lines;
  if (expansions_.size() == kMaxKeptExpansions) expansions_.clear();
  expansions_.emplace(key, lines);
  return lines;
}

UseLines Document::Expand(int64_t line, const ExpansionBounds& bounds) const {
  return ExpandUse(text_, line, limits_, key_, bounds, after_shortage_);
}

}  // namespace linemac
