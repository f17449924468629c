/*
 * Computes simple and partial Mantel tests and prints their results. A run starts with
 * compute_correlation, which indexes the matrices, gathers means, sums of squares and cross
 * products into MantelResults and derives regressions and correlations from them. The permutation
 * step then reshuffles Y and counts how the recomputed statistics compare with the observed ones,
 * so it relies on those fields and must come second. The printers work from the stored fields
 * alone. A statistic that cannot be computed stays non-finite, which switches off its counting,
 * makes its p-value NaN and prints as N.A.
 */
#include "distances/correlmat.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>
#include <vector>
#include <limits>
#include <ostream>

// Partial Mantel tests: Smouse, Long & Sokal, Systematic Zoology 35 (1986).

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts one permuted value against the observed one; a comparison with a
// value that is not a number counts as equal.
void count(double observed, double permuted, int& smaller, int& equal, int& larger) {
  // Both comparisons are false when either value is NaN, so such a permutation lands in equal.
  // Since p_value subtracts only the smaller ones, it then raises the p-value rather than lowering
  // it.
  if (observed > permuted)
    ++smaller;
  else if (observed < permuted)
    ++larger;
  else
    ++equal;
}

// Share of permutations at least as large as the observed value.
double p_value(int smaller, int n, bool tested) { return tested ? 1.0 - static_cast<double>(smaller) / n : kNaN; }

// Must run before products are taken: the index may still be shuffled from an earlier permutation
// test, and the callers copy the mean and ssx computed here.
void prepare(RectMat& m) {
  m.create_index();
  m.compute_SSX();
}

}  // namespace

// Tests for infinity as well as NaN, because dividing by a zero sum of squares can give either:
// 0/0 is NaN, 3/0 is infinite.
void put_statistic(std::ostream& os, double value) {
  if (std::isfinite(value))
    os << value;
  else
    os << "N.A.";
}

// With rYA = 0.5, rYB = 0.4 and rAB = 0.5 this is (0.5 - 0.2) / sqrt(0.84 * 0.75), about 0.378. If
// either correlation with B is exactly 1 or -1 the denominator is zero and the result is not
// finite.
double partial_correlation(double rYA, double rYB, double rAB) {
  return (rYA - rAB * rYB) / std::sqrt((1 - rYB * rYB) * (1 - rAB * rAB));
}

// With a single explanatory matrix the standardized slope equals the correlation. For example spY1
// = 3, ssY = 4 and ssX1 = 9 give rY1 = 3 / 6 = 0.5, determination 0.25 and unexplained 0.75.
void mantel_simple_statistics(MantelResults& r) {
  r.bY1 = r.spY1 / r.ssX1;
  r.rY1 = r.spY1 / std::sqrt(r.ssY * r.ssX1);
  r.betaY1 = r.rY1;
  r.determination = r.rY1 * r.rY1;
  r.unexplained = 1 - r.determination;
}

void mantel_partial_statistics(MantelResults& r) {
  r.bY1 = r.spY1 / r.ssX1;
  r.bY2 = r.spY2 / r.ssX2;
  // The order matters: each partial slope needs the simple slope of the other matrix. With ssX1 =
  // ssX2 = 4, sp12 = 2, spY1 = 3 and spY2 = 2, bY2 is 0.5 and bY1_2 is (3 - 1) / (4 - 1), about
  // 0.667.
  r.bY1_2 = (r.spY1 - r.bY2 * r.sp12) / (r.ssX1 - r.sp12 * r.sp12 / r.ssX2);
  r.bY2_1 = (r.spY2 - r.bY1 * r.sp12) / (r.ssX2 - r.sp12 * r.sp12 / r.ssX1);
  r.rY1 = r.spY1 / std::sqrt(r.ssY * r.ssX1);
  r.rY2 = r.spY2 / std::sqrt(r.ssY * r.ssX2);
  r.r12 = r.sp12 / std::sqrt(r.ssX1 * r.ssX2);
  r.rY1_2 = partial_correlation(r.rY1, r.rY2, r.r12);
  r.rY2_1 = partial_correlation(r.rY2, r.rY1, r.r12);
  // Has to be checked first, because the betas divide by 1 - r12^2.
  if (!explanatory_collinear(r.r12)) {
    const double independence = 1 - r.r12 * r.r12;
    // For rY1 = 0.5, rY2 = 0.4 and r12 = 0.5 the betas are 0.3 / 0.75 = 0.4 and 0.15 / 0.75 = 0.2,
    // and the determination is 0.16 + 0.04 + 0.08 = 0.28.
    r.betaY1 = (r.rY1 - r.r12 * r.rY2) / independence;
    r.betaY2 = (r.rY2 - r.rY1 * r.r12) / independence;
    r.determination = r.betaY1 * r.betaY1 + r.betaY2 * r.betaY2 + 2 * r.betaY1 * r.betaY2 * r.r12;
    r.unexplained = 1 - r.determination;
  } else {
    // X1 and X2 carry the same information: nothing can be kept constant.
    r.bY1_2 = r.bY2_1 = r.rY1_2 = r.rY2_1 = kNaN;
    // This branch never computes the betas, so without the assignment values from an earlier run
    // would be printed as if they belonged to this one.
    r.betaY1 = r.betaY2 = r.determination = r.unexplained = kNaN;
  }
}

bool explanatory_collinear(double r12) {
  // Matrices equal up to a linear map give 1 - r12^2 of the order of the
  // rounding error rather than 0.
  constexpr double kRounding = 1e-12;
  // The negated form also returns true for a NaN r12, which a matrix of identical cells produces;
  // a plain "<=" would return false there. An r12 of 0.999 leaves about 0.002 and is not
  // collinear.
  return !(1 - r12 * r12 > kRounding);
}

// Writes only the fields of Y and X1. Those of X2 keep what an earlier partial run stored, which
// is why the printers take a flag saying which set to show.
void MantelResults::compute_correlation(RectMat& Y, RectMat& X1) {
  prepare(Y);
  prepare(X1);
  meanY = Y.mean, ssY = Y.ssx, meanX1 = X1.mean, ssX1 = X1.ssx;
  spY1 = Y.sum_of_products(X1);
  zY1 = Y.z;
  mantel_simple_statistics(*this);
}

void MantelResults::compute_correlation(RectMat& Y, RectMat& X1, RectMat& X2) {
  prepare(Y);
  prepare(X1);
  prepare(X2);
  meanY = Y.mean, ssY = Y.ssx, meanX1 = X1.mean, ssX1 = X1.ssx, meanX2 = X2.mean, ssX2 = X2.ssx;
  spY1 = Y.sum_of_products(X1);
  // sum_of_products leaves its Z in the matrix it is called on, so each Z is copied before the
  // next product replaces it. The last one is read from X1, not Y.
  zY1 = Y.z;
  spY2 = Y.sum_of_products(X2);
  zY2 = Y.z;
  sp12 = X1.sum_of_products(X2);
  z12 = X1.z;
  mantel_partial_statistics(*this);
}

// Comparing Z is enough for the simple test: shuffling Y only reorders its cells, so means and
// sums of squares stay fixed and the correlation rises and falls with Z. Requires n of at least 1,
// which the test_correlation methods check.
void MantelResults::permute_simple(RectMat& Y, const RectMat& X1, int n, double observedZ) {
  equalY1 = largerY1 = smallerY1 = 0;
  // An observed correlation that is not a number has nothing to compare.
  const bool tested = std::isfinite(rY1);
  if (tested) {
    for (int i = 0; i < n; ++i) {
      Y.permute_index();
      count(observedZ, Y.computeZ(X1), smallerY1, equalY1, largerY1);
    }
  }
  // With n = 1000 and 970 smaller values the result is 1 - 0.97 = 0.03; ties therefore count as at
  // least as large.
  pY1 = p_value(smallerY1, n, tested);
}

void MantelResults::permute_partial(RectMat& Y, const RectMat& X1, const RectMat& X2, int n) {
  equalY1 = largerY1 = smallerY1 = equalY2 = largerY2 = smallerY2 = 0;
  equalY1_2 = largerY1_2 = smallerY1_2 = equalY2_1 = largerY2_1 = smallerY2_1 = 0;
  // Each statistic has its own flag because one can fail alone: when X2 has identical cells, rY2
  // and both partial correlations are lost but rY1 can still be tested.
  const bool t1 = std::isfinite(rY1), t2 = std::isfinite(rY2);
  const bool t12 = std::isfinite(rY1_2), t21 = std::isfinite(rY2_1);
  if (t1 || t2 || t12 || t21) {
    for (int i = 0; i < n; ++i) {
      Y.permute_index();
      const double sp1 = Y.sum_of_products(X1);
      const double z1 = Y.z;
      const double sp2 = Y.sum_of_products(X2);
      const double z2 = Y.z;
      // The observed sums of squares, and r12 below, are reused because permuting Y changes
      // neither its set of cells nor the two explanatory matrices.
      const double r1 = sp1 / std::sqrt(ssY * ssX1);
      const double r2 = sp2 / std::sqrt(ssY * ssX2);
      if (t1) count(zY1, z1, smallerY1, equalY1, largerY1);
      if (t2) count(zY2, z2, smallerY2, equalY2, largerY2);
      // The partial statistics are compared as correlations, not as Z, since each depends on both
      // products of the same permutation.
      if (t12) count(rY1_2, partial_correlation(r1, r2, r12), smallerY1_2, equalY1_2, largerY1_2);
      if (t21) count(rY2_1, partial_correlation(r2, r1, r12), smallerY2_1, equalY2_1, largerY2_1);
    }
  }
  pY1 = p_value(smallerY1, n, t1);
  pY2 = p_value(smallerY2, n, t2);
  pY1_2 = p_value(smallerY1_2, n, t12);
  pY2_1 = p_value(smallerY2_1, n, t21);
}

namespace {

// One line for every cause of an observed statistic that is not a number:
// a matrix of identical cells, or two matrices perfectly correlated.
void write_not_possible(std::ostream& os, const MantelResults& r, bool partial) {
  const bool any = !std::isfinite(r.rY1) ||
                   (partial && !(std::isfinite(r.rY2) && std::isfinite(r.rY1_2) && std::isfinite(r.rY2_1)));
  if (!any) return;
  std::vector<std::string> lines;
  auto add = [&lines](const std::string& text) {
    if (std::find(lines.begin(), lines.end(), text) == lines.end()) lines.push_back(text);
  };
  const std::string identical = "Test not possible: matrix ";
  const std::string correlated = "Test not possible: matrices ";
  if (r.ssY == 0) add(identical + "Y has identical cells");
  if (r.ssX1 == 0) add(identical + "X1 has identical cells");
  if (partial && r.ssX2 == 0) add(identical + "X2 has identical cells");
  // Perfect correlation is considered only when no matrix is constant. A constant matrix makes its
  // correlations NaN, and the negated tests below would then report it as perfectly correlated
  // too.
  if (lines.empty() && partial) {
    if (explanatory_collinear(r.r12)) add(correlated + "X1 and X2 are perfectly correlated");
    if (!(1 - r.rY1 * r.rY1 > 0)) add(correlated + "Y and X1 are perfectly correlated");
    if (!(1 - r.rY2 * r.rY2 > 0)) add(correlated + "Y and X2 are perfectly correlated");
  }
  // Reached when none of the known causes applies, for instance in a simple test whose input cells
  // hold NaN.
  if (lines.empty()) add("Test not possible: a statistic is not a finite number");
  for (const std::string& line : lines) os << "\n" << line;
}

}  // namespace

namespace {

// "\n" (breaks times), the label padded to `width`, ": " and the value.
void line(std::ostream& os, int breaks, const char* label, int width, double value) {
  for (int i = 0; i < breaks; ++i) os << '\n';
  // setw holds for one output only, while left stays in force, so right is restored for the
  // numbers written afterwards.
  os << std::left << std::setw(width) << label << std::right << ": ";
  put_statistic(os, value);
}

void count_line(std::ostream& os, const std::string& label, int value) {
  os << '\n' << std::left << std::setw(34) << label << std::right << ": " << value;
}

}  // namespace

void MantelResults::write_correlations(std::ostream& os, bool partial, bool wide, bool leadingBreak) const {
  os << std::fixed << std::setprecision(6);
  const int first = leadingBreak ? 1 : 0;
  if (!partial) {
    // The narrow simple block uses two label widths, 35 above and 33 for the coefficients; the
    // wide one uses 34 throughout, matching the partial block.
    const int top = wide ? 34 : 35, bottom = wide ? 34 : 33;
    line(os, first, "Mean value Y", top, meanY);
    line(os, 1, "Sums of squares Y", top, ssY);
    line(os, 1, "Mean value  X1", top, meanX1);
    line(os, 1, "Sums of squares X1", top, ssX1);
    line(os, 1, "ZY1", top, zY1);
    line(os, 1, "Sum of products (SP(Y,X1))", top, spY1);
    line(os, 2, "Regression coefficient (bY1)", bottom, bY1);
    line(os, 2, "Correlation coefficient (rY1)", bottom, rY1);
    line(os, 2, "Determination of Y by X1(%)", bottom, determination);
  } else {
    line(os, first, "Mean value Y", 34, meanY);
    line(os, 1, "Sums of squares Y", 34, ssY);
    line(os, 1, "Mean value  X1", 34, meanX1);
    line(os, 1, "Sums of squares X1", 34, ssX1);
    line(os, 1, "Mean value  X2", 34, meanX2);
    line(os, 1, "Sums of squares X2", 34, ssX2);
    line(os, 1, "ZY1", 34, zY1);
    line(os, 1, "ZY2", 34, zY2);
    line(os, 1, "Z12", 34, z12);
    line(os, 1, "Sum of products (SP(Y,X1))", 34, spY1);
    line(os, 1, "Sum of products (SP(Y,X2))", 34, spY2);
    line(os, 1, "Sum of products (SP(X1,X2))", 34, sp12);
    line(os, 2, "Regression coefficient (bY1)", 34, bY1);
    line(os, 1, "Regression coefficient (bY2)", 34, bY2);
    line(os, 1, "Partial regression  (bY1_2)", 34, bY1_2);
    line(os, 1, "Partial regression  (bY2_1)", 34, bY2_1);
    line(os, 2, "Correlation coefficient (rY1)", 34, rY1);
    line(os, 1, "Correlation coefficient (rY2)", 34, rY2);
    line(os, 1, "Correlation coefficient (r12)", 34, r12);
    line(os, 1, "Partial correlation  (rY1_2)", 34, rY1_2);
    line(os, 1, "Partial correlation  (rY2_1)", 34, rY2_1);
    // Half of the joint term goes to each matrix so that the two shares add up to the total: betas
    // 0.4 and 0.2 with r12 = 0.5 give 0.20 + 0.08 = 0.28. A share can be negative.
    const double shared = betaY1 * betaY2 * r12;
    line(os, 2, "Determination of Y by X1(%)", 34, betaY1 * betaY1 + shared);
    line(os, 1, "Determination of Y by X2(%)", 34, betaY2 * betaY2 + shared);
    line(os, 1, "Total determination of Y (%)", 34, determination);
    line(os, 1, "Unexplained variance of Y (%)", 34, unexplained);
  }
  write_not_possible(os, *this, partial);
  os << "\n" << std::endl;
}

void MantelResults::write_p_values(std::ostream& os, bool partial, const char* nameY1, const char* nameY2) const {
  if (numPermutations == 0) return;
  os << std::fixed << std::setprecision(6);
  os << "\n\nSignificance testing (" << numPermutations << " permutations for Mantel test)";
  os << "\n====================";
  auto group = [&os](const std::string& name, double p, int smaller, int equal, int larger) {
    os << '\n';
    // The concatenated string lives until the end of the full expression, so the pointer stays
    // valid during the call.
    line(os, 1, ("P(" + name + " rand >= " + name + " obs)").c_str(), 34, p);
    // A statistic that could not be tested has no counts.
    if (!std::isfinite(p)) return;
    count_line(os, "No. of smaller rand " + name, smaller);
    count_line(os, "No. of equal rand " + name, equal);
    count_line(os, "No. of larger rand " + name, larger);
  };
  group(nameY1, pY1, smallerY1, equalY1, largerY1);
  if (partial) {
    group(nameY2, pY2, smallerY2, equalY2, largerY2);
    group("rY1_2", pY1_2, smallerY1_2, equalY1_2, largerY1_2);
    group("rY2_1", pY2_1, smallerY2_1, equalY2_1, largerY2_1);
  }
  os << "\n" << std::endl;
}

// ------------------------------------------------------------------ TCorrelMat

void TCorrelMat::compute_correlation(RectMat& Y, RectMat& X1) {
  // The qualified name is needed because this method hides the base one; unqualified, it would
  // call itself. matrixNumber then tells the printers which block applies.
  MantelResults::compute_correlation(Y, X1);
  matrixNumber = 2;
}

void TCorrelMat::compute_correlation(RectMat& Y, RectMat& X1, RectMat& X2) {
  MantelResults::compute_correlation(Y, X1, X2);
  matrixNumber = 3;
}

double TCorrelMat::test_correlation(RectMat& Y, RectMat& X1, int n) {
  // Without permutations the counts, p-value and numPermutations of any earlier test are kept.
  if (n < 1) return pY1;
  numPermutations = n;
  permute_simple(Y, X1, n, zY1);
  return pY1;
}

void TCorrelMat::test_correlation(RectMat& Y, RectMat& X1, RectMat& X2, int n) {
  if (n < 1) return;
  numPermutations = n;
  permute_partial(Y, X1, X2, n);
}

void TCorrelMat::print_correlations(std::ostream& os) const { write_correlations(os, matrixNumber == 3, true, false); }

void TCorrelMat::print_correlations_2(std::ostream& os) const {
  os << std::fixed << std::setprecision(6);
  line(os, 0, "Regression coefficient (bY1)", 34, bY1);
  line(os, 1, "Correlation coefficient (rY1)", 34, rY1);
  line(os, 1, "Determination of Y by X1(%)", 34, determination);
  os << std::endl;
}

// The second stream gets one tab-separated row per call, holding slope, correlation and
// determination without labels.
void TCorrelMat::print_correlations_2sim(std::ostream& os, std::ostream& os2) const {
  print_correlations_2(os);
  os2 << std::fixed << std::setprecision(6);
  put_statistic(os2, bY1);
  os2 << '\t';
  put_statistic(os2, rY1);
  os2 << '\t';
  put_statistic(os2, determination);
  os2 << std::endl;
}

void TCorrelMat::print_p_values(std::ostream& os) const { write_p_values(os, matrixNumber == 3, "ZY1", "ZY2"); }

void TCorrelMat::print_p_values_2(std::ostream& os) const {
  os << std::fixed << std::setprecision(6) << "Significance level: p=";
  put_statistic(os, pY1);
  os << " (" << numPermutations << " random permutations)" << std::endl;
}

void TCorrelMat::print_p_values_2sim(std::ostream& os, std::ostream& os2) const {
  print_p_values_2(os);
  print_p_values_2(os2);
}

void TCorrelMat::print_p_values_new(std::ostream& os, std::ostream& html, bool partial) const {
  const double r = partial ? rY2_1 : rY1;
  const double p = partial ? pY2_1 : pY1;
  const int smaller = partial ? smallerY2_1 : smallerY1;
  const int equal = partial ? equalY2_1 : equalY1;
  const int larger = partial ? largerY2_1 : largerY1;
  // Both streams get the same text; only the less-than sign differs, as HTML needs it escaped.
  for (int form = 0; form < 2; ++form) {
    std::ostream& out = form == 0 ? os : html;
    const char* less = form == 0 ? "<" : "&lt;";
    out << std::fixed << std::setprecision(6);
    out << (partial ? "Correlation between d_gen and d_geo modified, with d_geo kept constant: r = "
                    : "Correlation between d_gen and d_geo: r = ");
    put_statistic(out, r);
    out << "\nPercentage of variance explained: ";
    // The stored determination is a fraction, so 0.25 prints as 25.000000.
    put_statistic(out, 100 * determination);
    out << " %\nNumber of random Z " << less << " observed Z: " << smaller;
    out << "\nNumber of random Z = observed Z: " << equal;
    out << "\nNumber of random Z > observed Z: " << larger;
    out << "\n(the observed comparison is not counted)";
    out << "\np[random Z >= observed Z] = ";
    put_statistic(out, p);
    out << std::endl;
  }
}
