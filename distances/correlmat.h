// Simple and partial Mantel tests of a response distance matrix Y against
// one (X1) or two (X1, X2) explanatory matrices: the observed statistics
// over the cells below the diagonal, permutation tests that shuffle the rows
// and columns of Y together, and their result blocks.
#pragma once

#include <iosfwd>

#include "core/recmat.h"

// The results of one test; every run overwrites them.
struct MantelResults {
  double zY1 = 0, zY2 = 0, z12 = 0;
  double spY1 = 0, spY2 = 0, sp12 = 0;
  double bY1 = 0, bY2 = 0, bY1_2 = 0, bY2_1 = 0;
  double rY1 = 0, rY2 = 0, r12 = 0, rY1_2 = 0, rY2_1 = 0;
  double pY1 = 0, pY2 = 0, pY1_2 = 0, pY2_1 = 0;
  double betaY1 = 0, betaY2 = 0;
  double determination = 0, unexplained = 0;
  double meanY = 0, ssY = 0, meanX1 = 0, ssX1 = 0, meanX2 = 0, ssX2 = 0;
  int equalY1 = 0, largerY1 = 0, smallerY1 = 0;
  int equalY2 = 0, largerY2 = 0, smallerY2 = 0;
  int equalY1_2 = 0, largerY1_2 = 0, smallerY1_2 = 0;
  int equalY2_1 = 0, largerY2_1 = 0, smallerY2_1 = 0;
  int numPermutations = 0;  // of the last permutation test

  // Observed statistics; the index of every matrix is reset to the identity.
  void compute_correlation(RectMat& Y, RectMat& X1);
  void compute_correlation(RectMat& Y, RectMat& X1, RectMat& X2);

protected:
  // n permutations of Y against X1, comparing each Z with observedZ; nothing
  // is counted when rY1 is not a number.
  void permute_simple(RectMat& Y, const RectMat& X1, int n, double observedZ);
  // n permutations of Y for the four statistics of the partial test.
  void permute_partial(RectMat& Y, const RectMat& X1, const RectMat& X2, int n);
  // The correlation block; `wide` selects the label widths of the partial
  // block, `leadingBreak` the line break before the first label.
  void write_correlations(std::ostream& os, bool partial, bool wide, bool leadingBreak) const;
  // The significance block, the simple statistics named `nameY1`, `nameY2`.
  void write_p_values(std::ostream& os, bool partial, const char* nameY1, const char* nameY2) const;
};

// The statistics derived from the means, sums of squares and sums of
// products already in `r`: the simple test (Y, X1) and the partial test.
void mantel_simple_statistics(MantelResults& r);
void mantel_partial_statistics(MantelResults& r);

// Whether X1 and X2 are perfectly correlated (up to rounding), so that the
// partial statistics do not exist.
bool explanatory_collinear(double r12);

// Correlation of Y with A keeping B constant, from rYA, rYB and rAB.
double partial_correlation(double rYA, double rYB, double rAB);

// A value, or "N.A." when it is not a finite number.
void put_statistic(std::ostream& os, double value);

// The Mantel statistics on their own, with printers of their own; the
// permutation tests write no log lines.
class TCorrelMat : public MantelResults {
public:
  void compute_correlation(RectMat& Y, RectMat& X1);
  void compute_correlation(RectMat& Y, RectMat& X1, RectMat& X2);
  // The simple test against the Z kept by compute_correlation; returns pY1.
  double test_correlation(RectMat& Y, RectMat& X1, int n);
  void test_correlation(RectMat& Y, RectMat& X1, RectMat& X2, int n);

  void print_correlations(std::ostream& os) const;
  void print_correlations_2(std::ostream& os) const;
  void print_correlations_2sim(std::ostream& os, std::ostream& os2) const;
  void print_p_values(std::ostream& os) const;
  void print_p_values_2(std::ostream& os) const;
  void print_p_values_2sim(std::ostream& os, std::ostream& os2) const;
  // Worded one-tail report; `partial` for the test keeping X1 constant.
  void print_p_values_new(std::ostream& os, std::ostream& html, bool partial) const;

  int matrixNumber = 2;  // 3 after the partial statistics
};
