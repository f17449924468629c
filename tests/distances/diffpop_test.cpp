#include "distances/diffpop.h"

#include <gtest/gtest.h>

#include "core/random.h"

namespace {

TEST(ExactChainPlan, BatchArithmetic) {
  struct Case {
    long L, batches, size;
  } cases[] = {{1000, 10, 2000}, {30000, 6, 5000}, {50000, 10, 5000}, {55555, 5, 10000},
               {100000, 10, 10000}, {20000, 4, 5000}, {19999, 10, 2000}, {0, 0, 0}, {-5, 0, 0}};
  for (const Case& c : cases) {
    const ExactChainPlan p = exact_chain_plan(c.L);
    EXPECT_EQ(p.batches, c.batches) << c.L;
    EXPECT_EQ(p.batchSize, c.size) << c.L;
  }
}

CountTable observed;
bool build_observed(CountTable& t) {
  t = observed;
  return true;
}

double chain_p(const CountTable& table, bool global) {
  observed = table;
  initialize_ran3(-36);
  const ExactTestResult r = run_exact_test(build_observed, 100000, 10000, 0.0, global, nullptr);
  EXPECT_EQ(r.stepsDone, 100000);
  return r.pValue;
}

TEST(ExactTest, TwoByTwoTablesAgreeWithFisher) {
  // R: fisher.test(matrix(c(3,1,1,3),2))$p.value = 0.4857143
  EXPECT_NEAR(chain_p({{3, 1}, {1, 3}}, false), 0.4857143, 0.01);
  // R: fisher.test(matrix(c(8,2,1,5),2))$p.value = 0.03496503
  EXPECT_NEAR(chain_p({{8, 1}, {2, 5}}, false), 0.03496503, 0.01);
}

TEST(ExactTest, TwoByThreeTableAgreesWithTheExactPValue) {
  // R: m <- matrix(c(3,1,2,0,2,4),2); fisher.test(m)$p.value = 0.4191919
  // (rows 3 2 2 and 1 0 4: every table with these margins, summing the
  // probabilities of those at most as probable as the observed one).
  EXPECT_NEAR(chain_p({{3, 2, 2}, {1, 0, 4}}, false), 0.4191919, 0.01);
  // The same rows in a three-row table with an empty row reach the same
  // tables through the moves of the global test.
  EXPECT_NEAR(chain_p({{3, 2, 2}, {1, 0, 4}, {0, 0, 0}}, true), 0.4191919, 0.01);
}

TEST(ExactTest, LargeCountsFormTheRatioIn64Bits) {
  // Every move of a two-column table swaps c1 = 0, c2 = 1 or the reverse;
  // 100000 * 100000 overflows an int.
  initialize_ran3(-7);
  long seed = 1;
  for (int i = 0; i < 20; ++i) {
    CountTable t{{100000, 100000}, {100000, 100000}};
    const double r = exact_chain_move(t, seed);
    EXPECT_GT(r, 0.0);
    if (t[0][0] != 100000) EXPECT_NEAR(r, 1e10 / (100001.0 * 100001.0), 1e-12);
    else EXPECT_EQ(r, 1.0);
    EXPECT_EQ(t[0][0] + t[0][1], 200000);
    EXPECT_EQ(t[0][0] + t[1][0], 200000);
  }
}

TEST(ExactTest, ImpossibleAndNotRunTests) {
  auto fail = [](CountTable&) { return false; };
  ExactTestResult r = run_exact_test(fail, 1000, 10, 0.0, false, nullptr);
  EXPECT_TRUE(r.impossible);
  EXPECT_EQ(r.pValue, -1.0);
  EXPECT_EQ(r.pValueSd, 1.0);
  EXPECT_EQ(r.stepsDone, 0);
  observed = {{5, 0}, {0, 5}};
  r = run_exact_test(build_observed, 0, 10, 0.0, false, nullptr);
  EXPECT_FALSE(r.impossible);
  EXPECT_EQ(r.pValue, -1.0);
  EXPECT_EQ(r.pValueSd, 1.0);
  EXPECT_EQ(r.stepsDone, 0);
  r = run_exact_test(build_observed, 1000, 10, 0.0, false, [] { return true; });
  EXPECT_EQ(r.pValue, -1.0);
  EXPECT_EQ(r.stepsDone, 0);
}

TEST(ExactTest, GlobalTestStopsWhenEarlierBatchesAgree) {
  // The second row is empty, so no move is accepted: S stays 0, every step
  // is a hit and every batch p-value is 1.
  observed = {{4, 0}, {0, 0}};
  initialize_ran3(-3);
  ExactTestResult g = run_exact_test(build_observed, 1000, 10, 0.0, true, nullptr);
  EXPECT_EQ(g.pValue, 1.0);
  EXPECT_EQ(g.pValueSd, 0.0);
  EXPECT_EQ(g.stepsDone, 3 * 2000);  // stops after the third batch
  ExactTestResult p = run_exact_test(build_observed, 1000, 10, 0.0, false, nullptr);
  EXPECT_EQ(p.stepsDone, 10 * 2000);
}

}  // namespace
