#include "stats/ld_pair_em.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/random.h"
#include "input/alldb.h"
#include "phase/em_engine.h"
#include "phase/pheno.h"
#include "support/alloc_hook.h"
#include "support/restart.h"

namespace {

using vs_test::restart;

double draw() {
  long one = 1;
  return ran3(&one);
}

LdPairFitOptions options(int starts, double epsilon) {
  LdPairFitOptions o;
  o.starts = starts;
  o.maxIterations = 1000;
  o.epsilon = epsilon;
  o.uniform = draw;
  return o;
}

TEST(LdPairEm, AgreesWithAnIndependentHaplotypeEm) {
  // The ten individuals of the haplo.em check (A = 0, a = 1; B = 0, b = 1):
  // haplo.stats 1.9.3 (R), haplo.em(..., control = haplo.em.control(n.try = 20,
  // min.posterior = 1e-12)): lnlike -18.594505365, lnlike.noLD -22.7736896216.
  LdPairRecords r;
  r.add(0, 0, 0, 0, 3);
  r.add(0, 1, 0, 1, 2);
  r.add(1, 1, 1, 1, 2);
  r.add(0, 0, 0, 1, 1);
  r.add(1, 1, 0, 1, 1);
  r.add(0, 1, 1, 1, 1);
  restart(-4242);
  LdPairEm em;
  const LdPairFitResult fit = em.fit(r, 2, 2, options(10, 1e-10));
  EXPECT_FALSE(fit.stopped);
  EXPECT_NEAR(fit.lnLikelihood, -18.594505365, 1e-7);
  EXPECT_NEAR(ld_equilibrium_ln_likelihood(r, {0.55, 0.45}, {0.5, 0.5}), -22.7736896216, 1e-9);
  // Chromosome 2's haplotype is met before chromosome 1's, in both phasings:
  // the double heterozygote AB/ab adds ab, then aB before Ab (codes a * 2 + b).
  EXPECT_EQ(em.haplotypes(), (std::vector<int>{0, 3, 2, 1}));
  // An allele of frequency 0 makes the equilibrium likelihood impossible.
  EXPECT_EQ(ld_equilibrium_ln_likelihood(r, {1.0, 0.0}, {0.5, 0.5}), LN_LIKELIHOOD_SENTINEL);
}

TEST(LdPairEm, ReachesTheMaximumOfAHandSolvedCase) {
  // AB/AB x2, ab/ab x2, Ab/Ab, aB/aB and two AaBb (A = 0, a = 1; B = 0,
  // b = 1), the second double heterozygote written in the other phase. After
  // one step pAB = pab = (4 + 2x) / 16 and pAb = paB = (4 - 2x) / 16, x the
  // share of the double heterozygotes given to AB/ab, so the fixed point
  // solves x = (2 + x)^2 / ((2 + x)^2 + (2 - x)^2), i.e.
  // 2x^3 - x^2 + 4x - 4 = 0: x = 0.864081600666, and
  // lnL = 4 ln pAB^2 + 2 ln pAb^2 + 2 ln(2 pAB^2 + 2 pAb^2). Root and lnL from
  // mpmath (mp.dps = 30; findroot(lambda x: 2*x**3 - x**2 + 4*x - 4, 0.86)),
  // the same value as the stationary point of lnL over pAB found directly.
  LdPairRecords r;
  r.add(0, 0, 0, 0, 1);
  r.add(1, 1, 1, 1, 1);
  r.add(0, 1, 0, 1, 1);
  r.add(0, 0, 1, 1, 1);
  r.add(0, 0, 0, 0, 1);
  r.add(1, 1, 0, 0, 1);
  r.add(1, 0, 0, 1, 1);
  r.add(1, 1, 1, 1, 1);
  restart(-77);
  LdPairEm em;
  const LdPairFitResult fit = em.fit(r, 2, 2, options(3, 1e-12));
  EXPECT_NEAR(fit.lnLikelihood, -18.4558553357838, 1e-9);
  // Merged, the same genotypes as counts.
  ld_merge_equal_records(r);
  ASSERT_EQ(r.size(), 5);
  EXPECT_NEAR(em.fit(r, 2, 2, options(3, 1e-12)).lnLikelihood, -18.4558553357838, 1e-9);
  // With no start there is no estimate.
  EXPECT_EQ(em.fit(r, 2, 2, options(0, 1e-12)).lnLikelihood, LN_LIKELIHOOD_SENTINEL);
}

TEST(LdPairEm, MergesRecordsEqualAsUnorderedPairs) {
  LdPairRecords r;
  r.add(0, 1, 2, 0, 1);
  r.add(1, 0, 0, 2, 1);  // the first with both loci read the other way round
  r.add(0, 1, 0, 2, 1);  // a different phase of the same genotype: equal too
  r.add(0, 0, 2, 0, 2);
  r.add(0, 1, 1, 2, 1);
  ld_merge_equal_records(r);
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r.count, (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(r.a1, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(r.b1, (std::vector<int>{2, 2, 1}));
}

// Random two-locus records, the same as flat records and as a phenotype
// database of the general EM.
struct Sample {
  TAlleleDB db;
  LdPairRecords flat;
  TPhenDB records;
  std::vector<double> freqA, freqB;

  Sample(int individuals, int numA, int numB, unsigned seed) {
    for (int a = 0; a < numA; ++a) db.InsertAllPos(0, my_string(std::to_string(a).c_str()), 0.0);
    for (int b = 0; b < numB; ++b) db.InsertAllPos(1, my_string(std::to_string(b).c_str()), 0.0);
    std::mt19937 rng(seed);
    std::vector<int> copiesA(static_cast<std::size_t>(numA)), copiesB(static_cast<std::size_t>(numB));
    for (int i = 0; i < individuals; ++i) {
      // Uneven frequencies and some association, so that every kind of record occurs.
      const int x1 = static_cast<int>(rng() % static_cast<unsigned>(numA));
      const int x2 = rng() % 3 == 0 ? x1 : static_cast<int>(rng() % static_cast<unsigned>(numA));
      const int y1 = rng() % 2 == 0 ? x1 % numB : static_cast<int>(rng() % static_cast<unsigned>(numB));
      const int y2 = rng() % 2 == 0 ? x2 % numB : static_cast<int>(rng() % static_cast<unsigned>(numB));
      flat.add(x1, x2, y1, y2, 1.0);
      ++copiesA[static_cast<std::size_t>(x1)], ++copiesA[static_cast<std::size_t>(x2)];
      ++copiesB[static_cast<std::size_t>(y1)], ++copiesB[static_cast<std::size_t>(y2)];
    }
    for (int a = 0; a < numA; ++a) freqA.push_back(copiesA[static_cast<std::size_t>(a)] / (2.0 * individuals));
    for (int b = 0; b < numB; ++b) freqB.push_back(copiesB[static_cast<std::size_t>(b)] / (2.0 * individuals));
    for (int a = 0; a < numA; ++a) db(0, a)->count = freqA[static_cast<std::size_t>(a)];
    for (int b = 0; b < numB; ++b) db(1, b)->count = freqB[static_cast<std::size_t>(b)];
    for (long i = 0; i < flat.size(); ++i) {
      auto* p = new TPhenotype(my_string("i"), 1.0);
      const auto k = static_cast<std::size_t>(i);
      for (int c = 0; c < 2; ++c) {
        TPopHaplotype h(' ');
        h.alleles.Add(db(0, c == 0 ? flat.a1[k] : flat.a2[k]));
        h.alleles.Add(db(1, c == 0 ? flat.b1[k] : flat.b2[k]));
        p->set_pseudo_hapl(h, c);
      }
      records.items.Add(p);
    }
  }
};

TEST(LdPairEm, SameReplicatesAndLikelihoodsAsTheGeneralEm) {
  // The flat replicate (permutation of locus A, merging, fit) against the
  // phenotype database's permutation and the general EM, from the same
  // random stream, with and without merged records: the same replicate, the
  // same draws, and the same likelihood up to the rounding of sums taken in
  // another order: 7e-13 at most over 100,000 random fits (10 to 200
  // individuals, 2 to 10 alleles per locus) against a fit that sums in the
  // general EM's order. 1e-11 keeps the statistic, -2 (lnL(LD) - lnL(LE)), within
  // the smallest tie tolerance of the test (1e-10). Only a fit whose last
  // step moves the frequencies by epsilon to within rounding could stop a
  // step apart and move more.
  for (bool merge : {false, true}) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
      Sample s(60 + 20 * static_cast<int>(seed), 4, 3, seed);
      restart(-900 - static_cast<long>(seed));
      long stream = 1;
      s.records.permute_alleles({1, 0}, stream);
      EmOptions o;
      o.numStarts = 3;
      o.maxIterations = 500;
      o.epsilon = 1e-7;
      o.mergeRecords = merge;
      o.alleleDB = &s.db;
      TPopHaploDB set;
      const EmResult general = em_haplotype_frequencies(s.records, set, o, 0.0);
      const double equilibrium = s.records.link_equil_ln_likelihood();
      const double afterGeneral = draw();

      restart(-900 - static_cast<long>(seed));
      std::vector<int> pool;
      ASSERT_TRUE(ld_permute_locus_a(s.flat, pool, [&stream]() { return ran3(&stream); }));
      for (long i = 0; i < s.flat.size() && !merge; ++i)
        ASSERT_EQ(s.db(0, s.flat.a1[static_cast<std::size_t>(i)]), s.records.items[i]->alleles[0]->allele(0)) << i;
      if (merge) ld_merge_equal_records(s.flat);
      ASSERT_EQ(s.flat.size(), s.records.items.count());
      LdPairEm em;
      LdPairFitOptions f = options(3, 1e-7);
      f.maxIterations = 500;
      const LdPairFitResult fit = em.fit(s.flat, 4, 3, f);
      EXPECT_NEAR(fit.lnLikelihood, general.lnLikelihood, 1e-11) << merge << " " << seed;
      EXPECT_EQ(ld_equilibrium_ln_likelihood(s.flat, s.freqA, s.freqB), equilibrium) << merge << " " << seed;
      EXPECT_EQ(static_cast<long>(em.haplotypes().size()), set.count());
      // Both consumed the same number of draws.
      EXPECT_EQ(draw(), afterGeneral);
    }
  }
}

TEST(LdPairEm, ReplicatesAllocateNothingOnceWarm) {
  Sample s(80, 5, 4, 7);
  const LdPairRecords observed = s.flat;
  LdPairRecords work;
  std::vector<int> pool;
  LdPairEm em;
  const LdPairFitOptions o = options(2, 1e-7);
  long stream = 1;
  const std::function<double()> uniform = [&stream]() { return ran3(&stream); };
  auto replicate = [&] {
    work = observed;
    ld_permute_locus_a(work, pool, uniform);
    ld_merge_equal_records(work);
    return em.fit(work, 5, 4, o).lnLikelihood + ld_equilibrium_ln_likelihood(work, s.freqA, s.freqB);
  };
  restart(-31);
  // The first fit sizes the buffers for all records and all haplotypes that
  // can occur; merged replicates have fewer records.
  EXPECT_LT(em.fit(observed, 5, 4, o).lnLikelihood, 0.0);
  EXPECT_LT(replicate(), 0.0);
  const long before = vs_test::allocations();
  for (int k = 0; k < 20; ++k) replicate();
  EXPECT_EQ(vs_test::allocations() - before, 0);
}

}  // namespace
