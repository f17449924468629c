// Two-locus gene-counting EM (Excoffier and Slatkin 1995).
#include "stats/ld_pair_em.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "phase/pheno.h"

void ld_merge_equal_records(LdPairRecords& r) {
  const long n = r.size();
  long kept = 0;
  for (long i = 0; i < n; ++i) {
    bool merged = false;
    for (long j = 0; j < kept && !merged; ++j) {
      const bool sameA = (r.a1[j] == r.a1[i] && r.a2[j] == r.a2[i]) || (r.a1[j] == r.a2[i] && r.a2[j] == r.a1[i]);
      const bool sameB = (r.b1[j] == r.b1[i] && r.b2[j] == r.b2[i]) || (r.b1[j] == r.b2[i] && r.b2[j] == r.b1[i]);
      if (sameA && sameB) {
        r.count[j] += r.count[i];
        merged = true;
      }
    }
    if (merged) continue;
    r.a1[kept] = r.a1[i], r.a2[kept] = r.a2[i], r.b1[kept] = r.b1[i], r.b2[kept] = r.b2[i];
    r.count[kept] = r.count[i];
    ++kept;
  }
  const auto k = static_cast<std::size_t>(kept);
  r.a1.resize(k), r.a2.resize(k), r.b1.resize(k), r.b2.resize(k), r.count.resize(k);
}

namespace {

// Two doubles in one register: a division of both costs about one.
using Pair = double __attribute__((vector_size(16)));

}  // namespace

bool ld_permute_locus_a(LdPairRecords& r, std::vector<int>& pool, const std::function<double()>& uniform) {
  const long size = 2 * r.size();
  pool.resize(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < r.a1.size(); ++i) pool[2 * i] = r.a1[i], pool[2 * i + 1] = r.a2[i];
  for (long i = 0; i < size; ++i) {
    const long j = static_cast<long>(uniform() * static_cast<double>(size - i)) + i;
    if (j >= size) return false;
    std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(j)]);
  }
  for (std::size_t i = 0; i < r.a1.size(); ++i) r.a1[i] = pool[2 * i], r.a2[i] = pool[2 * i + 1];
  return true;
}

double ld_equilibrium_ln_likelihood(const LdPairRecords& r, const std::vector<double>& freqA,
                                    const std::vector<double>& freqB) {
  double sum = 0.0;
  for (long i = 0; i < r.size(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    double p = 1.0;
    p *= freqA[static_cast<std::size_t>(r.a1[k])] * freqA[static_cast<std::size_t>(r.a2[k])];
    if (r.a1[k] != r.a2[k]) p *= 2.0;
    p *= freqB[static_cast<std::size_t>(r.b1[k])] * freqB[static_cast<std::size_t>(r.b2[k])];
    if (r.b1[k] != r.b2[k]) p *= 2.0;
    if (!(p > 0.0)) return LN_LIKELIHOOD_SENTINEL;
    sum += r.count[k] * std::log(p);
  }
  return sum;
}

int LdPairEm::haplotype(int a, int b) {
  const auto c = static_cast<std::size_t>(a * numB_ + b);
  if (index_[c] < 0) {
    index_[c] = static_cast<int>(code_.size());
    code_.push_back(a * numB_ + b);
  }
  return index_[c];
}

LdPairFitResult LdPairEm::fit(const LdPairRecords& r, int numA, int numB, const LdPairFitOptions& o) {
  LdPairFitResult result;
  result.lnLikelihood = LN_LIKELIHOOD_SENTINEL;
  for (int c : code_) index_[static_cast<std::size_t>(c)] = -1;
  code_.clear();
  numB_ = numB;
  const auto cells = static_cast<std::size_t>(numA) * static_cast<std::size_t>(numB);
  if (index_.size() < cells) {
    index_.assign(cells, -1);
    // Room for every haplotype that can occur: later fits allocate nothing.
    for (auto* v : {&freq_, &next_, &acc_, &weight_}) v->reserve(cells);
    code_.reserve(cells);
  }

  // The phasings of every record, chromosome 2's haplotype registered
  // before chromosome 1's; the second phasing exchanges the alleles of
  // locus B.
  const long R = r.size();
  const auto n = static_cast<std::size_t>(R);
  h1_.resize(n), h2_.resize(n), k1_.resize(n), k2_.resize(n), single_.resize(n);
  double individuals = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const int x1 = r.a1[i], x2 = r.a2[i], y1 = r.b1[i], y2 = r.b2[i];
    h2_[i] = haplotype(x2, y2);
    h1_[i] = haplotype(x1, y1);
    k1_[i] = k2_[i] = -1;
    single_[i] = x1 == x2 && y1 == y2;
    if (x1 != x2 && y1 != y2) {
      k2_[i] = haplotype(x2, y1);
      k1_[i] = haplotype(x1, y2);
    }
    individuals += r.count[i];
  }
  const double copies = 2.0 * individuals;
  const auto H = code_.size();
  freq_.resize(H), next_.resize(H), weight_.resize(H);
  acc_.assign(H, 0.0);
  if (o.starts < 1) return result;

  // Every addition of an iteration, in the order of the records: a slot and
  // the value added, either a posterior weight of a double heterozygote,
  // recomputed at each step, or a count that never changes.
  // Sized for all records double heterozygotes, which a permutation may make.
  twin_.reserve(n), adds_.reserve(4 * n), values_.reserve(2 * n);
  twin_.clear(), adds_.clear(), values_.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (k1_[i] >= 0) twin_.push_back({h1_[i], h2_[i], k1_[i], k2_[i], r.count[i]});
  values_.resize(2 * twin_.size());
  for (std::size_t i = 0, t = 0; i < n; ++i) {
    const double c = r.count[i];
    if (single_[i]) {
      adds_.push_back({h1_[i], static_cast<int>(values_.size())});
      values_.push_back(2.0 * c);
    } else if (k1_[i] < 0) {
      adds_.push_back({h1_[i], static_cast<int>(values_.size())});
      adds_.push_back({h2_[i], static_cast<int>(values_.size())});
      values_.push_back(c);
    } else {
      const auto w = static_cast<int>(2 * t++);
      adds_.push_back({h1_[i], w});
      adds_.push_back({h2_[i], w});
      adds_.push_back({k1_[i], w + 1});
      adds_.push_back({k2_[i], w + 1});
    }
  }

  bool haveBest = false;
  for (int t = 0; t < o.starts; ++t) {
    double sum = 0.0;
    for (std::size_t h = 0; h < H; ++h) {
      weight_[h] = 1.0 + 1000 * o.uniform();
      sum += weight_[h];
    }
    for (std::size_t h = 0; h < H; ++h) freq_[h] = weight_[h] / sum;
    bool iterated = false;
    for (int it = 0; it < o.maxIterations; ++it) {
      iterated = true;
      const double* p = freq_.data();
      double* w = values_.data();
      for (const Twin& d : twin_) {
        const double q0 = 2.0 * p[d.h1] * p[d.h2];
        const double q1 = 2.0 * p[d.k1] * p[d.k2];
        const double P = 0.0 + q0 + q1;
        // Both posteriors by one two-lane division, each lane rounded as
        // alone. An impossible genotype adds nothing: adding 0 leaves a sum
        // as it is.
        const Pair q = Pair{d.count * q0, d.count * q1} / Pair{P, P};
        w[0] = P > 0.0 ? q[0] : 0.0;
        w[1] = P > 0.0 ? q[1] : 0.0;
        w += 2;
      }
      double* acc = acc_.data();
      const double* v = values_.data();
      for (const Add& a : adds_) acc[a.slot] += v[a.value];
      // The new frequencies two by two, then the distance from the old.
      double* x = next_.data();
      const Pair twoN{copies, copies};
      std::size_t h = 0;
      for (; h + 1 < H; h += 2) {
        const Pair y = Pair{acc[h], acc[h + 1]} / twoN;
        x[h] = y[0], x[h + 1] = y[1];
      }
      if (h < H) x[h] = acc[h] / copies;
      double delta = 0.0;
      for (h = 0; h < H; ++h) {
        delta += std::fabs(x[h] - p[h]);
        acc[h] = 0.0;
      }
      freq_.swap(next_);
      if (delta < o.epsilon) break;
    }
    // The likelihood of the frequencies the last step began with.
    double L = 0.0;
    if (iterated) {
      const double* p = next_.data();
      for (std::size_t i = 0; i < n; ++i) {
        double P = 0.0;
        if (single_[i])
          P += p[h1_[i]] * p[h1_[i]];
        else
          P += 2.0 * p[h1_[i]] * p[h2_[i]];
        if (k1_[i] >= 0) P += 2.0 * p[k1_[i]] * p[k2_[i]];
        if (!(P > 0.0)) {
          L = LN_LIKELIHOOD_SENTINEL;
          break;
        }
        L += r.count[i] * std::log(P);
      }
    } else {
      L = LN_LIKELIHOOD_SENTINEL;
    }
    if (!haveBest || L > result.lnLikelihood) {
      haveBest = true;
      result.lnLikelihood = L;
    }
    if (o.afterStart && o.afterStart()) {
      result.stopped = true;
      return result;
    }
  }
  return result;
}
