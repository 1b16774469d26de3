// What the language server knows of one document: linemac's own run over its
// text, with the checker's diagnostics and an observer that records each
// definition and use where linemac makes it. The run is bounded as the
// check is, and keeps of the output what a hover shows of each use at the
// top level; a hover on another use runs the document again when it is
// first asked for, and keeps what it found for the next.
#ifndef LINEMAC_LSP_DOCUMENT_H_
#define LINEMAC_LSP_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "check/checker.h"
#include "core/hash_key.h"
#include "lsp/lsp_expansion.h"
#include "lsp/lsp_lines.h"
#include "lsp/lsp_use_outputs.h"

namespace linemac {

// Lines below are linemac's lines, from 0; bytes are offsets in a line with
// its CRs removed, as linemac reads it.

struct MacroDefinition {
  std::string name;
  int64_t line = 0;             // of the #macro line
  int64_t body_line = -1;       // of its first body line, or -1 when it has none
  int64_t last_line = -1;       // of its last body line (its terminator, if any)
  bool literal = true;          // the name stands as it is in the line, not built from arguments
  bool first = true;            // the definition that uses expand
  int64_t made_at = 0;          // the line of the input file whose handling made it
  std::string first_body_line;  // for completion's detail, cut to 200 bytes
};

struct MacroUse {
  std::string name;
  int64_t line = 0;  // of the #usemacro line
  bool literal = true;
  int64_t definition_line = -1;  // the definition it expands, or -1 where the name was not defined
};

/// An escape in a body line: a marker, or a backslash before anything else.
struct Escape {
  int64_t line = 0;
  size_t byte = 0;
  bool marker = true;
};

/// The name that a #macro or #usemacro line names as it stands: its name
/// field, when neither it nor the directive word holds a backslash, which
/// substitution could change.
std::optional<std::string_view> WrittenName(std::string_view line);

/// The most lines of a body or an expansion that a hover shows, and the most
/// bytes of each line: a document keeps that much of what each use at the
/// top level writes.
inline constexpr size_t kHoverLines = 20;
inline constexpr size_t kHoverBytes = 200;

/// The most diagnostics a document keeps, errors first, and the most notes
/// kept with each; linemac-check lists them all.
inline constexpr size_t kMaxKeptDiagnostics = 300;
inline constexpr size_t kMaxKeptNotes = 10;

class Document {
 public:
  /// Analyses `text`, its names hashed under `key` in every run of linemac
  /// over it. `limits` bound the run as in the checker. `after_shortage`,
  /// where given, runs after each of its runs of linemac that ran out of
  /// memory (to take a new reserve), here and in Expansion.
  Document(std::string text, const HashKey& key, const CheckLimits& limits = {},
           std::function<void()> after_shortage = {});
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::string& text() const { return text_; }
  /// The bounds of every run over the text.
  const CheckLimits& limits() const { return limits_; }
  const DocumentLines& lines() const { return lines_; }
  /// Line `line` as linemac reads it, or "" past the end.
  std::string_view Line(int64_t line) const { return lines_.Line(line); }
  int64_t LineCount() const { return lines_.LineCount(); }

  /// The check's diagnostics, as many as are kept (kMaxKeptDiagnostics).
  const CheckResult& check() const { return check_; }
  /// How many of the check's diagnostics are not kept; with `at_least`, the
  /// check itself kept no more, so there may be more than that.
  size_t dropped_diagnostics() const { return dropped_; }
  bool dropped_at_least() const { return dropped_at_least_; }
  const std::vector<MacroDefinition>& definitions() const { return definitions_; }
  const std::vector<MacroUse>& uses() const { return uses_; }
  const std::vector<Escape>& escapes() const { return escapes_; }
  /// Why the definitions and uses built from arguments may not all be
  /// recorded (the run stopped at its bound, or there were too many to
  /// keep), or nothing when they are.
  const std::optional<std::string>& incomplete() const { return incomplete_; }

  /// Whether a rename or the references may miss a use: the run stopped
  /// short, and a line could build a name from arguments.
  bool NamesMayBeMissing() const { return incomplete_ && may_build_names_; }
  /// The lines that name `name`, in order: each #macro or #usemacro line
  /// that writes it as it stands, replayed or not, and each line where the
  /// run defined or used it, a name built from arguments included.
  std::vector<int64_t> LinesNaming(std::string_view name) const;

  /// Whether the name of the #macro or #usemacro line `line` is built at
  /// each replay: the line is a body line and its name holds a backslash.
  bool NameIsBuilt(int64_t line) const;
  /// Whether the run replayed body line `line` as a directive.
  bool Replayed(int64_t line) const;
  /// The names that the replays of line `line` built, sorted, each once.
  std::vector<std::string> BuiltNames(int64_t line) const;
  /// The #macro and #usemacro lines, never replayed, whose name is built
  /// and could be `name` with some arguments.
  std::vector<int64_t> LinesThatCouldBuild(std::string_view name) const;

  /// The byte range of the name in a #macro or #usemacro line, as it stands.
  std::pair<size_t, size_t> NameRange(int64_t line) const;
  /// The definition that uses of `name` expand, if any.
  const MacroDefinition* FirstDefinition(std::string_view name) const;
  /// The definition that the use of `name` on `line` expands, as linemac
  /// ran it; nullptr where the name is not defined there. A line that the
  /// run never handled (a body never replayed) gets the first definition.
  const MacroDefinition* DefinitionUsed(int64_t line, std::string_view name) const;
  /// What the use at `line` writes: at most `max_lines` lines of at most
  /// `max_bytes` each, then "…" lines where there was more. For a hover's
  /// bounds, from the analysis where it kept them; otherwise kept for the
  /// next time it is asked for, but where the run ran out of memory.
  std::vector<std::string> Expansion(int64_t line, size_t max_lines, size_t max_bytes) const;
  /// What the use at `line` writes, with the origin of each line, as
  /// `bounds` keep it.
  UseLines Expand(int64_t line, const ExpansionBounds& bounds) const;

 private:
  std::string text_;
  DocumentLines lines_;
  HashKey key_;
  CheckLimits limits_;
  std::function<void()> after_shortage_;
  CheckResult check_;
  size_t dropped_ = 0;
  bool dropped_at_least_ = false;
  std::vector<MacroDefinition> definitions_;
  std::vector<MacroUse> uses_;
  std::vector<Escape> escapes_;
  std::vector<uint8_t> line_kinds_;  // of each line: kBodyLine, kReplayed
  std::optional<std::string> incomplete_;
  bool may_build_names_ = false;  // a line could start a directive whose name is built
  TopLevelOutputs top_level_{kHoverLines, kHoverBytes};
  // The expansions made for Expansion, by line and bounds, as many as are kept.
  mutable std::map<std::tuple<int64_t, size_t, size_t>, std::vector<std::string>> expansions_;
};

}  // namespace linemac

#endif  // LINEMAC_LSP_DOCUMENT_H_
