#include "simulation/expansion/curve_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "simulation/expansion/sudden_model.h"
#include "simulation/expansion/wide_lanes.h"

namespace {

// Two doubles, one instruction for both on the baseline of the target.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

Pair load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The same for a vector of any width.
template <class V>
[[gnu::always_inline]] inline void load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// Classes between the checks of a block's sums against the cut.
constexpr std::size_t kCutEvery = 4;

// What a block of lanes reads.
struct Lanes {
  const double *alpha, *beta, *weights, *fixed, *observed;
  std::size_t lanes;  // per class
  int count, taus;
};

// The sums of N vectors V of τ from the k-th, stopped once all exceed
// `cut`, into out, and the lowest of them into `lowest`. The classes run
// with the block's sums in registers, as independent vectors of τ; each
// lane takes the same steps in every width.
template <class V, int N>
[[gnu::always_inline]] inline void block_sums(const Lanes& in, std::size_t k, double h, double rho, double cut,
                                              double* out, double& lowest) {
  constexpr int kWidth = sizeof(V) / sizeof(double);
  V a[N], b[N], v[N], s[N], unused[N], x;
#pragma GCC unroll 4
  for (int q = 0; q < N; ++q) {
    load(a[q], in.alpha + k + kWidth * q);
    load(b[q], in.beta + k + kWidth * q);
    v[q] = V{};
    s[q] = V{};
    unused[q] = V{};
  }
  // A lane past the last τ never holds the block back.
  if (static_cast<int>(k) + kWidth * N > in.taus)
    for (int j = 0; j < kWidth * N; ++j)
      if (static_cast<int>(k) + j >= in.taus) unused[j / kWidth][j % kWidth] = std::numeric_limits<double>::infinity();
  const bool cutting = cut < std::numeric_limits<double>::infinity();
  V bound = V{} + cut;
  double head = h;
  const std::size_t count = static_cast<std::size_t>(in.count);
  for (std::size_t i = 0; i < count;) {
    for (const std::size_t end = std::min(count, i + kCutEvery); i < end; ++i) {
      const double* w = in.weights + i * in.lanes + k;
      const double* f = in.fixed + i * in.lanes + k;
      const double y = in.observed[i];
#pragma GCC unroll 4
      for (int q = 0; q < N; ++q) {
        load(x, w + kWidth * q);
        v[q] = rho * v[q] + x;
        load(x, f + kWidth * q);
        const V r = head + a[q] * x - b[q] * v[q] - y;
        s[q] += r * r;
      }
      head *= rho;
    }
    if (!cutting) continue;
    auto above = s[0] + unused[0] > bound;
#pragma GCC unroll 4
    for (int q = 1; q < N; ++q) above &= s[q] + unused[q] > bound;
    auto all = above[0];
    for (int e = 1; e < kWidth; ++e) all &= above[e];
    if (all) break;
  }
  // A sum that is not finite is infinity: x - x is 0 for a finite x alone.
  using Mask = decltype(x < x);
  const V infinite = V{} + std::numeric_limits<double>::infinity();
#pragma GCC unroll 4
  for (int q = 0; q < N; ++q) {
    const Mask finite = s[q] - s[q] == V{};
    s[q] = (V)(((Mask)s[q] & finite) | ((Mask)infinite & ~finite));
  }
  if (static_cast<int>(k) + kWidth * N <= in.taus) {
    // A block of τ alone: its sums stored whole, their lowest by vectors.
    V low = s[0];
#pragma GCC unroll 4
    for (int q = 1; q < N; ++q) {
      const Mask lower = s[q] < low;
      low = (V)(((Mask)s[q] & lower) | ((Mask)low & ~lower));
    }
    std::memcpy(out + k, s, sizeof s);
    for (int e = 0; e < kWidth; ++e) lowest = std::min(lowest, low[e]);
    return;
  }
  double sums[kWidth * N];
  std::memcpy(sums, s, sizeof sums);
  for (int j = 0; j < kWidth * N && static_cast<int>(k) + j < in.taus; ++j) {
    out[k + static_cast<std::size_t>(j)] = sums[j];
    lowest = std::min(lowest, sums[j]);
  }
}

// Blocks of 8, 4 and 2 lanes from lane k to the last.
void pair_blocks(const Lanes& in, std::size_t k, double h, double rho, double cut, double* out, double& lowest) {
  for (; k + 8 <= in.lanes; k += 8) block_sums<Pair, 4>(in, k, h, rho, cut, out, lowest);
  if (k + 4 <= in.lanes) {
    block_sums<Pair, 2>(in, k, h, rho, cut, out, lowest);
    k += 4;
  }
  if (k < in.lanes) block_sums<Pair, 1>(in, k, h, rho, cut, out, lowest);
}

// e^x in each lane, within about an ulp; 0 below -746, where the library's
// exponential takes a slow path to its 0. x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two
// parts, the first exact times any n in range), e^r by its Taylor series
// to r^13 (the rest below 0.05 ulp), and 2^n put into the exponent in two
// halves, so that a subnormal result is rounded once.
template <class V>
[[gnu::always_inline]] inline void exp_lanes(V& x) {
  using Mask = decltype(x < x);
  constexpr double kLog2e = 0x1.71547652b82fep+0;
  constexpr double kLn2High = 0x1.62e42fefa3800p-1, kLn2Low = 0x1.ef35793c76730p-45;
  // Added to a whole number below 2^51 in size, it leaves that number in
  // the low bits of the sum.
  constexpr double kShift = 0x1.8p52;
  // Below -746 the result rounds to 0, above 710 to infinity; NaN stays.
  const V low = V{} - 746.0, high = V{} + 710.0;
  const Mask below = x < low, above = x > high;
  x = (V)(((Mask)x & ~(below | above)) | ((Mask)low & below) | ((Mask)high & above));
  const V n = (x * kLog2e + kShift) - kShift;
  const V r = (x - n * kLn2High) - n * kLn2Low;
  V q = V{} + 1.0 / 6227020800.0;  // 1/13!
  q = q * r + 1.0 / 479001600.0;
  q = q * r + 1.0 / 39916800.0;
  q = q * r + 1.0 / 3628800.0;
  q = q * r + 1.0 / 362880.0;
  q = q * r + 1.0 / 40320.0;
  q = q * r + 1.0 / 5040.0;
  q = q * r + 1.0 / 720.0;
  q = q * r + 1.0 / 120.0;
  q = q * r + 1.0 / 24.0;
  q = q * r + 1.0 / 6.0;
  q = q * r + 0.5;
  // 2^m for a whole m in -1022 .. 1023: m + 1023 moved into the exponent.
  const V half = (n * 0.5 + kShift) - kShift;
  const V first = (V)((Mask)(half + (kShift + 1023.0)) << 52), second = (V)((Mask)(n - half + (kShift + 1023.0)) << 52);
  x = (1.0 + (r + (r * r) * q)) * first * second;
}

// a e^(τ rate) into f and, where s is given, b e^(τ rate) into it, for
// the vector V of τ at t.
template <class V>
[[gnu::always_inline]] inline void exp_block(const double* t, double rate, double a, double* f, double b, double* s) {
  V x, y;
  load(x, t);
  x *= rate;
  exp_lanes(x);
  y = a * x;
  std::memcpy(f, &y, sizeof y);
  if (!s) return;
  y = b * x;
  std::memcpy(s, &y, sizeof y);
}

// The same for the `count` τ at taus, V-wide: the last block ends at the
// last τ and computes again some that the one before has given (the same
// values); fewer τ than a vector beside 0 in one of their own.
template <class V>
[[gnu::always_inline]] inline void exp_blocks(const double* taus, std::size_t count, double rate, double a,
                                              double* first, double b, double* second) {
  constexpr std::size_t kWidth = sizeof(V) / sizeof(double);
  std::size_t k = 0;
  for (; k + kWidth <= count; k += kWidth)
    exp_block<V>(taus + k, rate, a, first + k, b, second ? second + k : nullptr);
  if (k == count) return;
  if (count >= kWidth) {
    k = count - kWidth;
    return exp_block<V>(taus + k, rate, a, first + k, b, second ? second + k : nullptr);
  }
  // Copied a value at a time: fewer than kWidth of them.
  double t[kWidth] = {}, f[kWidth], s[kWidth];
  for (std::size_t j = 0; j < kWidth; ++j)
    if (k + j < count) t[j] = taus[k + j];
  exp_block<V>(t, rate, a, f, b, second ? s : nullptr);
  for (std::size_t j = 0; j < kWidth; ++j)
    if (k + j < count) {
      first[k + j] = f[j];
      if (second) second[k + j] = s[j];
    }
}

// X(φ) of the classes from the first on, V-wide over the lanes as far as
// they reach, two-wide over the rest: each lane takes the same steps.
template <class V>
[[gnu::always_inline]] inline void ratio_rows(double phi, const double* weights, double* fixed, std::size_t lanes,
                                              std::size_t count) {
  constexpr std::size_t kWidth = sizeof(V) / sizeof(double);
  for (std::size_t i = 1; i < count; ++i) {
    const double* last = fixed + (i - 1) * lanes;
    const double* w = weights + i * lanes;
    double* row = fixed + i * lanes;
    std::size_t k = 0;
    for (V a, b; k + kWidth <= lanes; k += kWidth) {
      load(a, last + k);
      load(b, w + k);
      a = phi * a + b;
      std::memcpy(row + k, &a, sizeof a);
    }
    for (; k < lanes; k += 2) store(row + k, phi * load(last + k) + load(w + k));
  }
}

#ifdef VELSUMSTAT_WIDE_LANES
[[gnu::target("avx")]] void quad_ratio_rows(double phi, const double* weights, double* fixed, std::size_t lanes,
                                            std::size_t count) {
  ratio_rows<Quad>(phi, weights, fixed, lanes, count);
}

[[gnu::target("avx")]] void quad_exps(const double* taus, std::size_t count, double rate, double a, double* first,
                                      double b, double* second) {
  exp_blocks<Quad>(taus, count, rate, a, first, b, second);
}

// Blocks of 16 lanes, then one of the 12, 8 or 4 left, four per
// instruction, without fused multiply-adds: the sums equal those of the
// pairs bit for bit.
[[gnu::target("avx")]] void quad_blocks(const Lanes& in, double h, double rho, double cut, double* out,
                                        double& lowest) {
  std::size_t k = 0;
  for (; k + 16 <= in.lanes; k += 16) block_sums<Quad, 4>(in, k, h, rho, cut, out, lowest);
  switch (in.lanes - k) {
    case 12: return block_sums<Quad, 3>(in, k, h, rho, cut, out, lowest);
    case 8: return block_sums<Quad, 2>(in, k, h, rho, cut, out, lowest);
    case 4: return block_sums<Quad, 1>(in, k, h, rho, cut, out, lowest);
    default: return;
  }
}
#endif

}  // namespace

void CurveSweep::set_taus(const std::vector<double>& taus, const double* observed, int count) {
  observed_.assign(observed, observed + count);
  // The weights of the same axis and classes are those of the last screen.
  if (count == count_ && taus == taus_ && !weights_.empty()) return;
  taus_ = taus;
  count_ = count;
  lanes_ = (static_cast<int>(taus_.size()) + 3) / 4 * 4;
  const std::size_t t = taus_.size(), l = static_cast<std::size_t>(lanes_), c = static_cast<std::size_t>(count);
  // The lanes past the last τ hold weights 0.
  weights_.assign(c * l, 0.0);
  fixed_.assign(c * l, 0.0);
  row_.resize(c);
  const double* lnFact = log_factorials(lnFact_, count);
  for (std::size_t k = 0; k < t; ++k) {
    poisson_weights(-taus_[k], taus_[k], count, lnFact, row_.data());
    for (std::size_t i = 0; i < c; ++i) weights_[i * l + k] = row_[i];
  }
}

void CurveSweep::set_fixed_ratio(double phi) {
  const std::size_t l = static_cast<std::size_t>(lanes_);
  const std::size_t c = static_cast<std::size_t>(count_);
  if (c == 0) return;
  std::copy(weights_.begin(), weights_.begin() + static_cast<std::ptrdiff_t>(l), fixed_.begin());
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) return quad_ratio_rows(phi, weights_.data(), fixed_.data(), l, c);
#endif
  ratio_rows<Pair>(phi, weights_.data(), fixed_.data(), l, c);
}

void CurveSweep::exps(double rate, double a, double* first, double b, double* second) const {
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) return quad_exps(taus_.data(), taus_.size(), rate, a, first, b, second);
#endif
  exp_blocks<Pair>(taus_.data(), taus_.size(), rate, a, first, b, second);
}

void CurveSweep::set_reach(double factor) {
  reach_ = factor;
  lowest_ = std::numeric_limits<double>::infinity();
}

double CurveSweep::cut() const {
  // Infinity until a sum is known, and without a reach.
  return std::isfinite(lowest_) && std::isfinite(reach_) ? lowest_ * reach_ : std::numeric_limits<double>::infinity();
}

void CurveSweep::sums(double h, double rho, const double* alpha, const double* beta, double* out) {
  const std::size_t l = static_cast<std::size_t>(lanes_);
  const double cut = this->cut();
  const Lanes in{alpha, beta, weights_.data(), fixed_.data(), observed_.data(), l, count_, taus()};
  // A sum left above the cut is above the lowest too.
  double lowest = lowest_;
#ifdef VELSUMSTAT_WIDE_LANES
  if (wide_lanes()) {
    quad_blocks(in, h, rho, cut, out, lowest);
    lowest_ = lowest;
    return;
  }
#endif
  pair_blocks(in, 0, h, rho, cut, out, lowest);
  lowest_ = lowest;
}
