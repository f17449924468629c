#include "core/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fixed_text(double v, int width, int decimals) {
  std::ostringstream os;
  put_fixed(os, v, width, decimals);
  return os.str();
}

// What the stream itself writes for the same request.
std::string stream_text(double v, int width, int decimals) {
  std::ostringstream os;
  os << std::fixed << std::showpoint << std::right << std::setprecision(decimals) << std::setw(width) << v;
  return os.str();
}

TEST(NumText, FixedCasesByHand) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 10, 5, "   0.50000"},
      {-0.25, 8, 3, "  -0.250"},
      {2.0 / 3.0, 12, 4, "      0.6667"},
      {0.125, 6, 2, "  0.12"},        // a tie rounds to the even digit: 0.125 is exact
      {0.375, 6, 2, "  0.38"},
      {1234567.0, 3, 1, "1234567.0"},  // wider than the column: never cut
      {7.0, 5, 0, "   7."},            // the point is shown without decimals
      {-0.000001, 9, 5, " -0.00000"},
      {0.0, 0, 2, "0.00"},
      {1e20, 0, 1, "100000000000000000000.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_text(c.value, c.width, c.decimals), c.text) << c.value;
}

TEST(NumText, NonFiniteAndUnusualPrecisionsAsTheStream) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) EXPECT_EQ(fixed_text(v, 12, 5), stream_text(v, 12, 5));
  EXPECT_EQ(fixed_text(1.0 / 3.0, 70, 60), stream_text(1.0 / 3.0, 70, 60));
  EXPECT_EQ(fixed_text(12.0, 200, 3), stream_text(12.0, 200, 3));  // padding past one block
}

TEST(NumText, AgreesWithTheStreamOverManyValues) {
  // Values of every magnitude the tables show, with halfway cases.
  double v = 1e-9;
  for (int i = 0; i < 2000; ++i, v *= 1.0173) {
    for (int d : {0, 1, 3, 5, 7}) {
      ASSERT_EQ(fixed_text(v, 12, d), stream_text(v, 12, d)) << v << " " << d;
      ASSERT_EQ(fixed_text(-v, 10, d), stream_text(-v, 10, d)) << -v << " " << d;
    }
  }
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(fixed_text(k / 8.0, 9, 2), stream_text(k / 8.0, 9, 2)) << k;
}

TEST(NumText, AgreesWithTheStreamNearHalfwayPoints) {
  // Values next to the halfway points of every precision a table uses,
  // where the digits are decided by the last bits of the value, and values
  // spread over the magnitudes where the short path gives way to the exact one.
  std::mt19937_64 bits(20261215);
  for (int d = 0; d <= 10; ++d) {
    const double scale = std::pow(10.0, d);
    for (int i = 0; i < 3000; ++i) {
      const double k = static_cast<double>(bits() % 2000000);
      const double halfway = (k + 0.5) / scale;
      for (double v : {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, 1e300), k / scale})
        ASSERT_EQ(fixed_text(v, 12, d), stream_text(v, 12, d)) << std::setprecision(17) << v << " " << d;
    }
    for (int i = 0; i < 3000; ++i) {
      const double v = std::ldexp(static_cast<double>(bits() >> 11), -53) * std::pow(10.0, static_cast<int>(bits() % 34) - 18);
      ASSERT_EQ(fixed_text(-v, 12, d), stream_text(-v, 12, d)) << std::setprecision(17) << -v << " " << d;
    }
  }
}

TEST(NumText, DoublesAsTheStreamInEachState) {
  // Each stream state a writer may leave: general notation at several
  // precisions, fixed with and without the point forced, widths and fills,
  // and the states the stream keeps for itself.
  using F = std::ios::fmtflags;
  struct State {
    F flags;
    int precision;
    int width;
  };
  const State states[] = {{F{}, 6, 0},
                          {F{}, 0, 0},
                          {F{}, 3, 9},
                          {F{}, 17, 0},
                          {std::ios::fixed, 5, 12},
                          {std::ios::fixed, 0, 4},
                          {std::ios::fixed | std::ios::showpoint, 0, 6},
                          {std::ios::fixed | std::ios::showpoint, 3, 0},
                          {std::ios::showpoint, 6, 0},
                          {std::ios::scientific, 4, 0},
                          {std::ios::fixed | std::ios::left, 2, 8},
                          {std::ios::showpos, 6, 0}};
  std::vector<double> values = {0.0,  -0.0, 1.0, -1.5, 0.1, 1e-5, 123456.0, 1234567.0, 1e100, 2.0 / 3.0, 1e-300,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 bits(7);
  for (int i = 0; i < 400; ++i)
    values.push_back(std::ldexp(static_cast<double>(bits() >> 11), -53) * std::pow(10.0, static_cast<int>(bits() % 24) - 10));
  for (const State& st : states)
    for (double v : values) {
      std::ostringstream mine, theirs;
      for (std::ostringstream* os : {&mine, &theirs}) {
        os->flags(st.flags);
        os->precision(st.precision);
        os->fill('*');
        os->width(st.width);
      }
      put_double(mine, v);
      theirs << v;
      mine << '|' << 1.25;  // the width is used up as by the stream
      theirs << '|' << 1.25;
      ASSERT_EQ(mine.str(), theirs.str()) << std::setprecision(17) << v << " flags " << st.flags;
    }
}

TEST(NumText, WholeNumbersAsTheStream) {
  // Whole numbers take a path of their own: signed zeros, the edge of exact
  // doubles and just past it.
  for (double v : {0.0, -0.0, 1.0, -1.0, 24.0, 480.0, 1e15, 9007199254740991.0, 9007199254740992.0, 1e300})
    for (int d : {0, 1, 3, 5, 40}) EXPECT_EQ(fixed_text(v, 12, d), stream_text(v, 12, d)) << v << " " << d;
  for (int k = -1000; k <= 1000; ++k) ASSERT_EQ(fixed_text(k, 8, 3), stream_text(k, 8, 3)) << k;
}

TEST(NumText, StreamStateAndTiesAsWrite) {
  std::ostringstream failed;
  failed.setstate(std::ios::failbit);
  put_fixed(failed, 2.0, 6, 1);
  put_integer(failed, 3, 4);
  EXPECT_EQ(failed.str(), "");
  // A sign asked of every number is the stream's to write.
  std::ostringstream plus;
  plus << std::showpos;
  put_fixed(plus, 2.0, 6, 1);
  EXPECT_EQ(plus.str(), "  +2.0");
  // A tied stream is flushed before the number, as a formatted write does.
  std::ostringstream tiedTo;
  std::ostringstream os;
  os.tie(&tiedTo);
  put_integer(os, 5, 2);
  EXPECT_EQ(os.str(), " 5");
}

TEST(NumText, IntegersAndTheStreamState) {
  std::ostringstream os;
  os.precision(3);
  os << std::setfill('*');
  put_integer(os, 42, 6);
  put_integer(os, -7, 1);
  put_fixed(os, 1.5, 6, 1);
  EXPECT_EQ(os.str(), "****42-7***1.5");
  EXPECT_EQ(os.precision(), 3);  // left as it was
  EXPECT_EQ(os.flags() & std::ios::floatfield, std::ios::fmtflags{});
}

}  // namespace
