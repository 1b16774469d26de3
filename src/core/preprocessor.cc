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
  std::array<size_t, kArgumentCount> found;
  *commas = FindCommas(rest, found.data());
  if (*commas < kArgumentCount) return rest.size();
  --*commas;  // the tenth ends the arguments
  return found[kArgumentCount - 1];
}

LineResult Preprocessor::ProcessLine(std::string_view line) {
  if (observer_) [[unlikely]]
    TellInputLine(line);
  LineResult result = Dispatch(line);
  if (depth_ > 0) ExpandMacro();  // the common case, an ordinary line, returns here
  return result;
}

void Preprocessor::ProcessUseLine(std::string_view line) {
  constexpr size_t kFields = 1 + kUseMacroWord.size() + 1;  // after "#usemacro "
  Use(line.substr(std::min(line.size(), kFields)));
  if (depth_ > 0) ExpandMacro();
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
  PieceList pieces(nullptr, nullptr);
  std::string_view text = body_lines_.LineAt(&at, &pieces);
  observer_->OnBodyLine(position, channel_.InputLineNumber(), text, pieces);
}

void Preprocessor::TellDefinitionEnd(bool terminated) { observer_->OnDefinitionEnd(terminated); }

void Preprocessor::TellUndefinedUse(std::string_view name) {
  scanner_.ScanField(' ');  // past the name, to its arguments
  int commas = 0;
  size_t used = ArgumentsLength(scanner_.Rest(), &commas);
  observer_->OnUse(name, scanner_.OffsetOf(name), -1, scanner_.Rest(), used,
                   used == 0 ? 0 : commas + 1);
  observer_->OnOutputLine();
}

void Preprocessor::TellUse(std::string_view name, StorePosition start, size_t used, int commas) {
  scanner_.ScanField(' ');  // past the name, to its arguments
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
    constexpr size_t kFields = 1 + kUseMacroWord.size() + 1;  // after "#usemacro "
    if (observer_) [[unlikely]]
      scanner_.SetScanLine(line, kFields + 1);  // for the observer's telling
    Use(line.substr(std::min(line.size(), kFields)));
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

Preprocessor::Expansion* Preprocessor::FrameChunk(size_t chunk) {
  if (chunk == frame_chunks_.size())
    frame_chunks_.push_back(std::make_unique<Expansion[]>(kFrameChunk));
  return frame_chunks_[chunk].get();
}

void Preprocessor::Use(std::string_view fields) {
  // Every field is taken before anything runs: the expansion reuses the line's buffer.
  UseFields use = SplitUse(fields);
  StorePosition start = macros_.Find(use.name);
  if (start < 0) {
    if (observer_) [[unlikely]]
      TellUndefinedUse(use.name);
    channel_.PutLineInPieces([&](auto& line) {
      line.append(kNoMacro);
      line.append(use.name);
    });
    return;
  }
  if (depth_ == max_depth_) throw NestingTooDeep{};
  // The ten arguments are the comma-separated fields of the rest of the line,
  // the last one ending at the tenth comma; they are kept as one piece of text.
  std::string_view rest = use.arguments;
  Expansion& expansion = *NextFrame();
  int found;
  if (rest.size() < kWideEnds) [[likely]] {
    // Those not given end with the text: all ten do, until their commas are
    // found. With ten commas, the tenth ends the text.
    expansion.ends.fill(static_cast<uint32_t>(rest.size()));
    found = FindCommas(rest, expansion.ends.data());
    if (found == kArgumentCount) rest = rest.substr(0, expansion.ends[kArgumentCount - 1]);
  } else {  // only the outermost: the budget keeps nested ones far smaller
    std::array<size_t, kArgumentCount> ends;
    found = FindCommas(rest, ends.data());
    if (found == kArgumentCount) rest = rest.substr(0, ends[kArgumentCount - 1]);
    std::fill(ends.begin() + found, ends.end(), rest.size());
    if (rest.size() < kWideEnds) {
      std::copy(ends.begin(), ends.end(), expansion.ends.begin());
    } else {
      outer_ends_ = ends;
      expansion.ends[kArgumentCount - 1] = kWideEnds;
      expansion.wide_ends = outer_ends_.data();
    }
  }
  if (depth_ == 0) {
    // Read in the line until a directive of the expansion is handled.
    expansion.arguments = rest.data();
    outer_in_line_ = true;
  } else {
    expansion.arguments = argument_stack_.Push(rest, &expansion.mark);
  }
  expansion.cursor = LineCursor::BodyLine(start);
  ++depth_;
  top_ = &expansion;
  if (observer_) [[unlikely]]  // the tenth comma, where there is one, ends the arguments
    TellUse(use.name, start, rest.size(), found == kArgumentCount ? kArgumentCount - 1 : found);
}

void Preprocessor::KeepOuterArguments() {
  Expansion& outer = frame_chunks_[0][0];
  size_t size = outer.ends[kArgumentCount - 1] == kWideEnds ? outer_ends_[kArgumentCount - 1]
                                                            : outer.ends[kArgumentCount - 1];
  outer.arguments = outer_arguments_.Assign(std::string_view(outer.arguments, size));
  outer_in_line_ = false;
}

void Preprocessor::EndExpansion() {
  if (observer_) [[unlikely]]
    TellExpansionEnd();
  Expansion& expansion = *top_;
  --depth_;
  if (depth_ > 0) {
    // The frame below, in the chunk before when this one began a chunk.
    top_ = depth_ % kFrameChunk != 0 ? top_ - 1
                                     : &frame_chunks_[depth_ / kFrameChunk - 1][kFrameChunk - 1];
    argument_stack_.Pop(expansion.mark);
    return;
  }
  top_ = nullptr;
  outer_in_line_ = false;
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
      // A body line that starts with '#' or a marker is handled here, without
      // the setting up of WriteOrdinaryLines.
      StorePosition position = top_->cursor.store_position();
      // A compiled run is only ever one of ordinary lines, so a run met
      // before goes without reading its first record; arguments of 4 GiB or
      // more never take a compiled run.
      if (top_->ends[kArgumentCount - 1] != kWideEnds) [[likely]] {
        if (const unsigned char* program = runs_.Find(position)) {
          RunProgram(program);
          continue;
        }
      }
      if (position >= body_lines_.End()) {
        EndExpansion();  // a body that met the end of the input ends with the store
        continue;
      }
      const char* record = body_lines_.RecordAt(position);
      PieceList pieces(nullptr, nullptr);
      std::string_view body = BodyLines::ReadRecord(&record, &pieces);
      if (body.empty() || (body[0] != '#' && body[0] != '\\')) {
        // A run of ordinary lines, compiled once it is met again.
        const unsigned char* program = nullptr;
        if (top_->ends[kArgumentCount - 1] != kWideEnds) [[likely]]
          program = runs_.Consider(body_lines_, position);
        if (program) {
          RunProgram(program);
        } else {
          WriteOrdinaryLines();
        }
        continue;
      }
      if (pieces.empty() && body == kTerminator) {
        EndExpansion();  // the stored terminator that ends nearly every body
        continue;
      }
      top_->cursor = LineCursor::BodyLine(body_lines_.PositionOf(record));
      ReplayBodyLine(position, body, pieces);
    }
    return;
  }
  while (depth_ > 0) ReplayLine();
}

void Preprocessor::WriteOrdinaryLines() {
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
        return;
      }
      // The stored terminator that ends nearly every body.
      out.Close();
      EndExpansion();
      return;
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
}

static_assert(CompiledRuns::kPadding >= LineWriter::kPadding, "a copy step is read in one move");

void Preprocessor::RunProgram(const unsigned char* program) {
  Expansion& expansion = *top_;
  const char* const arguments = expansion.arguments;
  const uint32_t* const ends = expansion.ends.data();
  CompiledRuns::Header header;
  std::memcpy(&header, program, sizeof header);
  const unsigned char* step = program + sizeof header;
  LineWriter out(channel_.output());
  // Each argument step copies at most the whole of the arguments' text.
  size_t most = header.bytes + size_t{header.arguments} * ends[kArgumentCount - 1];
  unsigned char stop;
  if (most + LineWriter::kPadding <= out.room()) [[likely]] {
    // All of it fits the buffer: no piece needs its room checked.
    for (;;) {
      unsigned char code = *step++;
      if (code >= CompiledRuns::kBytes) {
        size_t size = code - CompiledRuns::kBytes;
        out.PutPaddedInRoom(reinterpret_cast<const char*>(step), size);
        step += size;
      } else if (code < kArgumentCount) {
        std::string_view argument = Expansion::Argument(arguments, ends, code);
        out.PutInRoom(argument.data(), argument.size());
      } else {
        stop = code;
        break;
      }
    }
  } else {
    for (;;) {
      unsigned char code = *step++;
      if (code >= CompiledRuns::kBytes) {
        size_t size = code - CompiledRuns::kBytes;
        out.PutPadded(reinterpret_cast<const char*>(step), size);
        step += size;
      } else if (code < kArgumentCount) {
        out.Put(Expansion::Argument(arguments, ends, code));
      } else {
        stop = code;
        break;
      }
    }
  }
  out.EndRun();
  out.Close();
  if (stop == CompiledRuns::kStopAtEnd) {
    EndExpansion();
    return;
  }
  StorePosition next;
  std::memcpy(&next, step, sizeof next);
  expansion.cursor = LineCursor::BodyLine(next);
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
  ReplayBodyLine(position, body, pieces);
}

void Preprocessor::ReplayBodyLine(StorePosition position, std::string_view body, PieceList pieces) {
  const Expansion& expansion = *top_;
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
  // Dispatch may read the input, which holds the outermost use's line.
  if (outer_in_line_) KeepOuterArguments();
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
  runs_.Release();
  std::vector<std::unique_ptr<Expansion[]>>().swap(frame_chunks_);
  top_ = nullptr;
  depth_ = 0;
  outer_in_line_ = false;
  argument_stack_.Release();
  outer_arguments_.Release();
  std::string().swap(line_);
  budget_.Give(line_charge_);
  line_charge_ = 0;
  budget_.Give(defined_names_);
  defined_names_ = 0;
}

}  // namespace linemac
