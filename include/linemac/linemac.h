// linemac as a library: the preprocessor from bytes in memory to bytes in
// memory, exactly as the linemac program runs on files.
#ifndef LINEMAC_LINEMAC_H_
#define LINEMAC_LINEMAC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace linemac {

/// The 128-bit key of the hash of macro names. The output never depends on
/// it; a key an input cannot foresee keeps lookups fast on any input.
struct NameKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

/// A key from the system's random source (getrandom, BCryptGenRandom).
NameKey RandomNameKey();

struct Result {
  /// 0 after a completed run, 1 after a failure.
  int status = 0;
  /// What reached the output: every line with CR LF; after a failure only
  /// the whole 128-byte blocks written before it, as in a file.
  std::string output;
  /// After a failure, linemac's two-line report for the module "linemac"
  /// ("Exception EStackOverflow in module linemac at 00402F18." LF
  /// "Stack overflow." CR LF); empty after a completed run.
  std::string report;
};

/// Runs linemac on `input` as the content of its input file, with the names
/// hashed under `key`. Output past `output_limit` bytes fails as a full disk
/// does.
Result Preprocess(std::string_view input, const NameKey& key, size_t output_limit = SIZE_MAX);

/// The same with a key drawn at random for this run.
Result Preprocess(std::string_view input);

}  // namespace linemac

#endif  // LINEMAC_LINEMAC_H_
