// BnumMat: ragged table of doubles whose row i (from 0) holds at most i + 1
// values. The run-wide instance holds the scaled unsigned Stirling numbers
// of the first kind needed by the Ewens-sampling computations; it is built
// in memory at first need, or read from an older binary table file.
#pragma once

#include <fstream>
#include <vector>

#include "core/cstring.h"
#include "core/matrows.h"

// B(n, k) = |s(n, k)| k! / n! for 1 <= n <= rows and 1 <= k <= min(n, cols),
// stored in row n - 1 at position k - 1. Throws std::bad_alloc.
// Entries that pass the double range (n = 2000 with k >= 700, for one) are
// +inf: a statistic that needs one has no value.
DoubleRows scaled_stirling_table(int rows, int cols);

// Whether the table holds B(n, k) (row n - 1, position k - 1) as a finite number.
bool stirling_entry_finite(const DoubleRows& table, int n, int k);

// ln|s(n, k)| for k = 0 .. n (-inf where |s(n, k)| is 0): one row of the
// unsigned Stirling numbers of the first kind, for any n >= 0, none of its
// entries out of range. Throws std::bad_alloc.
std::vector<double> log_stirling_row(int n);

class BnumMat {
public:
  static constexpr int max_rows = 5000;
  static constexpr int max_cols = 1000;

  BnumMat() = default;
  // No limit is applied to the sizes here.
  BnumMat(const int& rows, const int& cols);
  // Reads the binary table file at path.
  explicit BnumMat(const my_string& path);

  // Rows of min(i + 1, nCols) zeros unless cells exist; an allocation
  // failure is reported as out of memory.
  void allocate_matrix();
  // Computes the table for R rows and C columns: 1, or 0 (and an empty
  // table) when R or C lies outside [0, 5000] or [0, 1000].
  int re_allocate_matrix(const int& R, const int& C);

  // Whether B(n, k) is held and finite; a statistic built on an entry
  // without a value reports N.A.
  bool is_finite(int n, int k) const;

  // log_stirling_row(n), kept for the next call with the same n (the
  // simulated replicates of a sample share its size); an allocation failure
  // is reported as out of memory.
  const std::vector<double>& log_row(int n);

  // Reads the file named by `name`; true only when it was opened and read whole.
  bool read_from_file();
  bool read_from_file(const my_string& path);

  friend std::ifstream& operator>>(std::ifstream& is, BnumMat& b);

  DoubleRows cells;  // empty when the table holds no cells
  my_string name;
  int nRows = 0;
  int nCols = 0;

private:
  bool read_stream(std::istream& is);
  void release();

  std::vector<double> logRow;
  int logRowSize = -1;
};
