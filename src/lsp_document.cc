// A document's analysis from linemac's own run.
#include "lsp_document.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "body_line_index.h"
#include "check_text.h"
#include "line_map.h"
#include "text_files.h"

namespace linemac {

namespace {

// The most definitions and uses kept: a runaway makes the same ones again.
constexpr size_t kMaxRecords = 100'000;
// Marks both a line cut short and the place of the lines left out.
constexpr std::string_view kEllipsis = "\u2026";

// The name field of a directive line: from after the first blank to the next.
std::string_view NameField(std::string_view line) {
  // A line with no blank has no name and gives "". The name of "#usemacro foo a b" is "foo"; where
  // no second blank follows, it runs to the end of the line.
  size_t word_end = line.find(' ');
  if (word_end == std::string_view::npos) return {};
  std::string_view rest = line.substr(word_end + 1);
  return rest.substr(0, rest.find(' '));
}

// Fills the vectors of the Document whose constructor starts the run. It also reads that
// document's lines, so the text and the line starts must be in place before the run begins.
class Recorder : public Observer {
 public:
  Recorder(const Document& document, std::vector<MacroDefinition>& definitions,
           std::vector<MacroUse>& uses, std::vector<Escape>& escapes)
      : document_(document), definitions_(definitions), uses_(uses), escapes_(escapes) {}

  // The line noted here is what OnDefinition and OnUse file their records under. A line replayed
  // from a stored body has a position in the store, which is turned back into the file's line that
  // OnBodyLine noted for it.
  void OnLine(const LineOrigin& origin, std::string_view) override {
    current_ =
        origin.body_position < 0 ? origin.input_line : bodies_.InputLineOf(origin.body_position);
    substituted_ = origin.substituted;
  }
  void OnDefinition(std::string_view name, StorePosition start, StorePosition first) override {
    // Reset before the early return, so that the body lines of a repeated or uncounted definition
    // are not added to the record before it.
    defining_ = -1;
    if (definitions_.size() == kMaxRecords || !seen_definitions_.emplace(current_, name).second)
      return;
    defining_ = static_cast<int64_t>(definitions_.size());
    definitions_.push_back(
        {std::string(name), current_ - 1, current_ - 1, !substituted_, first < 0, ""});
    // Only a definition with none before it can be what a use expands, so only its body start is
    // kept for OnUse to look up.
    if (first < 0) starts_.try_emplace(start, current_ - 1);
  }
  void OnBodyLine(StorePosition position, int64_t input_line, std::string_view text,
                  PieceList pieces) override {
    // Done for a body whose definition is not recorded too: its lines may still be expanded, and
    // OnLine then needs their place in the file.
    bodies_.Add(position, input_line);
    PieceCursor cursor(pieces);
    Piece piece;
    for (size_t column; cursor.NextEscape(&piece, &column);)
      escapes_.push_back({input_line - 1, column, piece.marker != Piece::kError});
    if (defining_ < 0) return;
    MacroDefinition& definition = definitions_[static_cast<size_t>(defining_)];
    // The last line still equals the #macro line only until the first body line has been taken.
    if (definition.last_line == definition.line) definition.first_body_line = text;
    definition.last_line = input_line - 1;
  }
  // A use inside a body comes by again at each expansion; the line and name together keep it to
  // one record.
  void OnUse(std::string_view name, StorePosition start, std::string_view, size_t) override {
    if (uses_.size() == kMaxRecords || !seen_uses_.emplace(current_, name).second) return;
    int64_t definition_line = -1;
    if (auto found = starts_.find(start); found != starts_.end()) definition_line = found->second;
    uses_.push_back({std::string(name), current_ - 1, Literal(name), definition_line});
  }

 private:
  // The name stands in the line being handled as it stands in the file:
  // substitution made none of it.
  bool Literal(std::string_view name) const {
    // Where substitution changed only the arguments, the name in the file still equals the one
    // used, and the use counts as literal.
    return !substituted_ || NameField(document_.Line(current_ - 1)) == name;
  }

  const Document& document_;
  std::vector<MacroDefinition>& definitions_;
  std::vector<MacroUse>& uses_;
  std::vector<Escape>& escapes_;
  BodyLineIndex bodies_;
  std::unordered_map<StorePosition, int64_t> starts_;  // a body's start -> its #macro line
  std::set<std::pair<int64_t, std::string>> seen_definitions_, seen_uses_;
  int64_t current_ = 0;
  bool substituted_ = false;
  // An index and not a pointer, since the vector may move its records as it grows.
  int64_t defining_ = -1;
};

}  // namespace

Document::Document(std::string text, const CheckLimits& limits)
    : text_(std::move(text)), limits_(limits) {
  // "a\nb\n" gives the starts 0, 2 and 4: the text after the last LF counts as a line, even when
  // empty.
  starts_.push_back(0);
  for (size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1))
    starts_.push_back(at + 1);
  check_ = CheckText(text_, limits_);
  TextFileSystem files("input", text_);
  Recorder recorder(*this, definitions_, uses_, escapes_);
  Run({"input", "output"}, files, limits_.expansion, &recorder, HashKey{});
}

std::string_view Document::Line(int64_t line) const {
  if (line < 0 || line >= LineCount()) return {};
  size_t begin = starts_[static_cast<size_t>(line)];
  size_t end = line + 1 < LineCount() ? starts_[static_cast<size_t>(line) + 1] - 1 : text_.size();
  std::string_view text = std::string_view(text_).substr(begin, end - begin);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

std::pair<size_t, size_t> Document::NameRange(int64_t line) const {
  std::string_view text = Line(line);
  size_t word_end = text.find(' ');
  // With no blank the range is empty, at the end of the line. "#macro foo" gives 7 and 10.
  if (word_end == std::string_view::npos) return {text.size(), text.size()};
  size_t name_end = text.find(' ', word_end + 1);
  if (name_end == std::string_view::npos) name_end = text.size();
  return {word_end + 1, name_end};
}

const MacroDefinition* Document::FirstDefinition(std::string_view name) const {
  for (const MacroDefinition& definition : definitions_)
    if (definition.first && definition.name == name) return &definition;
  return nullptr;
}

std::vector<std::string> Document::Expansion(int64_t line, size_t max_lines,
                                             size_t max_bytes) const {
  // One run: its output, and which of its lines this use wrote.
  std::vector<int64_t> wanted;  // output lines, from 1
  TextFileSystem files("input", text_);
  TraceOrigins(
      files, "input", "output",
      [&](const Origin& origin) {
        // One line more than the bound is collected, so that the loop below can tell that there
        // was more.
        if (wanted.size() > max_lines) return;
        for (const OriginUse& use : origin.uses) {
          if (use.line == line + 1) {
            // Nested uses may stand on the same line of the file; the output line still counts
            // once.
            wanted.push_back(origin.output_line);
            break;
          }
        }
      },
      HashKey{}, limits_.expansion);
  std::vector<std::string> lines;
  const std::string* written = files.Output("output");
  if (wanted.empty() || !written) return lines;
  std::string_view output = *written;
  int64_t number = 1;
  size_t at = 0;
  for (int64_t want : wanted) {
    if (lines.size() == max_lines) {
      lines.emplace_back(kEllipsis);
      break;
    }
    // The wanted numbers rise, so one pass over the output serves them all. The start stays on the
    // line just taken until the next one is sought.
    for (; number < want && at < output.size(); ++number) at = output.find('\n', at) + 1;
    size_t end = output.find('\n', at);
    if (end == std::string_view::npos) break;  // a failed run wrote only whole blocks
    // The byte before the LF goes too: this counts on output lines that end in CR LF.
    std::string text(output.substr(at, end - 1 - at));
    if (text.size() > max_bytes) text = text.substr(0, max_bytes) + std::string(kEllipsis);
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace linemac
