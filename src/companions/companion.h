// What every companion program of linemac's (linemac-check and those that
// follow it) does the same way around the shared core: its process set up,
// its own output checked, and running out of memory reported.
#ifndef LINEMAC_COMPANION_H_
#define LINEMAC_COMPANION_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companions/companion_platform.h"
#include "core/file.h"

namespace linemac {

/// A companion's status for any failure.
inline constexpr int kCompanionFailure = 1;

/// Sets up the process first thing: the standard descriptors opened, a write
/// to a closed pipe or past the file-size limit a failed write, and running
/// out of memory reported as OutOfMemoryReport says, on `report_on`, from the
/// first allocation on, at first as "PROGRAM: error: Out of memory.
/// [out-of-memory]". `program` must outlive the process's work (a literal).
void StartCompanion(std::string_view program, StandardStream report_on = StandardStream::kOutput);

/// A companion's whole main: StartCompanion, then `real_main`, with running
/// out of memory anywhere in it reported as OutOfMemoryReport says. A
/// program whose standard output carries a protocol reports on standard
/// error (`report_on`).
int RunCompanion(std::string_view program, int argc, char** argv,
                 int (*real_main)(int argc, char** argv),
                 StandardStream report_on = StandardStream::kOutput);

/// Standard output, whose first failed write is remembered.
class CompanionOutput {
 public:
  /// `program` names the program in its message on standard error.
  explicit CompanionOutput(std::string_view program) : program_(program) {}
  void Print(std::string_view text);
  /// Writes out what Print has buffered, so that a failed write is seen now.
  void Flush();
  /// A write has failed: nothing more reaches the reader.
  bool failed() const { return error_ != 0; }
  /// Flushes. After a failed write says so on standard error
  /// ("PROGRAM: error writing standard output: REASON") and returns
  /// kCompanionFailure; else returns `status`.
  int Finish(int status);

 private:
  void Check(bool written);

  std::string_view program_;
  int error_ = 0;
};

/// Writes `text` on standard error: to a console as the characters it
/// names (Windows), elsewhere as its bytes. Nothing is left to report a
/// failure to.
void CompanionError(std::string_view text);

/// The operating system's file system, where an input named "-" is the
/// standard input, read from where it stands.
std::unique_ptr<FileSystem> CompanionFiles();

/// A companion's status for bad usage.
inline constexpr int kCompanionBadUsage = 2;

/// Says `problem` on standard error with a pointer to --help; returns
/// kCompanionBadUsage.
int CompanionUsage(std::string_view program, std::string_view problem);

/// What a companion says about itself: its name (in --version and in every
/// message), its --help text, and the version it shows.
struct ProgramDescription {
  std::string_view name;
  std::string_view usage;
  std::string_view version;
};

/// A command line read the ordinary way: "--help" prints the description's
/// usage and "--version" the line "NAME VERSION" (each then ends the
/// program); "-" and whatever follows "--" are operands, as is every word
/// that does not start with '-'; any other word goes to `option`, which
/// returns false for one it does not know.
struct CompanionArguments {
  std::vector<std::string> operands;
  std::optional<int> finished;  // the status to end with at once: help, version, bad usage
};
CompanionArguments ReadCompanionArguments(int argc, char** argv, const ProgramDescription& program,
                                          CompanionOutput& out,
                                          const std::function<bool(std::string_view)>& option);

/// Where memory runs out, the companion writes the report prepared for the
/// work at hand (for instance the out-of-memory diagnostic of the file being
/// checked) and ends with kCompanionFailure. A reserve freed at the first
/// shortage lets the work unwind with std::bad_alloc and report what it
/// found; a second shortage writes the prepared report, allocating nothing.
class OutOfMemoryReport {
 public:
  /// Before each piece of work: what to write for it (empty: the report
  /// that StartCompanion names), and a new reserve.
  static void Prepare(std::string report);
  /// Writes the prepared report on the stream StartCompanion named and ends
  /// the process.
  [[noreturn]] static void Report();
  /// The new-handler that StartCompanion installs.
  static void Handler();
};

}  // namespace linemac

#endif  // LINEMAC_COMPANION_H_
