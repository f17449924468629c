/*
 * Checks the table of scaled Stirling numbers, the rows of their logarithms, and the reading of a
 * stored table. Values are compared with hand-worked fractions, with a long double recurrence, and
 * with closed identities for sizes no one would work out by hand. Tables are ragged: row n holds
 * the smaller of n and the column count, and cells are indexed from 0 while n and k start at 1.
 * The file tests write bytes to a temporary folder, read them into a table, and look at both the
 * reports raised and the table left behind. A refused size empties the table, but a refused file
 * leaves it as it was.
 */
#include "core/bnum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "numerics_support.h"

namespace {

using numtest::MatrixBytes;
using numtest::RecordedReports;
using numtest::TempDir;

// B(n, k) = |s(n, k)| k! / n!, 1-based.
double B(const BnumMat& b, int n, int k) { return b.cells[n - 1][k - 1]; }

// H(m) = 1 + 1/2 + ... + 1/m, and 0 when m is below 1. It feeds the closed form for k = 2: at n =
// 3, 2 H(2) / 3 = 1.
double harmonic(int m) {
  double h = 0.0;
  for (int i = 1; i <= m; ++i) h += 1.0 / i;
  return h;
}

TEST(StirlingTable, SmallValuesByHand) {
  BnumMat b;
  EXPECT_EQ(b.nRows, 0) << "nothing is built before it is asked for";
  EXPECT_TRUE(b.cells.empty());

  ASSERT_EQ(b.re_allocate_matrix(3, 2), 1);
  ASSERT_EQ(b.cells.size(), 3u);
  EXPECT_EQ(b.cells[0], (std::vector<double>{1.0}));
  EXPECT_EQ(b.cells[1], (std::vector<double>{0.5, 1.0}));
  ASSERT_EQ(b.cells[2].size(), 2u) << "row 3 holds only C = 2 values";
  EXPECT_DOUBLE_EQ(b.cells[2][0], 1.0 / 3);
  EXPECT_DOUBLE_EQ(b.cells[2][1], 1.0);  // |s(3,2)| 2!/3! = 3 * 2 / 6

  // Each entry comes from the row above as B(n, k) = (k B(n-1, k-1) + (n-1) B(n-1, k)) / n, so the
  // new row 4 needs the two values of row 3.
  ASSERT_EQ(b.re_allocate_matrix(4, 2), 1);
  EXPECT_DOUBLE_EQ(B(b, 4, 2), 11.0 / 12);  // (2 * 1/3 + 3 * 1) / 4
  ASSERT_EQ(b.re_allocate_matrix(5, 5), 1);
  EXPECT_DOUBLE_EQ(B(b, 5, 3), 7.0 / 4);  // 35 * 3! / 5!
  EXPECT_DOUBLE_EQ(B(b, 5, 5), 1.0);
  EXPECT_DOUBLE_EQ(B(b, 4, 3), 3.0 / 2);  // 6 * 3! / 4!
}

TEST(StirlingTable, EntriesNearTheTopOfTheDoubleRange) {
  // The same recurrence in long double, whose range holds every entry here.
  const int rows = 2000;
  const int cols = 700;
  // This reference needs a long double with a wider range than double; where the two types are
  // alike it would overflow as well.
  std::vector<std::vector<long double>> wide(rows);
  for (int n = 1; n <= rows; ++n) {
    wide[n - 1].assign(static_cast<std::size_t>(std::min(n, cols)), 0.0L);
    for (int k = 1; k <= std::min(n, cols); ++k) {
      // The order of the cases matters. The diagonal comes first because the row above has no
      // entry k = n, and it also takes n = k = 1. The first column comes next because k - 2 would
      // be a negative index there.
      if (k == n) wide[n - 1][k - 1] = 1.0L;
      else if (k == 1) wide[n - 1][0] = 1.0L / n;
      else wide[n - 1][k - 1] = (k * wide[n - 2][k - 2] + (n - 1) * wide[n - 2][k - 1]) / n;
    }
  }
  const DoubleRows t = scaled_stirling_table(rows, cols);
  // B(1700, 700) is about 1.4e307. Multiplying before dividing, as the reference does, would
  // overflow in double: 1699 times a neighbour of that size passes 1.8e308 before the division by
  // n brings it back.
  const double b = t[1699][699];
  ASSERT_TRUE(std::isfinite(b)) << "B(1700, 700) fits in a double";
  EXPECT_GT(b, 1.3e307);
  EXPECT_LT(b, 1.5e307);
  EXPECT_NEAR(b / static_cast<double>(wide[1699][699]), 1.0, 1e-9);
  EXPECT_TRUE(stirling_entry_finite(t, 1700, 700));

  // Every entry that fits in a double is finite; the others are +inf.
  for (int n = 1500; n <= rows; n += 100)
    for (int k = 500; k <= cols; k += 50) {
      const long double exact = wide[n - 1][k - 1];
      const double got = t[n - 1][k - 1];
      // Values between 0.999 of the largest double and that limit are not checked, since rounding
      // could tip them either way.
      if (exact < 0.999L * std::numeric_limits<double>::max()) {
        ASSERT_TRUE(std::isfinite(got)) << n << ", " << k;
        EXPECT_NEAR(got / static_cast<double>(exact), 1.0, 1e-9) << n << ", " << k;
      } else if (exact > std::numeric_limits<double>::max()) {
        EXPECT_EQ(got, HUGE_VAL) << n << ", " << k;
        EXPECT_FALSE(stirling_entry_finite(t, n, k));
      }
    }
  EXPECT_FALSE(stirling_entry_finite(t, 2000, 700)) << "beyond the double range";
  // Here n and k count from 1, so row 0 is not held; nor is k = 4 in row 3, nor row 2001 of a
  // table with 2000 rows.
  EXPECT_FALSE(stirling_entry_finite(t, 0, 1));
  EXPECT_FALSE(stirling_entry_finite(t, 3, 4)) << "not held";
  EXPECT_FALSE(stirling_entry_finite(t, 2001, 1));

  BnumMat table;
  ASSERT_EQ(table.re_allocate_matrix(5, 3), 1);
  EXPECT_TRUE(table.is_finite(5, 3));
  EXPECT_FALSE(table.is_finite(5, 4));
}

TEST(StirlingTable, IdentitiesOnLargeTables) {
  // Sum over k of |s(n,k)| is n!, so sum over k of B(n,k)/k! is 1;
  // |s(n,2)| = (n-1)! H(n-1) gives B(n,2) = 2 H(n-1)/n;
  // |s(n,n-1)| = n(n-1)/2 gives B(n,n-1) = (n-1)/2.
  const DoubleRows t = scaled_stirling_table(1000, 1000);
  ASSERT_EQ(t.size(), 1000u);
  // The sizes stay at 150 or less because k! is built up in a double, which overflows at 171!.
  for (int n : {10, 60, 150}) {
    double sum = 0.0;
    double kfact = 1.0;
    for (int k = 1; k <= n; ++k) {
      kfact *= k;
      sum += t[n - 1][k - 1] / kfact;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12) << n;
  }
  for (int n : {2, 17, 1000}) EXPECT_NEAR(t[n - 1][1] / (2 * harmonic(n - 1) / n), 1.0, 1e-12) << n;
  // The tolerance grows with n because the expected value, (n - 1) / 2, does too.
  for (int n : {3, 500, 1000}) EXPECT_NEAR(t[n - 1][n - 2], (n - 1) / 2.0, 1e-9 * n) << n;
}

// ln of a sum of exp(row[k] + k ln x), for the generating-function identities.
double log_sum(const std::vector<double>& row, double x) {
  const double lx = std::log(x);
  double top = -std::numeric_limits<double>::infinity();
  // The largest exponent is taken out before exp, so the largest term becomes exp(0) = 1 and none
  // overflows. Entries of minus infinity simply add 0.
  for (std::size_t k = 0; k < row.size(); ++k) top = std::max(top, row[k] + k * lx);
  double s = 0.0;
  for (std::size_t k = 0; k < row.size(); ++k) s += std::exp(row[k] + k * lx - top);
  return top + std::log(s);
}

TEST(StirlingLogRow, SmallRowsAndIdentitiesUpToTheLargestSample) {
  // The logarithm of 0, for the entries |s(n, 0)| with n of at least 1. A log row starts at k = 0
  // and so has n + 1 entries, one more than the table's row n.
  const double none = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(log_stirling_row(0), (std::vector<double>{0.0}));
  EXPECT_EQ(log_stirling_row(1), (std::vector<double>{none, 0.0}));
  // |s(5, k)| = 24, 50, 35, 10, 1.
  const std::vector<double> five = log_stirling_row(5);
  ASSERT_EQ(five.size(), 6u);
  EXPECT_EQ(five[0], none);
  const double exact[] = {24, 50, 35, 10, 1};
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(five[k], std::log(exact[k - 1]), 1e-14) << k;

  // Rows whose entries pass the double range (ln |s(n, 1)| = ln (n - 1)!
  // is 37574 at n = 5000): |s(n, 1)| = (n - 1)!, |s(n, n - 1)| = n (n - 1) / 2,
  // sum over k of |s(n, k)| = n! and of |s(n, k)| 2^k = (n + 1)!.
  for (int n : {1650, 2000, 5000}) {
    const std::vector<double> row = log_stirling_row(n);
    ASSERT_EQ(row.size(), static_cast<std::size_t>(n) + 1);
    // Rounding errors grow with the size of the logarithms. At n = 5000, ln (n + 1)! is about
    // 37600, which allows an error of about 3.8e-9.
    const double tol = 1e-13 * std::lgamma(n + 2.0);
    EXPECT_NEAR(row[1], std::lgamma(static_cast<double>(n)), tol) << n;
    EXPECT_NEAR(row[n - 1], std::log(n * (n - 1) / 2.0), 1e-12) << n;
    EXPECT_EQ(row[n], 0.0);
    EXPECT_NEAR(log_sum(row, 1.0), std::lgamma(n + 1.0), tol) << n;
    EXPECT_NEAR(log_sum(row, 2.0), std::lgamma(n + 2.0), tol) << n;
  }
  // The table's kept row follows the size asked for.
  BnumMat b;
  EXPECT_EQ(b.log_row(5), five);
  // Asking for a shorter row after a longer one must not hand back the kept row of 5.
  EXPECT_EQ(b.log_row(1), log_stirling_row(1));
}

TEST(StirlingTable, Limits) {
  BnumMat b;
  ASSERT_EQ(b.re_allocate_matrix(5000, 1000), 1);
  EXPECT_EQ(b.nRows, 5000);
  EXPECT_EQ(b.nCols, 1000);
  EXPECT_EQ(b.cells[4999].size(), 1000u);
  EXPECT_DOUBLE_EQ(B(b, 5000, 1), 1.0 / 5000);
  EXPECT_NEAR(B(b, 5000, 2) / (2 * harmonic(4999) / 5000), 1.0, 1e-12);

  struct Case {
    int rows;
    int cols;
  };
  // Each size is one step outside a limit, 5000 rows, 1000 columns or zero. The table is filled
  // before each attempt, so the checks show that a refusal empties it.
  for (const Case c : {Case{5001, 10}, Case{10, 1001}, Case{-1, 5}, Case{5, -1}}) {
    ASSERT_EQ(b.re_allocate_matrix(5, 5), 1);
    EXPECT_EQ(b.re_allocate_matrix(c.rows, c.cols), 0) << c.rows << " x " << c.cols;
    EXPECT_EQ(b.nRows, 0);
    EXPECT_EQ(b.nCols, 0);
    EXPECT_TRUE(b.cells.empty());
  }
  // A table of no rows is a valid request: the answer is 1 although nothing is held.
  EXPECT_EQ(b.re_allocate_matrix(0, 0), 1);
  EXPECT_TRUE(b.cells.empty());

  BnumMat unlimited(2, 3);  // no limit and no values, only zeroed rows
  ASSERT_EQ(unlimited.cells.size(), 2u);
  EXPECT_EQ(unlimited.cells[1], (std::vector<double>{0.0, 0.0}));

  RecordedReports r;
  // The constructor has no return value to refuse with, so a negative size raises a report and an
  // exception.
  EXPECT_THROW(BnumMat(-3, 2), ExceptionType);
  EXPECT_TRUE(r.only(MEMORY, "BnumMat::allocate_matrix()", 0));
}

class BnumFile : public ::testing::Test {
protected:
  // Stores the bytes under the fixture's temporary folder and returns the path in the string type
  // that BnumMat takes.
  my_string write(const std::string& name, const MatrixBytes& bytes) {
    const auto p = dir_ / name;
    bytes.write(p);
    return my_string(p.string().c_str());
  }
  TempDir dir_;
};

TEST_F(BnumFile, ReadsARaggedTable) {
  // 4 rows, 2 columns: 1 + 2 + 2 + 2 values.
  const my_string path = write("t.bnb", MatrixBytes().count(4).count(2).values({1, 0.5, 1, 1.0 / 3, 1, 0.25, 11.0 / 12}));
  RecordedReports r;
  BnumMat b(path);
  EXPECT_TRUE(r.entries.empty());
  ASSERT_EQ(b.nRows, 4);
  ASSERT_EQ(b.nCols, 2);
  EXPECT_EQ(b.cells[0].size(), 1u);
  // Compared exactly, without a tolerance: a stored double must come back unchanged.
  EXPECT_EQ(B(b, 4, 2), 11.0 / 12);
  EXPECT_EQ(B(b, 3, 1), 1.0 / 3);

  BnumMat again;
  EXPECT_TRUE(again.read_from_file(path));
  EXPECT_EQ(again.cells, b.cells);
}

TEST_F(BnumFile, UnsizedStreamThatEndsEarlyLeavesTheTable) {
  struct Case {
    const char* what;
    MatrixBytes bytes;
  };
  // A pipe has no length to check the counts against, so the shortage shows only while reading.
  // Three rows of at most 2 columns need 1 + 2 + 2 = 5 values and get 4. The second case must fail
  // without room being made for all the rows announced.
  const Case cases[] = {
      {"one value short", MatrixBytes().count(3).count(2).values({1, 0.5, 1, 0.25})},
      {"counts far beyond the data", MatrixBytes().count(2147483647).count(1000).values({1, 0.5, 1})},
  };
  int k = 0;
  for (const auto& c : cases) {
    RecordedReports r;
    BnumMat b;
    b.re_allocate_matrix(2, 2);
    // The counter gives each case a pipe name of its own.
    EXPECT_FALSE(numtest::read_through_pipe(dir_ / ("pipe" + std::to_string(k++)), c.bytes, b)) << c.what;
    EXPECT_TRUE(r.only(ERROR, "operator>>(istream& is, BnumMat& M)", 9)) << c.what;
    ASSERT_EQ(b.nRows, 2) << c.what;
    EXPECT_EQ(B(b, 2, 1), 0.5) << c.what;
  }
}

TEST_F(BnumFile, RefusesBadTables) {
  struct Case {
    const char* what;
    MatrixBytes bytes;
  };
  // Each case meets a different rule. The counts -4 and -5 would pass a test for no more columns
  // than rows, so the sign matters by itself. Three full rows need 6 values and get 5. Rows
  // without a column need no values at all, so a length check alone would let them through.
  const Case cases[] = {
      {"more columns than rows", MatrixBytes().count(2).count(3).values({1, 2, 3, 4, 5})},
      {"negative counts", MatrixBytes().count(-4).count(-5)},
      {"fewer values than the rows hold", MatrixBytes().count(3).count(3).values({1, 0.5, 1, 0.25, 0.5})},
      {"counts far beyond the file", MatrixBytes().count(2000000000).count(1999999999).values({1})},
      {"no counts", MatrixBytes()},
      {"rows without a column", MatrixBytes().count(2147483647).count(0)},
  };
  for (const auto& c : cases) {
    const my_string path = write("bad.bnb", c.bytes);
    BnumMat b;
    b.re_allocate_matrix(2, 2);
    RecordedReports r;
    EXPECT_FALSE(b.read_from_file(path)) << c.what;
    EXPECT_TRUE(r.only(ERROR, "operator>>(istream& is, BnumMat& S)", 10)) << c.what;
    // The earlier 2 x 2 table must still be there, with B(2, 1) = 1/2.
    EXPECT_EQ(b.nRows, 2) << c.what << ": a refused file leaves the table as it was";
    EXPECT_EQ(B(b, 2, 1), 0.5) << c.what;
  }

  RecordedReports r;
  BnumMat missing(my_string((dir_ / "500k100.bnb").string().c_str()));
  // A file that cannot be found is only a warning, and the constructor still yields an empty
  // table.
  EXPECT_TRUE(r.only(WARNING, "BnumMat::read_from_file()", 8));
  EXPECT_EQ(missing.nRows, 0);
  EXPECT_TRUE(numtest::refuses_failed_stream(missing, "operator>>(ifstream& is, BnumMat& S)", 9));
}

}  // namespace
