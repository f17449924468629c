#include "core/bnum.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/report.h"

namespace {

// B(n, k) from B(n-1, k-1) and B(n-1, k). Near the top of the double range
// k B(n-1, k-1) alone can overflow while B(n, k) fits: the weights are then
// divided by n first. Where the products fit, the plain form keeps its bits.
double recurrence(int n, int k, double left, double up) {
  const double sum = k * left + (n - 1) * up;
  if (std::isfinite(sum)) return sum / n;
  return (static_cast<double>(k) / n) * left + (static_cast<double>(n - 1) / n) * up;
}

}  // namespace

// Scaled Stirling numbers of the first kind, as they enter the sampling
// formula of Ewens, Theoretical Population Biology 3 (1972).
DoubleRows scaled_stirling_table(int rows, int cols) {
  DoubleRows b;
  if (!matfile::allocate_rows(b, rows, [cols](int i) { return std::min(i + 1, cols); })) throw std::bad_alloc();
  for (int n = 1; n <= rows; ++n) {
    const int kmax = std::min(n, cols);
    std::vector<double>& row = b[n - 1];
    for (int k = 1; k <= kmax; ++k) {
      if (k == n)
        row[k - 1] = 1.0;
      else if (k == 1)
        row[0] = 1.0 / n;
      else
        row[k - 1] = recurrence(n, k, b[n - 2][k - 2], b[n - 2][k - 1]);
    }
  }
  return b;
}

bool stirling_entry_finite(const DoubleRows& table, int n, int k) {
  if (n < 1 || k < 1 || static_cast<std::size_t>(n) > table.size()) return false;
  const std::vector<double>& row = table[static_cast<std::size_t>(n - 1)];
  return static_cast<std::size_t>(k) <= row.size() && std::isfinite(row[static_cast<std::size_t>(k - 1)]);
}

namespace {

int ragged_length(int i, int cols) { return std::min(i + 1, cols); }

// Number of values in a ragged table of rows x cols (cols <= rows).
long long ragged_count(long long rows, long long cols) {
  return cols * (cols + 1) / 2 + (rows - cols) * cols;
}

}  // namespace

BnumMat::BnumMat(const int& rows, const int& cols) : nRows(rows), nCols(cols) { allocate_matrix(); }

BnumMat::BnumMat(const my_string& path) : name(path) { read_from_file(); }

void BnumMat::release() {
  DoubleRows().swap(cells);
  nRows = nCols = 0;
}

void BnumMat::allocate_matrix() {
  if (!cells.empty()) return;
  const int cols = nCols;
  if (!matfile::allocate_rows(cells, nRows, [cols](int i) { return ragged_length(i, cols); })) {
    release();
    report_out_of_memory("BnumMat::allocate_matrix()");
  }
}

int BnumMat::re_allocate_matrix(const int& R, const int& C) {
  release();
  if (R < 0 || C < 0 || R > max_rows || C > max_cols) return 0;
  try {
    cells = scaled_stirling_table(R, C);
  } catch (const std::bad_alloc&) {
    release();
    report_out_of_memory("BnumMat::allocate_matrix()");
  }
  nRows = R;
  nCols = C;
  return 1;
}

bool BnumMat::read_stream(std::istream& is) {
  if (!is.good()) {
    report(ERROR, my_string("operator>>(ifstream& is, BnumMat& S)"), 9);
    return false;
  }
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  if (!matfile::read_counts(is, rows, cols) || !matfile::holds_doubles(is, ragged_count(rows, cols))) {
    report(ERROR, my_string("operator>>(istream& is, BnumMat& S)"), 10);
    return false;
  }
  DoubleRows read;
  bool whole = false;
  try {
    whole = matfile::read_rows(is, read, rows, [cols](int i) { return ragged_length(i, cols); });
  } catch (const std::bad_alloc&) {
    report_out_of_memory("BnumMat::allocate_matrix()");
  }
  if (!whole) {
    report(ERROR, my_string("operator>>(istream& is, BnumMat& M)"), 9);
    return false;
  }
  cells.swap(read);
  nRows = rows;
  nCols = cols;
  return true;
}

std::ifstream& operator>>(std::ifstream& is, BnumMat& b) {
  if (!b.read_stream(is)) is.setstate(std::ios::failbit);
  return is;
}

bool BnumMat::is_finite(int n, int k) const { return stirling_entry_finite(cells, n, k); }

bool BnumMat::read_from_file() {
  std::ifstream is = matfile::open_binary(name, WARNING, "BnumMat::read_from_file()", 8);
  return is.is_open() && read_stream(is);
}

bool BnumMat::read_from_file(const my_string& path) {
  name = path;
  return read_from_file();
}
