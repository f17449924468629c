/*
 * Stores distances below the diagonal of a square matrix and standard deviations above it, prints
 * that matrix as text and logs the time taken. Rows go in through store_distance_row; once all are
 * in, finish_distance_matrix closes the computation and, given a stream, writes the listing.
 */
#include "stats/distlist.h"

#include <iomanip>
#include <ostream>

#include "core/public.h"
#include "core/report.h"

void store_distance_row(RectMat& m, int i, const DistanceRow& row) {
  const int n = static_cast<int>(row.distance.size());
  // Row i and column i inside a matrix of cells are reached directly, as
  // the accessor would reach them.
  const bool direct = !m.uniform && i >= 0 && i < m.nRows && i < m.nCols;
  for (int j = 0; j < n; ++j) {
    const double sd = static_cast<std::size_t>(j) < row.sd.size() ? row.sd[static_cast<std::size_t>(j)] : 0.0;
    // Only i was checked against the matrix, so this path relies on j staying below i, as it does
    // for a row that distance_row has sized.
    if (direct) {
      m.cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = row.distance[static_cast<std::size_t>(j)];
      m.cells[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = sd;
    } else {
      m(i, j) = row.distance[static_cast<std::size_t>(j)];
      m(j, i) = sd;
    }
  }
  m(i, i) = 0.0;
}

// The blank uses one of the columns: at width 8 the number is padded to 7.
void write_matrix_cell(std::ostream& os, double value, int width) { os << ' ' << std::setw(width - 1) << value; }

void write_distance_listing(std::ostream& os, const RectMat& m, int n) {
  // These settings remain on the stream after the listing.
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.setf(std::ios::right, std::ios::adjustfield);
  os.precision(4);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < r; ++c) write_matrix_cell(os, m(r, c), 8);
    os << std::setw(8) << "";
    for (int c = r + 1; c < n; ++c) write_matrix_cell(os, m(r, c), 8);
    os << std::endl;
  }
}

void write_distance_matrix(std::ostream& os, const RectMat& m, int n) {
  os << "\nInter-haplotypic distance matrix:\n" << std::endl;
  write_distance_listing(os, m, n);
}

void log_distances_done(long start, const char* indent) {
  if (_AOS_) *_AOS_ << indent << "done ! (" << elapsed_ms(start) << " ms)\n";
}

void finish_distance_matrix(std::ostream* stream, const RectMat& m, int n, long start, const char* indent) {
  log_distances_done(start, indent);
  if (!stream) return;
  if (_AOS_) *_AOS_ << indent << "Writing matrix to file ...\n";
  // Restarting the clock here makes the second logged time cover the writing alone.
  start = get_sys_clock();
  write_distance_matrix(*stream, m, n);
  log_distances_done(start, indent);
}
