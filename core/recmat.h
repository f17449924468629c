// RectMat: dense matrix of doubles (a sample's inter-haplotype distances,
// the Mantel matrices) with the permutation index and the sums of the
// Mantel test, readable from a binary matrix file. In uniform mode the
// accessor answers one value on the diagonal and another elsewhere.
#pragma once

#include <fstream>
#include <iosfwd>
#include <utility>
#include <vector>

#include "core/cstring.h"
#include "core/matrows.h"

// Mean and sum of squared deviations of the strict lower triangle of an
// n x n table; both 0 when there is no pair (n < 2).
struct LowerTriangleMoments {
  double mean = 0.0;
  double ssx = 0.0;
};
LowerTriangleMoments lower_triangle_moments(const DoubleRows& cells, int n);

// Mantel's Z: the sum over j < i < n of x[index[i]][index[j]] * y[i][j].
double mantel_z(const DoubleRows& x, const std::vector<int>& index, const DoubleRows& y, int n);

class RectMat {
public:
  RectMat(const int& rows, const int& cols);
  // Reads the binary matrix file at path.
  explicit RectMat(const char* path);

  // nRows x nCols cells of 0.0 unless cells exist; 1 (an allocation failure
  // is reported as out of memory).
  int allocate_matrix();
  // Frees the cells; the matrix becomes 0 x 0.
  int de_allocate_matrix();

  // Cell (i, j); in uniform mode the diagonal or off-diagonal value for
  // any i, j. Outside the matrix: ERROR 1 and a scratch cell holding 0.
  // Inline: the distance computations ask for every cell.
  double& operator()(const int& i, const int& j) { return const_cast<double&>(std::as_const(*this)(i, j)); }
  const double& operator()(const int& i, const int& j) const {
    if (uniform) return i == j ? diagonalValue : offDiagonalValue;
    if (i >= 0 && i < nRows && j >= 0 && j < nCols) return cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return outside();
  }

  int display_matrix(std::ostream& os);

  // Reads the file named by `name`; true only when it was opened and read whole.
  bool read_from_file();
  // Sets `name` to path, then reads; 1 on success, else 0.
  int read_from_file(my_string path);

  // Sets mean and ssx of the strict lower triangle (square matrices only).
  void compute_SSX();
  // index = 0, 1, ..., nRows - 1.
  int create_index();
  // Uniform random permutation of the index (nRows draws); 0 without an index.
  int permute_index();
  // Sets and returns z, the sum of cross products with y under the index.
  double computeZ(const RectMat& y);
  // Centred sum of cross products with y (both compute_SSX run first).
  double sum_of_products(const RectMat& y);

  friend std::ifstream& operator>>(std::ifstream& is, RectMat& m);

  DoubleRows cells;  // empty when the matrix holds no cells
  int nRows = 0;
  int nCols = 0;
  int uniform = 0;
  double diagonalValue = 0.0;
  double offDiagonalValue = 1.0;
  my_string name;
  double mean = 0.0;
  double ssx = 0.0;
  std::vector<int> index;  // empty until create_index
  double z = 0.0;

private:
  // A cell outside the matrix: reported, and a scratch cell holding 0.
  const double& outside() const;
  // The binary reader; true when the whole matrix was read.
  bool read_stream(std::istream& is);

  mutable double scratch_ = 0.0;
};
