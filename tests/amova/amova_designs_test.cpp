// The designs on gene copies: sums of squares, components and indices
// against ade4's amova, the permutation tests against exact p-values, the
// permutation plan and the batch line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "amova/amova_procedure.h"
#include "amova_world.h"
#include "config/glbobj.h"
#include "config/sumstat.h"
#include "core/random.h"
#include "support/log_fixture.h"
#include "support/tempdir.h"

namespace {

using vs_test::AmovaWorld;

using vs_test::copies;
using vs_test::hamming;

// The samples of the R calls below (rows haplotypes, columns samples).
const AmovaWorld::Copies p1 = copies({{0, 3}, {1, 2}});
const AmovaWorld::Copies p2 = copies({{1, 1}, {2, 3}, {3, 1}});
const AmovaWorld::Copies p3 = copies({{0, 1}, {3, 3}});
const AmovaWorld::Copies p4 = copies({{2, 2}, {3, 2}});

class AmovaDesigns : public vs_test::LogFixture {
protected:
  // An analysis of `w` with `permutations`, silent unless `print`.
  std::unique_ptr<Amova> run(AmovaWorld& w, long permutations, bool print = false) {
    w.options.TaskNumber = settings::TASK_AMOVA;
    w.options.HaplAMOVA = 1;
    w.options.NumPermutationsAMOVA = permutations;
    w.options.KeepNullDistrib = 0;
    w.options.PopSpecificFST = 1;
    w.options.result_file_name = my_string((dir_ / "r.htm").string().c_str());
    w.options.result_stream = print ? &doc_ : nullptr;
    number_samples_in_structure(w.samples, w.structure);
    return std::make_unique<Amova>(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr,
                                   print ? 1 : 0, 0, &record_);
  }
  void SetUp() override {
    LogFixture::SetUp();
    doc_.open(dir_ / "doc.txt", std::ios::in | std::ios::out | std::ios::trunc);
  }
  std::fstream doc_;
  amova_results record_;
};

TEST_F(AmovaDesigns, OneGroupMatchesAde4) {
  // library(ade4)
  // hap <- rbind(c(0,0,0,0), c(1,0,0,0), c(1,1,0,0), c(0,0,1,1)); d <- dist(hap)
  // s1 <- data.frame(p1=c(3,2,0,0), p2=c(0,1,3,1), p3=c(1,0,0,3)); amova(s1, d)
  //   Between samples  Df 2  Sum Sq 5.2  Sigma 0.436643356643357
  //   Within samples   Df 11 Sum Sq 6.3  Sigma 0.572727272727273
  //   Total            Df 13 Sum Sq 11.5 Sigma 1.009370629370629
  //   Phi-samples-total 0.43258971871969
  AmovaWorld w({{p1, p2, p3}}, 4, hamming);
  auto a = run(w, 0);
  EXPECT_EQ(a->design, AMOVA_DESIGN_1G_P_H);
  EXPECT_EQ(record_.type, AMOVA_RESULT_1G_P_H);
  EXPECT_EQ(record_.dfA, 2);
  EXPECT_EQ(record_.dfB, 11);
  EXPECT_EQ(record_.dfTotal, 13);
  EXPECT_NEAR(record_.ssdAP, 5.2, 1e-12);
  EXPECT_NEAR(record_.ssdWP, 6.3, 1e-12);
  EXPECT_NEAR(record_.ssdTotal, 11.5, 1e-12);
  EXPECT_NEAR(record_.sigmaA, 0.436643356643357, 1e-12);
  EXPECT_NEAR(record_.sigmaB, 0.572727272727273, 1e-12);
  EXPECT_NEAR(record_.sigmaTotal, 1.009370629370629, 1e-12);
  EXPECT_NEAR(record_.fst, 0.43258971871969, 1e-12);
  // n = (14 - (25 + 25 + 16) / 14) / 2 by hand.
  EXPECT_NEAR(a->nCoef, (14.0 - 66.0 / 14.0) / 2.0, 1e-12);
  // Population-specific FST of p1: (MSa - N (S1/n1) / dfB / n1) / n / total,
  // S1 = 3 x 2 pairs at distance 1, n1 = 5.
  const double msa = 2.6, n = (14.0 - 66.0 / 14.0) / 2.0;
  ASSERT_EQ(record_.popFST.count(), 3);
  EXPECT_NEAR(record_.popFST[0], (msa - 14.0 * (6.0 / 5.0) / 11.0 / 5.0) / n / 1.009370629370629, 1e-9);
}

TEST_F(AmovaDesigns, TwoGroupsMatchAde4) {
  // s2 <- data.frame(p1=c(3,2,0,0), p2=c(0,1,3,1), p3=c(1,0,0,3), p4=c(0,0,2,2))
  // st <- data.frame(g=factor(c("a","a","b","b"))); amova(s2, d, st)
  //   Between g                 Df 1  Sum Sq 3.00555555555556  Sigma 0.184325396825397
  //   Between samples Within g  Df 2  Sum Sq 2.75              Sigma 0.142063492063492
  //   Within samples            Df 14 Sum Sq 10.3              Sigma 0.735714285714286
  //   Total                     Df 17 Sum Sq 16.05555555555555 Sigma 1.062103174603175
  //   Phi-samples-total 0.307304315337194  Phi-samples-g 0.161844484629295
  //   Phi-g-total 0.173547543433589
  AmovaWorld w({{p1, p2}, {p3, p4}}, 4, hamming);
  SumStat.clearValueSlots();
  SumStat.wantGlobalFstat = true;
  auto a = run(w, 0, true);
  SumStat.wantGlobalFstat = false;
  EXPECT_EQ(record_.type, AMOVA_RESULT_G_P_H);
  EXPECT_EQ(record_.dfA, 1);
  EXPECT_EQ(record_.dfB, 2);
  EXPECT_EQ(record_.dfC, 14);
  EXPECT_EQ(record_.dfTotal, 17);
  EXPECT_NEAR(record_.ssdAG, 3.00555555555556, 1e-12);
  EXPECT_NEAR(record_.ssdAP, 2.75, 1e-12);
  EXPECT_NEAR(record_.ssdWP, 10.3, 1e-12);
  EXPECT_NEAR(record_.sigmaA, 0.184325396825397, 1e-12);
  EXPECT_NEAR(record_.sigmaB, 0.142063492063492, 1e-12);
  EXPECT_NEAR(record_.sigmaC, 0.735714285714286, 1e-12);
  EXPECT_NEAR(record_.fst, 0.307304315337194, 1e-12);
  EXPECT_NEAR(record_.fsc, 0.161844484629295, 1e-12);
  EXPECT_NEAR(record_.fct, 0.173547543433589, 1e-12);
  EXPECT_EQ(record_.popFST.count(), 0);
  // The summary line's F-statistics of the design.
  EXPECT_TRUE(SumStat.hasFst && SumStat.hasFsc && SumStat.hasFct);
  EXPECT_FALSE(SumStat.hasFis || SumStat.hasFit);
  EXPECT_NEAR(SumStat.fct, 0.173547543433589, 1e-12);
  SumStat.clearValueSlots();
  const std::string d = ::read_text((dir_ / "doc.txt").string());
  EXPECT_NE(d.find(" Among\n groups           1"), std::string::npos) << d;
  EXPECT_NE(d.find(" Fixation Indices\n      FSC :      0.16184\n      FST :      0.30730\n      FCT :      0.17355\n"),
            std::string::npos)
      << d;
}

TEST_F(AmovaDesigns, CoefficientsOfUnbalancedDesignsByHand) {
  // Two samples of 10 copies: n = (20 - 200/20) / 1 = 10. Two groups of two
  // samples of 10: n = 10, n' = (20 - 400/40) / 1 = 10, n'' = (40 - 800/40) / 1 = 20.
  const AmovaWorld::Copies ten = copies({{0, 6}, {1, 4}});
  AmovaWorld one({{ten, ten}}, 4, hamming);
  EXPECT_DOUBLE_EQ(run(one, 0)->nCoef, 10.0);
  AmovaWorld two({{ten, ten}, {ten, ten}}, 4, hamming);
  auto a = run(two, 0);
  EXPECT_DOUBLE_EQ(a->nCoef, 10.0);
  EXPECT_DOUBLE_EQ(a->nCoef2, 10.0);
  EXPECT_DOUBLE_EQ(a->nCoef3, 20.0);
  // One copy per sample: no d.f. within samples.
  AmovaWorld single({{{0}, {1}, {2}}}, 4, hamming);
  run(single, 0);
  EXPECT_TRUE(logged("Amova::AMOVA_1G_P_H()", 2));
  EXPECT_EQ(record_.type, AMOVA_RESULT_1G_P_H);
}

TEST(AmovaPlan, PermutationsRoundedToWholeBatches) {
  struct Case {
    long requested, permutations;
    int batches, classes;
  };
  for (const Case& c : {Case{1000, 1023, 31, 20}, Case{100, 110, 10, 10}, Case{16, 20, 4, 4}, Case{1, 2, 1, 3},
                        Case{0, 0, 0, 0}, Case{-5, 0, 0, 0}}) {
    const auto plan = amova_procedure::plan_permutations(c.requested);
    EXPECT_EQ(plan.permutations, c.permutations) << c.requested;
    EXPECT_EQ(plan.batches, c.batches) << c.requested;
    EXPECT_EQ(plan.histogramClasses, c.classes) << c.requested;
    EXPECT_FALSE(plan.refused) << c.requested;
  }
  // Planned in 64 bits. 46340 batches of 46341 (2147441940) fit int, which
  // indexes the null stores; one more permutation a batch does not, nor does
  // a count near 2^62.
  const auto largest = amova_procedure::plan_permutations(2147441939L);
  EXPECT_FALSE(largest.refused);
  EXPECT_EQ(largest.batches, 46340);
  EXPECT_EQ(largest.permutations, 2147441940L);
  for (const long requested : {2147441940L, 2147483647L, 1L << 62, 9223372036854775807L}) {
    const auto plan = amova_procedure::plan_permutations(requested);
    EXPECT_TRUE(plan.refused) << requested;
    EXPECT_EQ(plan.permutations, 0) << requested;
    EXPECT_EQ(plan.batches, 0) << requested;
  }
  // Batches of 2: shares 1, 0.5, 0 around p = 0.5.
  const auto p = amova_procedure::p_value({2.0f, 1.0f, 0.0f}, 3, 6);
  EXPECT_DOUBLE_EQ(p.p, 0.5);
  EXPECT_NEAR(p.standardError, std::sqrt((0.25 + 0.0 + 0.25) / 6.0), 1e-7);
  EXPECT_EQ(amova_procedure::p_value({3.0f}, 3, 2).standardError, 0.0);
}

TEST_F(AmovaDesigns, PValuesApproachTheExactOnes) {
  initialize_ran3(-99);
  // One group, {0,0} and {1,1}: of the 6 ways to place two copies in the
  // second sample, 2 leave the samples as unlike as observed: p = 1/3.
  AmovaWorld one({{{0, 0}, {1, 1}}}, 4, hamming);
  run(one, 3000);
  const double tolerance = 5.0 * std::sqrt((1.0 / 3.0) * (2.0 / 3.0) / 3024.0);
  EXPECT_NEAR(record_.pFST, 1.0 / 3.0, tolerance);
  EXPECT_EQ(record_.nullVa.count(), 3024);
  // Two groups {0,0},{0,0} | {1,1},{1,1}. Vc: the 8 copies in samples of 2,
  // 70 arrangements, 6 of them with every sample alike: p = 6/70. Vb: moves
  // inside groups change nothing: p = 1. Va: 2 of the 6 placements of two
  // samples in the second group keep it: p = 1/3.
  AmovaWorld two({{{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}}, 4, hamming);
  run(two, 3000);
  EXPECT_NEAR(record_.pFST, 6.0 / 70.0, 5.0 * std::sqrt((6.0 / 70.0) * (64.0 / 70.0) / 3024.0));
  EXPECT_DOUBLE_EQ(record_.pFSC, 1.0);
  EXPECT_NEAR(record_.pFCT, 1.0 / 3.0, tolerance);
  EXPECT_EQ(record_.nullVc.count(), 3024);
}

TEST_F(AmovaDesigns, BatchLineFields) {
  struct Case {
    bool print;
    long permutations;
    const char* line;
  };
  // One group {0,0} and {1,1}: dfA 1, dfB 2, Va = 5/6 x ... by hand:
  // T = 4 (copies of unlike samples), SSD within 0, SSDtotal = 4/4 = 1,
  // n = (4 - 8/4) / 1 = 2, Va = (1 - 0) / 2 = 0.5, Vb = 0, FST = 1.
  for (const Case& c : {Case{true, 0, "p.vlp\t1\t2\t0\t0\t0.5\t0\t0\t0\t1\t0\t0\t0\n"},
                        Case{false, 0, "p.vlp\t\n"}}) {
    AmovaWorld w({{{0, 0}, {1, 1}}}, 4, hamming);
    const std::filesystem::path batch = dir_ / "amovares.sum";
    ofs_amova_res = std::make_unique<std::ofstream>(batch);
    const int savedSwitch = _AMOVA_RES_;
    _AMOVA_RES_ = 1;
    const my_string savedInput = settings::input_file;
    settings::input_file = "p.vlp";
    run(w, c.permutations, c.print);
    ofs_amova_res.reset();
    _AMOVA_RES_ = savedSwitch;
    settings::input_file = savedInput;
    EXPECT_EQ(::read_text(batch.string()), c.line);
  }
  // With permutations: the second part, p of Va and three 0.
  AmovaWorld w({{{0, 0}, {1, 1}}}, 4, hamming);
  const std::filesystem::path batch = dir_ / "amovares.sum";
  ofs_amova_res = std::make_unique<std::ofstream>(batch);
  _AMOVA_RES_ = 1;
  run(w, 4, false);
  ofs_amova_res.reset();
  _AMOVA_RES_ = 0;
  const std::string line = ::read_text(batch.string());
  EXPECT_EQ(line.substr(line.find('\t'), 4), "\t\t6\t");
  EXPECT_EQ(line.substr(line.size() - 7), "\t0\t0\t0\n");
}

}  // namespace

namespace {

TEST_F(AmovaDesigns, NullDistributionFileAndHistogram) {
  // {0,0} | {1,1}, one permutation asked: 2 run in 1 batch, 3 classes.
  AmovaWorld w({{{0, 0}, {1, 1}}}, 4, hamming);
  w.options.KeepNullDistrib = 1;
  w.options.TaskNumber = settings::TASK_AMOVA;
  w.options.HaplAMOVA = 1;
  w.options.NumPermutationsAMOVA = 1;
  w.options.PopSpecificFST = 0;
  w.options.result_file_name = my_string((dir_ / "r.htm").string().c_str());
  w.options.result_stream = &doc_;
  number_samples_in_structure(w.samples, w.structure);
  Amova a(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr, 1, 0, &record_);
  const std::string file = ::read_text((dir_ / "r.va").string());
  EXPECT_EQ(file.rfind("File creation time    ", 0), 0u) << file;
  EXPECT_NE(file.find("\n" + std::string(47, '=') + "\n\nNumber of permutations : 2\nTime for computation   : "),
            std::string::npos);
  EXPECT_NE(file.find(" ms\n\nResults : Va\n============\n\n\nList of populations:\n\n"), std::string::npos) << file;
  EXPECT_EQ(record_.nullVa.count(), 2);
  const std::string d = ::read_text((dir_ / "doc.txt").string());
  EXPECT_NE(d.find("\nSignificance tests (2 permutations)\n------------------\n\n"
                   "Va and FST : P(rand. value > obs. value)  = "),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("\n\nHistogram of variance components null distributions\n" + std::string(51, '=') + "\n\n"),
            std::string::npos);
  EXPECT_NE(d.find("\nObserved  values:\n-----------------\nVa : 0.50000000\n"), std::string::npos) << d;
  EXPECT_TRUE(log_has("Results in file : \""));
}

}  // namespace
