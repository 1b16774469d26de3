// Finding and rewriting references to output lines.
#include "remap.h"

#include <cstddef>

#include "excerpt.h"

namespace linemac {

namespace {

// Finds where another tool's messages cite a line of the output and swaps each citation for the
// input line it came from. ReferencedLines and Remap both split the messages at newlines and leave
// recognition to FindReference, so the numbers the first collects are the keys the second looks up
// in `origins`. At most one reference per message line is handled.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A reference to an output line found in a message line.
struct Reference {
  // `end` is exclusive and takes in the closing colon or parenthesis: "fout:12:5: x" gives 0 and
  // 10.
  size_t begin = 0, end = 0;  // the bytes it takes in the line
  int64_t line = 0;
  bool parenthesised = false;
};

// Reads digits at `*at`; false when there are none.
bool Number(std::string_view text, size_t* at, int64_t* value) {
  size_t start = *at;
  *value = 0;
  // Fifteen digits cannot overflow int64_t. A sixteenth stays unread, so the caller meets a digit
  // where it wants ':' or ')' and rejects the reference.
  while (*at < text.size() && IsDigit(text[*at]) && *at - start < 15)
    *value = *value * 10 + (text[(*at)++] - '0');
  return *at > start;
}

// The first reference to `output` in `line`, if any.
bool FindReference(std::string_view line, std::string_view output, Reference* reference) {
  if (output.empty()) return false;
  // The search resumes one byte on, since a rejected match may overlap a good one.
  for (size_t at = line.find(output); at != std::string_view::npos;
       at = line.find(output, at + 1)) {
    // Keeps "myfout:3:" from counting as a reference to "fout".
    if (at > 0 && std::string_view(" \t\"'(").find(line[at - 1]) == std::string_view::npos)
      continue;
    size_t pos = at + output.size();
    if (pos >= line.size()) continue;
    Reference found{at, 0, 0, line[pos] == '('};
    if (line[pos] != ':' && line[pos] != '(') continue;
    ++pos;
    // Something must follow the number, which also keeps the `line[pos]` reads below in bounds.
    if (!Number(line, &pos, &found.line) || pos >= line.size()) continue;
    if (found.parenthesised) {
      if (line[pos] != ')') continue;
      found.end = pos + 1;
    } else {
      if (line[pos] != ':') continue;
      found.end = ++pos;
      // A column is dropped with its colon: it names no place in the input.
      size_t column_end = pos;
      int64_t column;
      // If this fails, `end` stays after the line's colon and the text there is kept, digits
      // included.
      if (Number(line, &column_end, &column) && column_end < line.size() && line[column_end] == ':')
        found.end = column_end + 1;
    }
    *reference = found;
    return true;
  }
  return false;
}

}  // namespace

std::set<int64_t> ReferencedLines(std::string_view messages, std::string_view output) {
  std::set<int64_t> lines;
  while (!messages.empty()) {
    size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    Reference reference;
    if (FindReference(line, output, &reference)) lines.insert(reference.line);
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
    // Advancing here lets the `continue` below move on; `line` still views the same bytes.
    messages.remove_prefix(has_end ? end + 1 : messages.size());
    Reference reference;
    auto origin =
        FindReference(line, output, &reference) ? origins.find(reference.line) : origins.end();
    // Covers both no reference and a line absent from `origins`; the copy adds no newline the
    // message lacked.
    if (origin == origins.end()) {
      result.append(line);
      if (has_end) result += '\n';
      continue;
    }
    std::string place = std::string(input) + (reference.parenthesised ? "(" : ":") +
                        std::to_string(origin->second.input_line) +
                        (reference.parenthesised ? ")" : ":");
    result.append(line.substr(0, reference.begin));
    result += place;
    result.append(line.substr(reference.end));
    // Added even if the last message had none, so that notes start on their own line.
    result += '\n';
    for (const OriginUse& use : origin->second.uses) {
      result += std::string(input) + ":" + std::to_string(use.line) +
                ": note: in the expansion of " + Shown(use.name) + " used here\n";
    }
    if (origin->second.more_uses > 0) {
      result += std::string(input) + ": note: and " + std::to_string(origin->second.more_uses) +
                " more expansions\n";
    }
  }
  return result;
}

}  // namespace linemac
