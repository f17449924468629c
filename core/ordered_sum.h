// One addend repeated in a double sum, added one at a time: the result has
// the bits of a loop of additions, each rounded to nearest (ties to even),
// at the cost of a few steps per power of two the sum crosses. Sums whose
// order is fixed (so that a run repeats to the bit) can then skip the loop
// over a long run of equal terms.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// s + c + c + ... (r times c), each addition rounded as the processor's
// double addition rounds in the default mode; for finite s >= 0 and c > 0
// whose sums stay finite.
inline double add_repeatedly(double s, double c, long r) {
  // Inside a binade [B/2, B) the sums lie on the grid u = 2^-52 B/2, and a
  // step whose exact sum stays below B adds c rounded to the grid: the same
  // multiple dq of u each time, unless c falls halfway between two grid
  // points. Then the tie goes to the even neighbour, and once a step has
  // been taken inside the binade (leaving s even) always the same way. Steps
  // that reach B or beyond, and ties not yet settled, are taken as additions.
  constexpr std::int64_t top = std::int64_t{1} << 53;  // B / u
  bool settled = false;                                // s even after a tie inside its binade
  while (r > 0) {
    const int e = static_cast<int>(std::bit_cast<std::uint64_t>(s) >> 52);  // biased exponent
    if (e >= 53 && e <= 2044) {  // a normal grid, far from overflow
      const double u = std::bit_cast<double>(static_cast<std::uint64_t>(e - 52) << 52);
      const double inv_u = std::bit_cast<double>(static_cast<std::uint64_t>(2098 - e) << 52);
      const double q = c * inv_u;  // c / u, exact: a power of two apart
      if (q < 0x1p52) {
        const auto qi = static_cast<std::int64_t>(q);    // floor(q)
        const double frac = q - static_cast<double>(qi);  // exact
        if (frac != 0.5 || settled) {
          const std::int64_t dq = frac > 0.5 ? qi + 1 : frac < 0.5 ? qi : qi + (qi & 1);
          if (dq == 0) return s;  // c below half a grid step: s stays
          // Step j (from sq + j dq) stays below B exactly when
          // sq + j dq + q < 2^53, that is j dq <= room, all integers.
          const auto sq = static_cast<std::int64_t>(s * inv_u);  // in [2^52, 2^53)
          const std::int64_t room = top - 1 - qi - sq;
          if (room >= 0) {
            const std::int64_t k =
                r <= 1024 && (r - 1) * dq <= room ? r : std::min<std::int64_t>(r, room / dq + 1);
            s = static_cast<double>(sq + k * dq) * u;  // at most 2^53 u: exact
            r -= static_cast<long>(k);
            if (r == 0) break;
          }
        }
      }
    }
    const double before = s;
    s += c;
    --r;
    settled = (std::bit_cast<std::uint64_t>(s) >> 52) == (std::bit_cast<std::uint64_t>(before) >> 52);
  }
  return s;
}

// Runs of one addend c > 0 added to sums that only grow, as add_repeatedly
// gives them, with the grid step of c kept per binade of the sum (for the
// binades of c up to 2^15 c, worked out once for all the sums it serves): a
// run that stays inside the binade is one exact addition of r times the step.
class RepeatedAddend {
public:
  explicit RepeatedAddend(double c) : c_(c), e0_(static_cast<int>(std::bit_cast<std::uint64_t>(c) >> 52)) {}

  double add(double s, long r) {
    if (r <= 0) return s;
    const auto k = static_cast<unsigned>(static_cast<int>(std::bit_cast<std::uint64_t>(s) >> 52) - e0_);
    if (k < binades) {
      if (!((known_ >> k) & 1U)) fill(k);
      // s + r step is exact below the top (s and the steps lie on the grid
      // u), and then the last step's exact sum, below it by step - c < u/2, is too.
      const double t = s + static_cast<double>(r) * step_[k];
      if (step_[k] > 0 && t < top_[k]) return t;
    }
    return add_repeatedly(s, c_, r);
  }

private:
  static constexpr unsigned binades = 16;

  // The grid step of c in binade e0 + k, when no tie makes it depend on the
  // parity of s; none (0) otherwise.
  void fill(unsigned k) {
    known_ |= 1U << k;
    step_[k] = 0;
    const int e = e0_ + static_cast<int>(k);
    if (e < 53 || e > 2044) return;
    const double u = std::bit_cast<double>(static_cast<std::uint64_t>(e - 52) << 52);
    const double inv_u = std::bit_cast<double>(static_cast<std::uint64_t>(2098 - e) << 52);
    const double q = c_ * inv_u;
    if (!(q < 0x1p52)) return;
    const auto qi = static_cast<std::int64_t>(q);
    const double frac = q - static_cast<double>(qi);
    if (frac == 0.5) return;
    step_[k] = static_cast<double>(frac > 0.5 ? qi + 1 : qi) * u;
    top_[k] = std::bit_cast<double>(static_cast<std::uint64_t>(e + 1) << 52);
  }

  double c_;
  int e0_;
  unsigned known_ = 0;
  double step_[binades] = {}, top_[binades] = {};
};
