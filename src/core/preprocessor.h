// The directive processor: ProcessLine, macro definitions and uses, and the
// expansion of stored bodies with their ten arguments.
#ifndef LINEMAC_PREPROCESSOR_H_
#define LINEMAC_PREPROCESSOR_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/body_lines.h"
#include "core/compiled_runs.h"
#include "core/expansion_limits.h"
#include "core/expansion_memory.h"
#include "core/line_channel.h"
#include "core/macro_table.h"
#include "core/observer.h"
#include "core/scanner.h"
#include "core/use_line.h"

namespace linemac {

/// What became of a line in Dispatch: LineDone for every line but the
/// "endmacro" directive, which gives MacroEnd and so ends the expansion that
/// produced it.
enum class LineResult { LineDone, MacroEnd };

/// The length of the arguments in `rest`, the text after a use's name and
/// its blank: up to the tenth comma, or all of it; `*commas` counts the
/// commas before that end, each of which ends an argument.
size_t ArgumentsLength(std::string_view rest, int* commas);

/// Puts the arguments in place of the markers \0 to \9 of `body`, compiled
/// into `pieces` (BodyLines), handing the pieces of the result to
/// `result.append`; a backslash before anything but a digit gives "ERROR", a
/// trailing one nothing. `argument(i)` yields argument i.
template <typename Arguments, typename Result>
void Substitute(std::string_view body, PieceList pieces, const Arguments& argument, Result& result);

/// The first byte of what Substitute makes of `body`, or -1 when that is empty.
template <typename Arguments>
int FirstSubstitutedByte(std::string_view body, PieceList pieces, const Arguments& argument);

/// The size of what Substitute makes of `body`.
template <typename Arguments>
size_t SubstitutedSize(std::string_view body, PieceList pieces, const Arguments& argument);

/// The directive processor. ProcessLine takes a line of the input file:
/// Dispatch decides what becomes of it (written, dropped, a definition read,
/// or a use, which pushes a frame), and while frames are active ExpandMacro
/// replays the innermost one's body, handing each directive line it builds
/// to Dispatch again, until the expansions that the line started are over.
/// The nesting lives in the frames on the heap, never on the machine stack:
/// the outermost use calls ExpandMacro, the nested ones only push theirs. A
/// short outermost use of a body that is one compiled run pushes none.
class Preprocessor {
 public:
  Preprocessor(LineChannel& channel, BodyLines& bodies, ExpansionLimits limits, Observer* observer,
               const HashKey& key)
      : channel_(channel),
        body_lines_(bodies),
        observer_(observer),
        max_depth_(limits.depth),
        macros_(key),
        budget_(std::min(limits.memory, kMaxExpansionMemory)),
        argument_stack_(budget_),
        tells_runs_(observer && observer->takes_replayed_runs()) {}
  ~Preprocessor() { ReleaseTables(); }
  Preprocessor(const Preprocessor&) = delete;
  Preprocessor& operator=(const Preprocessor&) = delete;

  /// Handles one line of the input file, with every expansion it starts.
  void ProcessLine(std::string_view line);
  /// The main loop of a run that no observer watches and whose output is
  /// written in blocks: handles the lines that the channel's PassLines
  /// stops at until the input ends, a use of the body written last in the
  /// loop itself, so that its writes return straight there.
  void ProcessPassedLines();

  /// Frees the scanner, the macro table and the body store.
  void ReleaseTables();

 private:
  // Marks the ends of an outermost use's arguments of 4 GiB or more, which
  // stand in wide_ends.
  static constexpr uint32_t kWideEnds = UINT32_MAX;

  // One active expansion: its body cursor and its ten arguments, which are
  // the pieces of `arguments` ending at `ends`, each piece after a comma.
  // 64 bytes, so that 100,000 nested expansions take 6.4 MB:
  //
  //   OFFSET  SIZE  FIELD
  //   0       8     cursor     the store position of the body line it takes next
  //   8       8     arguments  the first byte of argument 0
  //   16      40    ends       ten 32-bit offsets from `arguments`: where each
  //                            argument ends (at its comma, or at the end)
  //   56      8     mark       a nested use: the argument stack's top before
  //                            its push (chunk, offset, large)
  //                 wide_ends  the outermost, when its arguments take 4 GiB or
  //                            more: ends[9] holds kWideEnds and the real ends
  //                            are 64-bit, in outer_ends_
  //
  // Argument i runs from one past the end of argument i - 1 to ends[i]. A use
  // that gave fewer than ten has the missing ones end where the text ends;
  // the `min` in Piece then starts them there too, so a missing argument is
  // empty rather than a piece past the end.
  struct Expansion {
    LineCursor cursor = FileSource;
    const char* arguments = nullptr;
    std::array<uint32_t, kArgumentCount> ends{};
    union {
      ArgumentStack::Mark mark;  // a nested use: the argument stack's top before it
      const size_t* wide_ends;   // the outermost with kWideEnds: the ends themselves
    };

    std::string_view operator()(int number) const {
      if (ends[kArgumentCount - 1] == kWideEnds) [[unlikely]]
        return Piece(wide_ends, number);
      return Piece(ends.data(), number);
    }
    template <typename Offset>
    std::string_view Piece(const Offset* end, int number) const {
      return Argument(arguments, end, number);
    }
    // Argument `number` of the text at `arguments` whose arguments end at `end`.
    template <typename Offset>
    static std::string_view Argument(const char* arguments, const Offset* end, int number) {
      size_t begin =
          number == 0 ? 0 : std::min<size_t>(end[number - 1] + 1, end[kArgumentCount - 1]);
      return std::string_view(arguments + begin, end[number] - begin);
    }
  };
  static_assert(sizeof(LineCursor) == 8 && sizeof(ArgumentStack::Mark) == 8);
  static_assert(sizeof(Expansion) == 64, "the frame layout above");

  // Handles one line; a nested use only pushes its frame, for the
  // ExpandMacro that is running. Inlined in both its callers: the input's
  // lines and the replayed ones.
  [[gnu::always_inline]] inline LineResult Dispatch(std::string_view line);
  // Each event goes to the observer through one of these: the caller tests
  // for an observer once, marked unlikely, and the telling stays out of line,
  // so that a run without one keeps its hot paths as they were. (A line of
  // the input file is told from ProcessLine's own cold part.)
  //
  // A directive line replayed from the body store at `position`, built by
  // substitution or not.
  [[gnu::noinline, gnu::cold]] void TellReplayedLine(StorePosition position, std::string_view line,
                                                     bool substituted);
  // The directive line being handled is dropped: its word is none of the three.
  [[gnu::noinline, gnu::cold]] void TellDroppedDirective(std::string_view line);
  // A definition of `name` at `start`; `first` is where the name's first
  // definition starts, or -1 when this is it.
  [[gnu::noinline, gnu::cold]] void TellDefinition(std::string_view name, StorePosition start,
                                                   StorePosition first);
  // The body line just stored at `position` by a definition.
  [[gnu::noinline, gnu::cold]] void TellBodyLine(StorePosition position);
  [[gnu::noinline, gnu::cold]] void TellDefinitionEnd(bool terminated);
  // A use of `name`, which is not defined: the use and its "NO MACRO" line.
  [[gnu::noinline, gnu::cold]] void TellUndefinedUse(std::string_view name);
  // A use of `name` defined at `start`, whose arguments are `used`, the text
  // after the name's blank up to the tenth comma, and hold `commas` commas.
  [[gnu::noinline, gnu::cold]] void TellUse(std::string_view name, StorePosition start,
                                            std::string_view used, int commas);
  // The end of the innermost expansion, after the run that ends it, if any.
  [[gnu::noinline, gnu::cold]] void TellExpansionEnd();
  // The run of ordinary lines from run_start_ up to `end`, or through the
  // body's end (-1), once it is written.
  void TellReplayedRun(StorePosition end);
  // Any body line that an expansion takes, before it is handled.
  [[gnu::noinline, gnu::cold]] void TellReplay(StorePosition position);
  // The line about to be written.
  [[gnu::noinline, gnu::cold]] void TellOutputLine();
  void Define();
  // A use, from `fields`: the text after the directive word and its blank.
  void Use(std::string_view fields);
  // Use for a short outermost use whose `fields` are copied, padded, to
  // `copy`, but for the body written or told whole so last: `kept` where
  // they start with its name all the same (an output flushed at each line,
  // or an observer that takes no runs).
  void UseCopied(std::string_view fields, const char* copy, bool kept);
  // Writes the whole body of the use in `fields`, copied to `copy`, where
  // it is the body written so last, in a run with nothing to tell, and
  // returns true; else does nothing.
  [[gnu::always_inline]] inline bool WriteKeptWhole(std::string_view fields, const char* copy);
  // Writes `program`, a whole body, with the padded `arguments` of `size`
  // bytes.
  [[gnu::always_inline]] inline void WriteWhole(const unsigned char* program, const char* arguments,
                                                size_t size);
  // Use for a nested use or a long outermost one, read in its line.
  [[gnu::noinline]] void UseInLine(std::string_view fields);
  // The commas found in a use's arguments, up to ten, and the size of their
  // text, which a tenth comma ends.
  struct TakenArguments {
    int commas;
    size_t size;
  };
  // UseInLine for the arguments `arguments`: finds their ends for
  // `expansion` and where they are read.
  [[gnu::always_inline]] inline TakenArguments TakeArguments(std::string_view arguments,
                                                             Expansion& expansion);
  // TakeArguments for arguments of 4 GiB or more: their ends, as they stand
  // in `expansion` (wide ones when the text is still 4 GiB or more once a
  // tenth comma cuts `*arguments`); returns the commas found.
  [[gnu::noinline, gnu::cold]] int TakeWideEnds(std::string_view* arguments, Expansion& expansion);
  // A use of `name`, which is not defined: its "NO MACRO" line.
  [[gnu::noinline]] void UndefinedUse(std::string_view name);
  // Makes `expansion`, the frame after the top, the innermost, at the body
  // that starts at `start`.
  void PushExpansion(Expansion& expansion, StorePosition start) {
    expansion.cursor = LineCursor::BodyLine(start);
    ++depth_;
    top_ = &expansion;
  }
  // The frame that the next use takes: the one after top_, made when new.
  Expansion* NextFrame() {
    if (depth_ % kFrameChunk != 0) [[likely]]
      return top_ + 1;
    if (depth_ == 0 && !frame_chunks_.empty()) [[likely]]
      return frame_chunks_[0].get();
    return FrameChunk(depth_ / kFrameChunk);
  }
  // The first frame of chunk `chunk`, made when it is the next one.
  Expansion* FrameChunk(size_t chunk);
  // Copies the outermost use's arguments out of its line, before anything
  // can read the input that holds it.
  void KeepOuterArguments();
  // Replays the active expansions until none is left.
  void ExpandMacro();
  // ExpandMacro for the outermost use, with the next use's loads started.
  void ExpandOutermost();
  // While an outermost use expands, the next input line is most often
  // another use, already in the block: its slot is loaded before the
  // expansion, and its body's first record after it, so that the next use
  // waits for neither.
  void PrefetchNextUse();
  void PrefetchNextBody();
  // A short outermost use, of `text` after its name's blank and copied at
  // `arguments`, of a body that is one whole compiled `program`, written
  // without a frame and told to an observer that takes runs: its OnUse, the
  // run through its terminator and its OnExpansionEnd.
  void UseWholeTellingRun(std::string_view name, StorePosition start, std::string_view text,
                          const char* arguments, const unsigned char* program);
  // ExpandMacro for an observer that takes replayed runs: its runs of
  // ordinary lines are written as without an observer and told at once,
  // each other line as on the road of ReplayLine.
  void ExpandTellingRuns();
  // Writes the innermost expansion's ordinary lines, which need no Dispatch
  // and whose first byte is their own, straight to the output, and drops its
  // empty ones, up to its first other line, which is left to ReplayLine, or
  // to the expansion's end.
  void WriteOrdinaryLines();
  // Runs `program`, a compiled run of the innermost expansion's body.
  void RunProgram(const unsigned char* program);
  // The program of the run of ordinary lines at `position`, which has none
  // kept: compiled where it is met twice, or where a program stopped there.
  const unsigned char* ConsiderRun(StorePosition position);
  // The arguments of a frame, for EmitRun: argument(i), and most(), which
  // no argument is longer than.
  struct FrameArguments {
    const Expansion& expansion;
    std::string_view operator()(int number) const {
      return Expansion::Argument(expansion.arguments, expansion.ends.data(), number);
    }
    size_t most() const { return expansion.ends[kArgumentCount - 1]; }
  };
  // FrameArguments with each argument's place worked out once, for a run
  // that puts more arguments than there are: a long body's.
  struct FrameArgumentViews {
    explicit FrameArgumentViews(const Expansion& expansion)
        : most_(expansion.ends[kArgumentCount - 1]) {
      for (int number = 0; number < kArgumentCount; ++number)
        views_[number] = Expansion::Argument(expansion.arguments, expansion.ends.data(), number);
    }
    std::string_view operator()(int number) const { return views_[number]; }
    size_t most() const { return most_; }

   private:
    std::array<std::string_view, kArgumentCount> views_;
    size_t most_;
  };
  // The arguments of an outermost use that pushes no frame, from its pieces.
  struct PieceArguments {
    const char* arguments;
    const ArgumentPiece* pieces;
    size_t size;  // of their text, up to the end of the line
    std::string_view operator()(int number) const {
      return std::string_view(arguments + pieces[number].begin, pieces[number].size);
    }
    size_t most() const { return size; }
  };
  // Writes the steps of `program` to `out` with `argument`'s arguments (as
  // FrameArguments), followed by kArgumentPadding readable bytes when
  // `padded`; returns the step that stops it.
  template <typename Arguments>
  [[gnu::always_inline]] static inline const unsigned char* EmitRun(const unsigned char* program,
                                                                    const Arguments& argument,
                                                                    bool padded, LineWriter& out);
  // Takes the innermost expansion's next body line and handles it: written,
  // dropped, dispatched, or the end of the expansion.
  void ReplayLine();
  // ReplayLine for the body line `body` with its `pieces`, taken at `position`.
  void ReplayBodyLine(StorePosition position, std::string_view body, PieceList pieces);
  // Ends the innermost expansion and frees what it held.
  [[gnu::always_inline]] inline void EndExpansion();
  // Ends the charge of the directive line built last, once it is handled,
  // and frees a large buffer.
  void ReleaseDirectiveLine();
  // The directive line that `body`, which holds a marker, gives with the
  // arguments of `expansion`, built in `line_`.
  std::string_view DirectiveLine(std::string_view body, PieceList pieces,
                                 const Expansion& expansion);

  LineChannel& channel_;
  BodyLines& body_lines_;
  Observer* const observer_;
  const size_t max_depth_;
  Scanner scanner_;
  MacroTable macros_;

  // The budget's ledger. Taken, each before the memory is allocated:
  //   - ArgumentStack::Push, in Use: a nested use's argument text, its bytes;
  //   - DirectiveLine: the line built from a body line with markers, its size;
  //   - Define, inside an expansion: a new name's bytes and kNameCost.
  // Given back: Pop, as each nested expansion ends (EndExpansion); the line,
  // once Dispatch has handled it (ReleaseDirectiveLine); the names, when the
  // outermost expansion ends. Not counted: the outermost use's arguments (one
  // line already in memory), the body store and the names defined outside
  // expansions (they grow only with the input), the frames (64 bytes each,
  // at most kMaxNestingDepth), the argument stack's slack (at most 1/16 and
  // two chunks), a directive line buffer of up to 64 KiB kept between lines,
  // the table's own growth slack, and the compiled runs (at most 1 MiB).
  MemoryBudget budget_;
  CompiledRuns runs_;
  ArgumentStack argument_stack_;
  // The outermost use's arguments, not counted: up to kCopiedAtOnce bytes
  // they are copied here as the use begins; longer ones are read in its line
  // until a directive of its expansion is handled, then in this copy.
  static constexpr size_t kCopiedAtOnce = 1024;
  TextCopy outer_arguments_;
  // Where each argument lies in that copy, for a short outermost use.
  std::array<ArgumentPiece, kArgumentCount> outer_pieces_{};
  // The name of up to 16 bytes whose short outermost use was last written
  // without a frame, where its body starts, and where its program stands while the compiled runs
  // keep their generation.
  class LastWhole {
   public:
    // Whether the use's fields of `size` bytes at `fields`, followed by 16
    // readable bytes, start with the name kept and its blank (or are that
    // name), with its program still where it stood. The name holds no
    // blank: it is then the name that the fields start with.
    // The first bytes are compared first: most other names differ there.
    bool Starts(const char* fields, size_t size, const CompiledRuns& runs) const {
      return Head(fields, size_) == head_ && size_ <= size &&
             (size_ == size || fields[size_] == ' ') && Tail(fields, size_) == tail_ &&
             runs.generation() == generation_;
    }
    // The size of the name kept.
    size_t size() const { return size_; }
    void Keep(const char* name, size_t size, const CompiledRuns& runs, const unsigned char* program,
              StorePosition body_start) {
      if (size > kBytes) return;
      start = body_start;
      size_ = size;
      head_ = Head(name, size);
      tail_ = Tail(name, size);
      generation_ = runs.generation();
      offset = runs.OffsetOf(program);
    }
    size_t offset = 0;         // of the program, in the compiled runs
    StorePosition start = -1;  // of the body, which an observer is told of

   private:
    static constexpr size_t kBytes = 16;
    // The first and the second eight of the 16 bytes at `name`, those from
    // `size` on masked off.
    static uint64_t Head(const char* name, size_t size) { return Masked(name, size, 0); }
    static uint64_t Tail(const char* name, size_t size) { return Masked(name, size, 8); }
    static uint64_t Masked(const char* name, size_t size, size_t from) {
      // Sixteen bytes set, then sixteen clear: the mask of the first
      // `size` bytes starts 16 - size bytes in.
      static constexpr unsigned char kMask[2 * kBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF};
      uint64_t bytes, mask;
      std::memcpy(&bytes, name + from, 8);
      std::memcpy(&mask, kMask + kBytes - size + from, 8);
      return bytes & mask;
    }
    // None is kept while generation_ is kNone, which no count of the
    // programs' drops reaches: an empty name, for Head and Tail.
    static constexpr uint64_t kNone = UINT64_MAX;
    size_t size_ = 0;
    uint64_t head_ = 0;
    uint64_t tail_ = 0;
    uint64_t generation_ = kNone;
  };
  LastWhole last_whole_;
  // The outermost's arguments are still read in its line, and so not padded:
  // only ever the innermost's, since a nested use is a directive handled.
  bool outer_in_line_ = false;
  std::array<size_t, kArgumentCount> outer_ends_{};  // their ends, when 4 GiB or more
  std::string line_;
  size_t line_charge_ = 0;    // the directive line in line_, while it is handled
  size_t defined_names_ = 0;  // the names defined since the outermost use began

  // Active expansions are the first `depth_` frames, kFrameChunk to a chunk
  // of their own; frames beyond are kept for reuse. Growing the chunks'
  // list never copies a frame, so deep nesting never holds two copies of
  // them at once, and the next frame is mostly the one after the top.
  static constexpr size_t kFrameChunk = 256;
  std::vector<std::unique_ptr<Expansion[]>> frame_chunks_;
  size_t depth_ = 0;
  Expansion* top_ = nullptr;  // the innermost active one

  const bool tells_runs_;  // the observer takes replayed runs
  // Where the run being written started, until it is told; -1: none is.
  StorePosition run_start_ = -1;
  // Where the last program run stopped short of its body's end: a run that
  // starts there continues one met twice already (ConsiderRun).
  StorePosition stopped_at_ = -1;
};

template <typename Arguments>
int FirstSubstitutedByte(std::string_view body, PieceList pieces, const Arguments& argument) {
  if (pieces.empty()) return body.empty() ? -1 : static_cast<unsigned char>(body[0]);
  const char* pos = body.data();
  for (Piece piece; pieces.Next(&piece);) {
    if (piece.literal > 0) return static_cast<unsigned char>(*pos);
    if (piece.marker == Piece::kError) return 'E';  // "ERROR"
    if (piece.marker == Piece::kEnd) return -1;
    std::string_view value = argument(piece.marker);
    if (!value.empty()) return static_cast<unsigned char>(value[0]);
    pos += 2;
  }
  return -1;
}

template <typename Arguments>
size_t SubstitutedSize(std::string_view body, PieceList pieces, const Arguments& argument) {
  struct Counter {
    size_t size = 0;
    void append(std::string_view piece) { size += piece.size(); }
  } counter;
  Substitute(body, pieces, argument, counter);
  return counter.size;
}

template <typename Arguments, typename Result>
void Substitute(std::string_view body, PieceList pieces, const Arguments& argument,
                Result& result) {
  if (pieces.empty()) {
    result.append(body);
    return;
  }
  const char* pos = body.data();
  for (Piece piece; pieces.Next(&piece);) {
    result.append(std::string_view(pos, piece.literal));
    if (piece.marker == Piece::kEnd) return;
    pos += piece.literal + 2;  // past the backslash and the byte after it
    result.append(piece.marker == Piece::kError ? std::string_view("ERROR")
                                                : argument(piece.marker));
  }
}

}  // namespace linemac

#endif  // LINEMAC_PREPROCESSOR_H_
