// A sample's inter-haplotype distance matrix: one row filled from the
// distances of its pairs, and the plain listing of the square matrix.
#pragma once

#include <climits>
#include <cmath>
#include <iosfwd>
#include <vector>

#include "core/recmat.h"

// The distance of one pair, for pairs whose distance has no variance of
// its own; not ok when it cannot be had.
struct PairValue {
  double distance = 0.0;
  double variance = 0.0;
  bool valid = true;
  bool ok() const { return valid; }
};

// maxDistance rises to the integer part of a larger distance d (at most
// the largest int).
inline void raise_max_distance(int& maxDistance, double d) {
  if (d > maxDistance) maxDistance = d < static_cast<double>(INT_MAX) ? static_cast<int>(d) : INT_MAX;
}

// Row i of a sample's distances: for j < i, the distance d(i, j) and, where
// wanted, its standard deviation.
struct DistanceRow {
  std::vector<double> distance;
  std::vector<double> sd;
  bool wantsSd = true;  // only a kept matrix shows them
};

// Row i: for every j < i, pair(j) gives the pair's result (ok(), distance,
// variance); the row gets scale x distance and scale x standard deviation
// (0 for a negative variance). Stops at the first pair that is not ok and
// returns its j; -1 when the row is complete.
template <class Pair>
int distance_row(DistanceRow& row, int i, double scale, int& maxDistance, Pair pair) {
  const auto n = static_cast<std::size_t>(i < 0 ? 0 : i);
  row.distance.resize(n);
  row.sd.resize(row.wantsSd ? n : 0);
  for (int j = 0; j < i; ++j) {
    const auto p = pair(j);
    if (!p.ok()) return j;
    const double d = scale * p.distance;
    row.distance[static_cast<std::size_t>(j)] = d;
    if (row.wantsSd) row.sd[static_cast<std::size_t>(j)] = p.variance >= 0 ? scale * std::sqrt(p.variance) : 0.0;
    raise_max_distance(maxDistance, d);
  }
  return -1;
}

// Row i into a matrix: cell (i, j) the distance, cell (j, i) the standard
// deviation, cell (i, i) 0.
void store_distance_row(RectMat& m, int i, const DistanceRow& row);

// One cell of a matrix listing, right-aligned in `width` columns in the
// stream's number format, and always after a blank: a value wider than its
// field pushes the row on rather than touching the cell on its left.
void write_matrix_cell(std::ostream& os, double value, int width);

// n rows of the matrix, each cell fixed with 4 decimals in 8 columns and
// the diagonal as 8 blanks; every row ends with a flushed line end.
void write_distance_listing(std::ostream& os, const RectMat& m, int n);

// The listing under its title line and an empty line.
void write_distance_matrix(std::ostream& os, const RectMat& m, int n);

// The line that ends a distance computation begun at `start` (a
// get_sys_clock value) in the log, led by `indent`.
void log_distances_done(long start, const char* indent);

// The end of a matrix computation begun at `start` (a get_sys_clock value)
// in the log, each line led by `indent`: its time, then, with a stream,
// the writing of the matrix to it and the time of that.
void finish_distance_matrix(std::ostream* stream, const RectMat& m, int n, long start, const char* indent);
