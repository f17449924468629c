// Expected mismatch distribution after a sudden expansion.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
//
// F_i(θ) = θ^i / (θ + 1)^(i + 1) is the share of pairs with i differences in
// a population at equilibrium. A population that grew from θ0 to θ1 τ units
// of mutational time ago has the share
//   F_i(θ1) + exp(-τ (θ1 + 1) / θ1) Σ_{j=0..i} τ^j / j! [F_{i-j}(θ0) - F_{i-j}(θ1)].
#pragma once

#include <limits>
#include <vector>

// θ^k / (θ + 1)^(k + 1), the powers taken directly; as (θ / (θ + 1))^k / (θ + 1)
// when they overflow.
double equilibrium_mismatch(int k, double theta);

// F_k(θ) for k = 0 .. count - 1 into out, each class from the one before:
// F_0 = 1 / (θ + 1), F_k = F_{k-1} θ / (θ + 1). No power overflows; class k
// differs from equilibrium_mismatch by at most about k units in the last
// place (one rounding per step).
void equilibrium_mismatch_row(double theta, int count, double* out);

// τ^j / j! as exp(j ln τ - ln j!), the log factorial in extended precision
// and the difference rounded to double before the exponential.
double tau_weight(int j, double tau);

// Share of class i after the expansion; tau > 0 and theta1 > 0.
double sudden_expansion_mismatch(int i, double theta0, double theta1, double tau);

// The shares of classes 0 .. count - 1 at one point, each within rounding
// of sudden_expansion_mismatch: the powers are built
// along the classes, the weights and log factorials of a point are computed
// once and shared by every class, and those of a
// parameter that did not change since the last point are kept (a pattern
// search moves one parameter at a time). The working storage is kept
// between calls, so a search allocates only while the classes grow.
class SuddenExpansionCurve {
public:
  void evaluate(double theta0, double theta1, double tau, int count, double* out);

private:
  // Values of one parameter for classes 0 .. count - 1.
  struct Row {
    double param = 0.0;
    int count = 0;
    std::vector<double> values;
  };
  // The row of `param`, recomputed by fill(k, param) unless it is current.
  template <class Fill>
  const double* row(Row& r, double param, int count, Fill fill);

  std::vector<long double> lnFact_;  // ln j!
  Row weight_;                       // τ^j / j!
  Row eq0_;                          // F_k(θ0)
  Row eq1_;                          // F_k(θ1)
  std::vector<double> diff_;         // F_k(θ0) - F_k(θ1)
  double decay_ = std::numeric_limits<double>::quiet_NaN();  // exp(-τ (θ1 + 1) / θ1)
  double decayTau_ = 0.0, decayTheta1_ = 0.0;
};
