// The bounds on nesting that a run enforces.
#ifndef LINEMAC_EXPANSION_LIMITS_H_
#define LINEMAC_EXPANSION_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace linemac {

/// The most expansions that may be active at once. A use beyond it is
/// runaway recursion and ends the run.
inline constexpr size_t kMaxNestingDepth = 100'000;
/// The most memory that active expansions may hold at once, counted byte for
/// byte: the arguments of the nested uses, the one directive line built from
/// a body that is being handled (until its directive is done, not while the
/// expansion it starts runs), and each new name defined inside them with
/// kNameCost for its slot. Runaway recursion with growing arguments thus ends
/// before it has taken more. The ledger of what is taken and given back, and
/// of what is not counted, is at Preprocessor's members.
inline constexpr size_t kExpansionMemory = size_t{256} << 20;
/// What a name defined inside an expansion costs beyond its bytes: a 24-byte
/// slot in a table between 3/8 and 3/4 full takes at most 64 bytes a name.
inline constexpr size_t kNameCost = 64;
/// The highest memory bound a run takes: offsets into the nested arguments
/// are 32 bits.
inline constexpr size_t kMaxExpansionMemory = UINT32_MAX;

/// The bounds a run enforces; smaller ones serve fuzzing, where runaway
/// recursion must end fast. The memory bound is under 4 GiB.
struct ExpansionLimits {
  size_t depth = kMaxNestingDepth;
  size_t memory = kExpansionMemory;
};

}  // namespace linemac

#endif  // LINEMAC_EXPANSION_LIMITS_H_
