// Structured coalescent: the deme draw, the bookkeeping of demes and
// lineages event by event, and the island models against coalescent
// theory in units of N generations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <vector>

#include "core/random.h"
#include "simulation/genealogy/deme_pairs.h"
#include "simulation/genealogy/genealgy.h"
#include "support/log_fixture.h"

namespace {

void seed_stream(long seed) {
  long s = -seed;
  ran3(&s);
}

double next_uniform() {
  long one = 1;
  return ran3(&one);
}

// ---------------------------------------------------------------- the deme of a coalescence

TEST(DemePairs, DrawsOnlyDemesHoldingPairsWhateverTheDraw) {
  // Lineages per deme 1, 2, 0, 3: pairs 0, 1, 0, 3.
  DemePairs pairs;
  pairs.reset(4);
  pairs.set(1, 1);
  pairs.set(3, 3);
  ASSERT_EQ(pairs.total(), 4);
  struct Case {
    double u;
    int deme;
  };
  // A draw of 0 must not fall on deme 0, which holds one lineage; a draw at
  // or past 1 (rounding) gives the last deme with pairs.
  for (const Case& c : {Case{0.0, 1}, Case{0.2499, 1}, Case{0.25, 3}, Case{0.999999999, 3}, Case{1.0, 3},
                        Case{1.5, 3}})
    EXPECT_EQ(pairs.pick(c.u), c.deme) << c.u;
  pairs.set(1, 0);
  EXPECT_EQ(pairs.pick(0.0), 3);
  pairs.set(3, 0);
  EXPECT_EQ(pairs.pick(0.3), -1);
}

TEST(DemePairs, DrawsEachDemeInProportionToItsPairs) {
  // Pairs 5, 0, 2, 0, 0, 1, 0 on seven demes (not a power of two), checked
  // against a walk over the demes for every possible target pair.
  const std::vector<std::int64_t> counts = {5, 0, 2, 0, 0, 1, 0};
  DemePairs pairs;
  pairs.reset(7);
  for (int x = 0; x < 7; ++x) pairs.set(x, counts[static_cast<std::size_t>(x)]);
  for (int target = 0; target < 8; ++target) {
    int expected = 0;
    std::int64_t sum = 0;
    while (sum + counts[static_cast<std::size_t>(expected)] <= target) sum += counts[static_cast<std::size_t>(expected++)];
    EXPECT_EQ(pairs.pick((target + 0.5) / 8.0), expected) << target;
  }
}

// ---------------------------------------------------------------- bookkeeping

// Every record of the demes agrees with the lineages of the tree.
void expect_consistent(const TTree& tree) {
  int lineages = 0;
  double pairs = 0.0;
  std::set<int> active;
  for (int x = 0; x < static_cast<int>(tree.numDemes); ++x) {
    const int k = tree.demeLineages[static_cast<std::size_t>(x)];
    lineages += k;
    EXPECT_EQ(tree.demeCoalRate[static_cast<std::size_t>(x)], k * (k - 1) / 2.0);
    pairs += k * (k - 1) / 2.0;
    for (int slot = 0; slot < k; ++slot) {
      const TNode* node = (*tree.demes[static_cast<std::size_t>(x)])[slot];
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->parent, nullptr);
      EXPECT_EQ(tree.deme_of(node), x);
    }
  }
  for (int a = 0; a < tree.numActiveDemes; ++a) {
    const int x = tree.activeDemes[static_cast<std::size_t>(a)];
    EXPECT_GT(tree.demeLineages[static_cast<std::size_t>(x)], 0);
    active.insert(x);
  }
  int holding = 0;
  for (int k : tree.demeLineages) holding += k > 0;
  EXPECT_EQ(static_cast<int>(active.size()), tree.numActiveDemes);
  EXPECT_EQ(holding, tree.numActiveDemes);
  EXPECT_EQ(lineages, tree.remainingLineages);
  EXPECT_EQ(tree.totalCoalRate, pairs);
}

// Internal nodes n .. 2n - 2 in order of increasing time, every node below
// the root linked to a parent older than itself, every tip under the root.
void expect_tree(TTree& tree) {
  const int n = tree.numTips;
  for (int i = n; i < 2 * n - 1; ++i) {
    ASSERT_NE(tree.nodes[i].left, nullptr);
    ASSERT_NE(tree.nodes[i].right, nullptr);
    if (i > n) {
      EXPECT_GE(tree.nodes[i].time, tree.nodes[i - 1].time);
    }
  }
  for (int i = 0; i < 2 * n - 2; ++i) {
    ASSERT_NE(tree.nodes[i].parent, nullptr) << i;
    EXPECT_GT(tree.nodes[i].parent->time, tree.nodes[i].time);
  }
  EXPECT_EQ(tree.root()->parent, nullptr);
  EXPECT_EQ(tree.root()->count_desc(), n);
}

TEST(StructuredEvents, KeepDemesAndLineagesInStepEventByEvent) {
  seed_stream(11);
  TTree tree;
  tree.demeSize = 1000.0;
  tree.numDemes = 4;
  ASSERT_EQ(tree.createInitialNodes(std::vector<int>{3, 2, 0, 1}), 1);
  ASSERT_EQ(tree.numTips, 6);
  // The sample of no gene copy adds no active deme.
  EXPECT_EQ(tree.numActiveDemes, 3);
  // Each sample in its own deme, its tips together.
  EXPECT_EQ(tree.deme_of(&tree.nodes[0]), tree.deme_of(&tree.nodes[2]));
  EXPECT_NE(tree.deme_of(&tree.nodes[0]), tree.deme_of(&tree.nodes[3]));
  EXPECT_NE(tree.deme_of(&tree.nodes[3]), tree.deme_of(&tree.nodes[5]));
  EXPECT_EQ(tree.totalCoalRate, 4.0);
  expect_consistent(tree);
  double t = 0.0;
  for (int event = 0; event < 2000 && tree.remainingLineages > 1; ++event) {
    if (tree.totalCoalRate > 0.0 && next_uniform() < 0.2)
      tree.coalesceWithinAPop(t += 1.0);
    else
      tree.sendMigrant();
    expect_consistent(tree);
  }
  ASSERT_EQ(tree.remainingLineages, 1);
  expect_tree(tree);
  tree.cleanDemes();
  EXPECT_EQ(tree.numActiveDemes, 0);
  EXPECT_EQ(tree.totalCoalRate, 0.0);
  for (int k : tree.demeLineages) EXPECT_EQ(k, 0);
}

TEST(StructuredEvents, TwoLevelMigrantsStayInTheirGroupOrLeaveIt) {
  seed_stream(12);
  TTree tree;
  tree.demeSize = 1000.0;
  ASSERT_EQ(tree.createInitialNodes(std::vector<std::vector<int>>{{1}, {1}}, 3, 2), 1);
  const TNode* lineage = &tree.nodes[0];
  // Groups hold demes 0-2 and 3-5; the samples start in their own groups.
  EXPECT_LT(tree.deme_of(&tree.nodes[0]), 3);
  EXPECT_GE(tree.deme_of(&tree.nodes[1]), 3);
  int changedGroup = 0;
  for (int event = 0; event < 400; ++event) {
    const int before[2] = {tree.deme_of(lineage), tree.deme_of(&tree.nodes[1])};
    // Only within-group moves (m2 = 0), then only moves between groups.
    const bool within = event < 200;
    tree.sendMigrant2Levels(3, 2, within ? 1.0 : 0.0, within ? 0.0 : 1.0);
    const int after[2] = {tree.deme_of(lineage), tree.deme_of(&tree.nodes[1])};
    const int moved = before[0] != after[0] ? 0 : 1;
    ASSERT_NE(before[moved], after[moved]);
    if (within) {
      EXPECT_EQ(before[moved] / 3, after[moved] / 3);
    } else {
      changedGroup += before[moved] / 3 != after[moved] / 3;
    }
    expect_consistent(tree);
  }
  EXPECT_EQ(changedGroup, 200);
}

TEST(StructuredPlacement, OneDemePerSampleAndGroupsInTheirOwnDemes) {
  seed_stream(13);
  TTree tree;
  tree.demeSize = 1000.0;
  // More samples than demes: room for s + 20.
  tree.numDemes = 2;
  ASSERT_EQ(tree.createInitialNodes(std::vector<int>{1, 1, 1, 1, 1}), 1);
  EXPECT_EQ(tree.numDemes, 25.0);
  std::set<int> used;
  for (int i = 0; i < 5; ++i) used.insert(tree.deme_of(&tree.nodes[i]));
  EXPECT_EQ(used.size(), 5U);

  // Group k of the structure in demes k d .. k d + d - 1, samples apart,
  // tips in group order.
  ASSERT_EQ(tree.createInitialNodes(std::vector<std::vector<int>>{{2, 1, 1}, {3}}, 3, 4), 1);
  EXPECT_EQ(tree.numDemes, 12.0);
  const int firstTip[] = {0, 2, 3, 4};
  std::set<int> demes;
  for (int sample = 0; sample < 4; ++sample) {
    const int deme = tree.deme_of(&tree.nodes[firstTip[sample]]);
    EXPECT_EQ(deme / 3, sample < 3 ? 0 : 1);
    demes.insert(deme);
  }
  EXPECT_EQ(demes.size(), 4U);
  EXPECT_EQ(tree.deme_of(&tree.nodes[1]), tree.deme_of(&tree.nodes[0]));
  expect_consistent(tree);

  // A group with more samples than demes, or more groups than the model
  // has, is refused before anything is placed.
  EXPECT_EQ(tree.createInitialNodes(std::vector<std::vector<int>>{{1, 1, 1, 1}}, 3, 2), 0);
  EXPECT_EQ(tree.createInitialNodes(std::vector<std::vector<int>>{{1}, {1}, {1}}, 3, 2), 0);
}

// ---------------------------------------------------------------- rates and refusals

TEST(StructuredRates, WorkedRatesOfTheIslandModels) {
  // d = 100, F = 0.1: m = 9 * 99 / 200000.
  EXPECT_NEAR(island_migration_rate(0.1, 100, 1000), 0.004455, 1e-15);
  // FST = 0.1, FCT = 0.05, d = 100, g = 10: FSC = 1/19, m1 = 18 * 99 / 200000,
  // m2 = (1/19)(0.95)(9) m1 / (10 (0.05) 99) = 0.000081.
  const HierarchicalRates r = hierarchical_migration_rates(0.1, 0.05, 100, 10, 1000);
  EXPECT_NEAR(r.m1, 0.00891, 1e-15);
  EXPECT_NEAR(r.m2, 0.000081, 1e-15);
  const HierarchicalRates none = hierarchical_migration_rates(0.1, 1.0, 100, 10, 1000);
  EXPECT_EQ(none.m1, 0.0);
  EXPECT_EQ(none.m2, 0.0);

  seed_stream(14);
  TTree tree;
  ASSERT_EQ(tree.build_island_tree({2, 1}, 0.1, 100), 1);
  EXPECT_NEAR(tree.migRate, 0.004455, 1e-15);
  ASSERT_EQ(tree.build_hierarchical_tree({{1}, {1}}, 0.1, 0.05, 100, 10), 1);
  EXPECT_NEAR(tree.migRate, 0.008991, 1e-15);
}

class StructuredRefusal : public vs_test::LogFixture {};

TEST_F(StructuredRefusal, IslandTreeRefusesFOutsideTheOpenUnitIntervalAndEmptySamples) {
  const char* line = "\tTTree::build_tree_struct_pop(): unable to build Tree\n";
  TTree tree;
  for (double F : {0.0, -0.1, 1.0, 1.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(tree.build_island_tree({2, 2}, F, 10), 0) << F;
  }
  EXPECT_EQ(tree.build_island_tree({}, 0.1, 0), 0);
  EXPECT_EQ(tree.build_island_tree({0, 0}, 0.1, 10), 0);
  const std::string log = log_text();
  std::size_t lines = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 8U);
}

TEST(StructuredRefusalHierarchical, RatesOutsideTheOpenUnitIntervalOrSamplesWithoutRoom) {
  TTree tree;
  struct Case {
    std::vector<std::vector<int>> groups;
    double FST, FCT;
    int d, g;
  };
  const Case cases[] = {
      {{{1}, {1}}, 0.1, 1.0, 10, 3},         // FCT = 1: no migration at all
      {{{1}, {1}}, 0.1, 0.0, 10, 3},         // FCT = 0: m2 is not a number
      {{{1, 1}}, 0.1, 0.05, 10, 1},          // one group: m2 = 0
      {{{1}, {1}}, 0.05, 0.1, 10, 3},        // FCT above FST: m1 < 0
      {{{1, 1, 1}}, 0.1, 0.05, 2, 3},        // three samples in a group of two demes
      {{{1}, {1}, {1}, {1}}, 0.1, 0.05, 5, 3},  // four groups for three
      {{{0}, {0}}, 0.1, 0.05, 5, 3},         // no gene copy
  };
  for (const Case& c : cases) EXPECT_EQ(tree.build_hierarchical_tree(c.groups, c.FST, c.FCT, c.d, c.g), 0);
  // The same genealogy still builds a tree afterwards.
  seed_stream(15);
  ASSERT_EQ(tree.build_hierarchical_tree({{2, 1}, {1}}, 0.1, 0.05, 5, 3), 1);
  expect_tree(tree);
}

// ---------------------------------------------------------------- against theory

struct Mean {
  double sum = 0.0;
  double sumSq = 0.0;
  int n = 0;
  void add(double x) {
    sum += x;
    sumSq += x * x;
    ++n;
  }
  double mean() const { return sum / n; }
  double se() const { return std::sqrt((sumSq / n - mean() * mean()) / n); }
};

// Both samplers of the island model, event by event and with the moves
// drawn together (forced here at every rate), follow the same theory.
TEST(IslandModel, PairwiseTimesGiveTheTargetFst) {
  // D demes: two gene copies of one deme meet after D units on average,
  // of two demes after D + (D - 1)/(2 N m) = D / (1 - F).
  const int D = 10;
  const double F = 0.2;
  seed_stream(16);
  TTree tree;
  for (const double batchedFrom : {TTree::kBatchedMigrationRate, 0.0}) {
    SCOPED_TRACE(batchedFrom);
    tree.batchedMigrationFrom = batchedFrom;
    Mean within, between;
    for (int r = 0; r < 10000; ++r) {
      ASSERT_EQ(tree.build_island_tree({2}, F, D), 1);
      within.add(tree.root()->time);
      ASSERT_EQ(tree.build_island_tree({1, 1}, F, D), 1);
      between.add(tree.root()->time);
    }
    EXPECT_NEAR(within.mean(), 10.0, 4 * within.se());
    EXPECT_NEAR(between.mean(), 12.5, 4 * between.se());
    const double estimate = (between.mean() - within.mean()) / between.mean();
    // About 3.5 standard errors of the estimate.
    EXPECT_NEAR(estimate, F, 0.04);
  }
  tree.batchedMigrationFrom = TTree::kBatchedMigrationRate;

  // A larger tree: n - 1 internal nodes, times growing towards the root.
  ASSERT_EQ(tree.build_island_tree({5, 4, 3}, F, D), 1);
  EXPECT_EQ(tree.numTips, 12);
  expect_tree(tree);
  EXPECT_EQ(tree.numActiveDemes, 1);
  EXPECT_EQ(tree.demeLineages[static_cast<std::size_t>(tree.deme_of(tree.root()))], 1);
}

// The time to the most recent common ancestor against its quantiles under
// the same island model in an independent coalescent simulator, 200,000
// replicates each. Its times are in 4 N0 generations with demes of 2 N0 gene
// copies and its migration parameter is 4 N0 m = 2 N m, so with demes of N
// gene copies: M = 2 N m and our time = 2 x its time. Quantiles of
// 2 x TMRCA from
//   scrm 4 200000 -L -I 5 2 2 0 0 0 3.2 -seed 1 2 3
//       (D = 5, F = 0.2: N m = 4 * 4 / 10 = 1.6)
//   scrm 6 200000 -L -I 8 3 1 2 0 0 0 0 0 7.875 -seed 4 5 6
//       (D = 8, F = 0.1: N m = 9 * 7 / 16 = 3.9375)
// (scrm 1.7.4; the "time:" lines, first column, doubled, sorted, value at
// rank p * 200000.)
TEST(IslandModel, CoalescenceTimesFollowTheQuantilesOfAnIndependentSimulator) {
  struct Setting {
    std::vector<int> samples;
    double F;
    int D;
    double quantiles[5];  // at 0.1, 0.25, 0.5, 0.75, 0.9
  };
  const Setting settings[] = {
      {{2, 2}, 0.2, 5, {2.5366, 4.25228, 7.1901, 11.5541, 17.0874}},
      {{3, 1, 2}, 0.1, 8, {5.18856, 7.84088, 12.1788, 18.6269, 26.7892}},
  };
  const double levels[5] = {0.1, 0.25, 0.5, 0.75, 0.9};
  seed_stream(18);
  TTree tree;
  for (const double batchedFrom : {TTree::kBatchedMigrationRate, 0.0})
  for (const Setting& s : settings) {
    tree.batchedMigrationFrom = batchedFrom;
    const int trees = 10000;
    int below[5] = {};
    for (int r = 0; r < trees; ++r) {
      ASSERT_EQ(tree.build_island_tree(s.samples, s.F, s.D), 1);
      const double t = tree.root()->time;
      for (int q = 0; q < 5; ++q) below[q] += t < s.quantiles[q];
    }
    // The share below each quantile is binomial: 4 standard errors.
    for (int q = 0; q < 5; ++q) {
      const double p = levels[q];
      EXPECT_NEAR(static_cast<double>(below[q]) / trees, p, 4 * std::sqrt(p * (1 - p) / trees) + 0.002)
          << s.D << " " << p << " " << batchedFrom;
    }
  }
}

// An FST near 0 asks for moves at a rate of some 1/F per lineage: drawn one
// by one, 4e5 per unit of time at F = 1e-6 and 4e15 at a rounding residue.
// Drawn together, a tree of 6 gene copies in 5 demes takes some D = 5
// candidates per coalescence, whatever F; the demes are then one
// population of D N copies, whose root is 2 D (1 - 1/n) units old on
// average (8.33 for n = 6).
TEST(IslandModel, NearZeroFstTakesBoundedStepsAndMixesTheDemes) {
  seed_stream(19);
  TTree tree;
  for (const double F : {1e-6, 1e-16}) {
    SCOPED_TRACE(F);
    Mean root, steps;
    long most = 0;
    for (int r = 0; r < 4000; ++r) {
      ASSERT_EQ(tree.build_island_tree({1, 3, 2}, F, 5), 1);
      root.add(tree.root()->time);
      steps.add(static_cast<double>(tree.structuredSteps));
      most = std::max(most, tree.structuredSteps);
    }
    EXPECT_LT(steps.mean(), 40.0);
    EXPECT_LT(most, 1000);
    EXPECT_NEAR(root.mean(), 2 * 5 * (1 - 1.0 / 6), 4 * root.se());
  }
}

// Mean coalescence times of two lineages in the same deme (0), in two demes
// of one group (1) and in two groups (2), from the rates of the model: a
// lineage moves within its group at rate N m1 to one of the d - 1 other
// demes, or at rate N m2 to a deme of one of the g - 1 other groups; the
// pair coalesces at rate 1 in one deme. First-step analysis gives three
// linear equations, solved here by Cramer's rule.
std::vector<double> hierarchical_pair_times(double a, double b, int d, int g) {
  // a = 2 N m1, b = 2 N m2 (both lineages can move).
  const double p = 1.0 / (d - 1.0);
  const double q = 1.0 / (g - 1.0);
  // Rows: coefficients of T0, T1, T2 = right-hand side.
  const double A[3][3] = {{1.0 + a + b, -a, -b},
                          {-a * p, a + b - a * (1.0 - p), -b},
                          {-b * q / d, -b * q * (d - 1.0) / d, b - b * (1.0 - q)}};
  const double rhs[3] = {1.0, 1.0, 1.0};
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double whole = det(A);
  std::vector<double> times;
  for (int c = 0; c < 3; ++c) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = j == c ? rhs[i] : A[i][j];
    times.push_back(det(m) / whole);
  }
  return times;
}

TEST(HierarchicalModel, PairwiseTimesFollowTheRatesOfTheModel) {
  const int d = 3;
  const int g = 3;
  const double FST = 0.3;
  const double FCT = 0.1;
  // FSC = 1 - 0.7/0.9 = 2/9; m1 = (9/2 - 1) 2 / 6000 = 7/6000;
  // m2 = (2/9)(0.9)(2) m1 / (3 (0.1) 2) = (2/3) m1.
  const double Nm1 = 7.0 / 6.0;
  const double Nm2 = 7.0 / 9.0;
  const HierarchicalRates r = hierarchical_migration_rates(FST, FCT, d, g, 1000);
  ASSERT_NEAR(1000 * r.m1, Nm1, 1e-12);
  ASSERT_NEAR(1000 * r.m2, Nm2, 1e-12);
  const std::vector<double> expected = hierarchical_pair_times(2 * Nm1, 2 * Nm2, d, g);
  seed_stream(17);
  TTree tree;
  Mean sameDeme, sameGroup, twoGroups;
  for (int rep = 0; rep < 10000; ++rep) {
    ASSERT_EQ(tree.build_hierarchical_tree({{2}}, FST, FCT, d, g), 1);
    sameDeme.add(tree.root()->time);
    ASSERT_EQ(tree.build_hierarchical_tree({{1, 1}}, FST, FCT, d, g), 1);
    sameGroup.add(tree.root()->time);
    ASSERT_EQ(tree.build_hierarchical_tree({{1}, {1}}, FST, FCT, d, g), 1);
    twoGroups.add(tree.root()->time);
  }
  // With d g demes, the mean time of two lineages of one deme is d g.
  EXPECT_NEAR(expected[0], d * g, 1e-9);
  EXPECT_NEAR(sameDeme.mean(), expected[0], 4 * sameDeme.se());
  EXPECT_NEAR(sameGroup.mean(), expected[1], 4 * sameGroup.se());
  EXPECT_NEAR(twoGroups.mean(), expected[2], 4 * twoGroups.se());
}

}  // namespace
