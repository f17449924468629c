// TriMat: symmetric square matrix of doubles kept as its lower triangle with
// the diagonal (distance matrices between haplotypes or samples, tables of
// linkage tests). In uniform mode it answers one value on the diagonal and
// another elsewhere for any size, without storage: the conventional-FST
// matrix (0 on the diagonal, 1 elsewhere).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

class TriMat {
public:
  explicit TriMat(const int& dim);
  TriMat(const TriMat& m) = default;
  ~TriMat() = default;

  // Frees the storage; the dimension becomes 0.
  void destroy();
  void delete_matrix() { destroy(); }
  // Sets every stored cell to 0.
  void initialize();
  // Zeroed storage for the current dimension (none for 0).
  void allocate_matrix();
  // New zeroed storage of dimension n; the uniform-mode fields stay.
  void create(const int& n);

  // Cell (i, j), the same stored value as (j, i). In uniform mode the
  // diagonal or off-diagonal value for any i and j. Outside the matrix:
  // WARNING 1 and the diagonal value, through a scratch cell so that a write
  // never lands in the matrix.
  double& operator()(const int& i, const int& j);
  // Inline: the classes of haplotypes read it for every pair of them.
  const double& operator()(const int& i, const int& j) const {
    if (uniform) return i == j ? diagonalValue : offDiagonalValue;
    if (i < 0 || j < 0 || i >= dim || j >= dim) return outside();
    return i >= j ? cells[row_start(i) + static_cast<std::size_t>(j)] : cells[row_start(j) + static_cast<std::size_t>(i)];
  }

  // Takes m's dimension and every cell as m's accessor gives it (a uniform m
  // becomes stored values); this matrix's uniform-mode fields stay.
  TriMat& operator=(const TriMat& m);
  // Element-wise sum / product over the stored cells; a matrix of another
  // dimension gives ERROR 44 and changes nothing.
  TriMat& operator+=(const TriMat& m);
  TriMat& operator*=(const TriMat& m);

  // The stored lower triangle, one row per line, each cell "%10.5f" with the
  // decimal point shown; no newline after the last row.
  void print_data(std::ostream& os);

  int dim = 0;
  // Row i holds the cells (i, 0) .. (i, i), rows one after the other.
  std::vector<double> cells;
  double diagonalValue = 0.0;
  double offDiagonalValue = 1.0;
  int uniform = 0;

private:
  static std::size_t row_start(int i) {
    return static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2;
  }
  // Storage of the cell (i, j), or null (after WARNING 1) outside the matrix;
  // not used in uniform mode.
  const double* stored(int i, int j) const;
  // The value read outside the matrix: the diagonal value, after WARNING 1.
  const double& outside() const;
  // Fresh zeroed storage for `dim`; MEMORY 0 from `where` on failure.
  void allocate(const char* where);
  // Applies op(cell, m(i, j)) to every stored cell, after the size check.
  template <class Op>
  TriMat& combine(const TriMat& m, const char* where, Op op);

  // Target of out-of-range writes; holds the diagonal value when handed out.
  double scratch = 0.0;
};
