// The checker's rules, one for each tag that its diagnostics carry: what the
// tag means and what to do about it, for the formats that describe their
// rules (SARIF) and for anyone who reads them.
#ifndef LINEMAC_CHECK_RULES_H_
#define LINEMAC_CHECK_RULES_H_

#include <span>
#include <string_view>

#include "check/diagnostic.h"

namespace linemac {

struct CheckRule {
  std::string_view tag;          // as Diagnostic::tag holds it
  Severity level;                // the severity its diagnostics have
  std::string_view summary;      // one sentence
  std::string_view explanation;  // what linemac does, in full
  std::string_view help;         // how to write what was meant
};

/// Every rule, in the order of the manual's list.
std::span<const CheckRule> CheckRules();

/// The place of the rule for `tag` in CheckRules(), or -1 where none has it.
int CheckRuleIndex(std::string_view tag);

}  // namespace linemac

#endif  // LINEMAC_CHECK_RULES_H_
