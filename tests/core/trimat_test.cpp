/*
 * Exercises a symmetric matrix that stores one triangle of its cells, from construction and cell
 * access through printing, copying, cellwise arithmetic and failed allocation. The fixture
 * installs itself as the current reporter, so a numbered report raised during a test lands in its
 * vector instead of going elsewhere. Tests then compare cell values and collected reports
 * together, and clear the vector where an exact list is expected again. In uniform mode the
 * accessor answers from two fixed values rather than from storage, so a test must leave that mode
 * to see the stored cells.
 */
#include "core/trimat.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "core/cstring.h"
#include "core/report.h"

namespace {

struct Report {
  ErrorType severity;
  std::string where;
  int msgNo;
  bool operator==(const Report& o) const {
    return severity == o.severity && where == o.where && msgNo == o.msgNo;
  }
};

// GoogleTest prints values through this operator, so a failed comparison of report lists shows
// readable entries.
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << r.severity << " " << r.where << " " << r.msgNo;
}

// Collects the numbered reports of the core types.
class TriMatTest : public ::testing::Test, public Reporter {
protected:
  void SetUp() override {
    // Saved before the fixture installs itself; in the other order TearDown would leave a pointer
    // to a destroyed fixture.
    previous_ = current_reporter();
    set_reporter(this);
  }
  void TearDown() override { set_reporter(previous_); }
  void error(ErrorType severity, const my_string& where, int msgNo) override {
    reports.push_back({severity, where.str(), msgNo});
  }

  // Every cell (i, j), j <= i, through the const accessor.
  static std::vector<double> lower(const TriMat& m) {
    // Row by row, so dimension n gives n(n+1)/2 values: (0,0), (1,0), (1,1), (2,0) and so on. In
    // uniform mode these are the two fixed values, not the storage.
    std::vector<double> out;
    for (int i = 0; i < m.dim; ++i)
      for (int j = 0; j <= i; ++j) out.push_back(m(i, j));
    return out;
  }

  std::vector<Report> reports;

private:
  Reporter* previous_ = nullptr;
};

TEST_F(TriMatTest, ConstructionAndSymmetricCells) {
  TriMat m(3);
  EXPECT_EQ(m.dim, 3);
  EXPECT_EQ(m.diagonalValue, 0.0);
  EXPECT_EQ(m.offDiagonalValue, 1.0);
  EXPECT_EQ(m.uniform, 0);
  EXPECT_EQ(lower(m), std::vector<double>(6, 0.0));

  m(2, 0) = 4.5;
  EXPECT_EQ(m(0, 2), 4.5) << "(2, 0) and (0, 2) are one stored cell";
  m(1, 2) = -2.0;
  m(1, 1) = 3.0;
  // The write to (1, 2) shows up as (2, 1), the fifth value.
  EXPECT_EQ(lower(m), (std::vector<double>{0, 0, 3, 4.5, -2, 0}));
  EXPECT_TRUE(reports.empty());

  EXPECT_EQ(TriMat(0).dim, 0);
  EXPECT_TRUE(TriMat(0).cells.empty());
  EXPECT_EQ(TriMat(-2).dim, 0) << "a negative size gives the empty matrix";
}

TEST_F(TriMatTest, UniformModeAnswersAnyIndex) {
  TriMat m(0);
  m.uniform = 1;
  // Only i == j matters here, so even a matrix of dimension 0 answers.
  EXPECT_EQ(m(5, 7), 1.0);
  EXPECT_EQ(m(4, 4), 0.0);
  EXPECT_EQ(m(-3, 9), 1.0);
  m.diagonalValue = 0.5;
  m.offDiagonalValue = 2.0;
  const TriMat& c = m;
  EXPECT_EQ(c(1000, 1000), 0.5);
  EXPECT_EQ(c(1000, 1), 2.0);
  EXPECT_TRUE(reports.empty()) << "no bounds test in uniform mode";
}

TEST_F(TriMatTest, OutOfRangeReportsAndNeverWritesIntoTheMatrix) {
  TriMat m(3);
  m(1, 0) = 1.5;
  m(2, 2) = 7.0;
  // Differs from the default 0 and from every stored cell, so a returned 0.25 can only come from
  // this field.
  m.diagonalValue = 0.25;
  const std::vector<double> before = lower(m);

  const std::vector<std::pair<int, int>> outside = {{3, 0}, {0, -1}, {-1, -1}, {0, 3}, {INT_MAX, 1}};
  for (auto [i, j] : outside) {
    reports.clear();
    // The reference must alias neither a stored cell nor diagonalValue, or the 99 written below
    // would show up in the checks that follow.
    double& cell = m(i, j);
    EXPECT_EQ(cell, 0.25) << i << "," << j << ": the diagonal value";
    cell = 99.0;  // lands in a scratch cell
    EXPECT_EQ(reports, (std::vector<Report>{{WARNING, "TriMat::operator()", 1}})) << i << "," << j;
    EXPECT_EQ(lower(m), before) << i << "," << j;
    EXPECT_EQ(m.diagonalValue, 0.25);

    reports.clear();
    const TriMat& c = m;
    EXPECT_EQ(c(i, j), 0.25);
    EXPECT_EQ(reports.size(), 1u);
  }
  EXPECT_EQ(m(3, 3), 0.25) << "a later out-of-range read still gives the diagonal value";
}

TEST_F(TriMatTest, PrintData) {
  TriMat m(2);
  m(1, 0) = 1.5;
  std::ostringstream os;
  m.print_data(os);
  // Fields are 10 wide with five decimals, and a newline separates rows but does not follow the
  // last.
  EXPECT_EQ(os.str(), "   0.00000\n   1.50000   0.00000");
  // The format flags stay set on the caller's stream after printing.
  EXPECT_TRUE(os.flags() & std::ios::fixed);
  EXPECT_TRUE(os.flags() & std::ios::showpoint);
  EXPECT_TRUE(os.flags() & std::ios::right);

  TriMat wide(1);
  wide(0, 0) = -12345.678901;
  std::ostringstream w;
  w << std::left;
  wide.print_data(w);
  EXPECT_EQ(w.str(), "-12345.67890") << "a wider number overflows its field";

  // Stored cells are printed even in uniform mode.
  TriMat u(2);
  u.uniform = 1;
  std::ostringstream us;
  u.print_data(us);
  EXPECT_EQ(us.str(), "   0.00000\n   0.00000   0.00000");

  std::ostringstream empty;
  TriMat(0).print_data(empty);
  EXPECT_EQ(empty.str(), "");
}

TEST_F(TriMatTest, CreateDestroyInitialize) {
  TriMat m(2);
  m.uniform = 1;
  m.diagonalValue = 0.0;
  m.offDiagonalValue = 1.0;
  m.create(4);
  EXPECT_EQ(m.dim, 4);
  EXPECT_EQ(m.uniform, 1) << "create keeps the uniform mode";
  EXPECT_EQ(m(0, 3), 1.0);
  // Needed before lower(), which would otherwise return the fixed values instead of the ten new
  // cells.
  m.uniform = 0;
  EXPECT_EQ(lower(m), std::vector<double>(10, 0.0));

  m(3, 1) = 2.0;
  m.initialize();
  EXPECT_EQ(lower(m), std::vector<double>(10, 0.0));
  EXPECT_EQ(m.dim, 4);

  m.destroy();
  EXPECT_EQ(m.dim, 0);
  EXPECT_TRUE(m.cells.empty());
  EXPECT_EQ(m(0, 0), 0.0);
  EXPECT_EQ(reports.size(), 1u) << "an emptied matrix has no cells";

  // allocate_matrix takes its size from dim, so dim is set first; 2 gives three zeroed cells.
  m.dim = 2;
  m.allocate_matrix();
  EXPECT_EQ(lower(m), std::vector<double>(3, 0.0));
}

TEST_F(TriMatTest, AssignmentCopiesCellsNotMode) {
  TriMat fst(3);
  fst.uniform = 1;  // 0 on the diagonal, 1 elsewhere

  TriMat target(1);
  target.diagonalValue = 7.0;
  target = fst;
  EXPECT_EQ(target.dim, 3);
  EXPECT_EQ(target.uniform, 0) << "the target's mode stays";
  EXPECT_EQ(target.diagonalValue, 7.0);
  EXPECT_EQ(lower(target), (std::vector<double>{0, 1, 0, 1, 1, 0})) << "uniform source copied as values";

  target(2, 1) = 0.5;
  const auto& same = target;  // self-assignment through an alias
  target = same;
  EXPECT_EQ(target(1, 2), 0.5);

  TriMat copy(target);
  EXPECT_EQ(lower(copy), lower(target));
  copy(0, 0) = 9.0;
  EXPECT_EQ(target(0, 0), 0.0) << "copies are deep";
}

TEST_F(TriMatTest, SumAndProduct) {
  TriMat a(2);
  a(0, 0) = 1.0;
  a(1, 0) = 2.0;
  a(1, 1) = 3.0;
  TriMat fst(2);
  fst.uniform = 1;

  // The uniform operand adds 0 on the diagonal and 1 elsewhere: {1, 2, 3} becomes {1, 3, 3}.
  a += fst;
  EXPECT_EQ(lower(a), (std::vector<double>{1, 3, 3}));
  a += a;
  EXPECT_EQ(lower(a), (std::vector<double>{2, 6, 6}));

  TriMat b(2);
  b(0, 0) = 0.5;
  b(1, 0) = -1.0;
  b(1, 1) = 2.0;
  // Multiplies cell by cell, not as a matrix product: 2 * 0.5, 6 * -1, 6 * 2.
  a *= b;
  EXPECT_EQ(lower(a), (std::vector<double>{1, -6, 12}));
  EXPECT_TRUE(reports.empty());

  TriMat big(3);
  big(2, 2) = 5.0;
  const std::vector<double> before = lower(big);
  big += a;
  EXPECT_EQ(reports, (std::vector<Report>{{ERROR, "TriMat::operator+=()", 44}}));
  big *= a;
  EXPECT_EQ(reports.back(), (Report{ERROR, "TriMat::operator*=()", 44}));
  EXPECT_EQ(lower(big), before) << "a size mismatch changes nothing";
}

TEST_F(TriMatTest, AllocationFailureRaisesOutOfMemory) {
  EXPECT_THROW(TriMat m(INT_MAX), ExceptionType);
  EXPECT_EQ(reports, (std::vector<Report>{{MEMORY, "TriMat::TriMat(const int& dim", 0}}));

  reports.clear();
  TriMat m(2);
  m(1, 0) = 3.0;
  // A failed create does not keep the old contents: the 2 by 2 matrix ends up empty.
  EXPECT_THROW(m.create(INT_MAX), ExceptionType);
  EXPECT_EQ(reports, (std::vector<Report>{{MEMORY, "TriMat::allocate_matrix()", 0}}));
  EXPECT_EQ(m.dim, 0);
  EXPECT_TRUE(m.cells.empty());
}

}  // namespace
