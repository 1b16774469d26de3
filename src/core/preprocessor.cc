// Directive handling and macro expansion. Expansions nest through an explicit
// stack of frames on the heap rather than through recursion, so deep nesting
// cannot overflow the machine stack.
#include "core/preprocessor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "core/directives.h"
#include "core/failure.h"

namespace linemac {

namespace {

// A directive line buffer larger than this is freed once its line is handled.
constexpr size_t kKeptLineCapacity = 64 << 10;

static_assert(kArgumentPadding >= kUseLinePadding, "a use's copy is split in place");

}  // namespace

size_t ArgumentsLength(std::string_view rest, int* commas) {
  std::array<size_t, kArgumentCount> found;
  *commas = FindCommas(rest, found.data());
  if (*commas < kArgumentCount) return rest.size();
  --*commas;  // the tenth ends the arguments
  return found[kArgumentCount - 1];
}

void Preprocessor::ProcessLine(std::string_view line) {
  // Told from here, in the cold part, with no call of ours before the
  // observer's.
  if (observer_) [[unlikely]]
    observer_->OnLine({channel_.InputLineNumber(), -1}, line);
  // An "endmacro" line of the input ends nothing. A use expands before
  // Dispatch returns.
  Dispatch(line);
}

void Preprocessor::ExpandOutermost() {
  bool prefetch = macros_.WorthPrefetching();
  if (prefetch) PrefetchNextUse();
  ExpandMacro();
  if (prefetch) PrefetchNextBody();
}

void Preprocessor::PrefetchNextUse() {
  // Only a guess: the line may hold a CR, or be read by the expansion.
  std::string_view ahead = channel_.UnreadInput();
  constexpr size_t kFields = 1 + kUseMacroWord.size() + 1;  // "#usemacro "
  constexpr size_t kMost = MacroTable::kPrefetchedName;
  static_assert(kMost == 8, "the name is found in one word");
  // A name of up to kMost bytes and the byte after it: a longer one is
  // not worth it, being hashed twice.
  if (ahead.size() <= kFields + kMost || ahead[0] != '#' || !HasDirectiveWord(ahead, kUseMacroWord))
    return;
  const char* name = ahead.data() + kFields;
  // The first byte below '!', which a blank and an LF are, by its top bit:
  // the lowest one set is exact, a borrow only ever moving up.
  uint64_t word = siphash_detail::LittleEndian64(reinterpret_cast<const unsigned char*>(name));
  uint64_t below = (word - 0x2121212121212121) & ~word & 0x8080808080808080;
  size_t size = below != 0 ? static_cast<size_t>(std::countr_zero(below)) / 8 : kMost;
  // The name's bytes, those after it masked off, as the table keeps them.
  uint64_t name_word = size == kMost ? word : word & ((uint64_t{1} << (8 * size)) - 1);
  if (name[size] == ' ' || name[size] == '\n') macros_.PrefetchWord(size, name_word);
}

void Preprocessor::PrefetchNextBody() {
  StorePosition start = macros_.FindPrefetched();
  if (start < 0 || start >= body_lines_.End()) return;
#if defined(__GNUC__)
  // A short body's records take about a cache line, seldom aligned to one.
  constexpr int64_t kLineOn = 63;
  __builtin_prefetch(body_lines_.RecordAt(start));
  if (body_lines_.End() - start > kLineOn)
    __builtin_prefetch(body_lines_.RecordAt(start + kLineOn));
#endif
}

void Preprocessor::ProcessPassedLines() {
  constexpr size_t kFields = 1 + kUseMacroWord.size() + 1;  // after "#usemacro "
  std::string_view line;
  for (;;) {
    switch (channel_.PassLines(&line)) {
      case InputFile::Passed::kEnd:
        return;
      case InputFile::Passed::kLine:
        ProcessLine(line);
        break;
      case InputFile::Passed::kUse: {
        std::string_view fields = line.substr(std::min(line.size(), kFields));
        if (fields.size() <= kCopiedAtOnce) [[likely]] {
          const char* copy = outer_arguments_.Assign(fields);
          if (!WriteKeptWhole(fields, copy)) UseCopied(fields, copy, false);
        } else {
          UseInLine(fields);
        }
        break;
      }
    }
  }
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

void Preprocessor::TellUse(std::string_view name, StorePosition start, std::string_view used,
                           int commas) {
  // The arguments' text runs on to the end of the line: past the tenth
  // comma, where there is one. Used is empty only where the text is.
  std::string_view line = scanner_.Text();
  std::string_view arguments;
  if (!used.empty()) arguments = line.substr(static_cast<size_t>(used.data() - line.data()));
  observer_->OnUse(name, scanner_.OffsetOf(name), start, arguments, used.size(),
                   used.empty() ? 0 : commas + 1);
}

void Preprocessor::TellExpansionEnd() {
  if (run_start_ >= 0) TellReplayedRun(-1);  // the run ended the expansion
  observer_->OnExpansionEnd();
}

void Preprocessor::TellReplayedRun(StorePosition end) {
  StorePosition first = run_start_;
  run_start_ = -1;
  observer_->OnReplayedRun(first, end);
}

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
  // A short outermost use is copied first, padded, and split in the copy
  // with whole compares; its name is still the one in the line, where an
  // observer is told of it.
  if (depth_ == 0 && fields.size() <= kCopiedAtOnce) [[likely]] {
    const char* copy = outer_arguments_.Assign(fields);
    if (observer_ || channel_.output().flushes_each_line()) {
      bool kept = last_whole_.Starts(copy, fields.size(), runs_);
      if (kept && tells_runs_ && !channel_.output().flushes_each_line()) [[likely]] {
        // The body written so last, told to an observer that takes runs.
        size_t after = std::min(last_whole_.size() + 1, fields.size());
        UseWholeTellingRun(fields.substr(0, last_whole_.size()), last_whole_.start,
                           fields.substr(after), copy + after, runs_.ProgramAt(last_whole_.offset));
        return;
      }
      UseCopied(fields, copy, kept);
    } else if (!WriteKeptWhole(fields, copy)) {
      UseCopied(fields, copy, false);
    }
    return;
  }
  UseInLine(fields);
}

bool Preprocessor::WriteKeptWhole(std::string_view fields, const char* copy) {
  // The name kept last, where the fields start with it, is known without a
  // search for its blank, and so are its start, which never changes, and
  // its program.
  if (!last_whole_.Starts(copy, fields.size(), runs_)) return false;
  size_t after = std::min(last_whole_.size() + 1, fields.size());  // past the blank, if any
  WriteWhole(runs_.ProgramAt(last_whole_.offset), copy + after, fields.size() - after);
  return true;
}

void Preprocessor::WriteWhole(const unsigned char* program, const char* arguments, size_t size) {
  if (depth_ == max_depth_) throw NestingTooDeep{};
  SplitArgumentsPadded(arguments, size, outer_pieces_.data());
  LineWriter out(channel_.output());
  EmitRun(program, PieceArguments{arguments, outer_pieces_.data(), size}, true, out);
  out.EndRun();
  out.Close();
}

void Preprocessor::UseCopied(std::string_view fields, const char* copy, bool kept) {
  size_t name_size = kept ? last_whole_.size() : NameSizeOfPadded(copy, fields.size());
  std::string_view name = fields.substr(0, name_size);
  size_t after = std::min(name_size + 1, fields.size());  // past the blank, if any
  const char* arguments = copy + after;
  size_t size = fields.size() - after;
  // A body that is one compiled run, to its terminator, is written here at
  // once: no frame is pushed.
  const bool plain = !observer_ && !channel_.output().flushes_each_line();
  const bool tells_run = tells_runs_ && !channel_.output().flushes_each_line();
  StorePosition start = macros_.Find(name);
  if (start < 0) {
    UndefinedUse(name);
    return;
  }
  if (plain || tells_run) {
    const unsigned char* program = runs_.Find(start);
    if (program && CompiledRuns::HeaderOf(program).whole) [[likely]] {
      last_whole_.Keep(copy, name_size, runs_, program, start);
      if (plain) {
        WriteWhole(program, arguments, size);
      } else {
        // The same for an observer that takes runs, told what a frame
        // would have told of it.
        UseWholeTellingRun(name, start, fields.substr(after), arguments, program);
      }
      return;
    }
  }
  if (depth_ == max_depth_) throw NestingTooDeep{};
  Expansion& expansion = *NextFrame();
  // Those not given end with the text: all ten do, until their commas are
  // found. With ten commas, the tenth ends the text.
  expansion.ends.fill(static_cast<uint32_t>(size));
  int found = FindCommasPadded(arguments, size, expansion.ends.data());
  if (found == kArgumentCount) size = expansion.ends[kArgumentCount - 1];
  expansion.arguments = arguments;
  PushExpansion(expansion, start);
  if (observer_) [[unlikely]]  // the tenth comma, where there is one, ends the arguments
    TellUse(name, start, fields.substr(after, size),
            found == kArgumentCount ? kArgumentCount - 1 : found);
  ExpandOutermost();
}

void Preprocessor::UseWholeTellingRun(std::string_view name, StorePosition start,
                                      std::string_view text, const char* arguments,
                                      const unsigned char* program) {
  if (depth_ == max_depth_) throw NestingTooDeep{};
  // The tenth comma, where there is one, ends the arguments, which run on
  // to the end of the line; `used` is 0 only where the text is empty.
  size_t used;
  int given;
  if (channel_.output().discards()) {
    // An output that nothing reads takes no bytes: the body is told, not
    // written, and the arguments are only counted.
    given = CountArgumentsPadded(arguments, text.size(), &used);
  } else {
    int found = SplitArgumentsPadded(arguments, text.size(), outer_pieces_.data());
    LineWriter out(channel_.output());
    EmitRun(program, PieceArguments{arguments, outer_pieces_.data(), text.size()}, true, out);
    out.EndRun();
    out.Close();
    const ArgumentPiece& last = outer_pieces_[kArgumentCount - 1];
    used = found == kArgumentCount ? last.begin + last.size : text.size();
    given = used == 0 ? 0 : (found == kArgumentCount ? kArgumentCount : found + 1);
  }
  observer_->OnWholeUse(name, scanner_.OffsetOf(name), start, used == 0 ? std::string_view() : text,
                        used, given);
}

void Preprocessor::UseInLine(std::string_view fields) {
  // Every field is taken before anything runs: the expansion reuses the line's buffer.
  UseFields use = SplitUse(fields);
  StorePosition start = macros_.Find(use.name);
  if (start < 0) {
    UndefinedUse(use.name);
    return;
  }
  if (depth_ == max_depth_) throw NestingTooDeep{};
  // The ten arguments are the comma-separated fields of the rest of the line,
  // the last one ending at the tenth comma; they are kept as one piece of text.
  Expansion& expansion = *NextFrame();
  TakenArguments taken = TakeArguments(use.arguments, expansion);
  PushExpansion(expansion, start);
  if (observer_) [[unlikely]]  // the tenth comma, where there is one, ends the arguments
    TellUse(use.name, start, use.arguments.substr(0, taken.size),
            taken.commas == kArgumentCount ? kArgumentCount - 1 : taken.commas);
  // The outermost use, from ProcessLine, expands here; a nested one is left
  // to the ExpandMacro that handled its line.
  if (depth_ == 1) ExpandOutermost();
}

void Preprocessor::UndefinedUse(std::string_view name) {
  if (observer_) [[unlikely]]
    TellUndefinedUse(name);
  channel_.PutLineInPieces([&](auto& line) {
    line.append(kNoMacro);
    line.append(name);
  });
}

Preprocessor::TakenArguments Preprocessor::TakeArguments(std::string_view rest,
                                                         Expansion& expansion) {
  int found;
  if (rest.size() < kWideEnds) [[likely]] {
    // Those not given end with the text: all ten do, until their commas are
    // found. With ten commas, the tenth ends the text.
    expansion.ends.fill(static_cast<uint32_t>(rest.size()));
    found = FindCommas(rest, expansion.ends.data());
    if (found == kArgumentCount) rest = rest.substr(0, expansion.ends[kArgumentCount - 1]);
  } else {  // only the outermost: the budget keeps nested ones far smaller
    found = TakeWideEnds(&rest, expansion);
  }
  if (depth_ == 0) {
    // Read in the line until a directive of the expansion is handled.
    expansion.arguments = rest.data();
    outer_in_line_ = true;
  } else {
    expansion.arguments = argument_stack_.Push(rest, &expansion.mark);
  }
  return {found, rest.size()};
}

int Preprocessor::TakeWideEnds(std::string_view* arguments, Expansion& expansion) {
  std::string_view rest = *arguments;
  std::array<size_t, kArgumentCount> ends;
  int found = FindCommas(rest, ends.data());
  if (found == kArgumentCount) rest = rest.substr(0, ends[kArgumentCount - 1]);
  std::fill(ends.begin() + found, ends.end(), rest.size());
  if (rest.size() < kWideEnds) {
    std::copy(ends.begin(), ends.end(), expansion.ends.begin());
  } else {
    outer_ends_ = ends;
    expansion.ends[kArgumentCount - 1] = kWideEnds;
    expansion.wide_ends = outer_ends_.data();
  }
  *arguments = rest;
  return found;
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
      StorePosition position = top_->cursor.store_position();
      if (position >= body_lines_.End()) {
        EndExpansion();  // a body that met the end of the input ends with the store
        continue;
      }
      const char* record = body_lines_.RecordAt(position);
      PieceList pieces(nullptr, nullptr);
      std::string_view body = BodyLines::ReadRecord(&record, &pieces);
      if (body.empty() || (body[0] != '#' && body[0] != '\\')) {
        // A run of ordinary lines: its program, or compiled once it is met
        // again. Arguments of 4 GiB or more never take a compiled run.
        if (top_->ends[kArgumentCount - 1] != kWideEnds) [[likely]] {
          const unsigned char* program = runs_.Find(position);
          if (!program) program = ConsiderRun(position);
          if (program) {
            RunProgram(program);
            continue;
          }
        }
        WriteOrdinaryLines();
        continue;
      }
      // A line that starts with '#' or a marker is handled here, without
      // the setting up of WriteOrdinaryLines.
      if (pieces.empty() && body == kTerminator) {
        EndExpansion();  // the stored terminator that ends nearly every body
        continue;
      }
      top_->cursor = LineCursor::BodyLine(body_lines_.PositionOf(record));
      ReplayBodyLine(position, body, pieces);
    }
    return;
  }
  if (tells_runs_ && !channel_.output().flushes_each_line()) {
    ExpandTellingRuns();
    return;
  }
  while (depth_ > 0) ReplayLine();
}

void Preprocessor::ExpandTellingRuns() {
  while (depth_ > 0) {
    StorePosition position = top_->cursor.store_position();
    // A body that met the end of the input before its terminator ends with the store.
    if (position >= body_lines_.End()) {
      EndExpansion();
      continue;
    }
    // The line's first byte first: only an ordinary line starts a run,
    // which is looked for then.
    const char* record = body_lines_.RecordAt(position);
    PieceList pieces(nullptr, nullptr);
    std::string_view body = BodyLines::ReadRecord(&record, &pieces);
    if (!body.empty() && (body[0] == '#' || body[0] == '\\')) {
      if (pieces.empty() && body == kTerminator) {
        // The stored terminator that ends nearly every body: a run of its own.
        run_start_ = position;
        EndExpansion();
        continue;
      }
      // A directive, or a line whose first byte an argument gives.
      TellReplay(position);
      top_->cursor = LineCursor::BodyLine(body_lines_.PositionOf(record));
      ReplayBodyLine(position, body, pieces);
      continue;
    }
    const unsigned char* program = nullptr;
    if (top_->ends[kArgumentCount - 1] != kWideEnds) {
      program = runs_.Find(position);
      if (!program) program = ConsiderRun(position);
    }
    // A run of ordinary lines: told once written, or as it ends the expansion.
    run_start_ = position;
    if (program) {
      RunProgram(program);
    } else {
      WriteOrdinaryLines();
    }
    if (run_start_ >= 0) TellReplayedRun(top_->cursor.store_position());
  }
}

static_assert(BodyLines::kReadPadding >= LineWriter::kPadding &&
                  kArgumentPadding >= LineWriter::kPadding,
              "a stored line's piece and an argument are read in one move");

void Preprocessor::WriteOrdinaryLines() {
  Expansion& expansion = *top_;
  const char* record = body_lines_.RecordAt(expansion.cursor.store_position());
  // Nothing here adds to the store: only a definition does, in ReplayLine.
  const char* const store_end = body_lines_.RecordAt(body_lines_.End());
  // The arguments' ends, in place: their begins follow from them.
  const char* const arguments = expansion.arguments;
  const uint32_t* const ends = expansion.ends.data();
  const bool wide = ends[kArgumentCount - 1] == kWideEnds;
  // Padded arguments, and a marker's most bytes: the whole of their text, or "ERROR".
  const bool padded = !wide && !outer_in_line_;
  const size_t most_marker = wide ? 0 : std::max<size_t>(ends[kArgumentCount - 1], 5);
  // A line end in one fixed-size move.
  static constexpr char kPaddedLineEnd[LineWriter::kPadding] = {'\r', '\n'};
  LineWriter out(channel_.output());
  while (record < store_end) {
    // A record's first byte is its line's size where that is below
    // kShortLine, and the line's first byte follows it.
    constexpr unsigned kShortLine = 0x80;
    auto first = static_cast<unsigned char>(record[0]);
    if (first == 0) {  // an empty line, which has no pieces: dropped
      record += 2;
      continue;
    }
    if (first >= kShortLine || record[1] == '#' || record[1] == '\\') [[unlikely]] {
      if (BodyLines::IsTerminatorRecord(record)) {
        out.Close();
        EndExpansion();  // the stored terminator that ends nearly every body
        return;
      }
      const char* next = record;
      PieceList pieces(nullptr, nullptr);
      std::string_view body = BodyLines::ReadRecord(&next, &pieces);
      if (!body.empty() && (body[0] == '#' || body[0] == '\\')) {
        // A directive, or a line whose first byte an argument gives.
        out.Close();
        expansion.cursor = LineCursor::BodyLine(body_lines_.PositionOf(record));
        return;
      }
      // A line of kShortLine bytes or more, which goes on below.
    }
    // A short line, with fewer than kShortLine bytes of pieces, whose most
    // bytes (a marker takes two of its bytes) fit the buffer with a move's
    // padding, goes in fixed-size moves, its room checked once: its
    // literals are followed by the store's padding and its arguments by
    // theirs, and each of its sizes is one byte.
    if (first < kShortLine && padded) [[likely]] {
      const char* text = record + 1;
      const char* pieces = text + first + 1;
      auto pieces_size = static_cast<unsigned char>(text[first]);
      if (pieces_size < kShortLine &&
          first + first / 2 * most_marker + LineWriter::kPadding <= out.room()) [[likely]] {
        record = pieces + pieces_size;
        if (pieces_size == 0) {
          out.PutPaddedInRoom(text, first);
        } else {
          for (const char* piece = pieces; piece < record; piece += 2) {
            auto literal = static_cast<unsigned char>(piece[0]);
            auto marker = static_cast<unsigned char>(piece[1]);
            out.PutPaddedInRoom(text, literal);
            if (marker == Piece::kEnd) break;
            text += literal + 2;  // past the backslash and the byte after it
            if (marker == Piece::kError) [[unlikely]] {
              out.PutInRoom("ERROR", 5);
            } else {
              std::string_view value = Expansion::Argument(arguments, ends, marker);
              out.PutPaddedInRoom(value.data(), value.size());
            }
          }
        }
        // The room checked leaves a move's padding after the line's bytes.
        out.PutShortPaddedInRoom(kPaddedLineEnd, 2);
        out.EndRun();
        continue;
      }
    }
    const char* next = record;
    PieceList pieces(nullptr, nullptr);
    std::string_view body = BodyLines::ReadRecord(&next, &pieces);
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

static_assert(CompiledRuns::kPadding >= LineWriter::kPadding &&
                  CompiledRuns::kStepBytes <= LineWriter::kPadding,
              "a step's static bytes are read and written in one move");

template <typename Arguments>
const unsigned char* Preprocessor::EmitRun(const unsigned char* program, const Arguments& argument,
                                           bool padded, LineWriter& out) {
  CompiledRuns::Header header = CompiledRuns::HeaderOf(program);
  const unsigned char* step = CompiledRuns::StepsOf(program);
  // Each argument step copies at most the whole of the arguments' text.
  size_t most = header.bytes + size_t{header.arguments} * argument.most();
  // One step of a run whose arguments are padded as the program is, into
  // room made sure of: each piece in one move, with no room to check, and
  // an argument in one fixed-size move where none is longer than that.
  // Returns the step that stops the run, or null.
  auto put_step = [&](auto short_arguments) -> const unsigned char* {
    size_t count = step[0];
    unsigned char after = step[1];
    out.PutShortPaddedInRoom(reinterpret_cast<const char*>(step + CompiledRuns::kStepHead), count);
    step += CompiledRuns::kStepHead + count;
    if (after < kArgumentCount) [[likely]] {
      std::string_view value = argument(after);
      if constexpr (short_arguments)
        out.PutShortPaddedInRoom(value.data(), value.size());
      else
        out.PutPaddedInRoom(value.data(), value.size());
    } else if (after != CompiledRuns::kMore) {
      return step - count - CompiledRuns::kStepHead;
    }
    return nullptr;
  };
  if (padded && most + LineWriter::kPadding <= out.room()) [[likely]] {
    // All of it fits the buffer.
    auto emit = [&](auto short_arguments) {
      for (;;) {
        if (const unsigned char* stop = put_step(short_arguments)) return stop;
      }
    };
    if (argument.most() <= LineWriter::kPadding) return emit(std::true_type{});
    return emit(std::false_type{});
  }
  // A long run: each full block is written from here as it fills, so that
  // the next piece mostly fits and the write returns straight to this loop.
  if (padded && argument.most() <= LineWriter::kPadding) {
    // Short arguments, as most are: a step then writes at most kStepBytes
    // and kPadding bytes, which fit whatever EndRun leaves.
    static_assert(CompiledRuns::kStepBytes + LineWriter::kPadding <= LineWriter::kRoomAfterEndRun);
    for (;;) {
      out.EndRun();
      if (const unsigned char* stop = put_step(std::true_type{})) return stop;
    }
  }
  for (;;) {
    size_t count = step[0];
    unsigned char after = step[1];
    out.PutPadded(reinterpret_cast<const char*>(step + CompiledRuns::kStepHead), count);
    step += CompiledRuns::kStepHead + count;
    if (after < kArgumentCount) {
      out.Put(argument(after));
    } else if (after != CompiledRuns::kMore) {
      return step - count - CompiledRuns::kStepHead;
    }
    out.EndRun();
  }
}

void Preprocessor::RunProgram(const unsigned char* program) {
  Expansion& expansion = *top_;
  LineWriter out(channel_.output());
  const unsigned char* stop =
      CompiledRuns::HeaderOf(program).arguments > kArgumentCount
          ? EmitRun(program, FrameArgumentViews(expansion), !outer_in_line_, out)
          : EmitRun(program, FrameArguments{expansion}, !outer_in_line_, out);
  out.EndRun();
  out.Close();
  if (stop[1] == CompiledRuns::kStopAtEnd) {
    EndExpansion();
    return;
  }
  StorePosition next;
  std::memcpy(&next, stop + CompiledRuns::kStepHead + stop[0], sizeof next);
  expansion.cursor = LineCursor::BodyLine(next);
  stopped_at_ = next;
}

const unsigned char* Preprocessor::ConsiderRun(StorePosition position) {
  return position == stopped_at_ ? runs_.Continue(body_lines_, position)
                                 : runs_.Consider(body_lines_, position);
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
  if (pieces.empty()) {
    // The stored line is the line itself, with nothing to charge. Dispatch
    // reads what it needs of it before the store can grow.
    if (observer_) [[unlikely]]
      TellReplayedLine(position, body, false);
    if (Dispatch(body) == LineResult::MacroEnd) EndExpansion();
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
  runs_.Release();
  std::vector<std::unique_ptr<Expansion[]>>().swap(frame_chunks_);
  top_ = nullptr;
  depth_ = 0;
  run_start_ = -1;
  stopped_at_ = -1;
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
