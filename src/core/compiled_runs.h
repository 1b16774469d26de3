// Runs of ordinary body lines compiled into emit programs, kept in a small
// cache by where they start in the body store.
#ifndef LINEMAC_COMPILED_RUNS_H_
#define LINEMAC_COMPILED_RUNS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/body_lines.h"

namespace linemac {

/// A run is the body lines from one record on that an expansion writes
/// without Dispatch (ordinary lines whose first byte is their own, and empty
/// ones, which are dropped), up to the first other line. Compiled, it is one
/// program of steps, each some static bytes and what comes after them:
///
///   BYTES  WHAT
///   1      N, the count of static bytes (0 to kStepBytes)
///   1      what comes after them:
///            0 to 9      that argument
///            kMore       nothing: the next step goes on with more static bytes
///            kStopAtEnd  the run ends at the body's stored terminator
///            kStopAt     the run ends before the record whose position, 8
///                        bytes, follows the static bytes: a directive, a line
///                        that starts with a marker, or where a long run is cut
///   N      the static bytes: the lines' text, "ERROR" for a bad escape, and
///          each CR LF, runs of lines merged
///
/// So a step is read with no test of what kind it is, its two first bytes
/// at once and its static bytes in one move of kStepBytes, and the body
/// lines "first \0" and "second \1" give two steps and a third that stops:
///
///   06 00 "first "  09 01 "\r\nsecond "  02 0B "\r\n"
///
/// The steps follow a Header, which tells the most a run writes with
/// arguments of a given size. Each program is followed by kPadding bytes, so
/// that the static bytes of any step may be read in one move.
/// Records never change once stored, so a program holds for good, but a run
/// that reaches the end of the store is never compiled: a definition may
/// still add records after it. The cache holds few programs of bounded size,
/// whatever the number of macros: a run is compiled when it is met a second
/// time at its slot, so that scattered uses of many macros compile nearly
/// nothing.
class CompiledRuns {
 public:
  static constexpr unsigned char kMore = 10;
  static constexpr unsigned char kStopAtEnd = 11;
  static constexpr unsigned char kStopAt = 12;
  static constexpr size_t kPadding = 16;
  static constexpr size_t kStepBytes = 16;  // the most static bytes in a step
  static constexpr size_t kStepHead = 2;    // the count and what comes after

  /// What a program's steps copy: the static bytes, and the number of
  /// arguments (a program is cut long before either passes 16 bits); and
  /// whether it stops at the body's terminator, so that it is the whole of
  /// what an expansion from its start writes.
  struct Header {
    uint16_t bytes;
    uint16_t arguments;
    uint16_t whole;  // 1 or 0
  };

  /// The program of the run at `position`, its Header first, or nullptr
  /// when none is kept.
  const unsigned char* Find(StorePosition position) const {
    const Slot& slot = slots_[SlotOf(position)];
    if (slot.start != position) return nullptr;
    return reinterpret_cast<const unsigned char*>(programs_.data()) + slot.offset;
  }
  /// The Header of `program`, from Find.
  static Header HeaderOf(const unsigned char* program) {
    // Field by field: a copy of the whole would be made on the stack.
    auto field = [program](size_t offset) {
      uint16_t value;
      std::memcpy(&value, program + offset, sizeof value);
      return value;
    };
    return {field(offsetof(Header, bytes)), field(offsetof(Header, arguments)),
            field(offsetof(Header, whole))};
  }
  /// The steps of `program`, after its Header.
  static const unsigned char* StepsOf(const unsigned char* program) {
    return program + sizeof(Header);
  }
  /// Where `program`, from Find, stands among the programs, and the program
  /// that stands there: it holds while generation() stays the same.
  size_t OffsetOf(const unsigned char* program) const {
    return static_cast<size_t>(program - reinterpret_cast<const unsigned char*>(programs_.data()));
  }
  const unsigned char* ProgramAt(size_t offset) const {
    return reinterpret_cast<const unsigned char*>(programs_.data()) + offset;
  }
  /// Changes each time the programs are dropped.
  uint64_t generation() const { return generation_; }
  /// The program of the run at `position`, compiled from `bodies` now when
  /// it is met a second time; nullptr when it is not compiled.
  const unsigned char* Consider(const BodyLines& bodies, StorePosition position) {
    // Met here for the first time in a row, as nearly every run of scattered
    // uses of many macros is: only remembered.
    Slot& slot = slots_[SlotOf(position)];
    if (slot.candidate != position) [[likely]] {
      slot.candidate = position;
      return nullptr;
    }
    return CompileAt(bodies, slot, position);
  }
  /// The program of the run at `position`, where a program run just now
  /// stopped: compiled now, since the run it continues was met twice
  /// already, so that a long body takes one use to compile, not one use a
  /// program. nullptr when it is not compiled.
  const unsigned char* Continue(const BodyLines& bodies, StorePosition position) {
    return CompileAt(bodies, slots_[SlotOf(position)], position);
  }
  void Release();

 private:
  // Enough that the programs of a long body, cut every kMaxProgram bytes,
  // seldom share a slot: two that do would take each other's place at
  // every use.
  static constexpr size_t kSlots = 1024;
  // A program is cut where it would pass this size; the rest of its run is
  // another run.
  static constexpr size_t kMaxProgram = 4096;
  // All programs together; the cache starts afresh when they would pass it.
  static constexpr size_t kMaxPrograms = size_t{1} << 20;

  struct Slot {
    StorePosition start = -1;      // the run whose program is kept, or -1
    StorePosition candidate = -1;  // the run met last here without a program
    size_t offset = 0;             // its program's place in programs_
  };

  static size_t SlotOf(StorePosition position) {
    return static_cast<size_t>((static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15) >>
                               (64 - std::countr_zero(kSlots)));
  }
  // Consider for a run met a second time at its slot, `slot`: compiles it.
  [[gnu::noinline]] const unsigned char* CompileAt(const BodyLines& bodies, Slot& slot,
                                                   StorePosition position);
  // Appends the program of the run at `position` to programs_; false, with
  // nothing appended, when the run reaches the end of the store or starts
  // with a line longer than kMaxProgram.
  bool Compile(const BodyLines& bodies, StorePosition position);

  // On the heap: the preprocessor that holds the cache may stand on a
  // small stack.
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
  std::string programs_;
  uint64_t generation_ = 0;
};
static_assert(CompiledRuns::kMore >= 10 && CompiledRuns::kStopAtEnd > CompiledRuns::kMore &&
              CompiledRuns::kStopAt > CompiledRuns::kMore);
static_assert(sizeof(CompiledRuns::Header) == 6);
static_assert(CompiledRuns::kPadding >= CompiledRuns::kStepBytes);

}  // namespace linemac

#endif  // LINEMAC_COMPILED_RUNS_H_
