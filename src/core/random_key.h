// The platform's random source, for the key of the name index's hash.
#ifndef LINEMAC_RANDOM_KEY_H_
#define LINEMAC_RANDOM_KEY_H_

#include "core/siphash.h"

namespace linemac {

/// A key from the system's random source, new for every run. Should the
/// source fail, a key from the time and the process's addresses: weaker, but
/// never fatal. Output never depends on the key.
HashKey SystemRandomKey();

}  // namespace linemac

#endif  // LINEMAC_RANDOM_KEY_H_
