/*
 * Checks how output lines are traced back to input lines from two sides: against a reference
 * model's reading of the same input, and by rebuilding the marked output from the plain output and
 * the traced origins. The first test sends the language cases and 3000 seeded inputs through that
 * comparison; the other two compare marker texts and remapped tool messages with literal strings.
 * The model gets the same limits as the traced and plain runs, so a run that hits a limit can
 * still be compared.
 */
#include "line_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excerpt.h"
#include "input_maker.h"
#include "language_cases.h"
#include "marked_output.h"
#include "preprocess_text.h"
#include "reference_model.h"
#include "remap.h"
#include "test_util.h"
#include "text_files.h"

namespace linemac {
namespace {

constexpr HashKey kKey{21, 22};
// Runaway recursion ends in a moment within these.
constexpr ExpansionLimits kLimits{500, 1 << 16};

std::vector<Origin> Trace(const std::string& input) {
  TextFileSystem files("fin", input);
  std::vector<Origin> origins;
  TraceOrigins(
      files, "fin", [&](const Origin& origin) { origins.push_back(origin); }, kKey, kLimits);
  return origins;
}

// The origins agree with the reference model's plain reading, and the marked
// output is linemac's output with exactly the markers the origins call for.
void ExpectAgreement(const std::string& input, const std::string& what) {
  ModelResult model = ModelPreprocess(input, kLimits.depth, kLimits.memory);
  std::vector<Origin> origins = Trace(input);
  ASSERT_EQ(origins.size(), model.origins.size()) << what << "\n" << Visible(input);
  for (size_t i = 0; i < origins.size(); ++i) {
    const Origin& origin = origins[i];
    const ModelOrigin& expected = model.origins[i];
    ASSERT_EQ(origin.output_line, static_cast<int64_t>(i + 1));
    ASSERT_EQ(origin.input_line, expected.line) << what << ", output line " << i + 1;
    // An origin may list only some of its uses and count the rest in more_uses, so the sum must
    // match the model; the loop below compares the listed ones with the model's first.
    ASSERT_EQ(origin.uses.size() + origin.more_uses, expected.uses.size()) << what;
    for (size_t u = 0; u < origin.uses.size(); ++u) {
      EXPECT_EQ(origin.uses[u].line, expected.uses[u].second) << what;
      // The origin carries the name already quoted, the model its raw bytes, so the model's side
      // is quoted first.
      EXPECT_EQ(origin.uses[u].name, QuoteBytes(expected.uses[u].first)) << what;
    }
  }
  TextResult plain = PreprocessText(input, kKey, SIZE_MAX, kLimits);
  TextFileSystem files("fin", input);
  RunResult marked = WriteMarked(files, "fin", "fout", MarkerKind::kGas, "in.lmac", kKey, kLimits);
  ASSERT_EQ(marked.status, plain.status) << what;
  if (plain.status != 0) return;  // the program removes a failed run's output
  std::optional<std::string> expected =
      ExpectedMarkedOutput(origins, plain.output, MarkerKind::kGas, "in.lmac");
  ASSERT_TRUE(expected) << what << ": not one origin for each output line";
  EXPECT_EQ(Visible(*files.Output("fout")), Visible(*expected)) << what;
}

TEST(LineMapTest, AgreesWithThePlainReading) {
  for (const LanguageCase& c : ReadLanguageCases(LINEMAC_LANGUAGE_CASES)) {
    ExpectAgreement(c.input, c.name);
    // An ASSERT in the helper returns only from the helper, so the loop has to look for the
    // failure itself to stop at the first bad input.
    if (HasFatalFailure()) return;
  }
  for (unsigned seed = 0; seed < 3000; ++seed) {
    ExpectAgreement(InputMaker(seed).Input(), "seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

TEST(LineMapTest, MarkersQuoteNamesAsEachToolReadsThem) {
  struct Case {
    MarkerKind kind;
    const char* file;
    const char* marker;
  } cases[] = {
      {MarkerKind::kCpp, "ops.lmac", "# 7 \"ops.lmac\"\r\n"},
      {MarkerKind::kGas, "a \"b\"\\c.lmac", "# 7 \"a \\\"b\\\"\\\\c.lmac\"\r\n"},
      {MarkerKind::kGas, "caf\xc3\xa9\t.lmac", "# 7 \"caf\\303\\251\\011.lmac\"\r\n"},
      {MarkerKind::kNasm, "ops.lmac", "%line 6+1 `ops.lmac`\r\n"},
      {MarkerKind::kNasm, "a`b\\\"c.lmac", "%line 6+1 `a\\`b\\\\\"c.lmac`\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkerLine(c.kind, 7, c.file), c.marker) << c.file;
}

TEST(LineMapTest, RemapRewritesReferencesToTheOutput) {
  std::map<int64_t, Origin> origins;
  origins[6] = {6, 4, {{"'leave'", 10}}, 0};
  origins[9] = {9, 12, {}, 0};
  const std::string messages =
      "ops.s: Assembler messages:\n"
      "ops.s:6: Error: no such instruction: `rett'\n"
      "ops.s:9:5: warning: odd\n"
      "ops.s(6) : error A2008: syntax error\n"
      "other/ops.s:6: not ours\n"
      "main.s:6: Error: elsewhere\n"
      "ops.s:77: a line with no origin known\n";
  EXPECT_EQ(ReferencedLines(messages, "ops.s"), (std::set<int64_t>{6, 9, 77}));
  EXPECT_EQ(Remap(messages, "ops.lmac", "ops.s", origins),
            "ops.s: Assembler messages:\n"
            "ops.lmac:4: Error: no such instruction: `rett'\n"
            "ops.lmac:10: note: in the expansion of 'leave' used here\n"
            "ops.lmac:12: warning: odd\n"
            "ops.lmac(4) : error A2008: syntax error\n"
            "ops.lmac:10: note: in the expansion of 'leave' used here\n"
            "other/ops.s:6: not ours\n"
            "main.s:6: Error: elsewhere\n"
            "ops.s:77: a line with no origin known\n");
}

}  // namespace
}  // namespace linemac
