/*
 * Makes one Metropolis step on a two-locus table, changing four cells in place so that row and
 * column totals stay fixed.
 */
#include "stats/ld_exact.h"

#include "core/random.h"
#include "stats/exact_chain.h"

double ld_swap_step(TwoLocusTable& t, int rows, int columns, long& seed) {
  const auto i1 = static_cast<std::size_t>(draw_index(rows, seed));
  const auto j1 = static_cast<std::size_t>(draw_index(columns, seed));
  const auto i2 = static_cast<std::size_t>(draw_index(rows, seed, static_cast<int>(i1)));
  const auto j2 = static_cast<std::size_t>(draw_index(columns, seed, static_cast<int>(j1)));
  const long long num = static_cast<long long>(t[i1][j1]) * t[i2][j2];
  // The receiving cells' counts after the move: sources 3 and 2, receivers 1 and 0 give rho 6 / 2
  // = 3.
  const long long den = (static_cast<long long>(t[i1][j2]) + 1) * (static_cast<long long>(t[i2][j1]) + 1);
  const double rho = static_cast<double>(num) / static_cast<double>(den);
  if (rho < 1.0) {
    const double u = ran3(&seed);
    // A rho of 0 means an empty source cell; testing it explicitly refuses the move even when u is
    // 0, so no count goes negative.
    if (u > rho || rho == 0.0) return 1.0;
  }
  --t[i1][j1];
  --t[i2][j2];
  ++t[i1][j2];
  ++t[i2][j1];
  return rho;
}
