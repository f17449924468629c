/*
 * Builds and serves tables of probabilities for the number of sites reached by a given number of
 * mutational hits. An Ex_HNum is either parsed from text or mixed from the tables of two or three
 * rate classes; both ways lay out zeros first and then fill them in. A create() that fails returns
 * 0 with the table emptied, after which at() answers 0 throughout. The other classes work from
 * their arguments alone and never touch an Ex_HNum.
 */
#include "simulation/expansion/hnum.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include "core/mathfun.h"
#include "core/report.h"

namespace {

// A file's table may hold at most this many entries.
constexpr long long kMaxCells = 20'000'000;

void log_line(const std::string& text) {
  if (_AOS_) *_AOS_ << text << "\n";
}

}  // namespace

double binomial_probability(int j, int k, double p) {
  if (k < 0 || k > j) return 0.0;
  // The limits of p are settled before any logarithm: at p = 0 and k = 0 the general formula would
  // multiply 0 by log(0) and give NaN.
  if (p <= 0.0) return k == 0 ? 1.0 : 0.0;
  if (p >= 1.0) return k == j ? 1.0 : 0.0;
  const double lnC = static_cast<double>(factlnl(j) - factlnl(k) - factlnl(j - k));
  return std::exp(lnC + k * std::log(p) + (j - k) * std::log1p(-p));
}

// Leaves columns and sites as they were; usedRows = 0 alone makes at() return 0 for any index.
void Ex_HNum::delete_H() {
  rows.clear();
  allocatedRows = usedRows = 0;
}

void Ex_HNum::size_for(int n, int nRows, int nCols) {
  rows.assign(static_cast<std::size_t>(nRows), std::vector<double>(static_cast<std::size_t>(nCols), 0.0));
  allocatedRows = usedRows = nRows;
  columns = nCols;
  sites = n;
}

int Ex_HNum::read(std::istream& in, int n, const std::string& what) {
  long long nRows = 0, nCols = 0;
  if (!(in >> nRows >> nCols) || nRows <= 0 || nCols <= 0 || nRows * nCols > kMaxCells) {
    log_line("Hn: no valid matrix size in " + what + " for n=" + std::to_string(n));
    delete_H();
    return 0;
  }
  size_for(n, static_cast<int>(nRows), static_cast<int>(nCols));
  std::string line;
  for (int i = 0; i < nRows; ++i) {
    for (double& v : rows[static_cast<std::size_t>(i)])
      if (!(in >> v)) {
        log_line("Hn: matrix line separator not found " + std::to_string(n));
        delete_H();
        return 0;
      }
    // The first non-blank line after a row must start with '*', leading blanks aside. The last
    // separator may end the file without a newline, since getline still succeeds then.
    std::getline(in, line);  // the rest of the row's last line
    while (std::getline(in, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
    }
    if (!in || line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t\r")] != '*') {
      log_line("Hn: matrix line separator not found " + std::to_string(n));
      delete_H();
      return 0;
    }
  }
  return 1;
}

int Ex_HNum::create(int n, const std::string& prefix) {
  const std::string path = prefix + "H" + std::to_string(n) + ".txt";
  std::ifstream in(path);
  if (!in) {
    log_line("Hn input data file not found for n=" + std::to_string(n));
    delete_H();
    return 0;
  }
  return read(in, n, path);
}

int Ex_HNum::create(const std::string& name, const std::string& prefix) {
  const int n = 300;
  std::ifstream in(prefix + name);
  if (!in) {
    log_line("Hn input data file not found for n=" + std::to_string(n));
    delete_H();
    return 0;
  }
  return read(in, n, prefix + name);
}

namespace {

// Sites hit by j hits split between two classes, the first taking each hit
// with probability p: Σ_k Bin(k; j, p) Σ_i1 H1(i1, k) H2(i - i1, j - k).
void combine_two(Ex_HNum& out, const Ex_HNum& H1, const Ex_HNum& H2, double p) {
  std::vector<double> conv;
  for (int j = 0; j < out.columns; ++j) {
    const int maxI = std::min(j, out.usedRows - 1);
    for (int k = 0; k <= j; ++k) {
      // For j = 2 and p = 0.5 the weights are 0.25, 0.5 and 0.25, and k = 1 adds 0.5 * H1(1, 1) *
      // H2(1, 1) to row 2.
      const double w = binomial_probability(j, k, p);
      if (w == 0.0) continue;
      for (int i1 = 0; i1 <= std::min(k, maxI); ++i1) {
        const double h1 = H1.at(i1, k);
        if (h1 == 0.0) continue;
        for (int i2 = 0; i1 + i2 <= maxI && i2 <= j - k; ++i2)
          out.rows[static_cast<std::size_t>(i1 + i2)][static_cast<std::size_t>(j)] += w * h1 * H2.at(i2, j - k);
      }
    }
  }
}

}  // namespace

int Ex_HNum::create(int n, int m1, int m2, double r, const Ex_HNum& H1, const Ex_HNum& H2) {
  const double p = r * m1 / (r * m1 + m2);
  if (n < 0 || !(p >= 0.0 && p <= 1.0)) {
    if (_AOS_) *_AOS_ << "BinProb: index out of range (" << n << "," << p << ")\n";
    delete_H();
    return 0;
  }
  // H1 and H2 must be other tables than this one, because sizing wipes it before they are read.
  size_for(n, n + 2, 200);
  combine_two(*this, H1, H2, p);
  return 1;
}

int Ex_HNum::create(int n, int m1, int m2, int m3, double r1, double r2, const Ex_HNum& H1, const Ex_HNum& H2,
                    const Ex_HNum& H3) {
  // Scales the class rates to shares of 1: m1 = m2 = 100, m3 = 200 and r1 = r2 = 2 total 400,
  // giving 0.5, 0.25 and 0.25. The negated test below also rejects NaN shares.
  const double w = 1.0 / (r1 * m1 + m2 + m3 / r2);
  const double p1 = r1 * m1 * w, p2 = m2 * w, p3 = m3 * w / r2;
  if (!(std::fabs(p1 + p2 + p3 - 1.0) <= 1e-4) || p1 < 0 || p2 < 0 || p3 < 0 || n < 0) {
    log_line("Error in three rate function");
    delete_H();
    return 0;
  }
  // A multinomial split of the hits is a split between the third class and
  // the other two, then between the first two.
  Ex_HNum first2;
  first2.size_for(m1 + m2, m1 + m2 + 2, 100);
  if (p1 + p2 > 0.0) combine_two(first2, H1, H2, p1 / (p1 + p2));
  size_for(n, n + 2, 100);
  combine_two(*this, first2, H3, p1 + p2);
  return 1;
}

void My_HNum::create(int n, int nCols) {
  rows.assign(static_cast<std::size_t>(std::max(n, 0) + 1), std::vector<double>(static_cast<std::size_t>(nCols), 0.0));
  if (nCols > 0) rows[0][0] = 1.0;
  if (n <= 0) return;
  // Row i reads the finished row i - 1 and its own column j - 1, hence the loop order. For n = 2,
  // H(1, 2) = H(2, 2) = 0.5, so column 2 sums to 1.
  for (int i = 1; i <= n; ++i)
    for (int j = i; j < nCols; ++j)
      rows[i][j] = (i * rows[i][j - 1] + (n - i + 1) * rows[i - 1][j - 1]) / n;
}

void Bin_pr::create(int n, double p) {
  rows.assign(static_cast<std::size_t>(std::max(n, 0) + 1), {});
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= i; ++j) rows[static_cast<std::size_t>(i)].push_back(binomial_probability(i, j, p));
}

double Bin_pr::at(int i, int j) const {
  if (i < 0 || i >= static_cast<int>(rows.size()) || j < 0 || j > i) return 0.0;
  return rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

double MULT_pr::mult_nom_prob(int i, int j, int k, double p1, double p2, double p3) {
  if (i < 0 || j < 0 || k < 0) return 0.0;
  // A count of 0 contributes nothing even at p = 0, where 0 * log(0) would be NaN. A positive
  // count at p = 0 gives minus infinity, which exp turns into 0.
  const auto term = [](int m, double p) {
    if (m == 0) return 0.0;
    return p > 0.0 ? m * std::log(p) : -std::numeric_limits<double>::infinity();
  };
  const double lnC = static_cast<double>(factlnl(i + j + k) - factlnl(i) - factlnl(j) - factlnl(k));
  return std::exp(lnC + term(i, p1) + term(j, p2) + term(k, p3));
}

// Each level is only as long as its indices allow: for n = 2, table[0] holds rows of 3, 2 and 1
// entries.
void MULT_pr::create(int n, double p1, double p2, double p3) {
  table.assign(static_cast<std::size_t>(std::max(n, 0) + 1), {});
  for (int i = 0; i <= n; ++i) {
    table[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(n - i + 1));
    for (int j = 0; i + j <= n; ++j)
      for (int k = 0; i + j + k <= n; ++k)
        table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].push_back(mult_nom_prob(i, j, k, p1, p2, p3));
  }
}

double MULT_pr::at(int i, int j, int k) const {
  if (i < 0 || j < 0 || k < 0 || i >= static_cast<int>(table.size())) return 0.0;
  const auto& row = table[static_cast<std::size_t>(i)];
  if (j >= static_cast<int>(row.size()) || k >= static_cast<int>(row[static_cast<std::size_t>(j)].size())) return 0.0;
  return row[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
}
