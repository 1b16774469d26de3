/*
 * Pins the report's wording by building Failure values by hand and comparing what FormatReport and
 * ReportMessage return with literal strings. The expected texts are written out rather than built
 * from the report constants, so a change to a position, a message or a line end fails a test. No
 * file is opened and no memory or stack is exhausted, and the tests share no state.
 */
#include "core/report.h"

#include <gtest/gtest.h>

#include <string>

namespace linemac {
namespace {

// Every report a run can make, as the bytes a user sees: the class, the
// position of the check, the message with its period, LF and CR LF.
TEST(ReportTest, EveryReportAsLiteralBytes) {
  // Where the error has a condition, its text is printed and the number beside it is not:
  // kAccessDenied with 21 reads "File access denied." IoError::Other leaves only a number, printed
  // in decimal with its sign, so -7 gives "I/O error -7." For I/O failures the eight digits follow
  // the check point alone: kCreateOutput gives 00401A24 with each of its errors here.
  struct Case {
    Failure failure;
    const char* report;
  } cases[] = {
      {{Failure::kIo, CheckPoint::kOpenInput, {IoCondition::kFileNotFound, 2}},
       "Exception EInOutError in module linemac at 00401A10.\nFile not found.\r\n"},
      {{Failure::kIo, CheckPoint::kOpenInput, {IoCondition::kPathNotFound, 3}},
       "Exception EInOutError in module linemac at 00401A10.\nInvalid filename.\r\n"},
      {{Failure::kIo, CheckPoint::kCreateOutput, {IoCondition::kTooManyOpenFiles, 24}},
       "Exception EInOutError in module linemac at 00401A24.\nToo many open files.\r\n"},
      {{Failure::kIo, CheckPoint::kCreateOutput, {IoCondition::kAccessDenied, 21}},
       "Exception EInOutError in module linemac at 00401A24.\nFile access denied.\r\n"},
      {{Failure::kIo, CheckPoint::kCreateOutput, IoError::Other(32)},
       "Exception EInOutError in module linemac at 00401A24.\nI/O error 32.\r\n"},
      {{Failure::kIo, CheckPoint::kCreateOutput, IoError::Other(105)},
       "Exception EInOutError in module linemac at 00401A24.\nI/O error 105.\r\n"},
      {{Failure::kIo, CheckPoint::kEndOfInput, IoError::Other(5)},
       "Exception EInOutError in module linemac at 00401B08.\nI/O error 5.\r\n"},
      {{Failure::kIo, CheckPoint::kReadLine, IoError::Other(5)},
       "Exception EInOutError in module linemac at 00401B3C.\nI/O error 5.\r\n"},
      {{Failure::kIo, CheckPoint::kWriteLine, IoError::Other(28)},
       "Exception EInOutError in module linemac at 00401C50.\nI/O error 28.\r\n"},
      {{Failure::kIo, CheckPoint::kCloseOutput, IoError::Other(27)},
       "Exception EInOutError in module linemac at 00401D14.\nI/O error 27.\r\n"},
      {{Failure::kIo, CheckPoint::kCloseInput, IoError::Other(-7)},
       "Exception EInOutError in module linemac at 00401D28.\nI/O error -7.\r\n"},
      {Failure::OutOfMemory(),
       "Exception EOutOfMemory in module linemac at 00402E40.\nOut of memory.\r\n"},
      {Failure::StackOverflow(),
       "Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n"},
  };
  // FormatReport returns a std::string, so this compares contents, not pointers.
  for (const Case& c : cases) EXPECT_EQ(FormatReport(c.failure, "linemac"), c.report);
}

// The module name is copied unchanged: a backslash and a dot pass through, and an empty name
// leaves two spaces between "module" and "at".
TEST(ReportTest, ModuleNameAsGiven) {
  Failure missing{Failure::kIo, CheckPoint::kOpenInput, {IoCondition::kFileNotFound, 2}};
  EXPECT_EQ(FormatReport(missing, "lin\\mac.exe"),
            "Exception EInOutError in module lin\\mac.exe at 00401A10.\nFile not found.\r\n");
  // A number alone never picks a message: 2 with no condition is numbered.
  EXPECT_EQ(FormatReport({Failure::kIo, CheckPoint::kOpenInput, IoError::Other(2)}, ""),
            "Exception EInOutError in module  at 00401A10.\nI/O error 2.\r\n");
}

// The message alone, as companions quote it: the report's second line
// with its period and without the line's end.
TEST(ReportTest, MessageIsTheSecondLine) {
  // The cases cover each way to a message: a condition's text, a number, and the two constant
  // reports.
  struct Case {
    Failure failure;
    const char* message;
  } cases[] = {
      {{Failure::kIo, CheckPoint::kOpenInput, {IoCondition::kFileNotFound, 2}}, "File not found."},
      {{Failure::kIo, CheckPoint::kReadLine, IoError::Other(-7)}, "I/O error -7."},
      {Failure::OutOfMemory(), "Out of memory."},
      {Failure::StackOverflow(), "Stack overflow."},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportMessage(c.failure), c.message);
}

}  // namespace
}  // namespace linemac
