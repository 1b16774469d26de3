// Directive handling and macro expansion. Expansions nest through an explicit
// stack of frames on the heap rather than through recursion, so deep nesting
// cannot overflow the machine stack.
#include "preprocessor.h"

#include <algorithm>

#include "failure.h"

namespace linemac {

namespace {

constexpr std::string_view kTerminator = "#endmacro";
constexpr std::string_view kNoMacro = "NO MACRO ";
// Finished expansions keep their buffers for the next use, within these bounds.
constexpr size_t kKeptArgumentCapacity = 64 << 10;
constexpr size_t kKeptExpansions = 64;

}  // namespace

LineResult Preprocessor::ProcessLine(std::string_view line) {
  LineResult result = Dispatch(line);
  ExpandMacro();
  if (expansions_.size() > kKeptExpansions) {
    expansions_.resize(kKeptExpansions);
    expansions_.shrink_to_fit();
  }
  return result;
}

LineResult Preprocessor::Dispatch(std::string_view line) {
  if (line.empty()) return LineDone;
  if (line[0] != '#') {
    channel_.PutLine(line);
    return LineDone;
  }
  scanner_.SetScanLine(line, 2);
  std::string_view word = scanner_.ScanField(' ');
  if (word == "macro") {
    Define();
  } else if (word == "endmacro") {
    return MacroEnd;
  } else if (word == "usemacro") {
    Use();
  }
  return LineDone;
}

void Preprocessor::Define() {
  // The name is copied: reading the body reuses the buffer the line may be in.
  name_.assign(scanner_.ScanField(' '));
  int64_t start = body_lines_.Count();
  int64_t cursor = FileSource;
  while (!channel_.AtEndOfInput()) {
    std::string_view line = channel_.GetNextLine(cursor);
    body_lines_.Append(line);
    if (line == kTerminator) break;
  }
  macros_.Define(name_, start);
}

void Preprocessor::Use() {
  // Every field is taken before anything runs: the expansion reuses the scanner.
  std::string_view name = scanner_.ScanField(' ');
  int64_t start = macros_.Find(name);
  if (start < 0) {
    name_.assign(kNoMacro).append(name);
    channel_.PutLine(name_);
    return;
  }
  if (depth_ == limits_.depth) throw NestingTooDeep{};
  // The ten arguments are the comma-separated fields of the rest of the line,
  // the last one ending at the tenth comma; they are kept as one piece of text.
  std::string_view rest = scanner_.Rest();
  std::array<size_t, kArgumentCount> begins;
  std::array<size_t, kArgumentCount> ends;
  size_t pos = 0;
  for (int i = 0; i < kArgumentCount; ++i) {
    begins[i] = pos;
    size_t comma = pos;
    while (comma < rest.size() && rest[comma] != ',') ++comma;
    ends[i] = comma;
    pos = std::min(comma + 1, rest.size());
  }
  rest = rest.substr(0, ends[kArgumentCount - 1]);
  if (depth_ > 0) {
    if (rest.size() > limits_.nested_argument_bytes - nested_argument_bytes_)
      throw NestingTooDeep{};
    nested_argument_bytes_ += rest.size();
  }
  if (depth_ == expansions_.size()) expansions_.emplace_back();
  Expansion& expansion = expansions_[depth_];
  expansion.cursor = start;
  expansion.arguments.assign(rest);
  expansion.begins = begins;
  expansion.ends = ends;
  ++depth_;
}

void Preprocessor::EndExpansion() {
  Expansion& expansion = expansions_[--depth_];
  if (depth_ > 0) nested_argument_bytes_ -= expansion.arguments.size();
  if (expansion.arguments.capacity() > kKeptArgumentCapacity)
    std::string().swap(expansion.arguments);
}

void Preprocessor::ExpandMacro() {
  while (depth_ > 0) {
    Expansion& expansion = expansions_[depth_ - 1];
    // A body that met the end of the input before its terminator ends with the store.
    if (expansion.cursor >= body_lines_.Count()) {
      EndExpansion();
      continue;
    }
    std::string_view body = channel_.GetNextLine(expansion.cursor);
    if (!body.empty() && body[0] != '#' && body[0] != '\\') {
      // Neither empty nor a directive, whatever the arguments: an ordinary
      // line, substituted straight into the output.
      channel_.PutLineInPieces([&](auto& line) { Substitute(body, expansion, line); });
      continue;
    }
    result_.clear();
    Substitute(body, expansion, result_);
    // Dispatch may start a nested expansion; `expansion` is not used after it.
    if (Dispatch(result_) == MacroEnd) EndExpansion();
  }
}

void Preprocessor::ReleaseTables() {
  scanner_.SetScanLine({}, 1);
  macros_.Release();
  body_lines_.Release();
  std::vector<Expansion>().swap(expansions_);
  depth_ = 0;
  nested_argument_bytes_ = 0;
  std::string().swap(name_);
  std::string().swap(result_);
}

}  // namespace linemac
