// The checker's rules: the observer that turns what a run tells into
// diagnostics.
#include "check/checker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "check/diagnostic_sink.h"
#include "check/input_scan.h"
#include "check/near_misses.h"
#include "check/position_map.h"
#include "companions/body_line_index.h"
#include "companions/discarding_files.h"
#include "companions/excerpt.h"
#include "core/directives.h"
#include "core/observer.h"
#include "core/report.h"
#include "core/run.h"

namespace linemac {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kMaxChainNotes = 8;
constexpr size_t kMaxCycleNames = 8;
// Longer names are kept as an excerpt and a digest where uses are matched
// with later definitions.
constexpr size_t kMaxKeptName = 256;

// The name as a key: itself, or for a long one its excerpt, size and hash.
std::string NameKey(std::string_view name) {
  if (name.size() <= kMaxKeptName) return std::string(name);
  return std::string(name.substr(0, kMaxKeptName)) + '\0' + std::to_string(name.size()) + ':' +
         std::to_string(std::hash<std::string_view>{}(name));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the checker knows of one macro, by the store position of its body.
struct Macro {
  std::string name;       // its first bytes, as many as Quote needs to show it whole
  int64_t line = 0;       // where it is defined
  size_t first = 0;       // its first body line in the checker's own list
  size_t end = SIZE_MAX;  // one past its last, once known
  int given = -1;         // the most arguments any use passed; -1: never used
};

// One active expansion, mirrored: its macro and the line of its use.
struct Frame {
  StorePosition start;
  int64_t use_line;
  size_t next;  // the ordinal of the body line it replays next, most likely
};

// Thrown from the observer to end a check whose expansion went past its
// bound; the run unwinds as after a failure.
struct CheckStopped {};

class Checker : public Observer {
 public:
  explicit Checker(const CheckLimits& limits) : limits_(limits) {}
  CheckResult Finish(const RunResult* run);

  void OnLine(const LineOrigin& origin, std::string_view line) override;
  void OnDroppedDirective(std::string_view word) override;
  void OnDefinition(std::string_view name, StorePosition start, StorePosition first) override;
  void OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                  PieceList pieces) override;
  void OnDefinitionEnd(bool terminated) override;
  void OnUse(std::string_view name, StorePosition start, std::string_view arguments,
             size_t used) override;
  void OnExpansionEnd() override;
  void OnReplay(StorePosition position) override;
  void OnInputBytes(std::string_view bytes) override { scan_.Feed(bytes); }
  void OnCtrlZEnd(InputHandle& rest) override;

 private:
  // Adds a diagnostic, once, as DiagnosticSink::Add; `chain` adds the
  // expansions the current line came from.
  Diagnostic* Emit(int64_t line, size_t column, Severity severity, std::string_view tag,
                   std::string message, bool chain);
  void AddChain(Diagnostic& diagnostic);
  // The column of byte `offset` (from 0) of the line being handled, as the
  // user sees it: a line built by substitution has its columns in no file,
  // so it points at the start of its body line. The column counts the bytes
  // that linemac reads; Finish adds the stray CRs before it.
  size_t Column(size_t offset) const { return substituted_ ? 1 : offset + 1; }
  size_t ColumnOf(std::string_view part) const {
    return Column(static_cast<size_t>(part.data() - text_.data()));
  }
  std::string NameAt(StorePosition start) { return QuoteBytes(macros_[start].name); }
  void ReportStrayCrs();
  // The line being handled is `directive` with an empty name.
  void ReportEmptyName(std::string_view directive);
  void EndOfRun(const RunResult& run);
  // The first cycle of macros among the active expansions, "a -> b -> a",
  // or "" when none uses another that is active already.
  std::string Cycle();
  void ReportStackOverflow();
  void ReportUngivenMarkers();

  const CheckLimits limits_;
  int64_t line_ = 0;                  // the input line of the line being handled
  std::string_view text_;             // the line being handled
  bool substituted_ = false;          // it was built by substitution
  StorePosition body_position_ = -1;  // the body line it came from, or -1
  InputScan scan_;
  int64_t last_input_line_ = 0;  // the last input line that linemac read
  BodyLineIndex body_lines_;
  std::vector<int> body_markers_;  // the highest marker digit of each body line, or -1
  // Body lines that start with '#endmacro' and a tab, told as inexact-endmacro.
  std::unordered_set<StorePosition> tab_terminators_;
  PositionMap<Macro> macros_;    // start -> the first macro defined there
  Macro defining_;               // the definition being read
  int64_t defining_start_ = -1;  // its start, or -1 when it is ignored
  std::vector<Frame> frames_;
  uint64_t replayed_ = 0;  // body lines taken since the outermost use began
  // Uses of names not defined at that point, by NameKey, to say where they
  // are defined later: the index of each one's diagnostic.
  std::unordered_map<std::string, std::vector<size_t>> undefined_uses_;

  DiagnosticSink diagnostics_{kMaxDiagnostics};
};

Diagnostic* Checker::Emit(int64_t line, size_t column, Severity severity, std::string_view tag,
                          std::string message, bool chain) {
  Diagnostic* diagnostic = diagnostics_.Add(line, column, severity, tag, std::move(message));
  if (diagnostic && chain) AddChain(*diagnostic);
  return diagnostic;
}

void Checker::AddChain(Diagnostic& diagnostic) {
  size_t shown = 0;
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    if (++shown > kMaxChainNotes) {
      diagnostic.notes.push_back(
          {frames_.front().use_line, "and " + std::to_string(frames_.size() - kMaxChainNotes) +
                                         " more expansions, the outermost used here"});
      break;
    }
    diagnostic.notes.push_back(
        {frame->use_line, "in the expansion of " + NameAt(frame->start) + " used here"});
  }
}

void Checker::OnLine(const LineOrigin& origin, std::string_view line) {
  text_ = line;
  substituted_ = origin.substituted;
  body_position_ = origin.body_position;
  if (origin.body_position >= 0) {
    line_ = frames_.empty() ? body_lines_.InputLineOf(origin.body_position)
                            : body_lines_.InputLineOf(origin.body_position, &frames_.back().next);
    return;
  }
  line_ = origin.input_line;
  last_input_line_ = line_;
  if (line_ == 1 && line.starts_with(kByteOrderMark)) {
    Emit(1, 1, Severity::kWarning, "byte-order-mark",
         "the file starts with a UTF-8 byte-order mark; it is part of the first line, so a "
         "directive there is not recognised",
         false);
  }
}

void Checker::OnDroppedDirective(std::string_view word) {
  if (!MayBeNearMiss(text_, word)) return;
  if (body_position_ >= 0 && tab_terminators_.contains(body_position_)) return;
  if (std::optional<NearMiss> miss = FindNearMiss(text_, word)) {
    Emit(line_, Column(miss->offset), Severity::kWarning, "near-directive",
         std::move(miss->message), true);
  }
}

void Checker::ReportEmptyName(std::string_view directive) {
  // The line is '#', the directive word, then the name's place.
  size_t place = 1 + directive.size();
  std::string why = place >= text_.size()       ? "no name follows it"
                    : place + 1 == text_.size() ? "a blank ends the line after it"
                                                : "two blanks follow it";
  Emit(line_, Column(place + (place < text_.size())), Severity::kWarning, "empty-name",
       "the name after '#" + std::string(directive) + "' is empty: " + why, true);
}

void Checker::OnDefinition(std::string_view name, StorePosition start, StorePosition first) {
  if (name.empty()) ReportEmptyName(kMacroWord);
  // Quoted only where a message names it: most macros are never named.
  defining_ = Macro{std::string(name.substr(0, kExcerptBytes + 1)), line_, body_lines_.size(),
                    SIZE_MAX, -1};
  if (first < 0) {
    // Bodies that met the end of the input share their start; the first keeps it.
    auto [record, added] = macros_.FindOrAdd(start);
    if (added) *record = defining_;
    defining_start_ = added ? start : -1;
    if (undefined_uses_.empty()) return;  // nearly always: no key is made
    if (auto uses = undefined_uses_.find(NameKey(name)); uses != undefined_uses_.end()) {
      for (size_t index : uses->second)
        diagnostics_[index].notes.push_back({line_, "defined here, after its use"});
      undefined_uses_.erase(uses);
    }
    return;
  }
  defining_start_ = -1;
  Diagnostic* diagnostic =
      Emit(line_, 1, Severity::kWarning, "redefinition",
           QuoteBytes(defining_.name) +
               " is already defined: this definition is ignored, and uses expand the "
               "first one",
           true);
  if (diagnostic)
    diagnostic->notes.insert(diagnostic->notes.begin(),
                             {macros_[first].line, "first defined here"});
}

void Checker::OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                         PieceList pieces) {
  last_input_line_ = input_line;
  // Markers, as the store compiled them: the highest digit, and the first
  // backslash before anything else.
  int highest = -1;
  bool bad_told = false;
  PieceCursor escapes(pieces);
  Piece piece;
  bool digit_told = false;
  for (size_t column; escapes.NextEscape(&piece, &column);) {
    if (piece.marker != Piece::kError && !digit_told && column + 2 < text.size() &&
        IsDigit(text[column + 2])) {
      digit_told = true;
      Emit(input_line, column + 1, Severity::kNote, "marker-then-digit",
           QuoteBytes(text.substr(column, 3)) + " is marker " + QuoteBytes(text.substr(column, 2)) +
               " and then '" + text[column + 2] + "': markers stop at \\9",
           false);
    }
    if (piece.marker != Piece::kError) {
      highest = std::max(highest, piece.marker);
    } else if (!bad_told) {
      bad_told = true;
      Emit(input_line, column + 1, Severity::kWarning, "bad-escape",
           QuoteBytes(text.substr(column, 2)) +
               " is not a marker: a backslash before anything but a "
               "digit becomes 'ERROR' in the output",
           false);
    }
  }
  body_lines_.Add(position, input_line);
  body_markers_.push_back(highest);

  // A line that looks like the terminator but is not exactly it.
  if (text == kTerminator) return;
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return;
  std::string_view rest = text.substr(start);
  if (!rest.starts_with(kTerminator)) return;
  std::string_view after = rest.substr(kTerminator.size());
  if (!after.empty() && after[0] != ' ' && after[0] != '\t') return;  // #endmacros and the like
  // After a tab the directive word goes on, so a replay drops the line; it is
  // told here, and not again where it is replayed.
  bool tab_after = start == 0 && !after.empty() && after[0] == '\t';
  if (tab_after) tab_terminators_.insert(position);
  std::string why = start > 0 ? "it starts with blanks, so when replayed it is an ordinary line"
                    : tab_after
                        ? "a tab after '#endmacro' does not end the word, so when replayed the "
                          "line is dropped"
                    : after.find_first_not_of(" \t") == std::string_view::npos
                        ? "it has blanks after '#endmacro'; when replayed it ends the expansion"
                        : "it has text after '#endmacro'; when replayed it ends the expansion";
  Emit(input_line, 1, Severity::kWarning, "inexact-endmacro",
       "this line is not exactly '#endmacro', so it does not end the body of " +
           QuoteBytes(defining_.name) + ": " + why,
       false);
}

void Checker::OnDefinitionEnd(bool terminated) {
  if (defining_start_ >= 0) macros_[defining_start_].end = body_lines_.size();
  if (!terminated) {
    Emit(defining_.line, 1, Severity::kWarning, "unterminated-body",
         "the body of " + QuoteBytes(defining_.name) +
             " runs to the end of the input: no line '#endmacro' ends it",
         true);
  }
  defining_start_ = -1;
}

void Checker::OnUse(std::string_view name, StorePosition start, std::string_view arguments,
                    size_t used) {
  if (name.empty()) ReportEmptyName(kUseMacroWord);
  if (used < arguments.size()) {
    Emit(line_, ColumnOf(arguments.substr(used)), Severity::kWarning, "too-many-arguments",
         "more than ten arguments: " + QuoteBytes(arguments.substr(used + 1)) +
             " after the tenth comma is ignored",
         true);
  }
  if (start < 0) {
    if (Emit(line_, 1, Severity::kWarning, "undefined-macro",
             QuoteBytes(name) + " is not defined here: the output gets the line " +
                 QuoteBytes(name, "NO MACRO "),
             true)) {
      undefined_uses_[NameKey(name)].push_back(diagnostics_.size() - 1);
    }
    return;
  }
  // One more argument than commas, of which there are at most nine: each is
  // found with memchr, however long the text between.
  std::string_view given_text = arguments.substr(0, used);
  int given = 0;
  if (!given_text.empty()) {
    given = 1;
    const char* end = given_text.data() + given_text.size();
    for (const char* at = given_text.data();
         const void* comma = std::memchr(at, ',', static_cast<size_t>(end - at));
         at = static_cast<const char*>(comma) + 1)
      ++given;
  }
  Macro& macro = macros_[start];
  macro.given = std::max(macro.given, given);
  if (frames_.empty()) replayed_ = 0;
  frames_.push_back({start, line_, macro.first});
}

void Checker::OnExpansionEnd() { frames_.pop_back(); }

void Checker::OnReplay(StorePosition /*position*/) {
  if (++replayed_ <= limits_.replayed_lines) return;
  std::string limit = std::to_string(limits_.replayed_lines);
  if (std::string cycle = Cycle(); !cycle.empty()) {
    // Deep recursion that writes much at every level reaches the bound
    // before linemac's own limits.
    int64_t line = frames_.front().use_line;
    frames_.clear();
    Emit(line, 1, Severity::kError, "runaway-recursion",
         "runaway recursion: the macros that use each other: " + cycle +
             "; the check stops after " + limit +
             " replayed body lines, while linemac goes on writing until it ends with \"Stack "
             "overflow\"",
         false);
  } else {
    Emit(frames_.front().use_line, 1, Severity::kError, "expansion-limit",
         "this use replays more than " + limit +
             " body lines; the check stops here, while linemac would go on writing",
         true);
  }
  throw CheckStopped{};
}

void Checker::OnCtrlZEnd(InputHandle& rest) {
  scan_.EndAtCtrlZ(rest);
  const InputScan::CtrlZ& end = scan_.ctrl_z();
  if (end.after == 0) return;  // a Ctrl-Z that only marks the end
  std::string count = std::to_string(end.after);
  Emit(end.line, 1, Severity::kWarning, "ctrl-z",
       "a Ctrl-Z at the start of this line ends the input: " +
           (end.more_than    ? "more than " + count + " bytes after it are"
            : end.after == 1 ? "the 1 byte after it is"
                             : "the " + count + " bytes after it are") +
           " never read",
       false);
}

void Checker::ReportStrayCrs() {
  // Only on lines that linemac read: a run that failed may have read a
  // block further than it got.
  for (const InputScan::StrayCr& cr : scan_.stray_crs()) {
    if (cr.line > last_input_line_) break;
    Emit(cr.line, cr.column, Severity::kWarning, "stray-cr",
         "a CR that does not stand right before an LF is dropped", false);
  }
}

std::string Checker::Cycle() {
  // The first name that comes back closes the cycle.
  std::unordered_map<int64_t, size_t> seen;
  std::string cycle;
  for (size_t i = 0; i < frames_.size(); ++i) {
    auto [where, inserted] = seen.emplace(frames_[i].start, i);
    if (inserted) continue;
    for (size_t j = where->second; j <= i; ++j) {
      if (j - where->second == kMaxCycleNames && i - j > 1) {
        cycle += " -> … (" + std::to_string(i - j) + " more)";
        j = i;
      }
      cycle += (j == where->second ? "" : " -> ") + Excerpt(macros_[frames_[j].start].name);
    }
    break;
  }
  return cycle;
}

void Checker::ReportStackOverflow() {
  std::string cycle = Cycle();
  int64_t line = frames_.empty() ? 0 : frames_.front().use_line;
  std::string message;
  if (!cycle.empty()) {
    message =
        "runaway recursion: the run ends with \"Stack overflow\"; the macros that use each "
        "other: " +
        cycle;
  } else if (frames_.size() >= limits_.expansion.depth) {
    message = "expansions nest " + std::to_string(limits_.expansion.depth) +
              " deep, the most linemac allows: the run ends with \"Stack overflow\"";
  } else {
    size_t memory = limits_.expansion.memory;
    message = "the active expansions would hold more than the " +
              (memory % (1 << 20) == 0 ? std::to_string(memory >> 20) + " MiB"
                                       : std::to_string(memory) + " bytes") +
              " that linemac allows them: the run ends with \"Stack overflow\"";
  }
  frames_.clear();  // the first use and the cycle say it; no chain of 100,000 notes
  Emit(line, line > 0 ? 1 : 0, Severity::kError, "runaway-recursion", message, false);
}

void Checker::ReportUngivenMarkers() {
  for (const auto& [start, macro] : macros_) {
    if (macro.given < 0) continue;  // never used: nothing to compare with
    size_t end = std::min(macro.end, body_lines_.size());
    for (size_t i = macro.first; i < end; ++i) {
      int marker = body_markers_[i];
      if (marker < macro.given) continue;
      Emit(body_lines_.InputLine(i), 1, Severity::kNote, "marker-never-given",
           "marker \\" + std::to_string(marker) + " of " + QuoteBytes(macro.name) +
               " is empty in every use: no use passes more than " + std::to_string(macro.given) +
               (macro.given == 1 ? " argument" : " arguments"),
           false);
    }
  }
}

void Checker::EndOfRun(const RunResult& run) {
  if (run.failure) {
    switch (run.failure->kind) {
      case Failure::kStackOverflow:
        ReportStackOverflow();
        break;
      case Failure::kOutOfMemory:
        Emit(0, 0, Severity::kError, "out-of-memory", "Out of memory.", false);
        break;
      case Failure::kIo:
        Emit(0, 0, Severity::kError, "io-error", ReportMessage(*run.failure), false);
        break;
    }
  }
}

CheckResult Checker::Finish(const RunResult* run) {
  if (run) EndOfRun(*run);
  frames_.clear();
  ReportUngivenMarkers();
  // Columns so far count the bytes of a line as linemac reads it; in the
  // file, the stray CRs it drops stand among them.
  if (!scan_.stray_crs().empty()) {
    for (Diagnostic& diagnostic : diagnostics_)
      if (diagnostic.column > 0)
        diagnostic.column = scan_.FileColumn(diagnostic.line, diagnostic.column);
  }
  ReportStrayCrs();
  return {diagnostics_.TakeInOrder(), diagnostics_.omitted()};
}

// Runs linemac's core on the input that `files` gives for `path`.
CheckResult Check(FileSystem& files, const std::string& path, const CheckLimits& limits,
                  const HashKey& key) {
  Checker checker(limits);
  try {
    // The output path is never opened: DiscardingFiles discards what is written.
    RunResult run = Run({path, "discarded"}, files, limits.expansion, &checker, key);
    return checker.Finish(&run);
  } catch (const CheckStopped&) {
    return checker.Finish(nullptr);
  }
}

}  // namespace

CheckResult CheckFile(FileSystem& files, const std::string& path, const CheckLimits& limits,
                      const HashKey& key) {
  DiscardingFiles discarding(files);
  return Check(discarding, path, limits, key);
}

}  // namespace linemac
