// Expected mismatch distribution after a sudden expansion.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
//
// F_i(θ) = θ^i / (θ + 1)^(i + 1) is the share of pairs with i differences in
// a population at equilibrium. A population that grew from θ0 to θ1 τ units
// of mutational time ago has the share
//   F_i(θ1) + exp(-τ (θ1 + 1) / θ1) Σ_{j=0..i} τ^j / j! [F_{i-j}(θ0) - F_{i-j}(θ1)].
#pragma once

#include <array>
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

// exp(lnScale) τ^j / j! for j = 0 .. count - 1 into out, with ln j! from
// lnFact (count entries), built along j from the first weight that is a
// normal double; weights below it are 0.
void poisson_weights(double lnScale, double tau, int count, const double* lnFact, double* out);
// Where poisson_weights() begins: the first class of a weight that is not
// taken as 0 (count when there is none), lnScale moved to that class.
int poisson_start(double& lnScale, double tau, int count, const double* lnFact);

// ln j! for j = 0 .. count - 1 in `table`, grown as needed, each to the
// rounding of a double.
const double* log_factorials(std::vector<double>& table, int count);

// Share of class i after the expansion; tau > 0 and theta1 > 0.
double sudden_expansion_mismatch(int i, double theta0, double theta1, double tau);
// The same for classes 0 .. count - 1 into out, bit for bit, each power
// and weight computed once instead of once per class that sums it.
void sudden_expansion_mismatches(int count, double theta0, double theta1, double tau, double* out);

// The range of e_0, the share of class 0, over every τ: it lies between
// F_0(θ1) (long after the expansion) and F_0(θ0) (at it); the lower first.
std::array<double, 2> sudden_first_class_range(double theta0, double theta1);
// A lower bound of (e_0 - y0)² from that range: y0 outside adds its
// distance, taken `margin` shorter.
double first_class_bound(const std::array<double, 2>& range, double y0, double margin);

// The shares of classes 0 .. count - 1 at one point, each within rounding
// of sudden_expansion_mismatch, in time linear in the classes. With
// P_j = exp(-τ (θ1 + 1) / θ1) τ^j / j! and r = θ / (θ + 1), the sum of a
// class is Σ_j P_j (r0^(i-j) / (θ0 + 1) - r1^(i-j) / (θ1 + 1)), and each of
// its two halves follows from the class before: G_i = r G_(i-1) + P_i. The
// weights P_j are at most 1, so nothing overflows at any τ; where
// exp(-τ (θ1 + 1) / θ1) would underflow each weight is one exponential.
class SuddenExpansionCurve {
public:
  void evaluate(double theta0, double theta1, double tau, int count, double* out);

  // The shares as evaluate() gives them, with their first derivatives with
  // respect to θ0, θ1 and τ in first[0 .. 2] and their second derivatives
  // in second[0 .. 5] (θ0θ0, θ0θ1, θ0τ, θ1θ1, θ1τ, ττ), count values each.
  // With A_i = Σ_j P_j r0^(i-j) and B_i = Σ_j P_j r1^(i-j) the shares are
  // F_i(θ1) + A_i / (θ0 + 1) - B_i / (θ1 + 1); the derivatives of A and B in
  // r0 and r1 follow from the class before as A and B do, those in τ from
  // dP_j / dτ = P_(j-1) - (θ1 + 1) / θ1 P_j, and θ1 scales every P_j by
  // e^(-τ / θ1).
  void evaluate(double theta0, double theta1, double tau, int count, double* out, double* const first[3],
                double* const second[6]);

  // Σ_i (e_i - y_i)² over classes 0 .. count - 1 as the shares of
  // evaluate() give it, class 0's share replaced by F_0(θ0) where
  // `equilibriumFirst` is set, each e_i - y_i into r (infinity where the
  // sum is not finite). The classes are added in order and stop once the
  // sum is at least `bound`: a sum not below it is left at a value that is
  // not below it either, and r only in part.
  double bounded_sum(double theta0, double theta1, double tau, int count, bool equilibriumFirst, const double* y,
                     double bound, double* r);

  // A point of the curve, as bounded_sum() takes it.
  struct Point {
    double theta0, theta1, tau;
    bool equilibriumFirst;
  };
  // bounded_sum() at `points` points at once, the residuals left out: each
  // sum below `bound` the same bit for bit, the others left at a value not
  // below it. Four points run side by side, for the approach to a basin,
  // which compares a point's neighbours with it.
  void bounded_sums(int points, const Point* at, int count, const double* y, double bound, double* sums);

private:
  std::vector<double> lnFact_;  // ln j!
  std::vector<double> sums_;    // evaluate(): the sums of each class
};
