/*
 * Estimates allele frequencies per locus, and F if asked, by expectation-maximisation from several
 * random starts. em_equilibrium_frequencies counts the alleles once, then alternates between the
 * expected shares of identity by descent and new frequencies. equilibrium_ln_likelihood scores the
 * end point of each start, and the best one is kept. Both rest on record_probability. Allele
 * indices are used unchecked: each must lie below its locus's entry in numAlleles, and a record's
 * two allele lists must be equally long.
 */
#include "stats/em_equilibrium.h"

#include <cmath>
#include <cstddef>

#include "core/random.h"
#include "phase/pheno.h"

namespace {

using Freqs = std::vector<std::vector<double>>;

bool homozygous(const EquilibriumRecord& r) {
  for (std::size_t l = 0; l < r.first.size(); ++l)
    if (r.first[l] != r.second[l]) return false;
  return true;
}

// The record's probability as unrelated copies, and as one copy identical by
// descent (0 unless homozygous at every locus).
struct RecordProbability {
  double unrelated = 1.0;
  double identical = 0.0;
};

// With frequencies 0.3 and 0.2 at one locus, a heterozygote gives unrelated = 2 * 0.3 * 0.2 =
// 0.12. A homozygote for the first allele gives unrelated = 0.09 and identical = 0.3.
RecordProbability record_probability(const EquilibriumRecord& r, const Freqs& p) {
  RecordProbability q;
  double single = 1.0;
  for (std::size_t l = 0; l < r.first.size(); ++l) {
    const double a = p[l][static_cast<std::size_t>(r.first[l])];
    const double b = p[l][static_cast<std::size_t>(r.second[l])];
    q.unrelated *= r.first[l] == r.second[l] ? a * b : 2.0 * a * b;
    single *= a;
  }
  if (homozygous(r)) q.identical = single;
  return q;
}

double next_deviate() {
  long next = 1;
  return ran3(&next);
}

}  // namespace

double equilibrium_ln_likelihood(const std::vector<EquilibriumRecord>& records, const Freqs& freq, double F) {
  double sum = 0.0;
  for (const EquilibriumRecord& r : records) {
    const RecordProbability q = record_probability(r, freq);
    const double P = (1.0 - F) * q.unrelated + F * q.identical;
    // One record that is impossible under these frequencies decides the whole result; the negated
    // test catches NaN too and keeps log away from 0.
    if (!(P > 0.0)) return LN_LIKELIHOOD_SENTINEL;
    sum += r.count * std::log(P);
  }
  return sum;
}

EquilibriumFit em_equilibrium_frequencies(const std::vector<EquilibriumRecord>& records,
                                          const std::vector<int>& numAlleles, const EquilibriumOptions& o,
                                          const std::function<bool()>& afterStart) {
  EquilibriumFit fit;
  fit.lnLikelihood = LN_LIKELIHOOD_SENTINEL;
  const bool inbred = o.inbreeding != 0;
  // An F of 0 is the request to estimate it, so with inbreeding on it cannot also mean a fixed F
  // of 0.
  const bool estimateF = inbred && o.F == 0.0;
  fit.F = inbred ? o.F : 0.0;
  if (o.numStarts < 1 || o.maxIterations < 1) return fit;

  // Allele counts do not depend on the phase: they are fixed by the data.
  Freqs count;
  for (int k : numAlleles) count.emplace_back(static_cast<std::size_t>(k), 0.0);
  double individuals = 0.0;
  for (const EquilibriumRecord& r : records) {
    individuals += r.count;
    for (std::size_t l = 0; l < r.first.size(); ++l) {
      count[l][static_cast<std::size_t>(r.first[l])] += r.count;
      count[l][static_cast<std::size_t>(r.second[l])] += r.count;
    }
  }
  // Both copies are taken for their shape only: p is refilled at each start and share is cleared
  // in each iteration.
  Freqs p = count;
  Freqs share = count;
  std::vector<double> maxima;
  bool haveBest = false;
  for (int t = 0; t < o.numStarts; ++t) {
    for (auto& locus : p) {
      double sum = 0.0;
      for (double& x : locus) sum += x = next_deviate();
      if (sum > 0.0)
        for (double& x : locus) x /= sum;
    }
    double f = estimateF ? next_deviate() / 3.0 : fit.F;
    for (int it = 0; it < o.maxIterations; ++it) {
      // Expected shares of identity by descent of the homozygous records.
      double S = 0.0;
      for (auto& locus : share) std::fill(locus.begin(), locus.end(), 0.0);
      if (inbred)
        for (const EquilibriumRecord& r : records) {
          const RecordProbability q = record_probability(r, p);
          const double P = (1.0 - f) * q.unrelated + f * q.identical;
          if (!(q.identical > 0.0) || !(P > 0.0)) continue;
          // The expected number of these individuals that are identical by descent. For 10
          // individuals, f = 0.2 and an allele at 0.5 at a single locus, P = 0.8 * 0.25 + 0.2 *
          // 0.5 = 0.3 and x = 10 * 0.1 / 0.3 = 3.33.
          const double x = r.count * f * q.identical / P;
          S += x;
          for (std::size_t l = 0; l < r.first.size(); ++l) share[l][static_cast<std::size_t>(r.first[l])] += x;
        }
      if (estimateF) f = individuals > 0.0 ? S / individuals : 0.0;
      double delta = 0.0;
      // An individual identical by descent contributes one independent copy instead of two, hence
      // the S taken off here and the share taken off each allele count. Without inbreeding both
      // are 0, so the first iteration already gives count / 2N and the second finds no change.
      const double copies = 2.0 * individuals - S;
      for (std::size_t l = 0; l < p.size(); ++l)
        for (std::size_t k = 0; k < p[l].size(); ++k) {
          const double v = copies > 0.0 ? (count[l][k] - share[l][k]) / copies : 0.0;
          delta += std::fabs(v - p[l][k]);
          p[l][k] = v;
        }
      if (delta < o.epsilon) break;
    }
    // Computed after the last update, so the likelihood belongs to exactly the p and f stored with
    // it.
    const double L = equilibrium_ln_likelihood(records, p, f);
    // The first start is the result until a later one is strictly better.
    if (!haveBest || L > fit.lnLikelihood) {
      haveBest = true;
      fit.lnLikelihood = L;
      fit.freq = p;
      fit.F = f;
    }
    // End points whose log-likelihoods differ by less than 1e-6 count as the same maximum.
    bool known = false;
    for (double m : maxima)
      if (std::fabs(m - L) < 1e-6) known = true;
    if (!known) maxima.push_back(L);
    // The best fit so far is already stored at this point, but numMaxima stays 0 in a stopped fit
    // because it is set only after the last start.
    if (afterStart && afterStart()) {
      fit.stopped = true;
      return fit;
    }
  }
  fit.numMaxima = static_cast<int>(maxima.size());
  if (!estimateF) fit.F = inbred ? o.F : 0.0;
  return fit;
}
