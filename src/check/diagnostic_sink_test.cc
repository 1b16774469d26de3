#include "check/diagnostic_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linemac {
namespace {

// A diagnostic is kept once for its place, tag and message; another tag or
// column is another diagnostic.
TEST(DiagnosticSinkTest, KeepsEachOnce) {
  DiagnosticSink sink(10);
  EXPECT_NE(sink.Add(3, 1, Severity::kWarning, "a", "m"), nullptr);
  EXPECT_EQ(sink.Add(3, 1, Severity::kWarning, "a", "m"), nullptr);
  EXPECT_EQ(sink.Add(3, 1, Severity::kError, "a", "m"), nullptr);
  EXPECT_NE(sink.Add(3, 1, Severity::kWarning, "b", "m"), nullptr);
  EXPECT_NE(sink.Add(3, 2, Severity::kWarning, "a", "m"), nullptr);
  EXPECT_NE(sink.Add(3, 1, Severity::kWarning, "a", "m2"), nullptr);
  EXPECT_EQ(sink.size(), 4u);
  EXPECT_EQ(sink.omitted(), 0u);
}

// Past the bound, warnings and notes are counted, repeats included, and
// errors are still kept; the result is in the order of the lines, those of
// one place in the order added.
TEST(DiagnosticSinkTest, BoundsWarningsAndNotesAndSortsStably) {
  DiagnosticSink sink(2);
  sink.Add(5, 1, Severity::kWarning, "w", "first");
  sink.Add(2, 4, Severity::kNote, "n", "second");
  EXPECT_EQ(sink.Add(1, 1, Severity::kWarning, "w", "past the bound"), nullptr);
  EXPECT_EQ(sink.Add(5, 1, Severity::kWarning, "w", "first"), nullptr);
  Diagnostic* error = sink.Add(5, 1, Severity::kError, "e", "kept");
  ASSERT_NE(error, nullptr);
  error->notes.push_back({1, "a note"});
  sink.Add(0, 0, Severity::kError, "e", "the file");
  EXPECT_EQ(sink.omitted(), 2u);

  std::vector<std::string> order;
  for (const Diagnostic& diagnostic : sink.TakeInOrder())
    order.push_back(std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
                    " " + diagnostic.message + " " + std::to_string(diagnostic.notes.size()));
  EXPECT_EQ(order, (std::vector<std::string>{"0:0 the file 0", "2:4 second 0", "5:1 first 0",
                                             "5:1 kept 1"}));
  EXPECT_EQ(sink.size(), 0u);
}

}  // namespace
}  // namespace linemac
