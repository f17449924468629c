// Expected mismatch distribution after a range (spatial) expansion in an
// infinite-island model.
// Ray, Currat and Excoffier (2003), Mol. Biol. Evol. 20: 76-86; Excoffier (2004), Mol. Ecol. 13: 853-864.
//
// θ1 is the theta of a deme after the expansion, θ0 the theta before it, M
// the number of migrants a deme exchanges and τ the age of the expansion.
// With A = θ1 + M + 1, the share of pairs with i differences is
//   θ1^i / A^(i+1) + Q Σ_{k=0..i} (θ0 / (1 + θ0))^k τ^(i-k) / (i-k)!
//                  - (E / A) Σ_{k=0..i} τ^k / k! (θ1 / A)^(i-k),
//   Q = e^-τ (M + e^(-(1 + M) τ / θ1)) / ((1 + M)(1 + θ0)),  E = e^(-A τ / θ1).
// Every term is the exponential of a sum of logarithms, E and Q among them,
// so a product such as E Σ τ^k / k!, of order 1 where E alone underflows,
// is left out only where it underflows itself; e^(-(1 + M) τ / θ1) is
// dropped beside M once its exponent reaches 300. The model of one deme
// size is this one at θ0 = θ1.
#pragma once

#include <limits>
#include <vector>

struct SpatialPoint {
  double theta0;
  double theta1;
  double migration;
  double tau;
};

// Share of class i; every parameter > 0.
double spatial_expansion_mismatch(int i, const SpatialPoint& p);

// The shares of classes 0 .. count - 1 at one point, each within rounding
// of spatial_expansion_mismatch, in time linear in the classes. With the
// weights p_j = e^-τ τ^j / j!, Q = e^-τ Q' and E = e^-τ g:
//   F(i) = (θ1 / A)^i / A + Q' S_i - (g / A) U_i,
//   S_i = Σ_k (θ0 / (1 + θ0))^k p_(i-k) = (θ0 / (1 + θ0)) S_(i-1) + p_i,
//   U_i = Σ_k p_k (θ1 / A)^(i-k) = (θ1 / A) U_(i-1) + p_i.
// The weights are at most 1 and g = e^(-(1 + M) τ / θ1), so nothing
// overflows at any τ.
class SpatialExpansionCurve {
public:
  void evaluate(const SpatialPoint& p, int count, double* out);
  // Σ_i (F(i) - y_i)² over classes 0 .. count - 1, the residuals into r,
  // equal to the sum of evaluate()'s shares less y taken class after class
  // where below `bound`; once the sum over whole fours of classes reaches
  // it, that sum, r in part: a point only compared with a lower one.
  double bounded_sum(const SpatialPoint& p, int count, const double* y, double bound, double* r);

private:
  // The weights p_j at τ, and e^-x: a local fit's differences and a
  // basin's approach take runs of points of one τ and of one x (the late
  // exponent), which reuse those of the point before.
  const double* weights(double tau, int count);
  double exp_minus(double x);

  std::vector<double> lnFact_;  // ln k!
  std::vector<double> weights_;
  double weightsTau_ = std::numeric_limits<double>::quiet_NaN();
  double late_ = 0.0, lateExponent_ = std::numeric_limits<double>::quiet_NaN();
};
