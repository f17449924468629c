#include "phase/em_engine.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/flat_map.h"

namespace {

// Flat view of the genotypes: per record its genotype range, per genotype the
// indices of its two haplotypes in the set.
struct Layout {
  std::vector<long> start;  // records + 1 entries
  // Positions in the set, 32 bits: the flat view of millions of phasings.
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;
  // Probabilities of the genotypes, for the genotype objects only: the flat
  // form keeps none.
  std::vector<double> prob;
};

struct AddressHash {
  std::size_t operator()(const TPopHaplotype* h) const { return reinterpret_cast<std::uintptr_t>(h); }
};

// Whether the flat form can hold the estimation: the set asks for it, holds
// nothing yet, and every record has two chromosomes of one length and no
// genotypes; the zipper's filter needs haplotype objects.
bool flat_form_serves(const TPhenDB& db, const TPopHaploDB& set, const EmOptions& o) {
  if (!set.flat_storage() || o.previous || set.count() > 0 || db.items.count() == 0) return false;
  if (db.phasings && !db.phasings->first.empty()) return false;
  const int L = db.items[0]->num_loci();
  for (long r = 0; r < db.items.count(); ++r) {
    const TPhenotype& p = *db.items[r];
    if (!p.alleles[0] || !p.alleles[1] || p.alleles[0]->num_loci() != L || p.alleles[1]->num_loci() != L ||
        p.genotypes.count() > 0)
      return false;
  }
  return true;
}

// The phasings of every record into the flat form of the set and db.phasings.
void enumerate_flat(TPhenDB& db, TPopHaploDB& set, const EmOptions& o) {
  auto rows = std::make_unique<FlatHaplotypes>();
  rows->rows = HaploStore(phasing_alleles(db, o.alleleDB, o.recessive));
  std::vector<FlatHaplotypes::Origin> origins;
  for (long r = 0; r < db.items.count(); ++r)
    for (const auto& c : db.items[r]->alleles) origins.push_back({c->name, c->separator, c->sdOrSumSquares, c->bootstrapSum});
  rows->set_origins(std::move(origins));
  auto ph = std::make_unique<FlatPhasings>();
  ph->haplotypes = rows.get();
  const PhasingCount count = count_phasings(db, o.alleleDB, o.recessive);
  // One set of pairs serves every record, with room for the largest taken
  // before the large arrays: made once and given back whole when done,
  // instead of growing per record in memory the process then keeps.
  RowPairs seen;
  seen.reserve(static_cast<std::size_t>(std::min(count.largest, kMaxEmGenotypes)));
  // Room for every phasing and for two new haplotypes per phasing, reserved
  // and not touched: the arrays never move while they fill.
  const std::int64_t phasings = std::min(count.genotypes, kMaxEmGenotypes);
  rows->reserve(static_cast<long>(2 * phasings));
  // Most phasings of many loci bring new haplotypes: an index for as many
  // rows as phasings grows once at most.
  rows->rows.reserve_index(static_cast<long>(phasings));
  ph->first.reserve(static_cast<std::size_t>(phasings));
  ph->second.reserve(static_cast<std::size_t>(phasings));
  ph->start.reserve(static_cast<std::size_t>(db.items.count()) + 1);
  for (long r = 0; r < db.items.count(); ++r)
    db.items[r]->build_flat_genotypes(*rows, *ph, o.alleleDB, o.recessive, static_cast<std::uint32_t>(2 * r), seen);
  // From here on rows are read by number only (a bootstrap search makes the
  // index again).
  rows->rows.drop_index();
  set.flat = std::move(rows);
  db.phasings = std::move(ph);
}

Layout flatten(TPhenDB& db, TPopHaploDB& set) {
  Layout l;
  l.start.push_back(0);
  // Positions of the set's haplotypes by address.
  FlatMap<const TPopHaplotype*, std::int32_t, AddressHash> where;
  where.reserve(static_cast<std::size_t>(set.items.count()));
  for (long i = 0; i < set.items.count(); ++i) where.emplace(set.items[i], static_cast<std::int32_t>(i));
  long genotypes = 0;
  for (long r = 0; r < db.items.count(); ++r) genotypes += db.items[r]->genotypes.count();
  l.first.reserve(static_cast<std::size_t>(genotypes));
  l.second.reserve(static_cast<std::size_t>(genotypes));
  l.start.reserve(static_cast<std::size_t>(db.items.count()) + 1);
  for (long r = 0; r < db.items.count(); ++r) {
    const TPhenotype& p = *db.items[r];
    for (long g = 0; g < p.genotypes.count(); ++g) {
      l.first.push_back(*where.find(p.genotypes[g]->first));
      l.second.push_back(*where.find(p.genotypes[g]->second));
    }
    l.start.push_back(static_cast<long>(l.first.size()));
  }
  l.prob.assign(l.first.size(), 0.0);
  return l;
}

// Probability of an ordered-pair genotype from the frequencies of its two
// haplotypes; under inbreeding a homozygote is identical by descent with F.
inline double genotype_probability(double p1, double p2, bool hom, bool inbred, double f) {
  return inbred ? (hom ? f * p1 + (1.0 - f) * p1 * p1 : 2.0 * (1.0 - f) * p1 * p2) : (hom ? p1 * p1 : 2.0 * p1 * p2);
}

}  // namespace

double inbreeding_root(const std::vector<double>& homCount, const std::vector<double>& freq, double individuals,
                       double F, double pmin) {
  auto excess = [&](double x) {
    double sum = 0.0;
    for (std::size_t h = 0; h < homCount.size(); ++h)
      if (homCount[h] != 0.0) sum += homCount[h] / ((1.0 - freq[h]) * x + freq[h]);
    return sum - individuals;
  };
  double x0 = F;
  double g0 = excess(x0);
  if (std::fabs(g0) < 1e-5) return x0;
  double x1 = x0 + 0.5;
  if (g0 < 0.0) x1 = pmin < 1.0 ? std::max(x0 - 0.5, -pmin / (1.0 - pmin) + 0.001) : x0 - 0.5;
  double g1 = excess(x1);
  for (int step = 0; step < 100 && std::fabs(g1) >= 1e-5 && g1 != g0; ++step) {
    const double x2 = x1 - g1 * (x1 - x0) / (g1 - g0);
    x0 = x1;
    g0 = g1;
    x1 = x2;
    g1 = excess(x1);
  }
  return x1;
}

PhasingCount count_phasings(const TPhenDB& db, TAlleleDB* alleleDB, int recessive, std::int64_t most,
                            std::vector<char>* taken) {
  PhasingCount c;
  constexpr std::int64_t full = std::numeric_limits<std::int64_t>::max();
  if (taken) taken->assign(static_cast<std::size_t>(db.items.count()), 1);
  for (long r = 0; r < db.items.count(); ++r) {
    const TPhenotype& p = *db.items[r];
    PhasingRefusal why = PhasingRefusal::none;
    const std::int64_t n = p.num_phasings(alleleDB, recessive, &why);
    c.largest = std::max(c.largest, n);
    if (n == 0 || n > most) {
      ++c.refusedRecords;
      c.refusedIndividuals += p.count;
      if (why == PhasingRefusal::recessiveLoci) ++c.refusedRecessiveLoci;
      if (taken) (*taken)[static_cast<std::size_t>(r)] = 0;
    }
    c.genotypes = n > full - c.genotypes ? full : c.genotypes + n;
  }
  return c;
}

EmResult em_haplotype_frequencies(TPhenDB& db, TPopHaploDB& set, const EmOptions& o, double F) {
  EmResult result;
  auto stopped = [&o]() { return o.stop && *o.stop != 0; };
  if (stopped()) {
    result.lnLikelihood = -1000.0;
    result.stopped = true;
    return result;
  }
  if (o.mergeRecords) db.check_pheno_redundancy();
  const bool flat = flat_form_serves(db, set, o);
  if (flat) {
    enumerate_flat(db, set, o);
  } else {
    set.materialize();
    db.phasings.reset();
    static const std::vector<int> noMask;
    for (long r = 0; r < db.items.count(); ++r) {
      if (o.previous)
        db.items[r]->build_compatible_genotypes(*o.previous, o.previousMask ? *o.previousMask : noMask, set,
                                                o.alleleDB, o.recessive, 0.0);
      else
        db.items[r]->build_genotypes(set, o.alleleDB, o.recessive, false);
    }
  }
  if (o.compact) set.compact(o.alleleDB, o.missing);

  const long H = set.count();
  const long R = db.items.count();
  const bool inbred = o.inbreeding != 0;
  const bool estimateF = inbred && F == 0.0;
  double fixedF = inbred ? F : 0.0;
  result.F = fixedF;
  if (o.numStarts < 1) return result;

  Layout l;
  if (flat) {
    // The flat phasings are the layout; they go back to the records at the
    // end, without probabilities, which the genotype report makes again from
    // the frequencies.
    l.start = std::move(db.phasings->start);
    l.first = std::move(db.phasings->first);
    l.second = std::move(db.phasings->second);
  } else {
    l = flatten(db, set);
  }
  auto has_genotypes = [&l](long r) { return l.start[static_cast<std::size_t>(r) + 1] > l.start[static_cast<std::size_t>(r)]; };
  std::vector<double> count(static_cast<std::size_t>(R));
  std::vector<int> single(static_cast<std::size_t>(R));
  // Individuals of records refused by the enumeration have no genotype: they
  // take no part in the estimate, its divisor or its likelihood.
  double individuals = 0.0;
  for (long r = 0; r < R; ++r) {
    count[static_cast<std::size_t>(r)] = db.items[r]->count;
    single[static_cast<std::size_t>(r)] = db.items[r]->singleHomozygousGenotype;
    if (has_genotypes(r)) individuals += db.items[r]->count;
  }
  auto ln_likelihood = [&db, R, &has_genotypes]() {
    double sum = 0.0;
    for (long r = 0; r < R; ++r) {
      const TPhenotype& p = *db.items[r];
      if (!has_genotypes(r)) continue;
      if (!(p.probability > 0.0)) {
        sum = LN_LIKELIHOOD_SENTINEL;
        break;
      }
      sum += p.count * std::log(p.probability);
    }
    db.lastLnLikelihood = sum;
    return sum;
  };
  // Frequencies are counts over the gene copies of the database given.
  const double copies = 2.0 * individuals;
  // The enumeration's counts are read by no step, and the set takes the
  // best start's frequencies at the end: their room serves the steps.
  std::vector<double> freq = flat ? std::move(set.flat->freq) : std::vector<double>();
  freq.resize(static_cast<std::size_t>(H));
  // acc gathers the expected counts of a step and then takes the new
  // frequencies, whereupon it swaps with freq: once a step is done it holds
  // the frequencies the step began with.
  std::vector<double> acc(static_cast<std::size_t>(H));
  // Shares identical by descent: the inbreeding model only.
  std::vector<double> ibd(inbred ? static_cast<std::size_t>(H) : 0);
  // Homozygous individuals per haplotype, for the root of F.
  std::vector<double> homCount;
  if (o.rootF && estimateF) {
    homCount.assign(static_cast<std::size_t>(H), 0.0);
    for (long r = 0; r < R; ++r)
      if (single[static_cast<std::size_t>(r)] && l.start[static_cast<std::size_t>(r) + 1] > l.start[static_cast<std::size_t>(r)])
        homCount[static_cast<std::size_t>(l.first[static_cast<std::size_t>(l.start[static_cast<std::size_t>(r)])])] +=
            count[static_cast<std::size_t>(r)];
  }
  // Records of several phasings with the same list of phasings form a group
  // whose genotype probabilities are found once per iteration; the counts are
  // still added record by record, in record order, so that the sums are those
  // of a visit of every record. Group k is read from the genotypes
  // from[k] .. to[k] - 1 of its first record; groupOf: a record's group, or
  // -1 for a record of at most one phasing.
  std::vector<std::size_t> from;
  std::vector<std::size_t> to;
  const std::vector<std::int32_t>& h1 = l.first;
  const std::vector<std::int32_t>& h2 = l.second;
  std::vector<long> groupOf(static_cast<std::size_t>(R), -1);
  {
    // Groups by the hash of their list, compared in place.
    std::unordered_map<std::uint64_t, std::vector<long>> byHash;
    for (long r = 0; r < R; ++r) {
      const auto g0 = static_cast<std::size_t>(l.start[static_cast<std::size_t>(r)]);
      const auto g1 = static_cast<std::size_t>(l.start[static_cast<std::size_t>(r) + 1]);
      if (single[static_cast<std::size_t>(r)] || g1 - g0 < 2) continue;
      std::uint64_t key = g1 - g0;
      for (std::size_t g = g0; g < g1; ++g) {
        key = (key ^ static_cast<std::uint32_t>(l.first[g])) * 0x100000001b3ULL;
        key = (key ^ static_cast<std::uint32_t>(l.second[g])) * 0x100000001b3ULL;
      }
      std::vector<long>& candidates = byHash[key];
      long group = -1;
      for (long k : candidates) {
        const std::size_t b0 = from[static_cast<std::size_t>(k)];
        if (to[static_cast<std::size_t>(k)] - b0 == g1 - g0 &&
            std::equal(l.first.begin() + static_cast<long>(g0), l.first.begin() + static_cast<long>(g1),
                       h1.begin() + static_cast<long>(b0)) &&
            std::equal(l.second.begin() + static_cast<long>(g0), l.second.begin() + static_cast<long>(g1),
                       h2.begin() + static_cast<long>(b0))) {
          group = k;
          break;
        }
      }
      if (group < 0) {
        group = static_cast<long>(from.size());
        candidates.push_back(group);
        from.push_back(g0);
        to.push_back(g1);
      }
      groupOf[static_cast<std::size_t>(r)] = group;
    }
  }
  // A group's genotype probabilities are found when its first record is
  // visited, at slot[k] of groupProb: a group of several records keeps a
  // place of its own for its later records, the groups of one record take
  // turns in one place sized for the largest, after those.
  std::vector<double> groupP(from.size());
  std::vector<std::size_t> slot(from.size());
  std::vector<double> groupProb;
  // p / P of the groups of more than one record of one individual, for
  // which n p / P is p / P to the bit; at the slots of groupProb.
  std::vector<double> groupShare;
  std::vector<char> shared(from.size(), 0);
  {
    std::vector<int> members(from.size(), 0);
    std::vector<int> ones(from.size(), 0);
    for (long r = 0; r < R; ++r) {
      const long k = groupOf[static_cast<std::size_t>(r)];
      if (k < 0) continue;
      ++members[static_cast<std::size_t>(k)];
      if (count[static_cast<std::size_t>(r)] == 1.0)
        shared[static_cast<std::size_t>(k)] = ++ones[static_cast<std::size_t>(k)] > 1;
    }
    std::size_t kept = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < from.size(); ++k) {
      if (members[k] > 1) {
        slot[k] = kept;
        kept += to[k] - from[k];
      } else {
        largest = std::max(largest, to[k] - from[k]);
      }
    }
    for (std::size_t k = 0; k < from.size(); ++k)
      if (members[k] == 1) slot[k] = kept;
    groupProb.resize(kept + largest);
    if (std::find(shared.begin(), shared.end(), 1) != shared.end()) groupShare.resize(kept);
  }
  // Probability of every record from frequencies p and F; the genotype
  // objects' probabilities are kept too.
  auto expectation = [&](const std::vector<double>& p, double f) {
    const bool keep = !flat;
    for (long r = 0; r < R; ++r) {
      double P = 0.0;
      for (long g = l.start[static_cast<std::size_t>(r)]; g < l.start[static_cast<std::size_t>(r) + 1]; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        const bool hom = l.first[gi] == l.second[gi] || single[static_cast<std::size_t>(r)];
        const double q = genotype_probability(p[static_cast<std::size_t>(l.first[gi])],
                                              p[static_cast<std::size_t>(l.second[gi])], hom, inbred, f);
        if (keep) l.prob[gi] = q;
        P += q;
      }
      db.items[r]->probability = P;
    }
  };
  // The random starts are drawn on flat arrays; the haplotypes and genotypes
  // of the set receive the state of the last start once, when the run ends.
  std::vector<char> objectFixed;
  if (!flat) {
    objectFixed.resize(static_cast<std::size_t>(H));
    for (long h = 0; h < H; ++h) objectFixed[static_cast<std::size_t>(h)] = set.items[h]->fixedFreq != 0;
  }
  const std::vector<char>& fixedFreq = flat ? set.flat->fixedFreq : objectFixed;
  // The flat set's frequencies become the last start's unless the best
  // start's follow (keepLast false).
  auto write_last_start = [&](bool keepLast) {
    if (flat) {
      if (keepLast) set.flat->freq = std::move(freq);
      db.phasings->start = std::move(l.start);
      db.phasings->first = std::move(l.first);
      db.phasings->second = std::move(l.second);
      return;
    }
    for (long r = 0; r < R; ++r) {
      TPhenotype& p = *db.items[r];
      for (long g = 0; g < p.genotypes.count(); ++g)
        p.genotypes[g]->probability = l.prob[static_cast<std::size_t>(l.start[static_cast<std::size_t>(r)] + g)];
    }
    for (long h = 0; h < H; ++h) {
      set.items[h]->freq = freq[static_cast<std::size_t>(h)];
      set.items[h]->prevFreq = freq[static_cast<std::size_t>(h)];
      set.items[h]->ibdShare = inbred ? ibd[static_cast<std::size_t>(h)] : 0.0;
    }
  };
  auto probability_of = [&](std::size_t g, double f) {
    return genotype_probability(freq[static_cast<std::size_t>(h1[g])], freq[static_cast<std::size_t>(h2[g])],
                                h1[g] == h2[g], inbred, f);
  };
  // One random start: its draws, then the steps until the stop rule, leaving
  // freq at its estimate and acc at the frequencies of its last step's
  // beginning; returns its F, and whether it made a step. A start depends on
  // the stream and the data only.
  struct StartEnd {
    double f;
    bool iterated;
  };
  auto run_start = [&]() {
    random_start_frequencies(fixedFreq, static_cast<std::size_t>(H), 1000, freq);
    double f = fixedF;
    if (estimateF) {
      long seed = 1;
      f = ran3(&seed) / 3.0;
    }
    const double pmin = H > 0 ? *std::min_element(freq.begin(), freq.end()) : 0.0;
    bool iterated = false;
    for (int it = 0; it < o.maxIterations; ++it) {
      std::fill(acc.begin(), acc.end(), 0.0);
      double S = 0.0;
      if (inbred) {
        if (o.rootF && estimateF) f = inbreeding_root(homCount, freq, individuals, f, pmin);
        std::fill(ibd.begin(), ibd.end(), 0.0);
        for (long r = 0; r < R; ++r) {
          if (!single[static_cast<std::size_t>(r)] || l.start[static_cast<std::size_t>(r) + 1] == l.start[static_cast<std::size_t>(r)]) continue;
          const long h = l.first[static_cast<std::size_t>(l.start[static_cast<std::size_t>(r)])];
          const double p = freq[static_cast<std::size_t>(h)];
          const double share = f * count[static_cast<std::size_t>(r)] / ((1.0 - f) * p + f);
          ibd[static_cast<std::size_t>(h)] += share;
          S += share;
        }
        if (estimateF && !o.rootF) f = individuals > 0.0 ? S / individuals : 0.0;
      }
      // Expectation over the groups of several phasings (the other records
      // get theirs after the last iteration), and maximisation.
      iterated = true;
      for (long r = 0; r < R; ++r) {
        const long k = groupOf[static_cast<std::size_t>(r)];
        const double n = count[static_cast<std::size_t>(r)];
        const long g0 = l.start[static_cast<std::size_t>(r)];
        if (k < 0) {
          if (l.start[static_cast<std::size_t>(r) + 1] == g0) continue;
          if (single[static_cast<std::size_t>(r)]) {
            acc[static_cast<std::size_t>(l.first[static_cast<std::size_t>(g0)])] += 2.0 * n;
          } else {
            acc[static_cast<std::size_t>(l.first[static_cast<std::size_t>(g0)])] += n;
            acc[static_cast<std::size_t>(l.second[static_cast<std::size_t>(g0)])] += n;
          }
          continue;
        }
        const auto ki = static_cast<std::size_t>(k);
        const std::size_t b0 = from[ki];
        const std::size_t b1 = to[ki];
        double* prob = groupProb.data() + slot[ki];
        double* share = shared[ki] ? groupShare.data() + slot[ki] : nullptr;
        if (static_cast<std::size_t>(g0) == b0) {
          // The group's first record: its probabilities.
          double P = 0.0;
          for (std::size_t g = b0; g < b1; ++g) {
            prob[g - b0] = probability_of(g, f);
            P += prob[g - b0];
          }
          groupP[ki] = P;
          if (share && P > 0.0)
            for (std::size_t g = b0; g < b1; ++g) share[g - b0] = prob[g - b0] / P;
        }
        const double P = groupP[ki];
        if (!(P > 0.0)) continue;
        const bool byShare = n == 1.0 && share;
        for (std::size_t g = b0; g < b1; ++g) {
          const double w = byShare ? share[g - b0] : n * prob[g - b0] / P;
          acc[static_cast<std::size_t>(h1[g])] += w;
          acc[static_cast<std::size_t>(h2[g])] += w;
        }
      }
      double delta = 0.0;
      for (long h = 0; h < H; ++h) {
        const auto hi = static_cast<std::size_t>(h);
        const double v = inbred ? (acc[hi] - ibd[hi]) / (copies - S) : acc[hi] / copies;
        delta += std::fabs(v - freq[hi]);
        acc[hi] = v;
      }
      freq.swap(acc);
      if (delta < o.epsilon) break;
    }
    return StartEnd{f, iterated};
  };
  std::vector<double> maxima;
  double bestL = LN_LIKELIHOOD_SENTINEL;
  double bestF = fixedF;
  bool haveBest = false;
  // The best start is kept as the stream's state before it and made again at
  // the end, rather than as an array of frequencies as large as the set.
  Ran3State bestStream;
  int bestStart = 0;

  for (int t = 0; t < o.numStarts; ++t) {
    const Ran3State before = save_ran3();
    const StartEnd end = run_start();
    const double f = end.f;
    if (end.iterated) expectation(acc, f);
    const double L = ln_likelihood();
    // The first start is the result until a later one is strictly better.
    if (!haveBest || L > bestL) {
      haveBest = true;
      bestL = L;
      bestF = f;
      bestStream = before;
      bestStart = t;
    }
    bool known = false;
    for (double m : maxima)
      if (std::fabs(m - L) < 1e-6) known = true;
    if (!known) maxima.push_back(L);
    db.inbreeding = f;
    settings::global_work_done += 100.0;
    settings::print_message();
    if (stopped()) {
      write_last_start(true);
      result.lnLikelihood = -1000.0;
      result.stopped = true;
      return result;
    }
  }
  result.numMaxima = static_cast<int>(maxima.size());
  // The objects take the last start's state before the repeat overwrites it;
  // the flat layout goes back to the records after the repeat, which reads it.
  if (!flat) write_last_start(false);
  if (bestStart != o.numStarts - 1) {
    // Later draws continue from where the last start left the stream.
    const Ran3State after = save_ran3();
    restore_ran3(bestStream);
    run_start();
    restore_ran3(after);
  }
  if (flat) {
    write_last_start(false);
    set.flat->freq = std::move(freq);
  } else {
    for (long h = 0; h < H; ++h) set.items[h]->freq = freq[static_cast<std::size_t>(h)];
  }
  db.inbreeding = bestF;
  db.lastLnLikelihood = bestL;
  result.F = estimateF ? bestF : fixedF;
  result.lnLikelihood = bestL;
  return result;
}
