// Directive handling and macro expansion. Expansions nest through an explicit
// stack of frames on the heap rather than through recursion, so deep nesting
// cannot overflow the machine stack.
#include "core/preprocessor.h"

#include <algorithm>
#include <cstring>

#include "core/directives.h"
#include "core/failure.h"

namespace linemac {

namespace {

// A directive line buffer larger than this is freed once its line is handled.
constexpr size_t kKeptLineCapacity = 64 << 10;

}  // namespace

size_t ArgumentsLength(std::string_view rest, int* commas) {
  *commas = 0;
  if (rest.empty()) return 0;
  size_t pos = 0;
  for (; *commas < kArgumentCount; ++*commas) {
    const void* comma = std::memchr(rest.data() + pos, ',', rest.size() - pos);
    if (!comma) return rest.size();
    pos = static_cast<size_t>(static_cast<const char*>(comma) - rest.data()) + 1;
  }
  --*commas;  // the tenth ends the arguments
  return pos - 1;
}

LineResult Preprocessor::ProcessLine(std::string_view line) {
  if (observer_) [[unlikely]]
    TellInputLine(line);
  LineResult result = Dispatch(line);
  if (depth_ > 0) ExpandMacro();  // the common case, an ordinary line, returns here
  return result;
}

void Preprocessor::TellInputLine(std::string_view line) {
  observer_->OnLine({channel_.InputLineNumber(), -1}, line);
}

void Preprocessor::TellReplayedLine(StorePosition position, std::string_view line,
                                    bool substituted) {
  observer_->OnLine({0, position, substituted}, line);
}

void Preprocessor::TellDroppedDirective(std::string_view line) {
  scanner_.SetScanLine(line, kAfterHash);
  observer_->OnDroppedDirective(scanner_.ScanField(' '));
}

void Preprocessor::TellDefinition(std::string_view name, StorePosition start, StorePosition first) {
  observer_->OnDefinition(name, scanner_.OffsetOf(name), start, first);
}

void Preprocessor::TellBodyLine(StorePosition position) {
  StorePosition at = position;
  std::string_view text = body_lines_.LineAt(&at);
  observer_->OnBodyLine(position, channel_.InputLineNumber(), text, BodyLines::Pieces(text));
}

void Preprocessor::TellDefinitionEnd(bool terminated) { observer_->OnDefinitionEnd(terminated); }

void Preprocessor::TellUndefinedUse(std::string_view name) {
  int commas = 0;
  size_t used = ArgumentsLength(scanner_.Rest(), &commas);
  observer_->OnUse(name, scanner_.OffsetOf(name), -1, scanner_.Rest(), used,
                   used == 0 ? 0 : commas + 1);
  observer_->OnOutputLine();
}

void Preprocessor::TellUse(std::string_view name, StorePosition start, size_t used, int commas) {
  observer_->OnUse(name, scanner_.OffsetOf(name), start, scanner_.Rest(), used,
                   used == 0 ? 0 : commas + 1);
}

void Preprocessor::TellExpansionEnd() { observer_->OnExpansionEnd(); }

void Preprocessor::TellReplay(StorePosition position) { observer_->OnReplay(position); }

void Preprocessor::TellOutputLine() { observer_->OnOutputLine(); }

LineResult Preprocessor::Dispatch(std::string_view line) {
  if (line.empty()) return LineResult::LineDone;
  if (line[0] != '#') {
    if (observer_) [[unlikely]]
      TellOutputLine();
    channel_.PutLine(line);
    return LineResult::LineDone;
  }
  // The word after '#' is the field up to the first blank. The three
  // directive words are matched in place; the scanner then stands after the
  // word and its blank, where ScanField would have left it.
  if (HasDirectiveWord(line, kUseMacroWord)) {
    scanner_.SetScanLine(line, kAfterHash + kUseMacroWord.size() + 1);
    Use();
  } else if (HasDirectiveWord(line, kMacroWord)) {
    scanner_.SetScanLine(line, kAfterHash + kMacroWord.size() + 1);
    Define();
  } else if (HasDirectiveWord(line, kEndMacroWord)) {
    return LineResult::MacroEnd;
  } else if (observer_) [[unlikely]] {
    TellDroppedDirective(line);
  }
  return LineResult::LineDone;
}

void Preprocessor::Define() {
  std::string_view name = scanner_.ScanField(' ');
  // A new name defined inside an expansion is counted until the outermost
  // one ends; a name the table holds already adds nothing.
  if (depth_ > 0 && macros_.Find(name) < 0) {
    budget_.Take(name.size() + kNameCost);
    defined_names_ += name.size() + kNameCost;
  }
  // The entry is made before the body is read: reading may reuse the buffer
  // that holds the name, and nothing can look the name up in between.
  StorePosition start = body_lines_.End();
  StorePosition first = macros_.Define(name, start);
  if (observer_) [[unlikely]]
    TellDefinition(name, start, first);
  LineCursor cursor = FileSource;
  bool terminated = false;
  while (!terminated && !channel_.AtEndOfInput()) {
    std::string_view line = channel_.GetNextLine(cursor);
    StorePosition stored = body_lines_.Append(line);
    if (observer_) [[unlikely]]
      TellBodyLine(stored);
    terminated = line == kTerminator;
  }
  if (observer_) [[unlikely]]
    TellDefinitionEnd(terminated);
}

void Preprocessor::Use() {
  // Every field is taken before anything runs: the expansion reuses the scanner.
  std::string_view name = scanner_.ScanField(' ');
  StorePosition start = macros_.Find(name);
  if (start < 0) {
    if (observer_) [[unlikely]]
      TellUndefinedUse(name);
    channel_.PutLineInPieces([&](auto& line) {
      line.append(kNoMacro);
      line.append(name);
    });
    return;
  }
  if (depth_ == max_depth_) throw NestingTooDeep{};
  // The ten arguments are the comma-separated fields of the rest of the line,
  // the last one ending at the tenth comma; they are kept as one piece of text.
  std::string_view rest = scanner_.Rest();
  std::array<size_t, kArgumentCount> ends;
  int found = 0;
  for (size_t pos = 0; found < kArgumentCount && pos < rest.size(); ++found) {
    const void* comma = std::memchr(rest.data() + pos, ',', rest.size() - pos);
    if (!comma) break;
    ends[found] = static_cast<size_t>(static_cast<const char*>(comma) - rest.data());
    pos = ends[found] + 1;
  }
  // The arguments after the last comma end with the line.
  if (found == kArgumentCount) rest = rest.substr(0, ends[kArgumentCount - 1]);
  if (depth_ == frames_made_) {
    expansions_.emplace_back();
    ++frames_made_;
  }
  Expansion& expansion = expansions_[depth_];
  if (depth_ == 0) {
    expansion.arguments = outer_arguments_.Assign(rest);
  } else {
    expansion.arguments = argument_stack_.Push(rest, &expansion.mark);
  }
  expansion.cursor = LineCursor::BodyLine(start);
  if (rest.size() < kWideEnds) {
    // All ten end with the text, then those given where their commas are.
    expansion.ends.fill(static_cast<uint32_t>(rest.size()));
    for (int i = 0; i < found; ++i) expansion.ends[i] = static_cast<uint32_t>(ends[i]);
  } else {  // only the outermost: the budget keeps nested ones far smaller
    std::fill(ends.begin() + found, ends.end(), rest.size());
    outer_ends_ = ends;
    expansion.ends[kArgumentCount - 1] = kWideEnds;
    expansion.wide_ends = outer_ends_.data();
  }
  ++depth_;
  top_ = &expansion;
  if (observer_) [[unlikely]]  // the tenth comma, where there is one, ends the arguments
    TellUse(name, start, rest.size(), found == kArgumentCount ? kArgumentCount - 1 : found);
}

void Preprocessor::EndExpansion() {
  if (observer_) [[unlikely]]
    TellExpansionEnd();
  Expansion& expansion = *top_;
  --depth_;
  if (depth_ > 0) {
    top_ = &expansions_[depth_ - 1];
    argument_stack_.Pop(expansion.mark);
    return;
  }
  top_ = nullptr;
  // The outermost expansion is over: what it defined is no longer counted.
  budget_.Give(defined_names_);
  defined_names_ = 0;
}

void Preprocessor::ReleaseDirectiveLine() {
  budget_.Give(line_charge_);
  line_charge_ = 0;
  if (line_.capacity() > kKeptLineCapacity) std::string().swap(line_);
}

std::string_view Preprocessor::DirectiveLine(std::string_view body, PieceList pieces,
                                             const Expansion& expansion) {
  // Without a marker the stored line is the line itself. Dispatch reads what
  // it needs of it before the store can grow.
  if (pieces.empty()) return body;
  size_t size = SubstitutedSize(body, pieces, expansion);
  // Counted before the buffer is taken, and until the line is handled.
  budget_.Take(size);
  line_charge_ = size;
  if (size > line_.capacity()) {
    std::string().swap(line_);  // the old buffer goes first: never two at once
    line_.reserve(size);
  }
  line_.clear();
  Substitute(body, pieces, expansion, line_);
  return line_;
}

void Preprocessor::ExpandMacro() {
  // Without an observer to tell, and with output written in blocks, the
  // ordinary lines go straight to the output buffer, and only the others
  // take the full road of ReplayLine.
  if (!observer_ && !channel_.output().flushes_each_line()) [[likely]] {
    while (depth_ > 0) {
      if (WriteOrdinaryLines()) ReplayLine();
    }
    return;
  }
  while (depth_ > 0) ReplayLine();
}

bool Preprocessor::WriteOrdinaryLines() {
  Expansion& expansion = *top_;
  const char* record = body_lines_.RecordAt(expansion.cursor.store_position());
  // Nothing here adds to the store: only a definition does, in ReplayLine.
  const char* const store_end = body_lines_.RecordAt(body_lines_.End());
  // The arguments' ends, in place: their begins follow from them.
  const char* const arguments = expansion.arguments;
  const uint32_t* const ends = expansion.ends.data();
  const bool wide = ends[kArgumentCount - 1] == kWideEnds;
  LineWriter out(channel_.output());
  while (record < store_end) {
    const char* next = record;
    PieceList pieces(nullptr, nullptr);
    std::string_view body = BodyLines::ReadRecord(&next, &pieces);
    if (body.empty()) {  // an empty line: dropped
      record = next;
      continue;
    }
    if (body[0] == '#' || body[0] == '\\') {
      if (!pieces.empty() || body != kTerminator) {
        // A directive, or a line whose first byte an argument gives.
        out.Close();
        expansion.cursor = LineCursor::BodyLine(body_lines_.PositionOf(record));
        return true;
      }
      // The stored terminator that ends nearly every body.
      out.Close();
      EndExpansion();
      return false;
    }
    record = next;
    if (pieces.empty()) {
      out.Put(body);
    } else {
      const char* pos = body.data();
      for (Piece piece; pieces.Next(&piece);) {
        out.Put(pos, piece.literal);
        if (piece.marker == Piece::kEnd) break;
        pos += piece.literal + 2;  // past the backslash and the byte after it
        if (piece.marker == Piece::kError) [[unlikely]] {
          out.Put(std::string_view("ERROR"));
        } else if (wide) [[unlikely]] {
          out.Put(expansion(piece.marker));
        } else {
          out.Put(Expansion::Argument(arguments, ends, piece.marker));
        }
      }
    }
    out.EndLine();
  }
  // A body that met the end of the input before its terminator ends with the store.
  out.Close();
  EndExpansion();
  return false;
}

void Preprocessor::ReplayLine() {
  Expansion& expansion = *top_;
  StorePosition position = expansion.cursor.store_position();
  // A body that met the end of the input before its terminator ends with the store.
  if (position >= body_lines_.End()) {
    EndExpansion();
    return;
  }
  if (observer_) [[unlikely]]
    TellReplay(position);
  PieceList pieces(nullptr, nullptr);
  std::string_view body = channel_.GetNextBodyLine(expansion.cursor, &pieces);
  int first = body.empty() || body[0] == '\\' ? FirstSubstitutedByte(body, pieces, expansion)
                                              : static_cast<unsigned char>(body[0]);
  if (first < 0) return;  // an empty line: dropped
  if (first != '#') {
    // An ordinary line, substituted straight into the output.
    if (observer_) [[unlikely]]
      TellOutputLine();
    channel_.PutLineInPieces([&](auto& line) { Substitute(body, pieces, expansion, line); });
    return;
  }
  if (pieces.empty() && body == kTerminator) {
    // The stored terminator that ends nearly every body: nothing to
    // substitute, to charge or to dispatch.
    if (observer_) [[unlikely]]
      TellReplayedLine(position, body, false);
    EndExpansion();
    return;
  }
  // Dispatch may start a nested expansion; `expansion` is not used after it.
  std::string_view line = DirectiveLine(body, pieces, expansion);
  if (observer_) [[unlikely]]
    TellReplayedLine(position, line, !pieces.empty());
  // A line made into the terminator by substitution ends the body too.
  bool ends = line == kTerminator || Dispatch(line) == LineResult::MacroEnd;
  ReleaseDirectiveLine();
  if (ends) EndExpansion();
}

void Preprocessor::ReleaseTables() {
  scanner_.SetScanLine({}, kFirstCharacter);
  macros_.Release();
  body_lines_.Release();
  expansions_.clear();  // swapping with a new deque would allocate
  expansions_.shrink_to_fit();
  frames_made_ = 0;
  top_ = nullptr;
  depth_ = 0;
  argument_stack_.Release();
  outer_arguments_.Release();
  std::string().swap(line_);
  budget_.Give(line_charge_);
  line_charge_ = 0;
  budget_.Give(defined_names_);
  defined_names_ = 0;
}

}  // namespace linemac
