/*
 * Checks the report functions against literal strings, so that a change to any byte of the format,
 * line endings included, shows up here. Other tests can then build their expected reports with
 * FormatReport itself.
 */
#include "report.h"

#include <gtest/gtest.h>

namespace linemac {
namespace {

TEST(ReportTest, FormatsBothLines) {
  EXPECT_EQ(FormatReport("EInOutError", "linemac", 0x401A10, "File not found"),
            "Exception EInOutError in module linemac at 00401A10.\nFile not found.\r\n");
  // The message's own period is not doubled, and a position with its top bit set prints as
  // unsigned.
  EXPECT_EQ(FormatReport("E", "m.exe", 0xABCDEF01, "Done."),
            "Exception E in module m.exe at ABCDEF01.\nDone.\r\n");
  // Zero is padded to eight digits, and an empty message gains no period.
  EXPECT_EQ(FormatReport("E", "m", 0, ""), "Exception E in module m at 00000000.\n\r\n");
}

TEST(ReportTest, MessagesByCondition) {
  struct Case {
    IoError error;
    const char* message;
  } cases[] = {
      {{IoCondition::kFileNotFound, 2}, "File not found"},
      {{IoCondition::kPathNotFound, 3}, "Invalid filename"},
      {{IoCondition::kTooManyOpenFiles, 24}, "Too many open files"},
      {{IoCondition::kAccessDenied, 21}, "File access denied"},
      {IoError::Other(5), "I/O error 5"},  // a number alone never picks a message
      {IoError::Other(112), "I/O error 112"},
      {IoError::Other(-7), "I/O error -7"},
  };
  for (const Case& c : cases) EXPECT_EQ(IoMessage(c.error), c.message);
}

TEST(ReportTest, BaseNameStripsTheDirectory) {
  EXPECT_EQ(BaseName("/usr/bin/linemac"), "linemac");
  // Backslashes separate on every platform.
  EXPECT_EQ(BaseName("C:\\tools\\linemac.exe"), "linemac.exe");
  EXPECT_EQ(BaseName("linemac"), "linemac");
}

}  // namespace
}  // namespace linemac
