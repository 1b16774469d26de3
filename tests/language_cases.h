// The language cases of language.cases: a name, the input, and the output it
// must give, with the failure report where the run fails.
#ifndef LINEMAC_TESTS_LANGUAGE_CASES_H_
#define LINEMAC_TESTS_LANGUAGE_CASES_H_

#include <string>
#include <vector>

namespace linemac {

struct LanguageCase {
  std::string name;
  std::string input;
  std::string output;  // with every line end as CR LF, as the program writes it
  std::string report;  // the failure report, for module "linemac"; empty: the run completes
};

/// Reads the cases of the file at `path`; none when it cannot be read.
std::vector<LanguageCase> ReadLanguageCases(const std::string& path);

}  // namespace linemac

#endif  // LINEMAC_TESTS_LANGUAGE_CASES_H_
