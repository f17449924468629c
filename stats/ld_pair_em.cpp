// Two-locus gene-counting EM (Excoffier and Slatkin 1995).
#include "stats/ld_pair_em.h"

#include <algorithm>
#include <cmath>
#include <tuple>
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
    for (auto* v : {&freq_, &next_, &weight_}) v->reserve(cells);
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
  if (o.starts < 1) return result;

  // Sized for the most that the records and haplotypes can need (a
  // permutation may make every record a double heterozygote).
  twin_.reserve(n + 1), base_.reserve(cells), values_.reserve(2 * n + 3);
  from_.reserve(cells + 1), fill_.reserve(cells + 1), into_.reserve(4 * n + 4 + cells);
  // What the records add at each step: the counts of the records of one
  // phasing once and for all; the count of a double heterozygote shared
  // between its two phasings by their probabilities.
  twin_.clear();
  base_.assign(H, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double c = r.count[i];
    if (single_[i]) {
      base_[static_cast<std::size_t>(h1_[i])] += 2.0 * c;
    } else if (k1_[i] < 0) {
      base_[static_cast<std::size_t>(h1_[i])] += c;
      base_[static_cast<std::size_t>(h2_[i])] += c;
    } else {
      // Each phasing's pair in order, the phasings in order: equal genotypes
      // give equal entries.
      Twin d{std::min(h1_[i], h2_[i]), std::max(h1_[i], h2_[i]), std::min(k1_[i], k2_[i]),
             std::max(k1_[i], k2_[i]), c};
      if (d.k1 < d.h1) std::swap(d.h1, d.k1), std::swap(d.h2, d.k2);
      twin_.push_back(d);
    }
  }
  // Double heterozygotes of one genotype: one entry with their counts summed.
  const auto key = [](const Twin& d) { return std::tie(d.h1, d.h2, d.k1, d.k2); };
  std::sort(twin_.begin(), twin_.end(), [&key](const Twin& x, const Twin& y) { return key(x) < key(y); });
  std::size_t T = 0;
  for (const Twin& d : twin_) {
    if (T > 0 && key(twin_[T - 1]) == key(d))
      twin_[T - 1].count += d.count;
    else
      twin_[T++] = d;
  }
  twin_.resize(T);
  // Taken two by two: an odd last one gets a partner of count 0.
  if (T % 2 != 0) {
    twin_.push_back(twin_.back());
    twin_.back().count = 0.0;
    ++T;
  }
  // Each haplotype's terms: values_[d] is the share of the first phasing of
  // entry d, values_[T + d] that of its second, values_[2T] stays 0;
  // into_[from_[h] .. from_[h + 1]) are the positions of those that
  // haplotype h receives, padded with 2T to an even number.
  values_.assign(2 * T + 1, 0.0);
  const auto zero = static_cast<int>(2 * T);
  from_.assign(H + 1, 0);
  for (const Twin& d : twin_)
    for (int h : {d.h1, d.h2, d.k1, d.k2}) ++from_[static_cast<std::size_t>(h) + 1];
  for (std::size_t h = 1; h <= H; ++h) from_[h] += from_[h] % 2;
  for (std::size_t h = 0; h < H; ++h) from_[h + 1] += from_[h];
  into_.assign(static_cast<std::size_t>(from_[H]), zero);
  fill_.assign(from_.begin(), from_.end() - 1);
  auto put = [this](int h, std::size_t v) {
    into_[static_cast<std::size_t>(fill_[static_cast<std::size_t>(h)]++)] = static_cast<int>(v);
  };
  for (std::size_t d = 0; d < T; ++d) {
    const Twin& t = twin_[d];
    put(t.h1, d), put(t.h2, d), put(t.k1, T + d), put(t.k2, T + d);
  }
  const double share = 1.0 / copies;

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
      for (std::size_t d = 0; d < T; d += 2) {
        const Twin& u = twin_[d];
        const Twin& v = twin_[d + 1];
        // The factor 2 of a heterozygous phasing cancels in the shares.
        const double u0 = p[u.h1] * p[u.h2], u1 = p[u.k1] * p[u.k2];
        const double v0 = p[v.h1] * p[v.h2], v1 = p[v.k1] * p[v.k2];
        // Count over probability of both entries by one two-lane division.
        const Pair P{u0 + u1, v0 + v1};
        const Pair f = Pair{u.count, v.count} / P;
        double fu = f[0], fv = f[1];
        // An impossible genotype adds nothing (none is once a step has put
        // each genotype's count on its haplotypes).
        if (!(P[0] > 0.0 && P[1] > 0.0)) [[unlikely]] {
          if (!(P[0] > 0.0)) fu = 0.0;
          if (!(P[1] > 0.0)) fv = 0.0;
        }
        w[d] = u0 * fu, w[T + d] = u1 * fu;
        w[d + 1] = v0 * fv, w[T + d + 1] = v1 * fv;
      }
      // Each haplotype's sum in a register, the new frequency and the
      // distance from the old.
      double* x = next_.data();
      const int* into = into_.data();
      double delta = 0.0;
      for (std::size_t h = 0; h < H; ++h) {
        // Two sums, so that each addition waits for half as many.
        double a = base_[h], b = 0.0;
        for (int j = from_[h]; j < from_[h + 1]; j += 2) a += w[into[j]], b += w[into[j + 1]];
        x[h] = (a + b) * share;
        delta += std::fabs(x[h] - p[h]);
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
