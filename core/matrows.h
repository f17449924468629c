// Row storage of the dense and ragged matrices, and their binary files: two
// little-endian signed 32-bit counts (rows, then columns) followed by
// IEEE-754 binary64 cells, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <new>
#include <vector>

#include "core/cstring.h"
#include "core/report.h"

using DoubleRows = std::vector<std::vector<double>>;

namespace matfile {

// Rows of zeros, row i holding rowLength(i) values. False, with no rows
// left, when memory runs out or a count is negative.
template <class RowLength>
bool allocate_rows(DoubleRows& cells, int rows, RowLength rowLength) {
  try {
    if (rows < 0) throw std::bad_alloc();
    cells.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      const int n = rowLength(i);
      if (n < 0) throw std::bad_alloc();
      cells[i].assign(static_cast<std::size_t>(n), 0.0);
    }
    return true;
  } catch (const std::bad_alloc&) {
    DoubleRows().swap(cells);
    return false;
  }
}

// Reads the two counts. False when they cannot both be read, when one is
// negative, when there are more columns than rows, or when rows come without
// a column: no value would back them.
bool read_counts(std::istream& is, std::int32_t& rows, std::int32_t& cols);

// False when the stream is known to hold fewer than n more doubles; a
// stream that cannot tell its size is given the benefit of the doubt.
bool holds_doubles(std::istream& is, long long n);

// Reads one double; false at the end of the data.
bool read_double(std::istream& is, double& v);

// Reads `rows` rows, row i holding rowLength(i) doubles, into `out`. Rows
// and values are added as they arrive, so that memory follows what the
// stream holds, whatever its counts declare. False at the first value that
// cannot be read.
template <class RowLength>
bool read_rows(std::istream& is, DoubleRows& out, int rows, RowLength rowLength) {
  out.clear();
  for (int i = 0; i < rows; ++i) {
    std::vector<double>& row = out.emplace_back();
    for (int j = 0, n = rowLength(i); j < n; ++j) {
      double v = 0.0;
      if (!read_double(is, v)) return false;
      row.push_back(v);
    }
  }
  return true;
}

// Opens path for binary input; a file that cannot be opened gives the
// report (severity, where, msgNo) and a closed stream.
std::ifstream open_binary(const my_string& path, ErrorType severity, const char* where, int msgNo);

}  // namespace matfile
