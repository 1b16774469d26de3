// Finding and rewriting references to output lines.
#include "map/remap.h"

#include <cstddef>
#include <vector>

#include "companions/excerpt.h"

namespace linemac {

namespace {

// Finds references to one output file's lines in message text and rewrites them to the input lines
// behind them, adding notes for the expansions on the way. ReferencedLines and Remap share
// FindReferences, so the lines looked up are those Remap tries to rewrite. MessageRemapper does
// this for a stream: Add cuts the bytes into lines, TakeLine passes or holds them, and Flush makes
// one lookup for the batch held. The stream must end with Flush(true), or lines still held stay
// unwritten.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A reference to an output line found in a message line.
struct Reference {
  size_t begin = 0, end = 0;  // the bytes it takes in the line
  int64_t line = 0;
  bool parenthesised = false;
  std::string_view separator;  // after OUTPUT(LINE): the blanks and colon that follow it
};

// Reads digits at `*at`; false when there are none.
bool Number(std::string_view text, size_t* at, int64_t* value) {
  size_t start = *at;
  *value = 0;
  // Fifteen digits at most keep the value far inside int64_t. A longer number leaves `*at` on a
  // digit, so the caller finds no ':' or ')' there and takes no reference.
  while (*at < text.size() && IsDigit(text[*at]) && *at - start < 15)
    *value = *value * 10 + (text[(*at)++] - '0');
  return *at > start;
}

// A reference to `output` at `at` in `line`, if there is one.
bool ReferenceAt(std::string_view line, std::string_view output, size_t at, Reference* reference) {
  // The name must not be the tail of a longer one: with output "a.c", the text "data.c:3:" is no
  // reference.
  if (at > 0 && std::string_view(" \t\"'(").find(line[at - 1]) == std::string_view::npos)
    return false;
  size_t pos = at + output.size();
  if (pos >= line.size() || (line[pos] != ':' && line[pos] != '(')) return false;
  Reference found{at, 0, 0, line[pos] == '(', {}};
  ++pos;
  if (!Number(line, &pos, &found.line) || pos >= line.size()) return false;
  if (found.parenthesised) {
    if (line[pos] != ')') return false;
    found.end = pos + 1;
    size_t separator_end = found.end;
    // The separator is only noted for the notes to repeat: `end` stays behind the ')', so the line
    // keeps its own. "a.c(12) : error" gives " : ".
    while (
        separator_end < line.size() && separator_end - found.end < 4 &&
        (line[separator_end] == ' ' || line[separator_end] == '\t' || line[separator_end] == ':'))
      ++separator_end;
    found.separator = line.substr(found.end, separator_end - found.end);
    // Blanks without a colon lead into the message itself, not a form.
    if (found.separator.find(':') == std::string_view::npos) found.separator = {};
  } else {
    if (line[pos] != ':') return false;
    found.end = ++pos;
    // A column is dropped with its colon: it names no place in the input.
    size_t column_end = pos;
    int64_t column;
    // Digits count as a column only with a colon behind them: "a.c:12:5: error" loses "5:", while
    // "a.c:12:5 items" keeps its 5.
    if (Number(line, &column_end, &column) && column_end < line.size() && line[column_end] == ':')
      found.end = column_end + 1;
  }
  *reference = found;
  return true;
}

// Every reference to `output` in `line`, in order, none overlapping.
std::vector<Reference> FindReferences(std::string_view line, std::string_view output) {
  std::vector<Reference> references;
  // An empty name would be found at every position.
  if (output.empty()) return references;
  for (size_t at = line.find(output); at != std::string_view::npos;) {
    Reference reference;
    if (ReferenceAt(line, output, at, &reference)) {
      references.push_back(reference);
      at = line.find(output, reference.end);
    } else {
      at = line.find(output, at + 1);
    }
  }
  return references;
}

// The notes that follow a message about a line with `origin`, in the form of
// the reference that named it, each line ending in `eol` as the message does.
void AppendNotes(std::string& result, std::string_view input, const Reference& reference,
                 const Origin& origin, std::string_view eol) {
  std::string_view separator = reference.separator.empty() ? ": " : reference.separator;
  // An empty `line` leaves out the "(LINE)", for the counting note, which belongs to no single
  // line.
  auto place = [&](const std::string& line) {
    if (!reference.parenthesised) return std::string(input) + ":" + line + ": ";
    return std::string(input) + (line.empty() ? "" : "(" + line + ")") + std::string(separator);
  };
  for (size_t i = 0; i < origin.uses.size(); ++i) {
    // The count goes between the innermost uses and the outermost. With 12 uses, `uses` holds 9
    // and `more_uses` is 3: eight notes, "and 3 more expansions", then the outermost.
    if (i == kMaxOriginUses && origin.more_uses > 0) {
      std::string count = std::to_string(origin.more_uses);
      result += (reference.parenthesised ? place("") : std::string(input) + ": ") + "note: and " +
                count + (origin.more_uses == 1 ? " more expansion" : " more expansions") +
                std::string(eol);
    }
    const OriginUse& use = origin.uses[i];
    result += place(std::to_string(use.line)) + "note: in the expansion of " + Quote(use.name) +
              " used here" + std::string(eol);
  }
}

}  // namespace

std::set<int64_t> ReferencedLines(std::string_view messages, std::string_view output) {
  std::set<int64_t> lines;
  while (!messages.empty()) {
    size_t end = messages.find('\n');
    for (const Reference& reference : FindReferences(messages.substr(0, end), output))
      lines.insert(reference.line);
    messages.remove_prefix(end == std::string_view::npos ? messages.size() : end + 1);
  }
  return lines;
}

std::string Remap(std::string_view messages, std::string_view input, std::string_view output,
                  const std::map<int64_t, Origin>& origins) {
  std::string result;
  while (!messages.empty()) {
    size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    bool has_end = end != std::string_view::npos;
    messages.remove_prefix(has_end ? end + 1 : messages.size());
    std::string rewritten;
    std::string notes;
    size_t copied = 0;
    for (const Reference& reference : FindReferences(line, output)) {
      auto origin = origins.find(reference.line);
      // A line without a known origin keeps its reference: `copied` stays put, so the text goes
      // out with the next piece or the rest.
      if (origin == origins.end()) continue;
      rewritten.append(line.substr(copied, reference.begin - copied));
      rewritten += std::string(input) + (reference.parenthesised ? "(" : ":") +
                   std::to_string(origin->second.input_line) +
                   (reference.parenthesised ? ")" : ":");
      copied = reference.end;
      // `line` has lost its LF but not its CR, which tells whether the notes need CRLF.
      AppendNotes(notes, input, reference, origin->second,
                  line.ends_with('\r') ? std::string_view("\r\n") : std::string_view("\n"));
    }
    // A reference never ends at 0, so 0 means that nothing was rewritten.
    if (copied == 0) {
      result.append(line);
      if (has_end) result += '\n';
      continue;
    }
    result += rewritten;
    result.append(line.substr(copied));
    // Added even when the last line had no LF, so that notes start on a line of their own.
    result += '\n';
    result += notes;
  }
  return result;
}

void MessageRemapper::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (passing_) {
      write_(bytes.substr(0, take));
      passing_ = lf == std::string_view::npos;
    } else {
      partial_.append(bytes.substr(0, take));
      if (lf != std::string_view::npos) {
        // `partial_` may be cleared only after the call, which gets a view of it.
        TakeLine(partial_);
        partial_.clear();
      } else if (partial_.size() > kRemapLongestLine) {
        // The lines held go out first, to keep the order; `false` leaves `partial_` for the write
        // below.
        Flush(false);
        write_(partial_);
        partial_.clear();
        passing_ = true;
      }
    }
    bytes.remove_prefix(take);
  }
}

void MessageRemapper::TakeLine(std::string_view line) {
  std::set<int64_t> lines = ReferencedLines(line, output_);
  // Once a line is held, later ones are held too, even without references, or they would overtake
  // it.
  if (lines.empty() && held_.empty()) {
    write_(line);
    return;
  }
  held_.append(line);
  wanted_.insert(lines.begin(), lines.end());
  if (held_.size() >= kRemapBatch) Flush(false);
}

void MessageRemapper::Flush(bool end) {
  // Without `end`, an unfinished line stays in `partial_`, since its reference may still be cut in
  // two.
  if (end && !partial_.empty() && !passing_) {
    TakeLine(partial_);
    partial_.clear();
  }
  if (held_.empty()) return;
  std::map<int64_t, Origin> origins;
  if (!wanted_.empty()) origins = lookup_(wanted_);
  write_(Remap(held_, input_, output_, origins));
  held_.clear();
  wanted_.clear();
}

}  // namespace linemac
