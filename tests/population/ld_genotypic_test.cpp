#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "core/mathfun.h"
#include "core/numerics_support.h"
#include "driver_support.h"
#include "pop_support.h"
#include "stats/ld_genotypic.h"
#include "support/tempdir.h"

namespace {

// One record: the two chromosomes as allele names, one per locus, and the
// number of individuals.
struct Individual {
  std::vector<const char*> first;
  std::vector<const char*> second;
  double count = 1.0;
};

// A sample of unphased genotypes over its own allele database. With
// `recessive`, allele "0" is entered first at every locus: the recessive one.
struct LdGenotypes {
  TAlleleDB db;
  PopGenetics p;

  LdGenotypes(const std::vector<Individual>& individuals, bool recessive = false) {
    p.name = "gen";
    p.alleleDB = &db;
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
    p.profile.MissingData = '?';
    p.recessive = recessive ? 1 : 0;
    const int L = static_cast<int>(individuals.begin()->first.size());
    if (recessive)
      for (int l = 0; l < L; ++l) allele(l, "0");
    for (const Individual& i : individuals) {
      auto* r = new TPhenotype(my_string("i"), i.count);
      for (int c = 0; c < 2; ++c) {
        TPopHaplotype h(' ');
        for (int l = 0; l < L; ++l) h.alleles.Add(allele(l, (c == 0 ? i.first : i.second)[static_cast<std::size_t>(l)]));
        r->set_pseudo_hapl(h, c);
      }
      p.phenotypes.items.Add(r);
    }
    p.compare_phenotypes();
  }

  TAllele* allele(int locus, const char* name) {
    if (TAllele* a = db(locus, my_string(name))) return a;
    db.InsertAllPos(locus, my_string(name), 0.0);
    return db(locus, my_string(name));
  }
};

settings test_settings() {
  settings s;
  s.stop_requested = 0;
  s.EMCheckPhenRedundancy = 0;
  s.InitialCondEMLD = 2;
  s.MakeExactTestLD = 0;
  s.SignificanceLevelLD = 0.05;
  s.PrintFlagHistogramLD = 0;
  s.RecessiveAllelesEM = 0;
  return s;
}

// The ten individuals of the haplo.em check (loci A/a and B/b).
std::vector<Individual> ten() {
  return {{{"A", "B"}, {"A", "B"}, 3}, {{"A", "B"}, {"a", "b"}, 2}, {{"a", "b"}, {"a", "b"}, 2},
          {{"A", "B"}, {"A", "b"}, 1}, {{"a", "B"}, {"a", "b"}, 1}, {{"A", "b"}, {"a", "b"}, 1}};
}

// n individuals AB/AB and n ab/ab (complete association); a third locus
// monomorphic (allele M) when `third`.
LdGenotypes linked_pairs(double n, bool third = false, bool recessive = false) {
  if (third) return LdGenotypes({{{"A", "B", "M"}, {"A", "B", "M"}, n}, {{"a", "b", "M"}, {"a", "b", "M"}, n}}, recessive);
  return LdGenotypes({{{"A", "B"}, {"A", "B"}, n}, {{"a", "b"}, {"a", "b"}, n}}, recessive);
}

struct PairRun {
  double P = 0.0;
  long done = -1;
  double statistic = -1.0;
  double lnLD = 1.0;
  double lnLE = 1.0;
  double sd = -1.0;
};

PairRun permutation_test(LdGenotypes& g, settings& s, std::vector<int> loci, long R, int starts = 10) {
  PairRun r;
  r.P = g.p.calc_link_dis_prob(loci, g.p.phenotypes, s, r.done, r.statistic, r.lnLD, r.lnLE, r.sd, starts, R, 1000,
                               1e-10);
  return r;
}

TEST(LinkageBatches, PlanTiesAndBatchSpread) {
  // n = floor(sqrt(R)) batches of floor(R / n) + 1 replicates.
  struct Plan {
    long R, batches, length, done;
  };
  for (const Plan& c : {Plan{1000, 31, 33, 1023}, Plan{16, 4, 5, 20}, Plan{1, 1, 2, 2}, Plan{99, 9, 12, 108},
                        Plan{0, 0, 0, 0}, Plan{-5, 0, 0, 0}}) {
    const LdBatchPlan p = ld_batch_plan(c.R);
    EXPECT_EQ(p.batches, c.batches) << c.R;
    EXPECT_EQ(p.length, c.length) << c.R;
    EXPECT_EQ(p.replicates(), c.done) << c.R;
  }
  // S <= 0: a lower replicate S is more extreme; equal within 1e-10 is a tie.
  EXPECT_TRUE(ld_at_least_as_extreme(-3.0, -4.0));
  EXPECT_FALSE(ld_at_least_as_extreme(-3.0, -2.0));
  EXPECT_TRUE(ld_at_least_as_extreme(-3.0, -3.0 + 5e-11));
  EXPECT_FALSE(ld_at_least_as_extreme(-3.0, -3.0 + 2e-10));
  // Ties within the precision of the EM: EpsilonValue, or 1e-6 of |S|.
  EXPECT_DOUBLE_EQ(ld_tie_tolerance(-3.0, 1e-7), 3e-6);
  EXPECT_EQ(ld_tie_tolerance(-0.01, 1e-7), 1e-7);
  EXPECT_EQ(ld_tie_tolerance(0.0, 0.0), kLdTie);
  EXPECT_TRUE(ld_at_least_as_extreme(-3.0, -3.0 + 2e-6, ld_tie_tolerance(-3.0, 1e-7)));
  EXPECT_FALSE(ld_at_least_as_extreme(-3.0, -3.0 + 4e-6, ld_tie_tolerance(-3.0, 1e-7)));
  // Batches 0.5 and 1: P 0.75, s.d. sqrt((0.0625 + 0.0625) / (2 * 1)) = 0.25.
  const LdPValue two = ld_batch_p_value({0.5, 1.0});
  EXPECT_DOUBLE_EQ(two.P, 0.75);
  EXPECT_DOUBLE_EQ(two.sd, 0.25);
  const LdPValue one = ld_batch_p_value({0.4});
  EXPECT_DOUBLE_EQ(one.P, 0.4);
  EXPECT_EQ(one.sd, 0.0);
  // Only pairs below the level count, once for each of their loci.
  EXPECT_EQ(ld_linked_counts(3, {{0, 1, 0.01}, {0, 2, 0.05}, {1, 2, 0.049}}, 0.05), (std::vector<int>{1, 2, 1}));
}

TEST(LinkageLikelihoodRatio, AgreesWithAnIndependentHaplotypeEm) {
  // haplo.stats 1.9.3 (R), haplo.em(g, control = haplo.em.control(n.try = 20,
  // min.posterior = 1e-12)) on the same genotypes, columns L1.a1 L1.a2 L2.a1 L2.a2:
  //   ten():   lnlike -18.594505365, lnlike.noLD -22.7736896216, lr 8.35836851315
  //   3 x 2:   lnlike -18.6322014218, lnlike.noLD -22.6928589503, lr 8.12131505692
  // pchisq(8.35836851315, 1, lower.tail = FALSE) = 0.003839151059
  // pchisq(8.12131505692, 2, lower.tail = FALSE) = 0.01723768112
  struct Case {
    LdGenotypes g;
    double lnLD, lnLE, lr;
    int df;
    double chiP;
  };
  Case cases[] = {
      {LdGenotypes(ten()), -18.594505365, -22.7736896216, 8.35836851315, 1, 0.003839151059},
      {LdGenotypes({{{"1", "x"}, {"1", "x"}, 1},
                  {{"1", "x"}, {"2", "y"}, 2},
                  {{"2", "y"}, {"3", "y"}, 1},
                  {{"3", "x"}, {"3", "y"}, 1},
                  {{"1", "x"}, {"3", "x"}, 1},
                  {{"2", "y"}, {"2", "y"}, 1},
                  {{"1", "x"}, {"1", "y"}, 1}}),
       -18.6322014218, -22.6928589503, 8.12131505692, 2, 0.01723768112},
  };
  vs_test::restart(-4242);
  for (Case& c : cases) {
    settings s = test_settings();
    const PairRun r = permutation_test(c.g, s, {2, 0, 1}, 16);
    EXPECT_NEAR(r.lnLD, c.lnLD, 1e-7);
    EXPECT_NEAR(r.lnLE, c.lnLE, 1e-9);
    EXPECT_NEAR(r.statistic, c.lr, 1e-6);
    EXPECT_EQ(c.g.p.lastTestDf, c.df);
    EXPECT_NEAR(Prob_of_chi_sq(static_cast<float>(c.df), static_cast<float>(r.statistic)), c.chiP, 1e-5);
    EXPECT_EQ(r.done, 20);
  }
  // lnL(LE) of ten() by hand: allele frequencies A 11/20, B 1/2; each record
  // the product of its one-locus genotype probabilities (2pq for a heterozygote).
  const double AA = 0.55 * 0.55, Aa = 2 * 0.55 * 0.45, aa = 0.45 * 0.45, BB = 0.25, Bb = 0.5, bb = 0.25;
  const double handLE = 3 * std::log(AA * BB) + 2 * std::log(Aa * Bb) + 2 * std::log(aa * bb) +
                        std::log(AA * Bb) + std::log(aa * Bb) + std::log(Aa * bb);
  EXPECT_NEAR(handLE, -22.7736896216, 1e-9);
}

TEST(LinkagePermutationTest, CompleteAssociationAndIndependentLoci) {
  vs_test::restart(-777);
  settings s = test_settings();
  // 15 AB/AB and 15 ab/ab: no permutation of 60 gene copies comes near.
  LdGenotypes linked = linked_pairs(15);
  const PairRun r = permutation_test(linked, s, {2, 0, 1}, 1000, 2);
  EXPECT_EQ(r.P, 0.0);
  EXPECT_EQ(r.sd, 0.0);
  EXPECT_EQ(r.done, 1023);
  // lnL(LD): haplotypes AB and ab at 1/2, every record homozygous: 30 ln(1/4).
  EXPECT_NEAR(r.lnLD, 30 * std::log(0.25), 1e-6);
  // lnL(LE): each record (1/4)(1/4).
  EXPECT_NEAR(r.lnLE, 30 * std::log(1.0 / 16), 1e-9);
  EXPECT_NEAR(r.statistic, 120 * std::log(2.0), 1e-6);
  EXPECT_EQ(s.ld_p_value, 0.0);

  // The four double homozygotes in equal numbers: no disequilibrium, S = 0.
  LdGenotypes free({{{"A", "B"}, {"A", "B"}, 3}, {{"A", "b"}, {"A", "b"}, 3}, {{"a", "B"}, {"a", "B"}, 3},
                  {{"a", "b"}, {"a", "b"}, 3}});
  const PairRun f = permutation_test(free, s, {2, 0, 1}, 100, 5);
  EXPECT_NEAR(f.statistic, 0.0, 1e-6);
  // Every replicate has S <= 0 = S(obs) within the tie distance or below.
  EXPECT_GT(f.P, 0.9);
  EXPECT_EQ(f.done, 110);

  // Equal records merged by the EM leave every result as it was: each
  // replicate starts again from the records as observed, and the draws are
  // the same.
  PairRun runs[2];
  for (int merge = 0; merge < 2; ++merge) {
    s.EMCheckPhenRedundancy = merge;
    LdGenotypes mixed(ten());
    vs_test::restart(-2468);
    runs[merge] = permutation_test(mixed, s, {2, 0, 1}, 400, 3);
  }
  s.EMCheckPhenRedundancy = 0;
  EXPECT_NEAR(runs[1].statistic, 8.35836851315, 1e-6);
  EXPECT_NEAR(runs[1].P, runs[0].P, 1e-12);
  EXPECT_NEAR(runs[1].sd, runs[0].sd, 1e-12);
  EXPECT_EQ(runs[1].done, 420);

  // Unbatched variant: P is the share of R replicates.
  long done = 0;
  double statistic = 0.0, lnLD = 0.0, lnLE = 0.0;
  EXPECT_EQ(linked.p.calc_pairwise_LD({2, 0, 1}, linked.p.phenotypes, s, done, statistic, lnLD, lnLE, 2, 50, 1000,
                                      1e-7),
            0.0);
  EXPECT_EQ(done, 50);
}

TEST(LinkagePermutationTest, TiesOfAnEmStoppedAtEpsilonCount) {
  // Permutations that give the observed table again, or one of the same
  // likelihood, are ties. The EM stops at EpsilonValue 1e-7, so where it
  // creeps (a maximum on the boundary) their statistics differ from S(obs)
  // by far more than rounding, and each one missed lowers P.
  // Exact P by enumerating the tables of locus-A dosages within the classes
  // of locus B, each weighted by its number of arrangements, with an EM
  // converged to 1e-14 from three starts (a throwaway Python script):
  //   exact({(2,2):2,(1,1):1,(0,0):2,(2,0):1,(0,2):1,(1,0):1,(1,2):1})
  //     S -1.146110  more extreme 0.21794  tied 0.25800  P 0.47594
  //   exact({(2,2):1,(1,1):2,(0,0):1,(2,1):1,(1,0):1,(0,1):1,(1,2):1})
  //     S -1.904531  more extreme 0.12028  tied 0.16410  P 0.28438
  struct Case {
    std::vector<Individual> individuals;
    double statistic, P;
  };
  const Case cases[] = {
      {{{{"A", "B"}, {"A", "B"}, 2},
        {{"A", "B"}, {"a", "b"}, 1},
        {{"a", "b"}, {"a", "b"}, 2},
        {{"A", "b"}, {"A", "b"}, 1},
        {{"a", "B"}, {"a", "B"}, 1},
        {{"A", "b"}, {"a", "b"}, 1},
        {{"A", "B"}, {"a", "B"}, 1}},
       1.146110, 0.47594},
      {{{{"A", "B"}, {"A", "B"}, 1},
        {{"A", "B"}, {"a", "b"}, 2},
        {{"a", "b"}, {"a", "b"}, 1},
        {{"A", "B"}, {"A", "b"}, 1},
        {{"A", "b"}, {"a", "b"}, 1},
        {{"a", "B"}, {"a", "b"}, 1},
        {{"A", "B"}, {"a", "B"}, 1}},
       1.904531, 0.28438},
      // 30 individuals, 3 % of the permutations tied:
      //   exact({(2,2):4,(1,1):8,(0,0):3,(2,1):3,(1,2):3,(1,0):3,(0,1):2,(2,0):2,(0,2):2})
      //     S -1.222688  more extreme 0.27058  tied 0.02703  P 0.29761
      {{{{"A", "B"}, {"A", "B"}, 4},
        {{"A", "B"}, {"a", "b"}, 8},
        {{"a", "b"}, {"a", "b"}, 3},
        {{"A", "B"}, {"A", "b"}, 3},
        {{"A", "B"}, {"a", "B"}, 3},
        {{"A", "b"}, {"a", "b"}, 3},
        {{"a", "B"}, {"a", "b"}, 2},
        {{"A", "b"}, {"A", "b"}, 2},
        {{"a", "B"}, {"a", "B"}, 2}},
       1.222688, 0.29761},
      // No aB chromosome: the likelihood is largest on the boundary, where the
      // EM creeps, and half of P is ties.
      //   exact({(2,2):3,(1,1):4,(0,0):2,(2,1):2,(1,0):2,(2,0):1})
      //     S -9.783166  more extreme 0.00386  tied 0.00384  P 0.00770
      {{{{"A", "B"}, {"A", "B"}, 3},
        {{"A", "B"}, {"a", "b"}, 4},
        {{"a", "b"}, {"a", "b"}, 2},
        {{"A", "B"}, {"A", "b"}, 2},
        {{"A", "b"}, {"a", "b"}, 2},
        {{"A", "b"}, {"A", "b"}, 1}},
       9.783166, 0.00770},
  };
  vs_test::restart(-3131);
  for (const Case& c : cases) {
    LdGenotypes g(c.individuals);
    settings s = test_settings();
    PairRun r;
    r.P = g.p.calc_link_dis_prob({2, 0, 1}, g.p.phenotypes, s, r.done, r.statistic, r.lnLD, r.lnLE, r.sd, 2, 40000,
                                 1000, 1e-7);
    EXPECT_NEAR(r.statistic, c.statistic, 1e-5);
    ASSERT_GT(r.done, 0);
    EXPECT_NEAR(r.P, c.P, 4.0 * std::sqrt(c.P * (1.0 - c.P) / static_cast<double>(r.done))) << c.statistic;
  }
}

TEST(LinkagePermutationTest, PairsThatCannotBeTested) {
  vs_test::restart(-99);
  settings s = test_settings();
  LdGenotypes g = linked_pairs(4, true);
  g.p.lastTestDf = 7;
  // Locus 2 monomorphic: P 1, nothing computed, no message.
  {
    numtest::RecordedReports reports;
    const PairRun r = permutation_test(g, s, {2, 0, 2}, 100);
    EXPECT_EQ(r.P, 1.0);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.statistic, 0.0);
    EXPECT_EQ(r.lnLD, 0.0);
    EXPECT_EQ(r.lnLE, 0.0);
    EXPECT_EQ(r.sd, 0.0);
    EXPECT_EQ(g.p.lastTestDf, 7);
    EXPECT_TRUE(reports.entries.empty());
  }
  // A list that is not a pair.
  {
    numtest::RecordedReports reports;
    const PairRun r = permutation_test(g, s, {1, 0, 1}, 100);
    EXPECT_EQ(r.P, 0.0);
    EXPECT_EQ(r.done, 0);
    EXPECT_TRUE(reports.only(ERROR, "Population::calc_link_dis_prob()", 118));
  }
  // Allele frequencies that cannot be had: no weight at any locus.
  {
    LdGenotypes empty = linked_pairs(0);
    numtest::RecordedReports reports;
    empty.p.polymorphicLoci = {1, 1};
    const PairRun r = permutation_test(empty, s, {2, 0, 1}, 100);
    EXPECT_EQ(r.done, 0);
    EXPECT_TRUE(reports.only(ERROR, "Population::update_allele_freq()", 158));
  }
  // The stop flag ends the test with -1000 and no replicate.
  s.stop_requested = 1;
  const PairRun stopped = permutation_test(g, s, {2, 0, 1}, 100);
  EXPECT_EQ(stopped.P, -1000.0);
  EXPECT_EQ(stopped.done, 0);
}

TEST(LinkageResamplingTest, RecessiveDataDrawnUnderEquilibrium) {
  vs_test::restart(-31);
  settings s = test_settings();
  s.RecessiveAllelesEM = 1;
  // Visible homozygotes may hide the recessive allele 0; complete association
  // remains. The 0/0 individuals give allele 0 its frequency: without them a
  // replicate drawing 0/0 has no equilibrium likelihood and counts as extreme.
  LdGenotypes g({{{"A", "B"}, {"A", "B"}, 15}, {{"a", "b"}, {"a", "b"}, 15}, {{"0", "0"}, {"0", "0"}, 4}}, true);
  long done = 0;
  double statistic = 0.0, lnLD = 0.0, lnLE = 0.0, sd = -1.0;
  const double P = g.p.calc_link_dis_recess({2, 0, 1}, g.p.phenotypes, s, done, statistic, lnLD, lnLE, sd, 5, 100,
                                            1000, 1e-8);
  EXPECT_EQ(done, 110);
  EXPECT_LT(P, 0.05);
  EXPECT_GT(statistic, 0.0);
  // Three alleles at each locus (0 among them): (3 - 1)(3 - 1).
  EXPECT_EQ(g.p.lastTestDf, 4);
}

// The pair lines of a run, the histogram and the grid.
std::string run_all(LdGenotypes& g, settings& s, long R) {
  std::ostringstream out;
  g.p.calc_all_link_dis(out, g.p.phenotypes, s, 50, R, 1000, 1e-7);
  return out.str();
}

TEST(LinkageAllPairs, PairLinesHistogramFileAndGrid) {
  TempDir dir;
  vs_test::restart(-5);
  settings s = test_settings();
  s.MakeExactTestLD = 1;
  s.ld_histogram_file = dir.file("ld_dis.xl").c_str();
  LdGenotypes g = linked_pairs(15, true);
  const std::string text = run_all(g, s, 100);
  const std::string head = "\n\nTest of linkage disequilibrium for all pairs of loci:\n" + std::string(53, '-') +
                           "\n\n\nPermutation test using the EM algorithm\nNumber of permutations               : 100"
                           "\nNumber of initial conditions for EM  : 2\n\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Pair (0, 1): lnL 30 ln(1/4) = -41.58883 and 30 ln(1/16), |S| = 120 ln 2;
  // P 0 with 110 permutations, 1 d.f.
  EXPECT_NE(text.find("Pair(0, 1)\n          LnLHood LD :  -41.58883          LnLHood LE :  -83.17766\n"
                      "          Exact P=  0.00000  +-   0.00000 (110 permutations done)     "
                      "Chi-square test value=83.17766 (P =  0.00000,  1 d.f.)\n"),
            std::string::npos)
      << text;
  // Pairs with the monomorphic locus 2 are not tested.
  EXPECT_NE(text.find("Pair(0, 2)\n          LnLHood LD :    0.00000          LnLHood LE :    0.00000\n"
                      "          Exact P=  1.00000  +-   0.00000 (0 permutations done)     Not tested: monomorphic locus\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(vs_test::count_of(text, "Not tested: monomorphic locus\n"), 2u);
  const std::string rule(69, '-');
  EXPECT_NE(text.find("\n\nHistogram of the number of linked loci per locus\n\n" + rule + "\nLocus:     0    1    2\n" +
                      rule + "\n           1    1    0\n" + rule + "\n\n"),
            std::string::npos)
      << text;
  // No file with PrintFlagHistogramLD 0, and the setting left as it was.
  EXPECT_FALSE(std::filesystem::exists(dir / "ld_dis.xl"));
  EXPECT_EQ(s.PrintFlagHistogramLD, 0);
  EXPECT_NE(text.find('+'), std::string::npos);

  // PrintFlagHistogramLD 1: the block goes to the file, the setting stays 1.
  s.PrintFlagHistogramLD = 1;
  s.MakeExactTestLD = 0;
  const std::string second = run_all(g, s, 100);
  EXPECT_EQ(s.PrintFlagHistogramLD, 1);
  EXPECT_EQ(second.find("Pair("), std::string::npos);
  EXPECT_EQ(vs_test::count_of(second, "  Chi-square test value="), 1u);
  EXPECT_EQ(read_text(dir.file("ld_dis.xl")),
            "Histogram for population : gen\n\nLoci \t  Number of linked loci\t Polymorphic Locus\n"
            "0\t1\t1\n1\t1\t1\n2\t0\t0\n\n\n");
}

TEST(LinkageAllPairs, OneLocusAndPairsNotComputed) {
  vs_test::restart(-6);
  settings s = test_settings();
  LdGenotypes one({{{"A"}, {"a"}, 2}, {{"A"}, {"A"}, 1}});
  const std::string text = run_all(one, s, 10);
  const std::string rule(69, '-');
  EXPECT_NE(text.find("\nThe permutation test is not possible with only 1 locus\n"), std::string::npos);
  EXPECT_NE(text.find("Locus:     0\n" + rule + "\n           0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Chi-square"), std::string::npos);

  // Frequencies that cannot be had: every pair reported, none linked.
  LdGenotypes none = linked_pairs(3);
  none.p.alleleDB = nullptr;
  const std::string failed = run_all(none, s, 10);
  EXPECT_NE(failed.find("  Not computed\n"), std::string::npos) << failed;
  EXPECT_NE(failed.find("\n           0    0\n"), std::string::npos) << failed;

  // No EM start, or no iteration: nothing estimated, nothing tested.
  for (const auto& [starts, iterations] : {std::pair{0, 1000}, std::pair{2, 0}}) {
    LdGenotypes g = linked_pairs(15, true);
    s.InitialCondEMLD = starts;
    s.MakeExactTestLD = 1;
    std::ostringstream out;
    g.p.calc_all_link_dis(out, g.p.phenotypes, s, 50, 10, iterations, 1e-7);
    const std::string text = out.str();
    EXPECT_NE(text.find("  Not computed\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Chi-square"), std::string::npos) << text;
    EXPECT_EQ(text.find("e+38"), std::string::npos) << text;
  }
}

TEST(LinkageAllPairs, FlagsLociLinkedToManyOthers) {
  vs_test::restart(-8);
  settings s = test_settings();
  LdGenotypes g = linked_pairs(15, true);
  int flags[3] = {-1, -1, -1};
  // Loci 0 and 1 linked to one locus of three (1/3 > 0.3); locus 2 not tested.
  EXPECT_EQ(g.p.select_loci_in_LD(s, 0.05, 0.3, flags), 2);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(g.p.calc_all_pairwise_LDs(g.p.phenotypes, s, 0.05, 0.34, flags, 2, 20, 500, 1e-7), 0);
  EXPECT_EQ(flags[0], 0);
}

}  // namespace
