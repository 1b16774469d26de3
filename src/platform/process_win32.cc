// Process set-up on Windows: a process's files never take the place of its
// standard handles, and the system heap maps large blocks on their own.
#include "core/process_setup.h"

namespace linemac {

void PrepareProcess() {}

// A write to a pipe without reader already fails with an error.
void ReportBrokenPipes() {}

// There is no file-size limit that ends a process.
void ReportFileSizeLimit() {}

}  // namespace linemac
