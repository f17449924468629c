#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numerics_support.h"
#include "core/random.h"
#include "phase/em_engine.h"
#include "phase_fixtures.h"

namespace {

using phasetest::new_record;

// Loci of alleles named by one character, looked up by name.
struct Letters {
  TAlleleDB db;
  std::vector<TAllele*> list(const std::string& s) {
    std::vector<TAllele*> out;
    for (std::size_t l = 0; l < s.size(); ++l) {
      const my_string n(std::string(1, s[l]).c_str());
      double one = 1.0;
      db.InsertAllPos(static_cast<int>(l), n, one);
      out.push_back(db(static_cast<int>(l), n));
    }
    return out;
  }
  TPopHaplotype hap(const std::string& s) { return phasetest::hap(list(s)); }
};

double freq_of(TPopHaploDB& set, const TPopHaplotype& h) {
  const TPopHaplotype* found = set.find(h);
  return found ? found->freq : -1.0;
}

TEST(EmEngine, AllHomozygousCountsGeneCopies) {
  Letters x;
  TPhenDB db;
  db.items.Add(new_record(x.list("AB"), x.list("AB"), 3));
  db.items.Add(new_record(x.list("ab"), x.list("ab"), 1));
  db.items.Add(new_record(x.list("Ab"), x.list("Ab"), 2));
  TPopHaploDB set;
  EmOptions o;
  o.numStarts = 5;
  const EmResult r = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_NEAR(freq_of(set, x.hap("AB")), 6.0 / 12, 1e-12);
  EXPECT_NEAR(freq_of(set, x.hap("ab")), 2.0 / 12, 1e-12);
  EXPECT_NEAR(freq_of(set, x.hap("Ab")), 4.0 / 12, 1e-12);
  EXPECT_EQ(r.numMaxima, 1);
  EXPECT_NEAR(r.lnLikelihood, 3 * std::log(0.25) + std::log(1.0 / 36) + 2 * std::log(1.0 / 9), 1e-9);
  EXPECT_EQ(db.lastLnLikelihood, r.lnLikelihood);
}

TEST(EmEngine, TwoLocusMaximumByHand) {
  // AB/AB x 2, ab/ab x 1 and one double heterozygote: the likelihood
  // 2 ln pAB^2 + ln pab^2 + ln(2 pAB pab + 2 pAb paB) is largest with the
  // heterozygote phased AB/ab: pAB = 5/8, pab = 3/8, pAb = paB = 0.
  Letters x;
  TPhenDB db;
  db.items.Add(new_record(x.list("AB"), x.list("AB"), 2));
  db.items.Add(new_record(x.list("ab"), x.list("ab"), 1));
  db.items.Add(new_record(x.list("Ab"), x.list("aB"), 1));
  TPopHaploDB set;
  EmOptions o;
  o.numStarts = 10;
  o.epsilon = 1e-12;
  long seed = -8;
  ran3(&seed);
  const EmResult r = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_EQ(set.count(), 4);
  EXPECT_NEAR(freq_of(set, x.hap("AB")), 0.625, 1e-6);
  EXPECT_NEAR(freq_of(set, x.hap("ab")), 0.375, 1e-6);
  EXPECT_NEAR(freq_of(set, x.hap("Ab")), 0.0, 1e-6);
  const double pAB = 0.625;
  const double pab = 0.375;
  EXPECT_NEAR(r.lnLikelihood, 2 * std::log(pAB * pAB) + std::log(pab * pab) + std::log(2 * pAB * pab), 1e-5);
}

TEST(EmEngine, RecordsOfTheSamePhasingsSplitOrWhole) {
  // AB/AB x 2, ab/ab x 1 and three double heterozygotes, given as one record
  // of 2 and one of 1 or as three records of 1, between records of one
  // phasing. Phased AB/ab: 7 AB and 5 ab of 12 copies, L = 2 ln pAB^2 +
  // ln pab^2 + 3 ln(2 pAB pab).
  Letters x;
  struct Run {
    TPhenDB db;
    TPopHaploDB set;
    EmResult r;
  };
  auto run = [&x](Run& out, bool split, EmOptions o, double F, long seed) {
    out.db.items.Add(new_record(x.list("AB"), x.list("ab"), split ? 1 : 2));
    out.db.items.Add(new_record(x.list("AB"), x.list("AB"), 2));
    if (split) out.db.items.Add(new_record(x.list("ab"), x.list("AB"), 1));
    out.db.items.Add(new_record(x.list("ab"), x.list("ab"), 1));
    out.db.items.Add(new_record(x.list("Ab"), x.list("aB"), 1));
    o.epsilon = 1e-12;
    ran3(&seed);
    out.r = em_haplotype_frequencies(out.db, out.set, o, F);
  };
  const double pAB = 7.0 / 12;
  const double pab = 5.0 / 12;
  const double L = 2 * std::log(pAB * pAB) + std::log(pab * pab) + 3 * std::log(2 * pAB * pab);
  for (bool split : {false, true}) {
    Run a;
    EmOptions o;
    o.numStarts = 10;
    run(a, split, o, 0.0, -8);
    EXPECT_NEAR(freq_of(a.set, x.hap("AB")), pAB, 1e-6) << split;
    EXPECT_NEAR(freq_of(a.set, x.hap("ab")), pab, 1e-6) << split;
    EXPECT_NEAR(freq_of(a.set, x.hap("Ab")) + freq_of(a.set, x.hap("aB")), 0.0, 1e-6) << split;
    EXPECT_NEAR(a.r.lnLikelihood, L, 1e-5) << split;
    // Every double heterozygote ends with its record's genotype probabilities.
    const TPhenotype& last = *a.db.items[a.db.items.count() - 1];
    ASSERT_EQ(last.genotypes.count(), 2);
    EXPECT_NEAR(last.genotypes[0]->probability + last.genotypes[1]->probability, last.probability, 1e-15);
    EXPECT_NEAR(last.probability, 2 * pAB * pab, 1e-6) << split;
    EXPECT_EQ(a.db.items[0]->probability, last.probability) << split;
  }
  // Under inbreeding, with F fixed or found as the root of its equation, the
  // split and the whole records give the same estimate.
  for (bool rootF : {false, true})
    for (double F : {0.0, 0.25}) {
      EmOptions o;
      o.numStarts = 3;
      o.maxIterations = 5000;
      o.inbreeding = 1;
      o.rootF = rootF;
      Run whole;
      Run split;
      run(whole, false, o, F, -31);
      run(split, true, o, F, -31);
      EXPECT_NEAR(freq_of(whole.set, x.hap("AB")), freq_of(split.set, x.hap("AB")), 1e-7) << rootF << " " << F;
      EXPECT_NEAR(whole.r.F, split.r.F, 1e-7) << rootF << " " << F;
      EXPECT_NEAR(whole.r.lnLikelihood, split.r.lnLikelihood, 1e-7) << rootF << " " << F;
    }
}

TEST(EmEngine, OneIterationWithAFixedInbreedingCoefficient) {
  // A/A x 2 and A/a x 2 at one locus; the set is [A, a].
  Letters x;
  TPhenDB db;
  db.items.Add(new_record(x.list("A"), x.list("A"), 2));
  db.items.Add(new_record(x.list("A"), x.list("a"), 2));
  // The stream restarted at -555 gives d0, d1, d2; the test takes d0, the
  // start's weights 1 + 1000 d1 (A) and 1 + 1000 d2 (a).
  long seed = -555;
  ran3(&seed);
  const double d1 = ran3(&seed);
  const double d2 = ran3(&seed);
  const double pA = (1 + 1000 * d1) / (2 + 1000 * (d1 + d2));
  const double F = 0.2;
  // Share of the homozygote F n / ((1 - F) p + F); A/A gives 2n to A, A/a n
  // to each; the divisor is 2N - S.
  const double share = F * 2 / ((1 - F) * pA + F);
  seed = -555;
  ran3(&seed);
  TPopHaploDB set;
  EmOptions o;
  o.numStarts = 1;
  o.maxIterations = 1;
  o.inbreeding = 1;
  const EmResult r = em_haplotype_frequencies(db, set, o, F);
  EXPECT_NEAR(freq_of(set, x.hap("A")), (6 - share) / (8 - share), 1e-12);
  EXPECT_NEAR(freq_of(set, x.hap("a")), 2 / (8 - share), 1e-12);
  EXPECT_EQ(r.F, F);
  EXPECT_EQ(db.inbreeding, F);

  // Estimated F: the frequencies still sum to 1.
  TPhenDB db2;
  db2.items.Add(new_record(x.list("A"), x.list("A"), 5));
  db2.items.Add(new_record(x.list("A"), x.list("a"), 2));
  db2.items.Add(new_record(x.list("a"), x.list("a"), 3));
  TPopHaploDB set2;
  o.numStarts = 3;
  o.maxIterations = 200;
  const EmResult r2 = em_haplotype_frequencies(db2, set2, o, 0.0);
  EXPECT_NEAR(set2.items[0]->freq + set2.items[1]->freq, 1.0, 1e-12);
  EXPECT_GT(r2.F, 0.0);
  EXPECT_EQ(db2.inbreeding, r2.F);
}

TEST(EmEngine, ARefusedRecordLeavesTheEstimate) {
  // A record over 33 heterozygous loci keeps no genotype: the estimate is
  // made on the other record alone, its 4 gene copies the divisor, and its
  // likelihood 2 ln(1^2) is 0.
  Letters x;
  TPhenDB db;
  db.items.Add(new_record(x.list(std::string(33, 'a')), x.list(std::string(33, 'a')), 2));
  db.items.Add(new_record(x.list(std::string(33, 'a')), x.list(std::string(33, 'b')), 1));
  const PhasingCount c = count_phasings(db, nullptr, 0);
  EXPECT_EQ(c.genotypes, 1);
  EXPECT_EQ(c.refusedRecords, 1);
  EXPECT_EQ(c.refusedIndividuals, 1.0);
  TPopHaploDB set;
  EmOptions o;
  o.numStarts = 3;
  numtest::RecordedReports reports;
  const EmResult r = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_TRUE(reports.only(ERROR, "TPhenotype::build_genotypes()", 114));
  EXPECT_EQ(r.lnLikelihood, 0.0);
  EXPECT_EQ(r.numMaxima, 1);
  ASSERT_EQ(set.count(), 1);
  EXPECT_EQ(set.items[0]->freq, 1.0);
}

// Which records a bound on the phasings leaves out, and why the full
// enumeration refuses the others. Heterozygous loci are 'h' over 'r',
// homozygous ones 'r' (the recessive allele, first at every locus).
TEST(EmEngine, PhasingBoundLeavesOutRecordsAndNamesWhy) {
  struct Case {
    int loci, het, recessive;
    std::int64_t most;
    bool taken;
    long recessiveLoci;
  };
  const std::int64_t any = INT64_MAX;
  const Case cases[] = {
      {20, 17, 0, std::int64_t{1} << 16, true, 0},   // 2^16 phasings: at the bound
      {20, 18, 0, std::int64_t{1} << 16, false, 0},  // 2^17
      {33, 33, 0, any, false, 0},                    // 33 heterozygous loci
      {32, 2, 1, any, true, 0},                      // recessive, 32 loci
      {33, 2, 1, any, false, 1},                     // recessive, 33 loci
      {33, 33, 1, any, false, 0},                    // heterozygous everywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loci) + " loci, " + std::to_string(c.het) + " heterozygous");
    Letters x;
    const std::vector<TAllele*> recessive = x.list(std::string(static_cast<std::size_t>(c.loci), 'r'));
    std::string het(static_cast<std::size_t>(c.loci), 'r');
    for (int l = 0; l < c.het; ++l) het[static_cast<std::size_t>(l)] = 'h';
    TPhenDB db;
    db.items.Add(new_record(x.list(het), recessive, 2));
    std::vector<char> taken;
    const PhasingCount n = count_phasings(db, &x.db, c.recessive, c.most, &taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0] != 0, c.taken);
    EXPECT_EQ(n.refusedRecords, c.taken ? 0 : 1);
    EXPECT_EQ(n.refusedIndividuals, c.taken ? 0.0 : 2.0);
    EXPECT_EQ(n.refusedRecessiveLoci, c.recessiveLoci);
  }
}

TEST(EmEngine, RecessiveDataReachTheMaximumOverEveryPhasing) {
  // Two loci with the recessive allele 0 first: 0, c, e and 0, d, f. A
  // visible homozygote may hide the recessive allele on either haplotype,
  // so c/c d/d is also c0 + 0d. Reference: the likelihood sum over ordered
  // haplotype pairs that show each phenotype of p1 p2, maximised directly
  // over all nine haplotypes (scipy 1.10.1, BFGS on a softmax
  // parametrisation from 200 random starts):
  //   minimize(negll, rng.normal(size=9) * 2, method='BFGS', options={'gtol': 1e-10})
  // gives lnL -180.2048470579926 at 00 0.270156, 0d 0.090586, 0f 0,
  // c0 0.090586, cd 0.251210, cf 0.097534, e0 0, ed 0.097534, ef 0.102393.
  // With every hidden allele on one haplotype the best is -181.1384745.
  TAlleleDB alleles;
  for (const char* n : {"0", "c", "e"}) alleles.InsertAllPos(0, my_string(n), 1.0);
  for (const char* n : {"0", "d", "f"}) alleles.InsertAllPos(1, my_string(n), 1.0);
  auto list = [&alleles](const char* s) {
    return std::vector<TAllele*>{alleles(0, my_string(std::string(1, s[0]).c_str())),
                                 alleles(1, my_string(std::string(1, s[1]).c_str()))};
  };
  const struct {
    const char* first;
    const char* second;
    double count;
  } data[] = {{"cd", "cd", 20}, {"c0", "c0", 6}, {"0d", "0d", 6}, {"00", "00", 4}, {"cd", "ed", 8},
              {"cd", "cf", 8},  {"ef", "ef", 10}, {"cd", "ef", 6}, {"ed", "ed", 5}, {"cf", "cf", 5}};
  TPhenDB db;
  for (const auto& d : data) db.items.Add(new_record(list(d.first), list(d.second), d.count));
  TPopHaploDB set;
  EmOptions o;
  o.numStarts = 20;
  o.maxIterations = 100000;
  o.epsilon = 1e-13;
  o.recessive = 1;
  o.alleleDB = &alleles;
  long seed = -17;
  ran3(&seed);
  const EmResult r = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_NEAR(r.lnLikelihood, -180.2048470579926, 1e-6);
  const std::vector<std::pair<const char*, double>> expected = {
      {"00", 0.270156}, {"0d", 0.090586}, {"c0", 0.090586}, {"cd", 0.251210},
      {"cf", 0.097534}, {"ed", 0.097534}, {"ef", 0.102393}};
  double sum = 0.0;
  for (const auto& [h, p] : expected) {
    EXPECT_NEAR(freq_of(set, phasetest::hap(list(h))), p, 2e-5) << h;
    sum += p;
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

TEST(EmEngine, TheBestStartIsMadeAgainFromItsDraws) {
  // Starts stopped after two steps end apart. Start k alone is found by
  // running k starts and then one: the run of all starts must give the first
  // best start's frequencies and likelihood to the bit, with the estimate of
  // F under inbreeding, and leave the stream where the starts left it.
  Letters x;
  auto fill = [&x](TPhenDB& db) {
    db.items.Add(new_record(x.list("ABC"), x.list("abc"), 2));
    db.items.Add(new_record(x.list("AbC"), x.list("aBc"), 1));
    db.items.Add(new_record(x.list("ABc"), x.list("abC"), 1));
    db.items.Add(new_record(x.list("ABC"), x.list("ABC"), 3));
    db.items.Add(new_record(x.list("abc"), x.list("aBc"), 1));
  };
  struct Outcome {
    std::vector<double> freq;
    double lnL = 0.0;
    double F = 0.0;
    double next = 0.0;  // the stream's next number afterwards
  };
  for (bool flat : {false, true})
    for (int inbreeding : {0, 1}) {
      EmOptions o;
      o.maxIterations = 2;
      o.inbreeding = inbreeding;
      auto run = [&](int skipped, int starts) {
        long seed = -23;
        ran3(&seed);
        if (skipped > 0) {
          TPhenDB db;
          TPopHaploDB set;
          fill(db);
          EmOptions first = o;
          first.numStarts = skipped;
          em_haplotype_frequencies(db, set, first, 0.0);
        }
        TPhenDB db;
        TPopHaploDB set;
        if (flat) set.use_flat_storage();
        fill(db);
        EmOptions all = o;
        all.numStarts = starts;
        const EmResult r = em_haplotype_frequencies(db, set, all, 0.0);
        Outcome out;
        if (flat) {
          EXPECT_TRUE(set.flat != nullptr);
          if (set.flat) out.freq = set.flat->freq;
        } else {
          for (long h = 0; h < set.count(); ++h) out.freq.push_back(set.items[h]->freq);
        }
        out.lnL = r.lnLikelihood;
        out.F = r.F;
        long one = 1;
        out.next = ran3(&one);
        return out;
      };
      const int n = 6;
      std::vector<Outcome> alone;
      int best = 0;
      for (int k = 0; k < n; ++k) {
        alone.push_back(run(k, 1));
        if (alone[static_cast<std::size_t>(k)].lnL > alone[static_cast<std::size_t>(best)].lnL) best = k;
      }
      ASSERT_LT(best, n - 1) << "the fixture must make an earlier start the best";
      const Outcome together = run(0, n);
      const Outcome& b = alone[static_cast<std::size_t>(best)];
      EXPECT_EQ(together.freq, b.freq) << flat << inbreeding;
      EXPECT_EQ(together.lnL, b.lnL) << flat << inbreeding;
      EXPECT_EQ(together.F, b.F) << flat << inbreeding;
      EXPECT_EQ(together.next, alone.back().next) << flat << inbreeding;
    }
}

TEST(EmEngine, StopFlagAndNoStart) {
  Letters x;
  TPhenDB db;
  db.items.Add(new_record(x.list("AB"), x.list("ab"), 1));
  TPopHaploDB set;
  EmOptions o;
  int stop = 1;
  o.stop = &stop;
  EXPECT_EQ(em_haplotype_frequencies(db, set, o, 0.0).lnLikelihood, -1000.0);
  EXPECT_EQ(set.count(), 0);
  stop = 0;
  o.numStarts = 0;
  const EmResult r = em_haplotype_frequencies(db, set, o, 0.0);
  EXPECT_EQ(r.numMaxima, 0);
  EXPECT_EQ(r.lnLikelihood, LN_LIKELIHOOD_SENTINEL);
  EXPECT_EQ(set.count(), 4);  // enumerated (AB, ab, Ab, aB), frequencies as counted
}

}  // namespace
