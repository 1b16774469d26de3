// The checker's observer and the formats of its diagnostics.
#include "checker.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "observer.h"
#include "report.h"
#include "run.h"
#include "text_files.h"

namespace linemac {

namespace {

constexpr std::string_view kTerminator = "#endmacro";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// No word here is the start of another, so a prefix test can match at most one and the order does
// not matter.
constexpr std::string_view kDirectiveWords[] = {"usemacro", "endmacro", "macro"};
constexpr size_t kMaxChainNotes = 8;

// `text` in quotes, with bytes that a terminal would not show escaped.
std::string Quote(std::string_view text) {
  // The loop variable is unsigned so that a byte such as 0xC3 prints as \xC3 and not as a negative
  // number widened to eight digits. A tab comes out as \x09.
  std::string quoted = "'";
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      quoted += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      quoted += escape;
    }
  }
  return quoted + "'";
}

// Folds only ASCII letters, whatever the locale; other bytes pass through unchanged, so the length
// stays the same.
std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the checker knows of one macro, by the start of its body.
struct Macro {
  std::string name;
  int64_t line = 0;  // where it is defined
  // Stays -1 when the run fails before the definition ends; ReportUngivenMarkers then takes every
  // body line read so far.
  int64_t end = -1;  // one past its last body line, once known
  int given = -1;    // the most arguments any use passed; -1: never used
};

// One active expansion, mirrored: its macro and the line of its use.
struct Frame {
  int64_t start;
  int64_t use_line;
};

// Turns the events of one run into diagnostics. OnLine must come first for each line, because the
// handlers for directives, definitions and uses read line_ and text_ from it. Body lines are
// numbered across all macros, and a macro is known by the number of its first one, so two
// definitions of the same name stay apart. What needs the whole run, such as markers no use fills
// or names defined too late, waits for Finish.
class Checker : public Observer {
 public:
  // Call it once, after the run: it moves the diagnostics out.
  CheckResult Finish(const RunResult& run);

  void OnLine(const LineOrigin& origin, std::string_view line) override;
  void OnDroppedDirective(std::string_view word) override;
  void OnDefinition(std::string_view name, int64_t start) override;
  void OnBodyLine(int64_t index, int64_t input_line, std::string_view text,
                  PieceList pieces) override;
  void OnDefinitionEnd(bool terminated) override;
  void OnUse(std::string_view name, int64_t start, std::string_view arguments,
             size_t used) override;
  void OnExpansionEnd() override;
  void OnStrayCr(int64_t line, size_t column) override;
  void OnCtrlZ(int64_t line, uint64_t trailing) override;

 private:
  // Adds a diagnostic, once; `chain` adds the expansions the current line came from.
  Diagnostic* Emit(int64_t line, size_t column, Severity severity, std::string_view tag,
                   std::string message, bool chain);
  size_t ColumnOf(std::string_view part) const;
  void EndOfRun(const RunResult& run);
  void ReportRunaway();
  void ReportUngivenMarkers();

  int64_t line_ = 0;                       // the input line of the line being handled
  // A view, not a copy: the line's bytes must stay in place until its last event has been handled.
  std::string_view text_;                  // the line being handled
  std::vector<int64_t> body_input_lines_;  // the input line of each body line
  std::vector<int8_t> body_markers_;       // the highest marker digit of each, or -1
  std::unordered_map<std::string, int64_t> first_definitions_;  // name -> line
  std::unordered_map<int64_t, Macro> macros_;                   // start -> macro
  int64_t defining_ = -1;                                       // the start of the body being read
  // The outermost expansion is first and the innermost last. OnUse pushes and OnExpansionEnd pops.
  std::vector<Frame> frames_;
  // Uses of names not defined at that point, to say where they are defined later.
  std::vector<std::pair<std::string, size_t>> undefined_uses_;

  // Only appended to until Finish sorts it, because undefined_uses_ holds indexes into it.
  std::vector<Diagnostic> diagnostics_;
  // The keys of the diagnostics kept so far, made from line, column, tag and message.
  std::unordered_set<std::string> seen_;
  size_t omitted_ = 0;
};

// Returns the new diagnostic so that the caller can add notes, or null when it was a repeat or the
// limit was reached. The pointer holds only until the next Emit, which may move the vector's
// elements.
Diagnostic* Checker::Emit(int64_t line, size_t column, Severity severity, std::string_view tag,
                          std::string message, bool chain) {
  if (diagnostics_.size() == kMaxDiagnostics) {
    ++omitted_;  // repeats of a kept one included: the count is an upper bound
    return nullptr;
  }
  // A body line keeps its input line number however often it is replayed, so an undefined use
  // inside a macro that is expanded 100 times is told once, with the chain of the first expansion.
  std::string key =
      std::to_string(line) + ":" + std::to_string(column) + ":" + std::string(tag) + ":" + message;
  if (!seen_.insert(key).second) return nullptr;
  Diagnostic& diagnostic = diagnostics_.emplace_back();
  diagnostic.line = line;
  diagnostic.column = column;
  diagnostic.severity = severity;
  diagnostic.tag = tag;
  diagnostic.message = std::move(message);
  if (chain) {
    size_t shown = 0;
    // Walks from the innermost expansion outwards. With 10 frames, the eight innermost get a note
    // each and the ninth step writes "and 2 more expansions" at the line of the outermost use.
    // With exactly eight frames there is no such summary.
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
      if (++shown > kMaxChainNotes) {
        diagnostic.notes.push_back(
            {frames_.front().use_line, "and " + std::to_string(frames_.size() - kMaxChainNotes) +
                                           " more expansions, the outermost used here"});
        break;
      }
      diagnostic.notes.push_back(
          {frame->use_line,
           "in the expansion of " + Quote(macros_[frame->start].name) + " used here"});
    }
  }
  return &diagnostic;
}

// `part` must be a view into the same buffer as text_, since the column is the distance between
// the two pointers plus one: a part that starts 12 bytes in gives column 13.
size_t Checker::ColumnOf(std::string_view part) const {
  return static_cast<size_t>(part.data() - text_.data()) + 1;
}

void Checker::OnLine(const LineOrigin& origin, std::string_view line) {
  text_ = line;
  // A line replayed from a macro body is reported where that body line stands in the input, not
  // where the macro was used; the chain of notes tells the use.
  if (origin.body_line >= 0) {
    line_ = body_input_lines_[static_cast<size_t>(origin.body_line)];
    return;
  }
  line_ = origin.input_line;
  if (line_ == 1 && line.starts_with(kByteOrderMark)) {
    Emit(1, 1, Severity::kWarning, "byte-order-mark",
         "the file starts with a UTF-8 byte-order mark; it is part of the first line, so a "
         "directive there is not recognised",
         false);
  }
}

// Tries three near misses in turn: a blank after the '#', a directive word in the wrong case, and
// a directive word with something stuck to it. The first match gives the warning, and a line that
// matches none is taken as an ordinary comment. text_ must start with the '#'.
void Checker::OnDroppedDirective(std::string_view word) {
  std::string_view after_hash = text_.substr(1);
  // "# macro": blanks between the '#' and a directive word.
  if (word.empty()) {
    size_t start = after_hash.find_first_not_of(' ');
    // A '#' alone or followed only by blanks is no near miss.
    if (start == std::string_view::npos) return;
    std::string_view next = after_hash.substr(start);
    // For "# macro x", `start` is 1 and `next` becomes "macro", so the message quotes the first 1
    // + 1 + 5 bytes, "# macro".
    next = next.substr(0, next.find(' '));
    for (std::string_view directive : kDirectiveWords) {
      if (ToLower(next) == directive) {
        Emit(line_, 2, Severity::kWarning, "near-directive",
             "a blank after '#' makes " + Quote(text_.substr(0, 1 + start + next.size())) +
                 " a comment: the line is dropped; write '#" + std::string(directive) + "'",
             true);
        return;
      }
    }
    return;
  }
  // The whole word must match here, as in "#Macro"; a longer word is left to the loop below.
  for (std::string_view directive : kDirectiveWords) {
    if (ToLower(word) == directive) {
      Emit(line_, 2, Severity::kWarning, "near-directive",
           Quote("#" + std::string(word)) +
               " is not a directive: directive words are "
               "case-sensitive, so the line is dropped; write '#" +
               std::string(directive) + "'",
           true);
      return;
    }
  }
  for (std::string_view directive : kDirectiveWords) {
    if (!word.starts_with(directive)) continue;
    // The index is in range: a word equal to the directive has already returned from the loop
    // above, so at least one byte follows the prefix.
    char next = word[directive.size()];
    bool name_like = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                     IsDigit(next) || next == '_';
    // "#macrofoo" runs into the name, "#macro" with a tab behind it names the tab, and "#macro(x)"
    // quotes the byte '('.
    std::string what =
        name_like ? "the directive word runs into the name"
                  : (next == '\t' ? "a tab" : "the byte " + Quote(std::string_view(&next, 1))) +
                        " after '#" + std::string(directive) + "' does not end the word";
    // The column is that of the first byte after the directive word: in "#macrofoo" it is 2 + 5 =
    // 7, the 'f'.
    Emit(line_, 2 + directive.size(), Severity::kWarning, "near-directive",
         Quote("#" + std::string(word)) + ": " + what +
             ", so the line is dropped; put a blank "
             "after '#" +
             std::string(directive) + "'",
         true);
    return;
  }
}

void Checker::OnDefinition(std::string_view name, int64_t start) {
  defining_ = start;
  // An ignored redefinition gets its own entry too, because its body lines still arrive and
  // OnBodyLine needs its name. Its `given` stays -1 unless a use names this start.
  macros_[start] = Macro{std::string(name), line_, -1, -1};
  // emplace leaves an existing entry alone, so the map keeps the line of the first definition.
  auto [first, inserted] = first_definitions_.emplace(std::string(name), line_);
  if (inserted) return;
  Diagnostic* diagnostic =
      Emit(line_, 1, Severity::kWarning, "redefinition",
           Quote(name) +
               " is already defined: this definition is ignored, and uses expand the "
               "first one",
           true);
  // Put before the chain notes that Emit has already added, so the first definition is read first.
  // There is nothing to add to when Emit returned null.
  if (diagnostic)
    diagnostic->notes.insert(diagnostic->notes.begin(), {first->second, "first defined here"});
}

// Records where the body line stands and its highest marker, then warns of bad escapes and of a
// line that nearly ends the body. OnDefinition must have set defining_ before. These warnings
// carry no chain, as they concern the text of the body and not a use of it.
void Checker::OnBodyLine(int64_t index, int64_t input_line, std::string_view text,
                         PieceList pieces) {
  // Makes this line the last one recorded, which is why OnDefinitionEnd can take the vector's size
  // as the end of the body.
  body_input_lines_.resize(static_cast<size_t>(index) + 1);
  body_input_lines_[static_cast<size_t>(index)] = input_line;
  // Markers, as the store compiled them: the highest digit, and the first
  // backslash before anything else.
  int8_t highest = -1;
  // One bad escape is told for each line, the first; later ones are still stepped over so that the
  // markers behind them count.
  bool bad_told = false;
  size_t at = 0;  // where the piece's backslash stands
  // Each piece is a run of literal bytes followed by a two-byte escape. In "ab\1c\q" the first
  // piece puts `at` on 2 and the step moves it to 4; the second has one literal byte, so `at` is
  // 5, the warning names column 6 and the quote is "\q".
  for (Piece piece; pieces.Next(&piece) && piece.marker != Piece::kEnd; at += 2) {
    at += piece.literal;
    if (piece.marker != Piece::kError) {
      highest = std::max<int8_t>(highest, static_cast<int8_t>(piece.marker));
    } else if (!bad_told) {
      bad_told = true;
      Emit(input_line, at + 1, Severity::kWarning, "bad-escape",
           Quote(text.substr(at, 2)) +
               " is not a marker: a backslash before anything but a "
               "digit becomes 'ERROR' in the output",
           false);
    }
  }
  // Both vectors must keep the same length, since ReportUngivenMarkers reads them with one index.
  body_markers_.resize(body_input_lines_.size(), -1);
  body_markers_[static_cast<size_t>(index)] = highest;

  // A line that looks like the terminator but is not exactly it.
  if (text == kTerminator) return;
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return;
  std::string_view rest = text.substr(start);
  if (!rest.starts_with(kTerminator)) return;
  std::string_view after = rest.substr(kTerminator.size());
  if (!after.empty() && after[0] != ' ' && after[0] != '\t') return;  // #endmacros and the like
  const std::string& name = macros_[defining_].name;
  // With no blanks in front, `after` cannot be empty here, because the exact terminator returned
  // earlier. So "#endmacro" with trailing blanks takes the second text and "#endmacro x" the
  // third.
  std::string why = start > 0 ? "it starts with blanks, so when replayed it is an ordinary line"
                    : after.find_first_not_of(" \t") == std::string_view::npos
                        ? "it has blanks after '#endmacro'; when replayed it ends the expansion"
                        : "it has text after '#endmacro'; when replayed it ends the expansion";
  Emit(input_line, 1, Severity::kWarning, "inexact-endmacro",
       "this line is not exactly '#endmacro', so it does not end the body of " + Quote(name) +
           ": " + why,
       false);
}

void Checker::OnDefinitionEnd(bool terminated) {
  Macro& macro = macros_[defining_];
  macro.end = static_cast<int64_t>(body_input_lines_.size());
  if (!terminated) {
    // Reported at the line of the definition, since the end of the input would not show which body
    // was left open.
    Emit(macro.line, 1, Severity::kWarning, "unterminated-body",
         "the body of " + Quote(macro.name) +
             " runs to the end of the input: no line '#endmacro' ends it",
         true);
  }
  defining_ = -1;
}

void Checker::OnUse(std::string_view name, int64_t start, std::string_view arguments, size_t used) {
  if (start < 0) {
    // Only a diagnostic that was really added is remembered, as only then is the last index its
    // own. An index is kept because a pointer would not survive the vector's growth.
    if (Emit(line_, 1, Severity::kWarning, "undefined-macro",
             Quote(name) + " is not defined here: the output gets the line 'NO MACRO " +
                 std::string(name) + "'",
             true)) {
      undefined_uses_.emplace_back(std::string(name), diagnostics_.size() - 1);
    }
    // No frame is pushed for an undefined name, so no OnExpansionEnd may follow for it.
    return;
  }
  std::string_view given_text = arguments.substr(0, used);
  // Arguments are counted by their commas: "a,b" gives 2, "a,b," gives 3 with an empty last one,
  // and an empty text gives 0.
  int given = given_text.empty()
                  ? 0
                  : 1 + static_cast<int>(std::count(given_text.begin(), given_text.end(), ','));
  Macro& macro = macros_[start];
  macro.given = std::max(macro.given, given);
  // `used` then stands on the tenth comma. For "0,1,2,3,4,5,6,7,8,9,x" it is 19: the nine commas
  // before it give ten arguments, the column points at the comma, and the message quotes 'x'.
  if (used < arguments.size()) {
    Emit(line_, ColumnOf(arguments.substr(used)), Severity::kWarning, "too-many-arguments",
         "more than ten arguments: " + Quote(arguments.substr(used + 1)) +
             " after the tenth comma is ignored",
         true);
  }
  // Pushed last, so the warning above lists only the expansions around this use and not the use
  // itself.
  frames_.push_back({start, line_});
}

// Each call must match a push by OnUse; popping an empty vector is undefined.
void Checker::OnExpansionEnd() { frames_.pop_back(); }

void Checker::OnStrayCr(int64_t line, size_t column) {
  Emit(line, column, Severity::kWarning, "stray-cr",
       "a CR that does not stand right before an LF is dropped", false);
}

void Checker::OnCtrlZ(int64_t line, uint64_t trailing) {
  // The count includes the Ctrl-Z itself, so 11 trailing bytes are told as 10 that are never read.
  if (trailing <= 1) return;  // a Ctrl-Z that only marks the end
  Emit(line, 1, Severity::kWarning, "ctrl-z",
       "a Ctrl-Z at the start of this line ends the input: the " + std::to_string(trailing - 1) +
           " bytes after it are never read",
       false);
}

// Reads the frames as they stood when the run failed, so it must run before they are cleared.
void Checker::ReportRunaway() {
  // The first name that comes back closes the cycle.
  std::unordered_map<int64_t, size_t> seen;
  std::string cycle;
  for (size_t i = 0; i < frames_.size(); ++i) {
    auto [where, inserted] = seen.emplace(frames_[i].start, i);
    if (inserted) continue;
    // With frames m0, m1, m2, m3, m2 the second m2 is found at 4 and the first at 2, which gives
    // "m2 -> m3 -> m2". The macros that only lead into the cycle are left out.
    for (size_t j = where->second; j <= i; ++j)
      cycle += (j == where->second ? "" : " -> ") + macros_[frames_[j].start].name;
    break;
  }
  // The outermost use stands at the top level of the input, which is where the reader can follow
  // the recursion from.
  int64_t line = frames_.empty() ? 0 : frames_.front().use_line;
  std::string message = "runaway recursion: the run ends with \"Stack overflow\"";
  if (!cycle.empty()) message += "; the macros that use each other: " + cycle;
  frames_.clear();  // the first use and the cycle say it; no chain of 100,000 notes
  Emit(line, line > 0 ? 1 : 0, Severity::kError, "runaway-recursion", message, false);
}

// A marker digit d takes argument d + 1, so it is empty in every use when d is at least the
// highest count passed. With one argument at most, the line "\0 \2" is told for \2. Only the
// highest marker of a line is named, and a line without markers holds -1 and never qualifies.
void Checker::ReportUngivenMarkers() {
  for (const auto& [start, macro] : macros_) {
    if (macro.given < 0) continue;  // never used: nothing to compare with
    int64_t end = macro.end < 0 ? static_cast<int64_t>(body_markers_.size()) : macro.end;
    for (int64_t i = start; i < end; ++i) {
      int marker = body_markers_[static_cast<size_t>(i)];
      if (marker < macro.given) continue;
      Emit(body_input_lines_[static_cast<size_t>(i)], 1, Severity::kNote, "marker-never-given",
           "marker \\" + std::to_string(marker) + " of " + Quote(macro.name) +
               " is empty in every use: no use passes more than " + std::to_string(macro.given) +
               (macro.given == 1 ? " argument" : " arguments"),
           false);
    }
  }
}

// The order matters: the failure is handled while the frames still stand, and the late definitions
// are added before Finish sorts, which would make the stored indexes point at other diagnostics.
void Checker::EndOfRun(const RunResult& run) {
  if (run.failure) {
    switch (run.failure->kind) {
      case Failure::kStackOverflow:
        ReportRunaway();
        break;
      case Failure::kOutOfMemory:
        Emit(0, 0, Severity::kError, "out-of-memory", "Out of memory.", false);
        break;
      case Failure::kIo: {
        // The message is the second line of linemac's own report.
        ReportBuffer buffer(*run.failure, "");
        std::string_view report = buffer.text();
        std::string_view message = report.substr(report.find('\n') + 1);
        message.remove_suffix(2);  // CR LF
        Emit(0, 0, Severity::kError, "io-error", std::string(message), false);
        break;
      }
    }
  }
  frames_.clear();
  ReportUngivenMarkers();
  for (const auto& [name, index] : undefined_uses_) {
    // The name was not defined at its use, so a definition found now came later.
    auto definition = first_definitions_.find(name);
    if (definition != first_definitions_.end())
      diagnostics_[index].notes.push_back({definition->second, "defined here, after its use"});
  }
}

CheckResult Checker::Finish(const RunResult& run) {
  EndOfRun(run);
  std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
  return {std::move(diagnostics_), omitted_};
}

// The output of a check goes nowhere.
class DiscardedOutput : public OutputHandle {
 public:
  FileKind Kind() override { return FileKind::kDisk; }
  // Reports success without looking at the bytes, so the output side never fails a run.
  IoError Write(const char*, size_t) override { return IoError::Ok(); }
  IoError Close() override { return IoError::Ok(); }
};

// Passes input through and swaps each output for a DiscardedOutput, so the real file system is
// never asked to create a file. It holds a reference, so `files` must outlive it.
class InputOnly : public FileSystem {
 public:
  explicit InputOnly(FileSystem& files) : files_(files) {}
  IoError OpenInput(const std::string& path, std::unique_ptr<InputHandle>* file) override {
    return files_.OpenInput(path, file);
  }
  IoError CreateOutput(const std::string&, std::unique_ptr<OutputHandle>* file) override {
    *file = std::make_unique<DiscardedOutput>();
    return IoError::Ok();
  }

 private:
  FileSystem& files_;
};

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      // Room for the six characters of an escape and the closing zero.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);  // bytes above 127 as Latin-1
      json += escape;
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

// A note leaves the switch and takes the return below it, which also gives the function a value
// for every path.
constexpr std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      break;
  }
  return "note";
}

}  // namespace

// The checker must live through the whole run, which reports to it by pointer. A failed run comes
// back in the result, and Finish makes it a diagnostic like the others.
CheckResult CheckFile(FileSystem& files, const std::string& path, ExpansionLimits limits,
                      const HashKey& key) {
  InputOnly input_only(files);
  Checker checker;
  // The output path is never opened: InputOnly discards what is written.
  RunResult run = Run({path, "discarded"}, input_only, limits, &checker, key);
  return checker.Finish(run);
}

CheckResult CheckText(std::string_view text, ExpansionLimits limits) {
  // The name is only a label, but both lines must use the same one for the text to be found.
  TextFileSystem files("input", text);
  return CheckFile(files, "input", limits);
}

std::string FormatGcc(std::string_view file, const Diagnostic& diagnostic) {
  std::string text(file);
  // Without a line the place is left out, as in "FILE: error: Out of memory. [out-of-memory]".
  if (diagnostic.line > 0) {
    text += ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column);
  }
  text += ": ";
  text += SeverityName(diagnostic.severity);
  text += ": " + diagnostic.message + " [" + diagnostic.tag + "]\n";
  for (const DiagnosticNote& note : diagnostic.notes) {
    // A note has a line but no column.
    text += std::string(file) + ":" + std::to_string(note.line) + ": note: " + note.message + "\n";
  }
  return text;
}

std::string FormatJson(std::string_view file, const Diagnostic& diagnostic) {
  std::string json = "{\"file\":" + JsonString(file) +
                     ",\"line\":" + std::to_string(diagnostic.line) +
                     ",\"column\":" + std::to_string(diagnostic.column) +
                     ",\"severity\":" + JsonString(SeverityName(diagnostic.severity)) +
                     ",\"tag\":" + JsonString(diagnostic.tag) +
                     ",\"message\":" + JsonString(diagnostic.message) + ",\"notes\":[";
  for (size_t i = 0; i < diagnostic.notes.size(); ++i) {
    const DiagnosticNote& note = diagnostic.notes[i];
    // The comma goes before each note but the first, so an empty list stays "[]".
    json += (i ? "," : "") + std::string("{\"file\":") + JsonString(file) +
            ",\"line\":" + std::to_string(note.line) + ",\"message\":" + JsonString(note.message) +
            "}";
  }
  return json + "]}\n";
}

}  // namespace linemac
