/*
 * Takes fields from one line in order, checking their text and offsets, then reuses the same
 * Scanner on a second line.
 */
#include "core/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace linemac {
namespace {

TEST(ScannerTest, TakesFieldsUpToEachDelimiter) {
  std::string long_name(40, 'n');
  std::string line = "#macro " + long_name + " rest of it";
  Scanner scanner;
  scanner.SetScanLine(line, kAfterHash);
  EXPECT_EQ(scanner.ScanField(' '), "macro");
  std::string_view name = scanner.ScanField(' ');
  EXPECT_EQ(name, long_name);
  EXPECT_EQ(scanner.OffsetOf(name), 7u);
  EXPECT_EQ(scanner.Rest(), "rest of it");
  EXPECT_EQ(scanner.ScanField(','), "rest of it");
  EXPECT_TRUE(scanner.ScanField(' ').empty());
  // Past the end ScanField returns a view with null data, which OffsetOf maps to the line's size.
  EXPECT_EQ(scanner.OffsetOf(scanner.ScanField(' ')), line.size());

  std::string bare = "#macro " + long_name;  // the name runs to the end of the line
  // 2 + 6 = 8, the 1-based position right after the seven bytes of "#macro ".
  scanner.SetScanLine(bare, kAfterHash + 6);
  EXPECT_EQ(scanner.ScanField(' '), long_name);
  EXPECT_TRUE(scanner.Rest().empty());
}

}  // namespace
}  // namespace linemac
