// Disequilibrium coefficients of a two-locus table of gamete counts: D,
// D' = D/Dmax, r and r^2, the 1 d.f. chi-square of every allele pair and the
// table-wide D' and r^2.
#pragma once

#include <vector>

struct LdCell {
  double expected = 0.0;  // p q N
  double D = 0.0;
  double Dmax = 0.0;
  double Dprime = 0.0;    // meaningful only when Dmax > 0
  double r = 0.0;
  double r2 = 0.0;
  double chi2 = 0.0;
  double P = 1.0;
  bool hasDprime() const { return Dmax > 0.0; }
};

struct LdCoefficients {
  int rows = 0;
  int columns = 0;
  long N = 0;
  std::vector<long> rowTotals, columnTotals;
  std::vector<double> p, q;
  std::vector<LdCell> cells;  // row by row
  double globalDprime = 0.0;  // sum over cells with Dmax > 0 of p q |D'|
  double globalR2 = 0.0;      // sum over cells of p q r^2

  const LdCell& at(int i, int j) const { return cells[static_cast<std::size_t>(i * columns + j)]; }
  const LdCell& last() const { return cells.back(); }
};

// Counts in counts[i][j] for i < rows, j < columns (further cells ignored).
// A pair with an allele of frequency 0 or 1 has r, r^2 and chi-square 0 and
// P 1 (nothing to standardise by); an empty table gives all zeros.
LdCoefficients ld_coefficients(const std::vector<std::vector<int>>& counts, int rows, int columns);
