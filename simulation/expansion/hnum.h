// Tables of H numbers for mismatch distributions under several classes of
// site rates: entry (i, j) is the probability that j mutational hits fall on
// exactly i distinct sites. A class of m equally fast sites has
//   H(0, 0) = 1, H(i, j) = (i H(i, j - 1) + (m - i + 1) H(i - 1, j - 1)) / m;
// the hits of several classes split among them binomially (multinomially)
// by their shares of the total rate, and the sites hit add up.
// Tajima (1996), Genetics 143: 1457-1465 (hits and differing sites).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// An H table read from a file or combined from the tables of rate classes.
class Ex_HNum {
public:
  // Reads "<prefix>H<n>.txt" (number of rows and columns, then each row
  // followed by a line starting with '*'). 1, or 0 after a log line.
  int create(int n, const std::string& prefix);
  // The same for the file <prefix><name>, built for n = 300 sites.
  int create(const std::string& name, const std::string& prefix);
  // Two rate classes of m1 and m2 sites (n = m1 + m2), the first r times as
  // fast: 200 columns, n + 2 rows.
  int create(int n, int m1, int m2, double r, const Ex_HNum& H1, const Ex_HNum& H2);
  // Three rate classes, relative rates r1, 1 and 1 / r2: 100 columns.
  int create(int n, int m1, int m2, int m3, double r1, double r2, const Ex_HNum& H1, const Ex_HNum& H2,
             const Ex_HNum& H3);
  // Frees the rows; safe on an empty table.
  void delete_H();

  // Entry (i, j); 0 outside the table.
  double at(int i, int j) const {
    return (i >= 0 && i < usedRows && j >= 0 && j < columns) ? rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
                                                             : 0.0;
  }
  // Reads a table from a stream, `what` naming it in the log lines.
  int read(std::istream& in, int n, const std::string& what);

  std::vector<std::vector<double>> rows;
  int allocatedRows = 0;
  int sites = 0;
  int columns = 1000;
  int usedRows = 0;

private:
  // Sizes the table for `nRows` rows of `nCols` zeros.
  void size_for(int n, int nRows, int nCols);
};

// The H numbers of one class of n equally fast sites, (n + 1) rows; column
// j holds the distribution of the sites hit by j hits.
class My_HNum {
public:
  void create(int n, int nCols = 1000);
  void delete_H() { rows.clear(); }
  double at(int i, int j) const {
    return (i >= 0 && i < static_cast<int>(rows.size()) && j >= 0 && j < static_cast<int>(rows[i].size()))
               ? rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
               : 0.0;
  }
  std::vector<std::vector<double>> rows;
};

// Binomial probabilities C(j, k) p^k (1 - p)^(j - k), from log factorials.
double binomial_probability(int j, int k, double p);

// The binomial probabilities of up to n trials: entry (i, j) = C(i, j)
// p^j (1 - p)^(i - j).
class Bin_pr {
public:
  void create(int n, double p);
  static double bin_prob(int n, int k, double p) { return binomial_probability(n, k, p); }
  double at(int i, int j) const;
  void delete_H() { rows.clear(); }
  std::vector<std::vector<double>> rows;
};

// The trinomial probabilities of up to n trials: entry (i, j, k) with
// i + j + k <= n is (i + j + k)! / (i! j! k!) p1^i p2^j p3^k.
class MULT_pr {
public:
  void create(int n, double p1, double p2, double p3);
  static double mult_nom_prob(int i, int j, int k, double p1, double p2, double p3);
  double at(int i, int j, int k) const;
  void delete_H() { table.clear(); }
  // table[i][j] holds the entries k = 0 .. n - i - j.
  std::vector<std::vector<std::vector<double>>> table;
};
