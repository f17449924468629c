#include "simulation/expansion/curve_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "simulation/expansion/sudden_model.h"

namespace {

// Two doubles, one instruction for both on the baseline of the target.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

Pair load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// Classes between the checks of a block's sums against the cut.
constexpr std::size_t kCutEvery = 4;

}  // namespace

void CurveSweep::set_taus(const std::vector<double>& taus, const double* observed, int count) {
  taus_ = taus;
  count_ = count;
  lanes_ = (static_cast<int>(taus_.size()) + 1) / 2 * 2;
  observed_.assign(observed, observed + count);
  const std::size_t t = taus_.size(), l = static_cast<std::size_t>(lanes_), c = static_cast<std::size_t>(count);
  // The lanes past the last τ hold weights 0.
  weights_.assign(c * l, 0.0);
  fixed_.assign(c * l, 0.0);
  row_.resize(c);
  alpha_.assign(l, 0.0);
  beta_.assign(l, 0.0);
  const double* lnFact = log_factorials(lnFact_, count);
  for (std::size_t k = 0; k < t; ++k) {
    poisson_weights(-taus_[k], taus_[k], count, lnFact, row_.data());
    for (std::size_t i = 0; i < c; ++i) weights_[i * l + k] = row_[i];
  }
}

void CurveSweep::set_fixed_ratio(double phi) {
  const std::size_t l = static_cast<std::size_t>(lanes_);
  for (std::size_t k = 0; k < l; ++k) fixed_[k] = weights_[k];
  for (std::size_t i = 1; i < static_cast<std::size_t>(count_); ++i)
    for (std::size_t k = 0; k < l; k += 2)
      store(fixed_.data() + i * l + k, phi * load(fixed_.data() + (i - 1) * l + k) + load(weights_.data() + i * l + k));
}

void CurveSweep::set_reach(double factor) {
  reach_ = factor;
  lowest_ = std::numeric_limits<double>::infinity();
}

void CurveSweep::sums(double h, double rho, const double* alpha, const double* beta, double* out) {
  const std::size_t l = static_cast<std::size_t>(lanes_);
  // α and β past the last τ are 0 in the copies.
  std::copy(alpha, alpha + taus(), alpha_.begin());
  std::copy(beta, beta + taus(), beta_.begin());
  // Infinity until a sum is known, and without a reach.
  const double cut =
      std::isfinite(lowest_) && std::isfinite(reach_) ? lowest_ * reach_ : std::numeric_limits<double>::infinity();
  std::size_t k = 0;
  for (; k + 8 <= l; k += 8) sum_block<4>(k, h, rho, cut, out);
  if (k + 4 <= l) {
    sum_block<2>(k, h, rho, cut, out);
    k += 4;
  }
  if (k < l) sum_block<1>(k, h, rho, cut, out);
  // A sum left above the cut is above the lowest too.
  lowest_ = std::min(lowest_, *std::min_element(out, out + taus()));
}

template <int Pairs>
void CurveSweep::sum_block(std::size_t k, double h, double rho, double cut, double* out) const {
  // The classes run with the block's sums in registers, as independent
  // pairs of τ.
  const std::size_t l = static_cast<std::size_t>(lanes_);
  const int t = taus();
  Pair a[Pairs], b[Pairs], v[Pairs], s[Pairs], unused[Pairs];
#pragma GCC unroll 4
  for (int q = 0; q < Pairs; ++q) {
    a[q] = load(alpha_.data() + k + 2 * q);
    b[q] = load(beta_.data() + k + 2 * q);
    v[q] = Pair{};
    s[q] = Pair{};
    // A lane past the last τ never holds the block back.
    for (int e = 0; e < 2; ++e)
      unused[q][e] = static_cast<int>(k) + 2 * q + e < t ? 0.0 : std::numeric_limits<double>::infinity();
  }
  const bool cutting = cut < std::numeric_limits<double>::infinity();
  const Pair bound = Pair{cut, cut};
  double head = h;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
    const double* w = weights_.data() + i * l + k;
    const double* f = fixed_.data() + i * l + k;
    const double y = observed_[i];
#pragma GCC unroll 4
    for (int q = 0; q < Pairs; ++q) {
      v[q] = rho * v[q] + load(w + 2 * q);
      const Pair r = head + a[q] * load(f + 2 * q) - b[q] * v[q] - y;
      s[q] += r * r;
    }
    head *= rho;
    if (cutting && i % kCutEvery == kCutEvery - 1) {
      auto above = s[0] + unused[0] > bound;
#pragma GCC unroll 4
      for (int q = 1; q < Pairs; ++q) above &= s[q] + unused[q] > bound;
      if (above[0] && above[1]) break;
    }
  }
  for (int j = 0; j < 2 * Pairs && static_cast<int>(k) + j < t; ++j) {
    const double sum = s[j / 2][j % 2];
    out[k + static_cast<std::size_t>(j)] = std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
  }
}
