/*
 * Holds a dense matrix, reads it from a binary stream and computes the sums of a Mantel test on
 * it. A read replaces the old cells only once the whole matrix has arrived. For the test,
 * compute_SSX must have run on both matrices and create_index on the permuted one; permute_index
 * then shuffles the index alone, and sum_of_products reads the unmoved cells through it.
 */
#include "core/recmat.h"

#include <new>
#include <ostream>
#include <utility>

#include "core/random.h"
#include "core/report.h"

// Matrix correlation by cross products: Mantel, Cancer Research 27 (1967).

LowerTriangleMoments lower_triangle_moments(const DoubleRows& cells, int n) {
  LowerTriangleMoments m;
  if (n < 2) return m;
  // The first factor is a double, so n * (n - 1) cannot overflow int. With n = 3 and cells 1, 2, 3
  // below the diagonal, pairs is 3, mean 2 and ssx 1 + 0 + 1 = 2.
  const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
  double sum = 0.0;
  bool identical = true;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      sum += cells[i][j];
      identical = identical && cells[i][j] == cells[1][0];
    }
  // Identical cells have no spread at all; the rounding of their sum must
  // not make one up.
  if (identical) {
    m.mean = cells[1][0];
    return m;
  }
  m.mean = sum / pairs;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const double d = cells[i][j] - m.mean;
      m.ssx += d * d;
    }
  return m;
}

double mantel_z(const DoubleRows& x, const std::vector<int>& index, const DoubleRows& y, int n) {
  double z = 0.0;
  for (int i = 1; i < n; ++i) {
    // One index relabels rows and columns together while y stays fixed. With index 2, 0, 1 the
    // pair (1, 0) takes x[0][2], above the diagonal, so x must be symmetric for a permutation to
    // keep the same set of values.
    const std::vector<double>& xi = x[index[i]];
    for (int j = 0; j < i; ++j) z += xi[index[j]] * y[i][j];
  }
  return z;
}

namespace {

// "<origin> : <text>" and a line end on the log stream.
void log_line(const char* origin, const char* text) {
  if (_AOS_) *_AOS_ << origin << " : " << text << '\n';
}

bool has_cells(const RectMat& m, int rows, int cols) {
  return m.nRows == rows && m.nCols == cols && static_cast<int>(m.cells.size()) == rows;
}

}  // namespace

RectMat::RectMat(const int& rows, const int& cols) : nRows(rows), nCols(cols) { allocate_matrix(); }

RectMat::RectMat(const char* path) : name(path) { read_from_file(); }

int RectMat::allocate_matrix() {
  if (!cells.empty()) return 1;
  if (!matfile::allocate_rows(cells, nRows, [this](int) { return nCols; })) {
    // The report throws, so the dimensions are zeroed first; the object must not claim cells it
    // failed to get.
    nRows = nCols = 0;
    report_out_of_memory("RectMat::allocate_matrix()");
  }
  return 1;
}

int RectMat::de_allocate_matrix() {
  DoubleRows().swap(cells);
  nRows = nCols = 0;
  return 1;
}

const double& RectMat::outside() const {
  report(ERROR, my_string("RectMat::operator()"), 1);
  // Cleared on each call because the non-const operator() hands this cell out for writing, and a
  // stored value would show in the next outside read.
  scratch_ = 0.0;
  return scratch_;
}

int RectMat::display_matrix(std::ostream& os) {
  if (cells.empty()) {
    os << "Matrix contains no data" << std::endl;
    return 1;
  }
  for (const std::vector<double>& row : cells) {
    os << "   ";
    for (double v : row) os << v << ' ';
    os << std::endl;
  }
  return 1;
}

bool RectMat::read_stream(std::istream& is) {
  if (!is.good()) {
    report(ERROR, my_string("operator>>(ifstream& is, RectMat& S)"), 42);
    return false;
  }
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  if (!matfile::read_counts(is, rows, cols) ||
      !matfile::holds_doubles(is, static_cast<long long>(rows) * cols)) {
    report(ERROR, my_string("operator>>(istream& is, RectMat& S)"), 43);
    return false;
  }
  DoubleRows read;
  bool whole = false;
  try {
    whole = matfile::read_rows(is, read, rows, [cols](int) { return cols; });
  } catch (const std::bad_alloc&) {
    report_out_of_memory("RectMat::allocate_matrix()");
  }
  if (!whole) {
    report(ERROR, my_string("operator>>(istream& is, RectMat& M)"), 43);
    return false;
  }
  if (uniform) {
    // The last diagonal and off-diagonal values read stand for every cell.
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        (i == j ? diagonalValue : offDiagonalValue) = read[i][j];
        // Rows (1, 2) and (3, 4) end with diagonalValue 4, offDiagonalValue 3 and all four cells
        // 0.
        read[i][j] = 0.0;
      }
  }
  cells.swap(read);
  nRows = rows;
  nCols = cols;
  return true;
}

std::ifstream& operator>>(std::ifstream& is, RectMat& m) {
  if (!m.read_stream(is)) is.setstate(std::ios::failbit);
  return is;
}

bool RectMat::read_from_file() {
  std::ifstream is = matfile::open_binary(name, ERROR, "RectMat::read_from_file()", 42);
  return is.is_open() && read_stream(is);
}

int RectMat::read_from_file(my_string path) {
  name = std::move(path);
  return read_from_file() ? 1 : 0;
}

void RectMat::compute_SSX() {
  if (nRows != nCols) {
    log_line("RectMat::compute_SSX()", "unable to proceed on non-square matrix");
    return;
  }
  const LowerTriangleMoments m = lower_triangle_moments(cells, nRows);
  mean = m.mean;
  ssx = m.ssx;
}

int RectMat::create_index() {
  // The old index is released first, so a failed resize leaves it empty, which permute_index and
  // computeZ refuse.
  std::vector<int>().swap(index);
  try {
    index.resize(static_cast<std::size_t>(nRows));
  } catch (const std::bad_alloc&) {
    log_line("RectMat::RectMat::create_index()", "not enough memory");
    return 0;
  }
  for (int i = 0; i < nRows; ++i) index[i] = i;
  return 1;
}

int RectMat::permute_index() {
  if (static_cast<int>(index.size()) != nRows || index.empty()) return 0;
  for (int k = nRows; k >= 1; --k) {
    // rand_long gets a copy because ran3 may set its argument to 1. Position k - 1 is swapped with
    // one of 0 to k - 1 and then stays put. The pass k = 1 moves nothing but still takes a number;
    // skipping it would shift every later draw of the shared stream.
    long bound = k;
    const long r = rand_long(&bound);
    std::swap(index[r], index[k - 1]);
  }
  return 1;
}

double RectMat::computeZ(const RectMat& y) {
  if (nRows != nCols) {
    log_line("RectMat::Z(const RectMat& M)", "unable to proceed on non-square matrix");
    return 0.0;
  }
  if (static_cast<int>(index.size()) != nRows || index.empty()) {
    log_line("RectMat::Z(const RectMat& M)", "index matrix not available, Z value cannot be computed");
    return 0.0;
  }
  if (!has_cells(y, nRows, nRows)) {
    log_line("RectMat::Z(const RectMat& M)", "unable to compute correlation between matrices of different size");
    return 0.0;
  }
  z = mantel_z(cells, index, y.cells, nRows);
  return z;
}

double RectMat::sum_of_products(const RectMat& y) {
  if (nRows != nCols) {
    log_line("RectMat::sum_of_products(const RectMat& M)", "unable to proceed on non-square matrix");
    return 0.0;
  }
  if (y.nRows != nRows) {
    log_line("RectMat::sum_of_products(const RectMat& M)",
             "unable to compute correlation between matrices of different size");
    return 0.0;
  }
  const double cross = computeZ(y);
  const long long pairs = static_cast<long long>(nRows) * (nRows - 1) / 2;
  // Equals the sum of (x - mean) * (y - y.mean) without centring any cell. For x = 1, 2, 3 and y =
  // 2, 4, 6, cross is 28 and the result 28 - 3 * 2 * 4 = 4.
  return cross - static_cast<double>(pairs) * mean * y.mean;
}
