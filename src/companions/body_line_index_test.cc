#include "companions/body_line_index.h"

#include <gtest/gtest.h>

namespace linemac {
namespace {

// From any line at or before the one looked for, near or far, the search in
// doubling steps finds what the plain search does: the line at a position,
// or the first after a position between lines, or one past the last.
TEST(BodyLineIndexTest, OrdinalAfterAgreesWithThePlainSearch) {
  BodyLineIndex index;
  StorePosition position = 0;
  for (int line = 0; line < 70; ++line) {
    index.Add(position, line + 1);
    position += 2 + line % 5;  // records of different sizes
  }
  for (StorePosition wanted = 0; wanted <= position + 1; ++wanted) {
    size_t expected = index.OrdinalOf(wanted);
    for (size_t from = 0; from <= expected; ++from)
      ASSERT_EQ(index.OrdinalAfter(from, wanted), expected) << wanted << " from " << from;
  }
}

}  // namespace
}  // namespace linemac
