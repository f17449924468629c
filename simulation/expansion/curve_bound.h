// Lower bounds of the least-squares misfit of the expansion curves over a
// box of parameters, from the range of each class's share there.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
//
// Both curves have the form
//   e_i = θ1^i / (θ1 + c)^(i + 1) + a X_i(φ) - b X_i(ρ),
//   X_i(r) = r X_(i-1)(r) + P_i(τ),  P_i(τ) = e^-τ τ^i / i!,  ρ = θ1 / (θ1 + c),
// every coefficient positive: the sudden curve with c = 1, a = e^(-τ/θ1) /
// (θ0 + 1), b = e^(-τ/θ1) / (θ1 + 1), φ = θ0 / (θ0 + 1); the spatial curve
// with c = 1 + M, a = (M + e^(-(1 + M) τ / θ1)) / ((1 + M)(1 + θ0)), b =
// e^(-(1 + M) τ / θ1) / (θ1 + M + 1). Over a box each term lies between the
// values its factors take at the box's corners (the head rises in θ1 up to
// θ1 = i c and falls beyond it, P_i rises in τ up to τ = i), so each class
// adds at least the squared distance of its observed share from that range.
#pragma once

#include <array>
#include <vector>

// The ranges of a curve's coefficients over a box, each [low, high].
struct CurveRanges {
  std::array<double, 2> theta1, c, a, b, phi, tau;
};

// The coefficient ranges of the curves over a box of their parameters, each
// parameter's range [low, high] (θ0, θ1, τ; θ0, θ1, M, τ).
CurveRanges sudden_ranges(const std::array<double, 2>& theta0, const std::array<double, 2>& theta1,
                          const std::array<double, 2>& tau);
CurveRanges spatial_ranges(const std::array<double, 2>& theta0, const std::array<double, 2>& theta1,
                           const std::array<double, 2>& migration, const std::array<double, 2>& tau);

class CurveBound {
public:
  // Whether Σ_i (e_i - y_i)² over classes 0 .. count - 1 exceeds `than`
  // wherever the coefficients lie in `ranges`, the sums as computed
  // included: each distance is taken shorter by the rounding of its share.
  bool exceeds(const CurveRanges& ranges, const double* y, int count, double than);

private:
  // ln i!, P_i(i) and i^i / (i + 1)^(i + 1), the peaks of the weights and
  // the heads, for classes 0 .. count - 1.
  void prepare(int count);
  std::vector<double> lnFact_, weightPeaks_, headPeaks_;
  std::vector<double> atLow_, atHigh_;  // P_i at the ends of τ's range
};
