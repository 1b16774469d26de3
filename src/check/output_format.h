// The formats of linemac-check's output, by the names --format takes, and
// their writer: what comes before the first diagnostic, each diagnostic
// after those before it, and what closes the output.
#ifndef LINEMAC_OUTPUT_FORMAT_H_
#define LINEMAC_OUTPUT_FORMAT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "check/diagnostic.h"
#include "check/sarif_format.h"

namespace linemac {

enum class OutputFormat { kGcc, kJson, kSarif, kGithub };

/// The format that --format=NAME names, or nothing for another NAME.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);

/// The diagnostics of every file of a check in one format, one output: a
/// SARIF log holds them all in one run.
class DiagnosticWriter {
 public:
  DiagnosticWriter(OutputFormat format, PathStyle paths) : format_(format), paths_(paths) {}

  /// What comes before the first diagnostic.
  std::string Start() const;
  /// `diagnostic` of `file` (as messages name it), after those written.
  std::string Next(std::string_view file, const Diagnostic& diagnostic);
  /// What Next and then Finish would write now, nothing counted: the report
  /// that ends the output where memory runs out.
  std::string Last(std::string_view file, const Diagnostic& diagnostic) const;
  /// What closes the output.
  std::string Finish() const;

  size_t written() const { return written_; }

 private:
  std::string Format(std::string_view file, const Diagnostic& diagnostic) const;

  OutputFormat format_;
  PathStyle paths_;
  size_t written_ = 0;
};

}  // namespace linemac

#endif  // LINEMAC_OUTPUT_FORMAT_H_
