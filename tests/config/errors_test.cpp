/*
 * Checks the message table and the reports made through the global E. A call to E.error() can lead
 * to two outputs: a numbered line in the log file, and a shorter line echoed to the stream in
 * E.resultEcho or held until take_held_echo() collects it. The tests make reports, read the log
 * back from disk and compare whole lines, so spacing and numbering count as well. E keeps its
 * counters, echo target and held text between calls, which makes the order of calls within a test
 * part of what is expected.
 */
#include "config/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "support/log_fixture.h"

namespace {

// Each test starts with an open, empty log and fresh counters.
class ErrorsTest : public vs_test::LogFixture {
protected:
  std::vector<std::string> log_lines() const { return read_lines(log_.string()); }
};

// Valid numbers run from 0 to 211. Several numbers share one text, such as 24 and 13, so a text
// does not identify its number. The trailing space of message 164 belongs to it.
TEST(MessageTable, Texts) {
  ASSERT_EQ(E.messages.count(), 212);
  EXPECT_EQ(E.messages[0], "not enough memory");
  EXPECT_EQ(E.messages[14], "no value assigned to \"MatrixSize\"");
  EXPECT_EQ(E.messages[24], E.messages[13]);
  EXPECT_EQ(E.messages[56], E.messages[46]);
  EXPECT_EQ(E.messages[57], E.messages[48]);
  EXPECT_EQ(E.messages[159], E.messages[145]);
  EXPECT_EQ(E.messages[164], "a nucleotide is not found, impossible to apply Tajima-Nei correction ");
  EXPECT_EQ(E.messages[195], "External definition of the \"Genetic Structure\" is not supported anymore in ver 1");
  EXPECT_EQ(E.messages[210], "Too many mutations during simulations");
  EXPECT_EQ(E.messages[211], "a setting makes a selected analysis meaningless: analysis skipped");
  EXPECT_EQ(UsedHaplListDefault, "NONE");
  EXPECT_EQ(RecessiveAlleleDefault, "null");
}

// One counter numbers the log lines and others number the tags. Type values outside the
// enumeration are tagged ERROR, and DEBUG draws on the ERROR counter too: after ERROR 1 to 3 comes
// DEBUG 4, then ERROR 5. A DEBUG line prints its second argument as the text and ignores the
// message number.
TEST_F(ErrorsTest, NumberingAndTags) {
  std::ostringstream echo;
  E.resultEcho = &echo;
  E.error(WARNING, "X", 30);
  E.error(WARNING, "Y::f()", 31);
  E.error(ERROR, "Z", 9);
  E.error(static_cast<ErrorType>(7), "odd", 9);
  E.error(static_cast<ErrorType>(-1), "neg", 9);
  E.error(DEBUG, "dbg here", 9);
  E.error(ERROR, "after", 9);
  E.error(INFO, "i", 17);
  auto l = log_lines();
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0], "   1 #[WARNING # 1] from function \"X\" : invalid distance matrix size");
  EXPECT_EQ(l[1], "   2 #[WARNING # 2] from function \"Y::f()\" : haplotype already defined");
  EXPECT_EQ(l[2], "   3 #[ERROR # 1] from function \"Z\" : invalid stream");
  EXPECT_EQ(l[3], "   4 #[ERROR # 2] from function \"odd\" : invalid stream");
  EXPECT_EQ(l[4], "   5 #[ERROR # 3] from function \"neg\" : invalid stream");
  EXPECT_EQ(l[5], "   6 #[DEBUG # 4] dbg here");
  EXPECT_EQ(l[6], "   7 #[ERROR # 5] from function \"after\" : invalid stream");
  EXPECT_EQ(l[7], "   8 #[INFO # 1] from function \"i\" : reading distance matrix in external file");
  // The echo leaves out the line number and the function name. DEBUG is not echoed, so eight log
  // lines give seven here and the ERROR numbers jump from 3 to 5.
  EXPECT_EQ(echo.str(),
            " #[WARNING # 1] : invalid distance matrix size\n"
            " #[WARNING # 2] : haplotype already defined\n"
            " #[ERROR # 1] : invalid stream\n"
            " #[ERROR # 2] : invalid stream\n"
            " #[ERROR # 3] : invalid stream\n"
            " #[ERROR # 5] : invalid stream\n"
            " #[INFO # 1] : reading distance matrix in external file\n");
}

// A detail names what was refused in the document's line; the log's line
// keeps its form. Reports made before the document opens wait for it.
TEST_F(ErrorsTest, DetailsAreEchoedAndEarlyReportsWaitForTheDocument) {
  E.hold_echo(true);
  E.error(WARNING, "early", 55, "key \"A\" : the value \"<1&2>\" is refused");
  E.hold_echo(false);
  // Neither held nor echoed, as no stream is set yet, but it still takes WARNING number 2, which
  // is why the next one is 3.
  E.error(WARNING, "not held", 55);
  std::ostringstream echo;
  E.resultEcho = &echo;
  E.error(WARNING, "late", 211, "NumPermMantel = 0: a test needs at least 1 permutation");
  // The detail is escaped for the document: & and the angle brackets become entities, quotes stay.
  // Held text outlives the end of the hold, and taking it empties the store, so the second call
  // returns nothing.
  EXPECT_EQ(E.take_held_echo(),
            " #[WARNING # 1] : invalid value assigned to keyword: key \"A\" : the value \"&lt;1&amp;2&gt;\" is refused\n");
  EXPECT_EQ(E.take_held_echo(), "");
  EXPECT_EQ(echo.str(),
            " #[WARNING # 3] : a setting makes a selected analysis meaningless: analysis skipped: NumPermMantel = 0: a "
            "test needs at least 1 permutation\n");
  // Holding affects the echo alone: all three reports are in the log, without their details.
  const auto l = log_lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "   1 #[WARNING # 1] from function \"early\" : invalid value assigned to keyword");
  EXPECT_EQ(l[2], "   3 #[WARNING # 3] from function \"late\" : a setting makes a selected analysis meaningless: analysis "
                  "skipped");
  // A new hold drops what an earlier project left.
  E.resultEcho = nullptr;
  E.hold_echo(true);
  E.error(WARNING, "kept", 1);
  // Starting the hold again discards "kept"; ending it adds nothing, so there is nothing to take.
  E.hold_echo(true);
  E.hold_echo(false);
  EXPECT_EQ(E.take_held_echo(), "");
}

TEST_F(ErrorsTest, ResetAndUnknownNumbers) {
  E.error(WARNING, "a", 1);
  // Number -1 restarts the line and tag counters but leaves the log's contents, so the next line
  // is again 1 with WARNING # 1. Other numbers outside the table, such as 500 and -7, still
  // produce a line that names the number.
  E.error(WARNING, "a", -1);  // reset: writes nothing
  E.error(WARNING, "b", 500);
  E.error(ERROR, "c", -7);
  auto l = log_lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1], "   1 #[WARNING # 1] from function \"b\" : unknown message number 500");
  EXPECT_EQ(l[2], "   2 #[ERROR # 1] from function \"c\" : unknown message number -7");
}

// Line numbers are right-aligned in four columns. The 10000th needs five, and the field must widen
// rather than cut the number.
TEST_F(ErrorsTest, WideLineNumbers) {
  for (int i = 0; i < 10000; ++i) E.error(INFO, "n", 9);
  auto l = log_lines();
  ASSERT_EQ(l.size(), 10000u);
  EXPECT_EQ(l[9998].substr(0, 5), "9999 ");
  EXPECT_EQ(l[9999].substr(0, 6), "10000 ");
}

TEST_F(ErrorsTest, MemoryReportIsLoggedEchoedThenThrown) {
  std::ostringstream echo;
  E.resultEcho = &echo;
  // The exception leaves E.error() only after both outputs are written, so the log and the echo
  // can be checked once it is caught.
  EXPECT_THROW(E.error(MEMORY, "alloc()", 0), ExceptionType);
  auto l = log_lines();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], "   1 #[MEMORY # 1] from function \"alloc()\" : not enough memory");
  EXPECT_EQ(echo.str(), " #[MEMORY # 1] : not enough memory\n");
  // the core types reach the same log through the reporting channel
  EXPECT_THROW(report_out_of_memory("core()"), ExceptionType);
  EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(ErrorsTest, ClosedOrMissingLogWritesNothing) {
  E.error(WARNING, "before close", 1);
  E.CloseLog_file();
  E.error(WARNING, "after close", 1);
  EXPECT_EQ(log_lines().size(), 1u);

  // a log that cannot be opened: reports are dropped and counters stay
  E.init_log_file(my_string((dir_ / "no_such_dir" / "log.txt").string().c_str()), false);
  EXPECT_EQ(E.logOpen, 0);
  E.error(WARNING, "dropped", 1);
  EXPECT_THROW(E.error(MEMORY, "dropped", 0), ExceptionType) << "out of memory still stops the caller";
  // Opening with true keeps the earlier contents: "before close" is still the first line. The next
  // report is the second line yet carries number 3, because one of the unwritten warnings used up
  // number 2.
  E.init_log_file(my_string(log_.string().c_str()), true);
  E.error(WARNING, "next", 1);
  auto l = log_lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], "   3 #[WARNING # 3] from function \"next\" : array out of bounds")
      << "numbering goes on across logs";
}

}  // namespace
