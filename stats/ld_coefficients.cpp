// Lewontin (1964) Genetics 49:49-67 for D'; Hill and Robertson (1968) Theor Appl Genet 38:226-231 for r^2.
#include "stats/ld_coefficients.h"

#include <algorithm>
#include <cmath>

#include "core/mathfun.h"

// The margins must be complete before a cell can be standardised, hence two passes over the table;
// p and q are the row and column totals over N.
LdCoefficients ld_coefficients(const std::vector<std::vector<int>>& counts, int rows, int columns) {
  LdCoefficients t;
  t.rows = rows;
  t.columns = columns;
  // A negative dimension is clamped to 0, since its cast to size_t would ask for a huge vector.
  t.rowTotals.assign(static_cast<std::size_t>(std::max(rows, 0)), 0);
  t.columnTotals.assign(static_cast<std::size_t>(std::max(columns, 0)), 0);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const long n = counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      t.rowTotals[static_cast<std::size_t>(i)] += n;
      t.columnTotals[static_cast<std::size_t>(j)] += n;
      t.N += n;
    }
  const double N = static_cast<double>(t.N);
  for (long n : t.rowTotals) t.p.push_back(t.N > 0 ? n / N : 0.0);
  for (long n : t.columnTotals) t.q.push_back(t.N > 0 ? n / N : 0.0);
  t.cells.resize(static_cast<std::size_t>(std::max(rows, 0) * std::max(columns, 0)));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const double p = t.p[static_cast<std::size_t>(i)];
      const double q = t.q[static_cast<std::size_t>(j)];
      LdCell& c = t.cells[static_cast<std::size_t>(i * columns + j)];
      const double n = counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      c.expected = p * q * N;
      c.D = t.N > 0 ? n / N - p * q : 0.0;
      // The largest |D| these margins allow for the sign of D. With p = 0.6, q = 0.5 and a cell
      // frequency of 0.4, D is 0.1, Dmax is min(0.2, 0.3) = 0.2 and D' is 0.5.
      c.Dmax = c.D > 0.0 ? std::min((1.0 - p) * q, p * (1.0 - q)) : std::min(p * q, (1.0 - p) * (1.0 - q));
      if (c.hasDprime()) {
        c.Dprime = c.D / c.Dmax;
        t.globalDprime += p * q * std::fabs(c.Dprime);
      }
      const double v = p * (1.0 - p) * q * (1.0 - q);
      // v is 0 when either allele is absent or fixed; the cell then keeps its defaults and adds
      // nothing to globalR2.
      if (v > 0.0) {
        c.r = c.D / std::sqrt(v);
        c.r2 = c.D * c.D / v;
        c.chi2 = c.r2 * N;
        c.P = Prob_of_chi_sq(1.0f, static_cast<float>(c.chi2));
      }
      t.globalR2 += p * q * c.r2;
    }
  return t;
}
