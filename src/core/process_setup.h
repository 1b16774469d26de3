// What a program of linemac's sets up in its process before anything else.
#ifndef LINEMAC_PROCESS_SETUP_H_
#define LINEMAC_PROCESS_SETUP_H_

namespace linemac {

/// Makes sure the standard input, output and error are open, on the null
/// device where one is closed, so that no file the program opens later can
/// take their place and receive what is meant for them; and has large
/// buffers taken straight from the system and given back to it when freed,
/// so that buffers that grow a little at every level of nesting leave no
/// trail of freed memory behind that no later one fits.
void PrepareProcess();

/// Makes a write to a pipe whose reader has gone fail with an error, for a
/// program that reports it, instead of ending the process quietly.
void ReportBrokenPipes();

/// Makes a write past the process's file-size limit fail with an error
/// (EFBIG), reported like any other failed write, instead of ending the
/// process.
void ReportFileSizeLimit();

}  // namespace linemac

#endif  // LINEMAC_PROCESS_SETUP_H_
