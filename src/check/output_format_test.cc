#include "check/output_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "check/github_format.h"
#include "check/sarif_format.h"

namespace linemac {
namespace {

const Diagnostic kUndefined{5,
                            1,
                            Severity::kWarning,
                            "undefined-macro",
                            "'x' is not defined here",
                            {{7, "defined here, after its use"}, {9, "in the expansion of 'm'"}},
                            {}};
// Quoted bytes as messages hold them: a CR, a byte that is not UTF-8, and
// the characters that the workflow commands and JSON escape.
// With a length, which only SARIF shows (as its end).
const Diagnostic kOddBytes{
    2, 3, Severity::kError, "bad-escape", "'a\rb\xFF' is 50% \"odd\": a, b", {{4, "x\ny"}}, {}, 2};
const Diagnostic kWholeFile{0, 0, Severity::kError, "io-error", "File not found.", {}, {}};
const Diagnostic kNote{3, 1, Severity::kNote, "marker-never-given", "marker \\2 is empty", {}, {}};

TEST(GithubFormatTest, WorkflowCommands) {
  struct Case {
    const char* file;
    const Diagnostic& diagnostic;
    const char* commands;
  } cases[] = {
      // Notes as notices, without a column.
      {"regs.lmac", kUndefined,
       "::warning file=regs.lmac,line=5,col=1,title=undefined-macro::'x' is not defined here\n"
       "::notice file=regs.lmac,line=7,title=undefined-macro::defined here, after its use\n"
       "::notice file=regs.lmac,line=9,title=undefined-macro::in the expansion of 'm'\n"},
      // '%', CR and LF escaped in a property and in the message, ':' and ','
      // in a property only; bytes a terminal would not show as \xNN.
      {"a%b,c:d\r\ne.lmac", kOddBytes,
       "::error file=a%25b%2Cc%3Ad%0D%0Ae.lmac,line=2,col=3,title=bad-escape::"
       "'a\\x0Db\\xFF' is 50%25 \"odd\": a, b\n"
       "::notice file=a%25b%2Cc%3Ad%0D%0Ae.lmac,line=4,title=bad-escape::x\\x0Ay\n"},
      {"missing.lmac", kWholeFile, "::error file=missing.lmac,title=io-error::File not found.\n"},
      {"n.lmac", kNote,
       "::notice file=n.lmac,line=3,col=1,title=marker-never-given::marker \\2 is empty\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatGithub(c.file, c.diagnostic), c.commands) << c.file;
}

TEST(SarifFormatTest, Results) {
  struct Case {
    const char* file;
    const Diagnostic& diagnostic;
    const char* result;
  } cases[] = {
      {"regs.lmac", kUndefined,
       R"({"ruleId":"undefined-macro","ruleIndex":0,"level":"warning",)"
       R"("message":{"text":"'x' is not defined here"},)"
       R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"regs.lmac"},)"
       R"("region":{"startLine":5,"startColumn":1}}}],)"
       R"("relatedLocations":[{"id":0,"message":{"text":"defined here, after its use"},)"
       R"("physicalLocation":{"artifactLocation":{"uri":"regs.lmac"},"region":{"startLine":7}}},)"
       R"({"id":1,"message":{"text":"in the expansion of 'm'"},)"
       R"("physicalLocation":{"artifactLocation":{"uri":"regs.lmac"},"region":{"startLine":9}}}]})"
       "\n"},
      // Valid UTF-8 whatever the bytes: the message as the gcc format shows
      // it, the name percent-encoded.
      {"a b\xFF.lmac", kOddBytes,
       R"({"ruleId":"bad-escape","ruleIndex":1,"level":"error",)"
       R"("message":{"text":"'a\\x0Db\\xFF' is 50% \"odd\": a, b"},)"
       R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"a%20b%FF.lmac"},)"
       R"("region":{"startLine":2,"startColumn":3,"endColumn":5}}}],)"
       R"("relatedLocations":[{"id":0,"message":{"text":"x\\x0Ay"},)"
       R"("physicalLocation":{"artifactLocation":{"uri":"a%20b%FF.lmac"},)"
       R"("region":{"startLine":4}}}]})"
       "\n"},
      // The file as a whole: no region.
      {"missing.lmac", kWholeFile,
       R"({"ruleId":"io-error","ruleIndex":15,"level":"error",)"
       R"("message":{"text":"File not found."},)"
       R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"missing.lmac"}}}]})"
       "\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SarifResult(c.file, c.diagnostic, PathStyle::kPosix), c.result) << c.file;
}

TEST(SarifFormatTest, ArtifactUris) {
  struct Case {
    PathStyle style;
    const char* path;
    const char* uri;
  } cases[] = {
      {PathStyle::kPosix, "src/regs.lmac", "src/regs.lmac"},
      {PathStyle::kPosix, "/work/x #1.lmac", "file:///work/x%20%231.lmac"},
      {PathStyle::kPosix, "//two", "file:////two"},
      // A colon would start a scheme; '%' and '?' mean something in a URI.
      {PathStyle::kPosix, "a:b%c?.lmac", "a%3Ab%25c%3F.lmac"},
      {PathStyle::kPosix, "caf\xC3\xA9\xFF.lmac", "caf%C3%A9%FF.lmac"},
      {PathStyle::kPosix, "a\\b.lmac", "a%5Cb.lmac"},
      {PathStyle::kPosix, "<stdin>", "%3Cstdin%3E"},
      {PathStyle::kPosix, "./it's(1)+@,=.lmac", "./it's(1)+@,=.lmac"},
      {PathStyle::kWindows, "examples\\swap.lmac", "examples/swap.lmac"},
      {PathStyle::kWindows, "C:\\x\\y z.lmac", "file:///C:/x/y%20z.lmac"},
      {PathStyle::kWindows, "c:/x.lmac", "file:///c:/x.lmac"},
      {PathStyle::kWindows, "\\\\server\\share\\a.lmac", "file://server/share/a.lmac"},
      {PathStyle::kWindows, "C:x.lmac", "C%3Ax.lmac"},  // relative to drive C's folder
  };
  for (const Case& c : cases) EXPECT_EQ(ArtifactUri(c.path, c.style), c.uri) << c.path;
}

// One log for every file, the results separated, and the report for running
// out of memory closing it at any point.
TEST(DiagnosticWriterTest, OneSarifLogForEveryFile) {
  DiagnosticWriter writer(OutputFormat::kSarif, PathStyle::kPosix);
  std::string log = writer.Start();
  std::string empty = log + writer.Finish();
  log += writer.Next("a.lmac", kUndefined);
  std::string after_one = log + writer.Last("b.lmac", kWholeFile);
  log += writer.Next("<stdin>", kNote);
  log += writer.Finish();
  for (const std::string* text : {&empty, &after_one, &log}) {
    nlohmann::json parsed = nlohmann::json::parse(*text);
    ASSERT_EQ(parsed["runs"].size(), 1u) << *text;
    EXPECT_EQ(parsed["version"], "2.1.0");
    EXPECT_EQ(parsed["runs"][0]["tool"]["driver"]["name"], "linemac-check");
  }
  EXPECT_EQ(nlohmann::json::parse(empty)["runs"][0]["results"].size(), 0u);
  nlohmann::json results = nlohmann::json::parse(log)["runs"][0]["results"];
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
            "%3Cstdin%3E");
  EXPECT_EQ(nlohmann::json::parse(after_one)["runs"][0]["results"][1]["ruleId"], "io-error");
  EXPECT_EQ(writer.written(), 2u);
}

// The line formats have nothing around their diagnostics.
TEST(DiagnosticWriterTest, LineFormatsStandAlone) {
  for (OutputFormat format : {OutputFormat::kGcc, OutputFormat::kJson, OutputFormat::kGithub}) {
    DiagnosticWriter writer(format, PathStyle::kPosix);
    EXPECT_EQ(writer.Start(), "");
    EXPECT_EQ(writer.Finish(), "");
    std::string first = writer.Next("a.lmac", kUndefined);
    EXPECT_EQ(writer.Next("a.lmac", kUndefined), first);
    EXPECT_EQ(writer.Last("a.lmac", kUndefined), first);
  }
  EXPECT_EQ(DiagnosticWriter(OutputFormat::kGcc, PathStyle::kPosix).Last("a.lmac", kWholeFile),
            "a.lmac: error: File not found. [io-error]\n");
}

}  // namespace
}  // namespace linemac
