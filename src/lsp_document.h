// What the language server knows of one document: linemac's own run over its
// text, with the checker's diagnostics and an observer that records each
// definition and use where linemac makes it.
#ifndef LINEMAC_LSP_DOCUMENT_H_
#define LINEMAC_LSP_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checker.h"

namespace linemac {

/// A place in the document: a line from 0 and a byte offset in it.
struct BytePosition {
  int64_t line = 0;
  size_t byte = 0;
};

struct MacroDefinition {
  std::string name;
  int64_t line = 0;             // of the #macro line, from 0
  int64_t last_line = 0;        // of its last body line (its terminator, if any)
  bool literal = true;          // the name stands as it is in the line, not built from arguments
  bool first = true;            // the definition that uses expand
  std::string first_body_line;  // for completion's detail
};

struct MacroUse {
  std::string name;
  int64_t line = 0;  // of the #usemacro line, from 0
  bool literal = true;
  int64_t definition_line = -1;  // the definition it expands, or -1
};

/// An escape in a body line: a marker, or a backslash before anything else.
struct Escape {
  int64_t line = 0;
  size_t byte = 0;
  bool marker = true;
};

class Document {
 public:
  /// Analyses `text`. `limits` bound the run as in the checker.
  explicit Document(std::string text, const CheckLimits& limits = {});

  const std::string& text() const { return text_; }
  /// Line `line` without its LF (and CR), or "" past the end.
  std::string_view Line(int64_t line) const;
  int64_t LineCount() const { return static_cast<int64_t>(starts_.size()); }

  const CheckResult& check() const { return check_; }
  const std::vector<MacroDefinition>& definitions() const { return definitions_; }
  const std::vector<MacroUse>& uses() const { return uses_; }
  const std::vector<Escape>& escapes() const { return escapes_; }

  /// The byte range of the name in a #macro or #usemacro line, as it stands.
  std::pair<size_t, size_t> NameRange(int64_t line) const;
  /// The definition that uses of `name` expand, if any.
  const MacroDefinition* FirstDefinition(std::string_view name) const;
  /// What the use at `line` writes: at most `max_lines` lines of at most
  /// `max_bytes` each, then "…" lines where there was more.
  std::vector<std::string> Expansion(int64_t line, size_t max_lines, size_t max_bytes) const;

 private:
  std::string text_;
  std::vector<size_t> starts_;  // where each line starts
  CheckLimits limits_;
  CheckResult check_;
  std::vector<MacroDefinition> definitions_;
  std::vector<MacroUse> uses_;
  std::vector<Escape> escapes_;
};

}  // namespace linemac

#endif  // LINEMAC_LSP_DOCUMENT_H_
