/*
 * Tests RectMat: the sums used to correlate two matrices over their lower triangles, cell access
 * and printing, a failed allocation, and loading from binary files and pipes. The correlation sums
 * depend on call order, because compute_SSX fills mean and ssx, create_index fills index, and the
 * product sums read what these left. permute_index reorders index with draws from the shared ran3
 * stream, so the permutation test restarts that stream first. Refusals are observed through
 * RecordedReports, and several tests also check that the matrix kept its old state.
 */
#include "core/recmat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"
#include "numerics_support.h"

namespace {

using numtest::MatrixBytes;
using numtest::RecordedReports;
using numtest::TempDir;

// Symmetric 3 x 3 matrix with lower-triangle cells (1,0), (2,0), (2,1).
RectMat symmetric3(double a, double b, double c) {
  // The diagonal is not set here and relies on a new matrix starting with cells of 0.
  RectMat m(3, 3);
  m(1, 0) = m(0, 1) = a;
  m(2, 0) = m(0, 2) = b;
  m(2, 1) = m(1, 2) = c;
  return m;
}

TEST(RectMatMantel, MomentsAndCrossProducts) {
  RectMat x = symmetric3(1, 2, 3);
  x.compute_SSX();
  EXPECT_DOUBLE_EQ(x.mean, 2.0);
  EXPECT_DOUBLE_EQ(x.ssx, 2.0);  // 1 + 0 + 1
  ASSERT_EQ(x.create_index(), 1);
  EXPECT_EQ(x.index, (std::vector<int>{0, 1, 2}));
  // 1*1 + 2*2 + 3*3 - 3*2*2 = 2, so the correlation is 2 / sqrt(2*2) = 1.
  const double sp = x.sum_of_products(x);
  EXPECT_DOUBLE_EQ(sp, 2.0);
  EXPECT_DOUBLE_EQ(x.z, 14.0);
  EXPECT_DOUBLE_EQ(sp / std::sqrt(x.ssx * x.ssx), 1.0);

  // Under the index (2, 0, 1): Z = X(0,2)*y(1,0) + X(1,2)*y(2,0) + X(1,0)*y(2,1)
  // = 2*1 + 3*10 + 1*100, reading X above its diagonal where index[j] > index[i].
  RectMat y(3, 3);
  y(1, 0) = 1;
  y(2, 0) = 10;
  y(2, 1) = 100;
  x.index = {2, 0, 1};
  EXPECT_DOUBLE_EQ(x.computeZ(y), 132.0);
  // The free function takes the cell arrays, the index and the size directly, and must give the
  // same sum as the member.
  EXPECT_DOUBLE_EQ(mantel_z(x.cells, x.index, y.cells, 3), 132.0);
}

// Dividing that sum by 3 gives 0.10000000000000002, so a plain sum over count would fail the exact
// comparison of the mean and leave a tiny spread. A correlation divides by that spread, so it has
// to be a true 0.
TEST(RectMatMantel, IdenticalCellsHaveNoSpread) {
  // 0.1 three times sums to 0.30000000000000004; the spread stays exactly 0.
  RectMat x = symmetric3(0.1, 0.1, 0.1);
  x(0, 0) = 7;  // the diagonal takes no part
  x.compute_SSX();
  EXPECT_EQ(x.mean, 0.1);
  EXPECT_EQ(x.ssx, 0.0);
}

TEST(RectMatMantel, SmallAndMisshapenMatrices) {
  RecordedReports r;
  for (int n : {0, 1}) {
    RectMat m(n, n);
    // The preset 7 shows that the call writes the mean even when there is no pair to average.
    m.mean = 7;
    m.compute_SSX();
    EXPECT_EQ(m.mean, 0.0) << "no pair: no division by zero";
    EXPECT_EQ(m.ssx, 0.0);
  }
  EXPECT_EQ(r.log.str(), "");

  RectMat wide(2, 3);
  // For a matrix that is not square the call gives up before writing, so the preset mean survives.
  // The product sums return 0 instead.
  wide.mean = 5;
  wide.compute_SSX();
  EXPECT_EQ(wide.mean, 5.0);
  EXPECT_EQ(wide.computeZ(wide), 0.0);
  EXPECT_EQ(wide.sum_of_products(wide), 0.0);

  RectMat square = symmetric3(1, 2, 3);
  // This matrix is square but has no index yet, so the sum is refused for that reason. Once the
  // index exists, the size of the other matrix is what stops the call.
  EXPECT_EQ(square.computeZ(square), 0.0);
  RectMat other(4, 4);
  square.create_index();
  EXPECT_EQ(square.sum_of_products(other), 0.0);
  EXPECT_EQ(square.computeZ(other), 0.0) << "never reads past the other matrix";
  // The six lines stand in the order of the six refused calls above, so moving a call means moving
  // its message. These refusals go to the log, while entries stays empty.
  EXPECT_EQ(r.log.str(),
            "RectMat::compute_SSX() : unable to proceed on non-square matrix\n"
            "RectMat::Z(const RectMat& M) : unable to proceed on non-square matrix\n"
            "RectMat::sum_of_products(const RectMat& M) : unable to proceed on non-square matrix\n"
            "RectMat::Z(const RectMat& M) : index matrix not available, Z value cannot be computed\n"
            "RectMat::sum_of_products(const RectMat& M) : unable to compute correlation between matrices of "
            "different size\n"
            "RectMat::Z(const RectMat& M) : unable to compute correlation between matrices of different size\n");
  EXPECT_TRUE(r.entries.empty());
}

TEST(RectMatMantel, PermutationDrawsFromTheStream) {
  // Reference draws after seed -2024 (first discarded): 0.954387563,
  // 0.401373074, 0.690663739, 0.694117422, 0.136760111 give positions
  // 4, 1, 2, 1, 0 for k = 5 .. 1.
  RectMat m(5, 5);
  m.create_index();
  long seed = -2024;
  ran3(&seed);
  // Position k x draw, cut to an integer, is swapped with the last of the k open places. Only k =
  // 4 changes anything: 4 x 0.401 gives 1, so places 1 and 3 trade values. For k = 5, 3, 2 and 1
  // the position is the last open place itself, which leaves {0, 3, 2, 1, 4}.
  ASSERT_EQ(m.permute_index(), 1);
  EXPECT_EQ(m.index, (std::vector<int>{0, 3, 2, 1, 4}));
  long one = 1;
  EXPECT_EQ(ran3(&one), 778438256 * 1e-9) << "exactly one draw per row";

  RectMat single(1, 1);
  single.create_index();
  seed = -1;
  ran3(&seed);
  // A single row cannot change, yet its draw is still taken. Skipping it would shift the numbers
  // seen by whatever uses the stream next.
  single.permute_index();
  EXPECT_EQ(single.index, std::vector<int>{0});
  EXPECT_EQ(ran3(&one), 33021107 * 1e-9) << "one row, one draw";

  RectMat bare(3, 3);
  EXPECT_EQ(bare.permute_index(), 0) << "nothing to permute without an index";
}

TEST(RectMatAccess, UniformModeAndOutOfRange) {
  RecordedReports r;
  RectMat m(3, 3);
  m(2, 1) = 4.5;
  m(3, 0) = 99.0;  // outside: reported, and must not land in any cell
  m(0, -1) = 98.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m(i, j), (i == 2 && j == 1) ? 4.5 : 0.0);
  EXPECT_EQ(m.diagonalValue, 0.0);
  EXPECT_EQ(m.offDiagonalValue, 1.0);
  // The const overload is chosen here. It must return 0 and not the 99 or 98 written outside the
  // matrix before, and it adds the third report.
  EXPECT_EQ(std::as_const(m)(5, 5), 0.0);
  ASSERT_EQ(r.entries.size(), 3u);
  for (const auto& e : r.entries) {
    EXPECT_EQ(e.severity, ERROR);
    EXPECT_EQ(e.where, "RectMat::operator()");
    EXPECT_EQ(e.msgNo, 1);
  }

  // In uniform mode the answer depends only on whether row and column are equal, so the cells and
  // their bounds are not consulted.
  m.uniform = 1;
  m.diagonalValue = 0.25;
  EXPECT_EQ(m(7, 9), 1.0);
  EXPECT_EQ(m(4, 4), 0.25);
  EXPECT_EQ(r.entries.size(), 3u) << "uniform mode answers any index";
}

TEST(RectMatAccess, Display) {
  std::ostringstream os;
  RectMat empty(0, 0);
  EXPECT_EQ(empty.display_matrix(os), 1);
  EXPECT_EQ(os.str(), "Matrix contains no data\n");

  os.str("");
  RectMat m(2, 2);
  m(0, 0) = 1;
  m(0, 1) = 2.5;
  m(1, 0) = 3;
  m.display_matrix(os);
  // A row starts with three blanks and each value is followed by one, including the last, so the
  // blank before the line end belongs to the format.
  EXPECT_EQ(os.str(), "   1 2.5 \n   3 0 \n");
}

TEST(RectMatAccess, AllocationFailureRaisesOutOfMemory) {
  RecordedReports r;
  // A negative row count stands in for a failed allocation: the constructor reports it and throws,
  // so no half-built object exists.
  EXPECT_THROW(RectMat(-1, 2), ExceptionType);
  EXPECT_TRUE(r.only(MEMORY, "RectMat::allocate_matrix()", 0));
}

class RectMatFile : public ::testing::Test {
protected:
  std::string write(const std::string& name, const MatrixBytes& bytes) {
    const auto p = dir_ / name;
    bytes.write(p);
    return p.string();
  }
  TempDir dir_;
};

TEST_F(RectMatFile, ReadsAWholeMatrix) {
  // The layout is the row count, the column count and then the values row by row, so the last cell
  // (2,1) receives 6.5.
  const std::string path = write("m.bin", MatrixBytes().count(3).count(2).values({1, 2, 3, 4, 5, 6.5}));
  RecordedReports r;
  RectMat m(path.c_str());
  EXPECT_EQ(m.name, path.c_str());
  ASSERT_EQ(m.nRows, 3);
  ASSERT_EQ(m.nCols, 2);
  EXPECT_EQ(m(0, 1), 2.0);
  EXPECT_EQ(m(2, 1), 6.5);
  EXPECT_TRUE(r.entries.empty());

  // Loading replaces the size as well as the cells, so a larger matrix shrinks to the 3 x 2 of the
  // file.
  RectMat big(4, 4);
  big(3, 3) = 9;
  EXPECT_EQ(big.read_from_file(my_string(path.c_str())), 1);
  EXPECT_EQ(big.nRows, 3);
  EXPECT_EQ(big(2, 0), 5.0);

  // Uniform mode keeps the last diagonal and off-diagonal values read.
  const std::string sq = write("u.bin", MatrixBytes().count(2).count(2).values({0.5, 2, 3, 0.75}));
  // The file holds 0.5 and 0.75 on the diagonal and 2 and 3 beside it, so the later one of each
  // pair remains. The cells take the new size but keep 0.
  RectMat u(1, 1);
  u.uniform = 1;
  ASSERT_TRUE(u.read_from_file(my_string(sq.c_str())));
  EXPECT_EQ(u.diagonalValue, 0.75);
  EXPECT_EQ(u.offDiagonalValue, 3.0);
  EXPECT_EQ(u.cells[1][0], 0.0);
}

TEST_F(RectMatFile, RefusesBadFilesAndReportsIt) {
  struct Case {
    const char* what;
    MatrixBytes bytes;
  };
  // The counts must be checked before memory is requested. A check of the file length alone would
  // accept the rows without a column, since 2147483647 x 0 asks for no values, and a product of
  // two such large counts, about 4.6 x 10^18, does not fit an int.
  const Case cases[] = {
      {"more columns than rows", MatrixBytes().count(2).count(3).values({1, 2, 3, 4, 5, 6})},
      {"negative rows", MatrixBytes().count(-1).count(-2)},
      {"negative columns", MatrixBytes().count(2).count(-1)},
      {"fewer values than announced", MatrixBytes().count(2).count(2).values({1, 2, 3})},
      {"counts far beyond the file", MatrixBytes().count(2147483647).count(2147483647).values({1, 2})},
      {"only one count", MatrixBytes().count(2)},
      {"rows without a column", MatrixBytes().count(2147483647).count(0)},
      {"one row without a column", MatrixBytes().count(1).count(0)},
  };
  for (const auto& c : cases) {
    const std::string path = write("bad.bin", c.bytes);
    RecordedReports r;
    RectMat m(1, 1);
    m(0, 0) = 8.0;
    EXPECT_FALSE(m.read_from_file()) << "no name yet";
    m.name = path.c_str();
    // The attempt without a name is not part of the case, so its traces are cleared before the
    // named one is judged.
    r.entries.clear();
    EXPECT_FALSE(m.read_from_file()) << c.what;
    EXPECT_TRUE(r.only(ERROR, "operator>>(istream& is, RectMat& S)", 43)) << c.what;
    EXPECT_EQ(m.nRows, 1) << c.what << ": a refused file leaves the matrix as it was";
    EXPECT_EQ(m(0, 0), 8.0) << c.what;
    EXPECT_EQ(m.read_from_file(my_string(path.c_str())), 0) << c.what;
  }
}

TEST_F(RectMatFile, UnsizedStreamThatEndsEarlyLeavesTheMatrix) {
  // A pipe cannot tell its size: the counts are only trusted as far as values
  // arrive, so huge counts ask for no memory up front.
  struct Case {
    const char* what;
    MatrixBytes bytes;
  };
  const Case cases[] = {
      {"one value short", MatrixBytes().count(2).count(2).values({1, 2, 3})},
      {"counts far beyond the data", MatrixBytes().count(2147483647).count(1).values({1, 2})},
      {"a row far beyond the data", MatrixBytes().count(2147483647).count(2147483647).values({1})},
  };
  int k = 0;
  for (const auto& c : cases) {
    RecordedReports r;
    RectMat m(1, 1);
    m(0, 0) = 8.0;
    // The counter gives each case a path of its own. The expected place text ends in "M" here and
    // in "S" for regular files, which tells the two reading routes apart.
    EXPECT_FALSE(numtest::read_through_pipe(dir_ / ("pipe" + std::to_string(k++)), c.bytes, m)) << c.what;
    EXPECT_TRUE(r.only(ERROR, "operator>>(istream& is, RectMat& M)", 43)) << c.what;
    ASSERT_EQ(m.nRows, 1) << c.what;
    EXPECT_EQ(m(0, 0), 8.0) << c.what;
  }

  RectMat whole(1, 1);
  EXPECT_TRUE(numtest::read_through_pipe(dir_ / "whole", MatrixBytes().count(2).count(1).values({1, 2}), whole));
  ASSERT_EQ(whole.nRows, 2);
  EXPECT_EQ(whole(1, 0), 2.0);
}

TEST_F(RectMatFile, MissingFileAndBadStream) {
  RecordedReports r;
  // The constructor does not throw for an absent file: it reports number 42 and leaves a matrix
  // without rows. Files that open but hold bad content were reported with 43 above.
  RectMat m((dir_ / "absent.bin").string().c_str());
  EXPECT_TRUE(r.only(ERROR, "RectMat::read_from_file()", 42));
  EXPECT_EQ(m.nRows, 0);
  EXPECT_TRUE(numtest::refuses_failed_stream(m, "operator>>(ifstream& is, RectMat& S)", 42));

  const std::string path = write("short.bin", MatrixBytes().count(1).count(1).values({4.25}));
  // The file ends right after the one value. Reading it must not run past the end, because that
  // would set the fail state on a stream the caller still holds.
  std::ifstream in(path, std::ios::binary);
  in >> m;
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(m(0, 0), 4.25);
}

}  // namespace
