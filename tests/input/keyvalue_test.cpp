/*
 * Checks the helpers that take apart one "keyword=value" line of a project file: cutting the
 * comment, finding the equal sign, and reading a number or a text. Apart from the equal sign
 * check, which returns a position, the value readers return 1 for an accepted line and 0 for a
 * refused one, and hand the value back through a reference. The tests therefore look at three
 * things: the return, the variable and the log. The fixture builds the expected complaint from
 * line number and keyword, so a test can search the log for its exact text.
 */
#include "input/keyvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;

class KeyValue : public LogFixture {
protected:
  // The detail line of a complaint on line n about `keyword`.
  static std::string detail(int n, const std::string& what, const std::string& keyword,
                            const std::string& tail = "") {
    // detail(7, "Missing equal sign after", "NbSamples") gives "Project file, Line #7 : Missing
    // equal sign after keyword 'NbSamples'" between a tab and a line end; a tail goes after the
    // closing quote.
    return "\tProject file, Line #" + std::to_string(n) + " : " + what + " keyword '" + keyword +
           "'" + tail + "\n";
  }
};

TEST(ClearLineAfterPoundSign, CutsAtFirstPound) {
  const std::pair<const char*, const char*> cases[] = {
      {"NbSamples=2", "NbSamples=2"},
      {"NbSamples=2 # two # more", "NbSamples=2 "},
      {"# only a comment", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    my_string line(in);
    clearLineAfterPoundSign(line);
    EXPECT_EQ(line, out) << in;
  }
}

TEST_F(KeyValue, EqualSign) {
  // The result is the zero-based index of the sign: "Title" fills 0 to 4, the blank is 5, the '='
  // is 6.
  EXPECT_EQ(checkForPresenceOfEqualSign("Title = \"x\"", "Title", 3), 6);
  EXPECT_EQ(log_text(), "");
  // In the first column the '=' counts as missing, without a complaint.
  EXPECT_EQ(checkForPresenceOfEqualSign("=3", "NbSamples", 4), 0);
  EXPECT_EQ(log_text(), "");

  // The return is 0 here as well, so only the log tells a line without a sign from one that starts
  // with it.
  EXPECT_EQ(checkForPresenceOfEqualSign("NbSamples 3", "NbSamples", 7), 0);
  EXPECT_TRUE(logged("checkForPresenceOfEqualSign(...)", 188));
  std::string log = log_text();
  EXPECT_NE(log.find("missing '=' sign in keyword definition in project file\n" +
                     detail(7, "Missing equal sign after", "NbSamples")),
            std::string::npos)
      << log;
}

TEST_F(KeyValue, GetValue) {
  struct Case {
    const char* line;
    int ok;
    double value;  // NaN: only "not finite" is checked
  };
  const Case cases[] = {
      {"NbSamples=3", 1, 3},
      {"FrequencyThreshold = 1e-5", 1, 1e-5},
      {"EpsilonValue=-2.5E-1", 1, -0.25},
      {"x=+4", 1, 4},
      {"NbSamples=", 1, 0},            // empty text converts to 0 with nothing left
      {"NbSamples=3 ", 0, 3},          // the number so far is still stored
      {"NbSamples=3 samples", 0, 3},
      {"NbSamples=abc", 0, 0},
      {"x=1e999", 0, HUGE_VAL},
      {"x=-1e999", 0, -HUGE_VAL},
      {"x=inf", 0, HUGE_VAL},
      {"x=-Infinity", 0, -HUGE_VAL},
      {"x=nan", 0, NAN},
      {"x=", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // No row expects 99, so every row also shows that v is written, even when the value is
    // refused.
    double v = 99;
    EXPECT_EQ(getValue(c.line, v, "Key", 12), c.ok);
    // NaN is unequal to itself, so a plain comparison would fail for the right result.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(v));
    else
      EXPECT_EQ(v, c.value);
  }
  std::string log = log_text();
  EXPECT_TRUE(logged("readStringContent(...)", 190));
  EXPECT_NE(log.find(detail(12, "Bad value after", "Key")), std::string::npos);
}

TEST_F(KeyValue, GetIntValue) {
  struct Case {
    const char* line;
    int min, max;
    int ok;
    int value;  // -7: untouched
  };
  // The number may be written in any notation as long as its value is whole: "1e2" gives 100. A
  // value outside min and max is refused before it reaches the variable, as 3000000000 is above
  // INT_MAX (2147483647).
  const Case cases[] = {
      {"MatrixSize=4", 1, INT_MAX, 1, 4},
      {"MatrixSize=4.0", 1, INT_MAX, 1, 4},
      {"MatrixSize=1e2", 1, INT_MAX, 1, 100},
      {"NbGroups=-2", INT_MIN, INT_MAX, 1, -2},
      {"MatrixSize=0.5", 1, INT_MAX, 0, -7},  // not whole: no matrix of size 0
      {"MatrixSize=0", 1, INT_MAX, 0, -7},
      {"GenotypicData=2", 0, 1, 0, -7},
      {"NbSamples=3000000000", 0, INT_MAX, 0, -7},
      {"NbSamples=nan", 0, INT_MAX, 0, -7},
      {"NbSamples=inf", 0, INT_MAX, 0, -7},
      {"NbSamples=3 ", 0, INT_MAX, 0, -7},
  };
  int complaints = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int v = -7;
    EXPECT_EQ(getIntValue(c.line, v, "MatrixSize", 5, c.min, c.max), c.ok);
    EXPECT_EQ(v, c.value);
    if (!c.ok) ++complaints;
  }
  // One complaint per rejected value, each with the same text.
  std::string log = log_text();
  int found = 0;
  // Stepping p one past the start of a match keeps find from returning the same complaint for
  // ever.
  for (std::size_t p = 0; (p = log.find(detail(5, "Bad value after", "MatrixSize"), p)) != std::string::npos; ++p)
    ++found;
  EXPECT_EQ(found, complaints);
}

TEST_F(KeyValue, GetQuotedString) {
  struct Case {
    const char* line;
    int ok;
    const char* out;
  };
  const Case cases[] = {
      {"Title=\"a = b\"", 1, "a = b"},           // taken after the quote, not the '='
      {"x = 'it' or \"that\"", 1, "that"},        // the double quote wins
      {"MissingData='?'", 1, "?"},
      {"Title=\"say 'hi'\" tail", 1, "say 'hi'"},
      {"Title=\"\"", 1, ""},
      {"Title=plain text", 0, "plain text"},     // out keeps the text after '='
      {"Title=\"open end", 0, "open end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // No row expects "old": out is overwritten on the refused lines too.
    my_string out("old");
    EXPECT_EQ(getQuotedString(c.line, out, "Title", 9), c.ok);
    EXPECT_EQ(out, c.out);
  }
  // A missing open quote and a missing close quote give different complaints; only the second has
  // a tail.
  std::string log = log_text();
  EXPECT_NE(log.find(detail(9, "No open quote after", "Title")), std::string::npos);
  EXPECT_NE(log.find(detail(9, "Opened quote not closed after", "Title",
                            ". Unable to assign value to key...")),
            std::string::npos);
  EXPECT_TRUE(logged("readStringContent(...)", 190));
}

TEST_F(KeyValue, GetUnQuotedString) {
  my_string out;
  // The text after the sign is taken as it stands, with its leading blank. Without a sign the
  // whole line becomes the value, and that is neither refused nor logged.
  EXPECT_EQ(getUnQuotedString("DataType= DNA", out, "DataType", 1), 1);
  EXPECT_EQ(out, " DNA");
  EXPECT_EQ(getUnQuotedString("no sign", out, "DataType", 1), 1);
  EXPECT_EQ(out, "no sign");
  EXPECT_EQ(log_text(), "");
}

}  // namespace
