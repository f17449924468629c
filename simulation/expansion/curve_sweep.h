// Sums of squares of the expansion curves at every τ of a screen at once.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
//
// Both expansion curves have the form
//   e_i = h ρ^i + α X_i(φ) - β X_i(ρ),  X_i(r) = r X_(i-1)(r) + P_i(τ),
// with P_i(τ) = e^-τ τ^i / i!: the weights depend on τ alone, X(φ) on τ and
// the ancestral θ alone, and only h, ρ, α and β on the rest of the point.
// Along the τ axis of a screen the weights are computed once per τ, the
// sums X(φ) once per ancestral θ, and each point costs one recurrence,
// its classes run for up to sixteen values of τ side by side.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

class CurveSweep {
public:
  // The τ axis of the screen and the observed shares of classes
  // 0 .. count - 1.
  void set_taus(const std::vector<double>& taus, const double* observed, int count);
  // a e^(τ rate) at every τ of the axis into first (taus() values) and,
  // unless second is null, b e^(τ rate) into second; e^(τ rate) within
  // about an ulp, 0 where τ rate < -746, four at a time.
  void exps(double rate, double a, double* first, double b = 1.0, double* second = nullptr) const;
  // X(φ) at every τ of the axis.
  void set_fixed_ratio(double phi);
  int taus() const { return static_cast<int>(taus_.size()); }
  // The values of α and β that sums() reads: taus() rounded up to a
  // multiple of 4.
  int lanes() const { return lanes_; }
  double tau(int t) const { return taus_[static_cast<std::size_t>(t)]; }
  // Σ_i (e_i - observed_i)² at each τ of the axis into out (taus() values),
  // α and β one per τ, read in place as lanes() values each, those past
  // the last τ 0; infinity where a sum is not finite. Once reach() is
  // set, a sum above it times the lowest sum given since may be left at any
  // value above that: a screen's basins lie within such a reach of its
  // lowest point, and the partial sums over the classes only grow.
  void sums(double h, double rho, const double* alpha, const double* beta, double* out);
  // Sets the reach (infinity: every sum in full) and forgets the sums given.
  void set_reach(double factor);
  // The reach times the lowest sum given since it was set (infinity
  // before): a sum beyond it may be left at any value above it.
  double cut() const;

private:
  // lanes_: the number of τ rounded up to a multiple of 4, the lanes past
  // the last τ with weights, α and β 0.
  int count_ = 0, lanes_ = 0;
  double reach_ = std::numeric_limits<double>::infinity(), lowest_ = std::numeric_limits<double>::infinity();
  std::vector<double> taus_, observed_, lnFact_, row_;
  std::vector<double> weights_, fixed_;  // class-major: [i * lanes + t]
};
