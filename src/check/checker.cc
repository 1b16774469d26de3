// The checker's rules: the observer that turns what a run tells into
// diagnostics.
#include "check/checker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "check/c_directives.h"
#include "check/close_names.h"
#include "check/diagnostic_sink.h"
#include "check/input_scan.h"
#include "check/near_misses.h"
#include "companions/discarding_files.h"
#include "companions/excerpt.h"
#include "companions/growing_array.h"
#include "companions/run_tracker.h"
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

// The comment lines ("# ...") that a near-miss or a C directive may be:
// those whose first byte after the blanks can start one.
DroppedLineFilter TellingFilter() {
  DroppedLineFilter filter;
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    filter.told_after_blanks[byte] = MayStartNearMissWord(c) || MayStartCDirectiveWord(c);
  }
  return filter;
}

// Thrown from the observer to end a check whose expansion went past its
// bound; the run unwinds as after a failure.
struct CheckStopped {};

// Final, so that the tracker's calls of it are direct.
class Checker final : private Observer {
 public:
  explicit Checker(const CheckLimits& limits) : limits_(limits) {}
  // The observer to run with: the tracker, which tells this checker.
  Observer* observer() { return &tracker_; }
  CheckResult Finish(const RunResult* run);

  // The events that tell the checker nothing.
  using Observer::OnExpansionEnd;
  using Observer::OnInputBytes;
  using Observer::OnLinesRead;
  using Observer::OnOutputLine;

  // Of the comment lines, those whose first word after the blanks may be
  // a near-miss or a C directive.
  const DroppedLineFilter* dropped_line_filter() const override { return &filter_; }
  // An ordinary or empty line tells nothing unless it is the first.
  bool takes_untold_lines() const override { return true; }
  // Only the first line of the file is looked at.
  void OnLine(const LineOrigin& origin, std::string_view line) override {
    if (origin.input_line == 1 && origin.body_position < 0 && line.starts_with(kByteOrderMark))
        [[unlikely]]
      ReportByteOrderMark();
  }
  void OnDroppedDirective(std::string_view word) override;
  // The handlers of the common events are defined here, so that they are
  // inlined in the tracker's calls; each tests first for its common case,
  // which it handles without a call, and leaves the others to a function
  // out of line, called last.

  // Nearly every definition is of a new name, with no use of it before.
  void OnDefinition(std::string_view name, size_t name_offset, StorePosition /*start*/,
                    StorePosition first) override {
    // A definition the tracker made a record of has its facts from here on.
    recorded_ = tracker_.definitions().size() != facts_.size();
    if (recorded_ && !facts_.full() && !name.empty() && undefined_uses_.empty()) [[likely]] {
      facts_.PushInRoom({});
      return;
    }
    DefineOtherwise(name, name_offset, first);
  }
  // Most body lines hold no marker and cannot be taken for the terminator:
  // only one that starts with a blank, or with the terminator and goes on,
  // may look like it.
  void OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                  PieceList pieces) override {
    if (pieces.empty() && !body_markers_.full() &&
        (text.empty() || (text[0] != ' ' && text[0] != '\t' &&
                          (text.size() <= kTerminator.size() ||
                           std::memcmp(text.data(), kTerminator.data(), kTerminator.size()) != 0))))
        [[likely]] {
      body_markers_.PushInRoom(-1);
      return;
    }
    ReportBodyLine(position, input_line, text, pieces);
  }
  void OnDefinitionEnd(bool terminated) override {
    if (!terminated) [[unlikely]]
      ReportUnterminatedBody();
  }
  // Nearly every use is of a defined name, with no more than ten
  // arguments, all of which its body takes.
  void OnUse(std::string_view name, size_t name_offset, StorePosition start,
             std::string_view arguments, size_t used, int given) override {
    if (!name.empty() && used == arguments.size() && start >= 0) [[likely]] {
      MacroFacts& facts = facts_[tracker_.used_definition()];
      facts.given = std::max(facts.given, given);
      if (given < 2 || given <= facts.highest + 1) [[likely]]
        return;
    }
    ReportUse(name, name_offset, start, arguments, used, given);
  }
  // A use whose body is written whole, of the macro `definition`, before
  // the tracker keeps it, leaving `replayed` lines replayed: where OnUse
  // and OnReplay would report nothing, takes its facts as OnUse does and
  // returns true, and the tracker tells no event of it; else false.
  bool TakesWholeUse(size_t definition, std::string_view name, StorePosition start,
                     std::string_view arguments, size_t used, int given, uint64_t replayed) {
    if (name.empty() || used != arguments.size() || start < 0 || replayed > limits_.replayed_lines)
      return false;
    MacroFacts& facts = facts_[definition];
    if (given >= 2 && given > facts.highest + 1) return false;
    facts.given = std::max(facts.given, given);
    return true;
  }
  void OnReplay(StorePosition position) override;
  // The ordinary lines an expansion writes tell nothing but their count,
  // which the tracker keeps.
  bool takes_replayed_runs() const override { return true; }
  void OnReplayedRun(StorePosition /*first*/, StorePosition /*end*/) override { OnReplay(-1); }
  // Told of each block with its line ends, so that the scan counts most
  // blocks without looking at their bytes again.
  bool takes_block_marks() const override { return true; }
  void OnInputBlock(std::string_view bytes, const BlockMarks& marks, int64_t /*lines*/) override {
    scan_.Feed(bytes, marks);
  }
  void OnCtrlZEnd(InputHandle& rest) override;

 private:
  // Adds a diagnostic, once, as DiagnosticSink::Add; `chain` adds the
  // expansions the current line came from.
  Diagnostic* Emit(int64_t line, size_t column, Severity severity, std::string_view tag,
                   std::string message, bool chain, size_t length = 0);
  void AddChain(Diagnostic& diagnostic);
  // The column of byte `offset` (from 0) of the line being handled, as the
  // user sees it: a line built by substitution has its columns in no file,
  // so it points at the start of its body line. The column counts the bytes
  // that linemac reads; Finish adds the stray CRs before it.
  size_t Column(size_t offset) const { return tracker_.substituted() ? 1 : offset + 1; }
  size_t ColumnOf(std::string_view part) const {
    return Column(static_cast<size_t>(part.data() - tracker_.text().data()));
  }
  // Gives `diagnostic`, where it was added, the edit of bytes `begin` to
  // `end` of the line being handled; none on a line that substitution built.
  void SetFix(Diagnostic* diagnostic, size_t begin, size_t end, std::string replacement,
              std::string title);
  // What a use tells but for the common case: an empty name, the text past
  // the tenth comma, an undefined name, more arguments than the body takes.
  // The use's arguments are counted here in those cases, by OnUse in the
  // others.
  [[gnu::noinline]] void ReportUse(std::string_view name, size_t name_offset, StorePosition start,
                                   std::string_view arguments, size_t used, int given);
  // OnDefinition but for its common case.
  [[gnu::noinline]] void DefineOtherwise(std::string_view name, size_t name_offset,
                                         StorePosition first);
  // OnBodyLine but for its common case: a line with markers, or one that
  // looks like the terminator.
  [[gnu::noinline]] void ReportBodyLine(StorePosition position, int64_t input_line,
                                        std::string_view text, PieceList pieces);
  // A use of the definition at `index` passes more arguments than its
  // body has markers for: says where its text was split.
  [[gnu::noinline]] void ReportSplitArguments(size_t index, std::string_view arguments, size_t used,
                                              int given);
  // The length of `bytes` bytes from a Column: none in a line built by
  // substitution, whose column is only its body line's start.
  size_t Length(size_t bytes) const { return tracker_.substituted() ? 0 : bytes; }
  // The name of the macro that the expansion `use` replays, raw.
  std::string_view NameOf(const RunTracker::Use& use) const {
    return tracker_.definitions()[use.definition].name;
  }
  void ReportStrayCrs();
  // Adds the names of the tracker's definitions not yet taken to
  // defined_names_, in the order defined.
  void TakeDefinedNames();
  // The dropped line being handled, whose word is `word`, may be a
  // near-miss: tells it and returns true where it is one, or where it is a
  // terminator told already as its body line.
  [[gnu::noinline]] bool ReportNearMiss(std::string_view text, std::string_view word);
  // The dropped line being handled holds the C preprocessor's `c_word`.
  [[gnu::noinline]] void ReportCDirective(std::string_view text, std::string_view c_word);
  // Out of line, so that the test on every line stays small.
  [[gnu::noinline]] void ReportByteOrderMark();
  // The markers of the body line `text`, compiled into `pieces`, from input
  // line `input_line`: tells a bad escape and a digit after a marker, and
  // returns the highest marker, or -1.
  [[gnu::noinline]] int ReportMarkers(int64_t input_line, std::string_view text, PieceList pieces);
  // The body line `text` stored at `position` looks like the terminator but
  // is not exactly it: says why, where it is so.
  [[gnu::noinline]] void ReportInexactTerminator(StorePosition position, int64_t input_line,
                                                 std::string_view text);
  // OnDefinition but for its common case: an empty name, a redefinition, a
  // name used before, a body that shares its start with an earlier one's.
  [[gnu::noinline]] void ReportDefinition(std::string_view name, size_t name_offset,
                                          StorePosition first);
  // The body being read ran to the end of the input.
  [[gnu::noinline]] void ReportUnterminatedBody();
  // The line being handled is `directive` with an empty name, whose place
  // is at `name_offset`.
  void ReportEmptyName(std::string_view directive, size_t name_offset);
  void EndOfRun(const RunResult& run);
  // The first cycle of macros among the active expansions, "a -> b -> a",
  // or "" when none uses another that is active already.
  std::string Cycle() const;
  void ReportStackOverflow();
  void ReportUngivenMarkers();
  // The use at the top level replayed more body lines than the check
  // follows: says so and ends the check. Out of line, so that the test at
  // every replay stays small.
  [[noreturn, gnu::noinline]] void StopAtTheBound();

  const CheckLimits limits_;
  const DroppedLineFilter filter_ = TellingFilter();
  // Names are kept as many bytes as QuoteBytes needs to show them whole.
  BasicRunTracker<Checker> tracker_{*this, kExcerptBytes + 1};
  InputScan scan_;
  GrowingArray<int> body_markers_;  // the highest marker digit of each body line, or -1
  // Body lines that start with '#endmacro' and a tab, told as inexact-endmacro.
  std::unordered_set<StorePosition> tab_terminators_;
  // What uses need of each of the tracker's definitions, in its order.
  struct MacroFacts {
    int given = -1;    // the most arguments any use passed; -1: never used
    int highest = -1;  // the highest marker in its body, or -1
  };
  GrowingArray<MacroFacts> facts_;
  // The tracker made a record of the definition being read, or read last,
  // whose facts are facts_.back().
  bool recorded_ = false;
  // The names defined so far, for suggestions: the tracker's definitions
  // up to `names_taken_`, and the rest once a name is looked for, which few
  // checks do.
  CloseNames defined_names_;
  size_t names_taken_ = 0;
  // Uses of names not defined at that point, by NameKey, to say where they
  // are defined later: the index of each one's diagnostic.
  std::unordered_map<std::string, std::vector<size_t>> undefined_uses_;

  DiagnosticSink diagnostics_{kMaxDiagnostics};
};

Diagnostic* Checker::Emit(int64_t line, size_t column, Severity severity, std::string_view tag,
                          std::string message, bool chain, size_t length) {
  Diagnostic* diagnostic = diagnostics_.Add(line, column, severity, tag, std::move(message));
  if (diagnostic) diagnostic->length = length;
  if (diagnostic && chain) AddChain(*diagnostic);
  return diagnostic;
}

void Checker::SetFix(Diagnostic* diagnostic, size_t begin, size_t end, std::string replacement,
                     std::string title) {
  if (!diagnostic || tracker_.substituted()) return;
  diagnostic->fix = DiagnosticFix{begin + 1, end + 1, std::move(replacement), std::move(title)};
}

void Checker::AddChain(Diagnostic& diagnostic) {
  std::span<const RunTracker::Use> uses = tracker_.uses();
  size_t shown = 0;
  for (auto use = uses.rbegin(); use != uses.rend(); ++use) {
    if (++shown > kMaxChainNotes) {
      diagnostic.notes.push_back(
          {uses.front().line, "and " + std::to_string(uses.size() - kMaxChainNotes) +
                                  " more expansions, the outermost used here"});
      break;
    }
    diagnostic.notes.push_back(
        {use->line, "in the expansion of " + QuoteBytes(NameOf(*use)) + " used here"});
  }
}

void Checker::ReportByteOrderMark() {
  Emit(1, 1, Severity::kWarning, "byte-order-mark",
       "the file starts with a UTF-8 byte-order mark; it is part of the first line, so a "
       "directive there is not recognised",
       false, Length(kByteOrderMark.size()));
}

void Checker::OnDroppedDirective(std::string_view word) {
  std::string_view text = tracker_.text();
  if (MayBeNearMiss(text, word) && ReportNearMiss(text, word)) return;
  if (std::optional<std::string_view> c_word = CDirectiveWord(text)) [[unlikely]]
    ReportCDirective(text, *c_word);
}

bool Checker::ReportNearMiss(std::string_view text, std::string_view word) {
  StorePosition body_position = tracker_.body_position();
  if (body_position >= 0 && tab_terminators_.contains(body_position)) return true;
  std::optional<NearMiss> miss = FindNearMiss(text, word);
  if (!miss) return false;
  SetFix(Emit(tracker_.line(), Column(miss->offset), Severity::kWarning, "near-directive",
              std::move(miss->message), true, Length(miss->length)),
         miss->edit_begin, miss->edit_end, std::move(miss->replacement), std::move(miss->title));
  return true;
}

void Checker::ReportCDirective(std::string_view text, std::string_view c_word) {
  std::string written = QuoteBytes(text.substr(0, c_word.data() + c_word.size() - text.data()));
  SetFix(Emit(tracker_.line(), 1, Severity::kNote, "c-directive-dropped",
              written + " is a directive of the C preprocessor, not of linemac: the line is "
                        "dropped; a blank before the '#' keeps it in the output",
              true),
         0, 0, " ", "Put a blank before the '#'");
}

void Checker::TakeDefinedNames() {
  // The tracker keeps every name that CloseNames keeps whole.
  static_assert(kExcerptBytes + 1 >= kLongestSuggested);
  std::span<const RunTracker::Definition> definitions = tracker_.definitions();
  for (; names_taken_ < definitions.size(); ++names_taken_) {
    const RunTracker::Definition& definition = definitions[names_taken_];
    if (definition.name.size() == definition.name_size) defined_names_.Add(definition.name);
  }
}

void Checker::ReportEmptyName(std::string_view directive, size_t name_offset) {
  // The line is '#', the directive word, then the name's place.
  size_t word_end = 1 + directive.size();
  size_t size = tracker_.text().size();
  std::string why = word_end >= size       ? "no name follows it"
                    : word_end + 1 == size ? "a blank ends the line after it"
                                           : "two blanks follow it";
  Emit(tracker_.line(), Column(name_offset), Severity::kWarning, "empty-name",
       "the name after '#" + std::string(directive) + "' is empty: " + why, true,
       Length(name_offset < size ? 1 : 0));
}

void Checker::ReportDefinition(std::string_view name, size_t name_offset, StorePosition first) {
  if (name.empty()) ReportEmptyName(kMacroWord, name_offset);
  if (first < 0) {
    if (!recorded_) [[unlikely]] {
      // A new name whose body shares its start with an earlier one's (both
      // met the end of the input): the tracker keeps no record of it.
      TakeDefinedNames();
      defined_names_.Add(name);
    }
    if (undefined_uses_.empty()) return;  // nearly always: no key is made
    if (auto uses = undefined_uses_.find(NameKey(name)); uses != undefined_uses_.end()) {
      for (size_t index : uses->second)
        diagnostics_[index].notes.push_back({tracker_.line(), "defined here, after its use"});
      undefined_uses_.erase(uses);
    }
    return;
  }
  Diagnostic* diagnostic =
      Emit(tracker_.line(), 1, Severity::kWarning, "redefinition",
           QuoteBytes(tracker_.defining().name) +
               " is already defined: this definition is ignored, and uses expand the "
               "first one",
           true, Length(tracker_.defining().name_offset + tracker_.defining().name_size));
  if (diagnostic) {
    const RunTracker::Definition& original = tracker_.definitions()[tracker_.DefinitionAt(first)];
    diagnostic->notes.insert(diagnostic->notes.begin(), {original.line, "first defined here"});
  }
}

int Checker::ReportMarkers(int64_t input_line, std::string_view text, PieceList pieces) {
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
           false, 3);
    }
    if (piece.marker != Piece::kError) {
      highest = std::max(highest, piece.marker);
    } else if (!bad_told) {
      bad_told = true;
      Emit(input_line, column + 1, Severity::kWarning, "bad-escape",
           QuoteBytes(text.substr(column, 2)) +
               " is not a marker: a backslash before anything but a "
               "digit becomes 'ERROR' in the output",
           false, std::min<size_t>(2, text.size() - column));
    }
  }
  return highest;
}

void Checker::ReportInexactTerminator(StorePosition position, int64_t input_line,
                                      std::string_view text) {
  size_t start = 0;  // past the blanks, most often none
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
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
  Diagnostic* diagnostic =
      Emit(input_line, 1, Severity::kWarning, "inexact-endmacro",
           "this line is not exactly '#endmacro', so it does not end the body of " +
               QuoteBytes(tracker_.defining().name) + ": " + why,
           false, text.size());
  // A body line is no line that substitution built: its bytes are the file's.
  if (diagnostic)
    diagnostic->fix = DiagnosticFix{1, text.size() + 1, std::string(kTerminator),
                                    "Leave '#endmacro' alone on the line"};
}

void Checker::ReportUnterminatedBody() {
  const RunTracker::Definition& defining = tracker_.defining();
  Emit(defining.line, 1, Severity::kWarning, "unterminated-body",
       "the body of " + QuoteBytes(defining.name) +
           " runs to the end of the input: no line '#endmacro' ends it",
       true);
}

void Checker::DefineOtherwise(std::string_view name, size_t name_offset, StorePosition first) {
  if (recorded_) facts_.push_back({});
  ReportDefinition(name, name_offset, first);
}

void Checker::ReportBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                             PieceList pieces) {
  body_markers_.push_back(pieces.empty() ? -1 : ReportMarkers(input_line, text, pieces));
  if (!pieces.empty() && recorded_)
    facts_.back().highest = std::max(facts_.back().highest, body_markers_.back());
  // Only a line that starts with a blank, or with the terminator and goes
  // on, may look like the terminator.
  if (!text.empty() && (text[0] == ' ' || text[0] == '\t' ||
                        (text.size() > kTerminator.size() && text.starts_with(kTerminator))))
    ReportInexactTerminator(position, input_line, text);
}

void Checker::ReportUse(std::string_view name, size_t name_offset, StorePosition start,
                        std::string_view arguments, size_t used, int given) {
  if (name.empty()) ReportEmptyName(kUseMacroWord, name_offset);
  if (used < arguments.size()) {
    Emit(tracker_.line(), ColumnOf(arguments.substr(used)), Severity::kWarning,
         "too-many-arguments",
         "more than ten arguments: " + QuoteBytes(arguments.substr(used + 1)) +
             " after the tenth comma is ignored",
         true, Length(arguments.size() - used));
  }
  if (start >= 0) {
    size_t definition = tracker_.used_definition();
    MacroFacts& facts = facts_[definition];
    facts.given = std::max(facts.given, given);
    // Past the tenth comma, too-many-arguments tells already.
    if (given >= 2 && used == arguments.size() && given > facts.highest + 1)
      ReportSplitArguments(definition, arguments, used, given);
    return;
  }
  TakeDefinedNames();
  std::optional<std::string_view> close = defined_names_.Find(name);
  if (Diagnostic* diagnostic =
          Emit(tracker_.line(), 1, Severity::kWarning, "undefined-macro",
               QuoteBytes(name) + " is not defined here: the output gets the line " +
                   QuoteBytes(name, "NO MACRO ") +
                   (close ? "; did you mean " + QuoteBytes(*close) + "?" : ""),
               true, Length(name_offset + name.size()))) {
    undefined_uses_[NameKey(name)].push_back(diagnostics_.size() - 1);
    if (close)
      SetFix(diagnostic, name_offset, name_offset + name.size(), std::string(*close),
             "Change to " + QuoteBytes(*close));
  }
}

void Checker::ReportSplitArguments(size_t index, std::string_view arguments, size_t used,
                                   int given) {
  int highest = facts_[index].highest;
  std::string_view text = arguments.substr(0, used);
  // The arguments as the commas split them, and the first comma past the
  // last marker the body takes.
  std::string split;
  size_t first_unused_comma = 0;
  int count = 0;
  for (size_t begin = 0;; ++count) {
    size_t comma = std::min(text.find(',', begin), text.size());
    if (count == std::max(highest, 0)) first_unused_comma = comma;
    split += (count == 0 ? "" : ", ") + QuoteBytes(text.substr(begin, comma - begin));
    if (comma == text.size()) break;
    begin = comma + 1;
  }
  std::string takes = highest < 0    ? "whose body has no markers"
                      : highest == 0 ? "whose body uses only \\0"
                                     : "whose body uses markers up to \\" + std::to_string(highest);
  std::string unused = highest < 0    ? "it takes none of them"
                       : highest == 0 ? "it takes only the first"
                                      : "it takes only the first " + std::to_string(highest + 1);
  Emit(tracker_.line(), ColumnOf(text.substr(first_unused_comma)), Severity::kNote,
       "arguments-split",
       "this use passes " + std::to_string(given) + " arguments to " +
           QuoteBytes(tracker_.definitions()[index].name) + ", " + takes +
           ": its text is split at every comma, into " + split + "; " + unused,
       true);
}

void Checker::OnReplay(StorePosition /*position*/) {
  if (tracker_.replayed() > limits_.replayed_lines) [[unlikely]]
    StopAtTheBound();
}

void Checker::StopAtTheBound() {
  std::string limit = std::to_string(limits_.replayed_lines);
  if (std::string cycle = Cycle(); !cycle.empty()) {
    // Deep recursion that writes much at every level reaches the bound
    // before linemac's own limits.
    Emit(tracker_.uses().front().line, 1, Severity::kError, "runaway-recursion",
         "runaway recursion: the macros that use each other: " + cycle +
             "; the check stops after " + limit +
             " replayed body lines, while linemac goes on writing until it ends with \"Stack "
             "overflow\"",
         false);
  } else {
    Emit(tracker_.uses().front().line, 1, Severity::kError, "expansion-limit",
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
       false, 1);
}

void Checker::ReportStrayCrs() {
  // Only on lines that linemac read: a run that failed may have read a
  // block further than it got.
  for (const InputScan::StrayCr& cr : scan_.stray_crs()) {
    if (cr.line > tracker_.last_read_line()) break;
    Emit(cr.line, cr.column, Severity::kWarning, "stray-cr",
         "a CR that does not stand right before an LF is dropped", false, 1);
  }
}

std::string Checker::Cycle() const {
  // The first name that comes back closes the cycle.
  std::span<const RunTracker::Use> uses = tracker_.uses();
  std::unordered_map<int64_t, size_t> seen;
  std::string cycle;
  for (size_t i = 0; i < uses.size(); ++i) {
    auto [where, inserted] = seen.emplace(uses[i].start, i);
    if (inserted) continue;
    for (size_t j = where->second; j <= i; ++j) {
      if (j - where->second == kMaxCycleNames && i - j > 1) {
        cycle += " -> … (" + std::to_string(i - j) + " more)";
        j = i;
      }
      cycle += (j == where->second ? "" : " -> ") + Excerpt(NameOf(uses[j]));
    }
    break;
  }
  return cycle;
}

void Checker::ReportStackOverflow() {
  std::span<const RunTracker::Use> uses = tracker_.uses();
  std::string cycle = Cycle();
  int64_t line = uses.empty() ? 0 : uses.front().line;
  std::string message;
  if (!cycle.empty()) {
    message =
        "runaway recursion: the run ends with \"Stack overflow\"; the macros that use each "
        "other: " +
        cycle;
  } else if (uses.size() >= limits_.expansion.depth) {
    message = "expansions nest " + std::to_string(limits_.expansion.depth) +
              " deep, the most linemac allows: the run ends with \"Stack overflow\"";
  } else {
    size_t memory = limits_.expansion.memory;
    message = "the active expansions would hold more than the " +
              (memory % (1 << 20) == 0 ? std::to_string(memory >> 20) + " MiB"
                                       : std::to_string(memory) + " bytes") +
              " that linemac allows them: the run ends with \"Stack overflow\"";
  }
  // The first use and the cycle say it: no chain of 100,000 notes.
  Emit(line, line > 0 ? 1 : 0, Severity::kError, "runaway-recursion", message, false);
}

void Checker::ReportUngivenMarkers() {
  std::span<const RunTracker::Definition> definitions = tracker_.definitions();
  // Read once: reporting changes none of them.
  const int* const markers = body_markers_.begin();
  const size_t bodies = tracker_.bodies().size();
  for (size_t index = 0; index < facts_.size(); ++index) {
    // Never used, or every marker given: no line to look at.
    int given = facts_[index].given;
    if (given < 0 || facts_[index].highest < given) [[likely]]
      continue;
    const RunTracker::Definition& macro = definitions[index];
    size_t end = std::min(macro.body_end, bodies);
    for (size_t i = macro.body_begin; i < end; ++i) {
      int marker = markers[i];
      if (marker < given) [[likely]]
        continue;
      Emit(tracker_.bodies().InputLine(i), 1, Severity::kNote, "marker-never-given",
           "marker \\" + std::to_string(marker) + " of " + QuoteBytes(macro.name) +
               " is empty in every use: no use passes more than " + std::to_string(given) +
               (given == 1 ? " argument" : " arguments"),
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
  ReportUngivenMarkers();
  // Columns so far count the bytes of a line as linemac reads it; in the
  // file, the stray CRs it drops stand among them.
  if (!scan_.stray_crs().empty()) {
    for (Diagnostic& diagnostic : diagnostics_) {
      if (DiagnosticFix* fix = diagnostic.fix ? &*diagnostic.fix : nullptr) {
        fix->begin = scan_.FileColumn(diagnostic.line, fix->begin);
        fix->end = scan_.FileColumn(diagnostic.line, fix->end);
      }
      if (diagnostic.column == 0) continue;
      size_t column = scan_.FileColumn(diagnostic.line, diagnostic.column);
      if (diagnostic.length > 0) {
        size_t last = diagnostic.column + diagnostic.length - 1;
        diagnostic.length = scan_.FileColumn(diagnostic.line, last) + 1 - column;
      }
      diagnostic.column = column;
    }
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
    RunResult run = Run({path, "discarded"}, files, limits.expansion, checker.observer(), key);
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
