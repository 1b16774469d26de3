// Runs of ordinary body lines compiled into emit programs, kept in a small
// cache by where they start in the body store.
#ifndef LINEMAC_COMPILED_RUNS_H_
#define LINEMAC_COMPILED_RUNS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/body_lines.h"

namespace linemac {

/// A run is the body lines from one record on that an expansion writes
/// without Dispatch (ordinary lines whose first byte is their own, and empty
/// ones, which are dropped), up to the first other line. Compiled, it is one
/// program of steps, each a byte:
///
///   BYTE        WHAT
///   0 to 9      copy that argument
///   0x80 | N    copy the N (1 to 127) bytes that follow: the lines' text,
///               "ERROR" for a bad escape, and each CR LF, runs of lines merged
///   kStopAtEnd  the run ends at the body's stored terminator
///   kStopAt     the run ends before the record whose position, 8 bytes,
///               follows: a directive, a line that starts with a marker, or
///               where a long run is cut
///
/// The steps follow a Header, which tells the most a run writes with
/// arguments of a given size. Each program is followed by kPadding bytes, so
/// that a copy step may be read in moves of that size.
/// Records never change once stored, so a program holds for good, but a run
/// that reaches the end of the store is never compiled: a definition may
/// still add records after it. The cache holds few programs of bounded size,
/// whatever the number of macros: a run is compiled when it is met a second
/// time at its slot, so that scattered uses of many macros compile nearly
/// nothing.
class CompiledRuns {
 public:
  static constexpr unsigned char kStopAtEnd = 0x7E;
  static constexpr unsigned char kStopAt = 0x7F;
  static constexpr unsigned char kBytes = 0x80;
  static constexpr size_t kPadding = 16;

  /// What a program's steps copy: the bytes of its copy steps, and the
  /// number of its argument steps. A program is cut long before either
  /// passes 16 bits.
  struct Header {
    uint16_t bytes;
    uint16_t arguments;
  };

  /// The program of the run at `position`, its Header first, or nullptr
  /// when none is kept.
  const unsigned char* Find(StorePosition position) const {
    const Slot& slot = slots_[SlotOf(position)];
    if (slot.start != position) return nullptr;
    return reinterpret_cast<const unsigned char*>(programs_.data()) + slot.offset;
  }
  /// The program of the run at `position`, compiled from `bodies` now when
  /// it is met a second time; nullptr when it is not compiled.
  const unsigned char* Consider(const BodyLines& bodies, StorePosition position);
  void Release();

 private:
  static constexpr size_t kSlots = 64;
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
    return static_cast<size_t>((static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15) >> 58);
  }
  // Appends the program of the run at `position` to programs_; false, with
  // nothing appended, when the run reaches the end of the store or starts
  // with a line longer than kMaxProgram.
  bool Compile(const BodyLines& bodies, StorePosition position);

  std::array<Slot, kSlots> slots_{};
  std::string programs_;
};
static_assert(CompiledRuns::kStopAtEnd >= 10 && CompiledRuns::kStopAt >= 10);
static_assert(sizeof(CompiledRuns::Header) == 4);

}  // namespace linemac

#endif  // LINEMAC_COMPILED_RUNS_H_
