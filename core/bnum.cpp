#include "core/bnum.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// |s(n, k)| spans thousands of orders of magnitude within a row (|s(n, 1)| =
// (n - 1)!), so each entry is a double m times 2^(512 e) with an exponent e
// of its own; the plain recurrence |s(i, k)| = |s(i - 1, k - 1)| + (i - 1)
// |s(i - 1, k)| then needs only products and sums.
std::vector<double> log_stirling_row(int n) {
  constexpr double kChunkDown = 0x1p-512;
  constexpr double kHigh = 0x1p256;  // mantissas are kept below, the nonzero ones above 2^-256
  const std::size_t size = static_cast<std::size_t>(std::max(n, 0)) + 1;
  std::vector<double> m(size, 0.0);
  std::vector<int> e(size, 0);
  m[0] = 1.0;  // |s(0, 0)|
  for (int i = 1; i <= n; ++i) {
    const double w = i - 1;
    m[i] = 1.0;
    e[i] = 0;
    // Downwards, so that entry k - 1 still holds row i - 1.
    for (int k = i - 1; k >= 1; --k) {
      const double a = m[k - 1];
      const double b = w * m[k];
      const int ea = e[k - 1];
      const int eb = e[k];
      double sum;
      int es;
      // Two chunks apart, the smaller term lies below 2^-499 of the larger.
      if (ea == eb) {
        sum = a + b;
        es = ea;
      } else if (ea > eb) {
        sum = ea - eb == 1 ? a + b * kChunkDown : a;
        es = ea;
      } else {
        sum = eb - ea == 1 ? a * kChunkDown + b : b;
        es = eb;
      }
      if (sum >= kHigh) {
        sum *= kChunkDown;
        ++es;
      }
      m[k] = sum;
      e[k] = es;
    }
    m[0] = 0.0;
  }
  const double lnChunk = 512.0 * std::log(2.0);
  std::vector<double> row(size);
  for (std::size_t k = 0; k < size; ++k)
    row[k] = m[k] > 0.0 ? std::log(m[k]) + e[k] * lnChunk : -std::numeric_limits<double>::infinity();
  return row;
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

const std::vector<double>& BnumMat::log_row(int n) {
  n = std::max(n, 0);
  if (n != logRowSize) {
    try {
      logRow = log_stirling_row(n);
      logRowSize = n;
    } catch (const std::bad_alloc&) {
      std::vector<double>().swap(logRow);
      logRowSize = -1;
      report_out_of_memory("BnumMat::allocate_matrix()");
    }
  }
  return logRow;
}

bool BnumMat::read_from_file() {
  std::ifstream is = matfile::open_binary(name, WARNING, "BnumMat::read_from_file()", 8);
  return is.is_open() && read_stream(is);
}

bool BnumMat::read_from_file(const my_string& path) {
  name = path;
  return read_from_file();
}
