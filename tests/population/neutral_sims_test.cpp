#include "stats/neutral_sims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "input/hapldb.h"
#include "population/popdna.h"
#include "population/poprflp.h"
#include "population/sample_driver.h"
#include "stats/sentinels.h"
#include "stats/tajima.h"
#include "stats/theta.h"
#include "pop_support.h"
#include "support/simulation_fixture.h"
#include "support/restart.h"

namespace {

using vs_test::DataKind;

using vs_test::restart;

// A series of simulations under four states, all differences weighing 1.
SampleDriver::Simulation series(int replicates, double theta, int sites) {
  SampleDriver::Simulation s;
  s.replicates = replicates;
  s.theta = theta;
  s.sites = sites;
  return s;
}

// ---------------------------------------------------------------- what a simulated sample shows

// Four tips at three varying sites (states 0 A, 1 G, 2 C, 3 T):
//   tip 0: A A C    site 0: A G G A, two copies each, a transition
//   tip 1: G A C    site 1: A A C A, one C against three A, a transversion
//   tip 2: G C C    site 2: C C C T, one T against three C, a transition
//   tip 3: A A T
// Pairs differing: 2 x 2 = 4 at site 0, 1 x 3 = 3 at site 1 and 3 at site 2,
// over 4 x 3 / 2 = 6 pairs.
TEST(TipDiversity, HandCountedSites) {
  const std::vector<int> rows{0, 0, 2, 1, 0, 2, 1, 2, 2, 0, 0, 3};
  struct Case {
    StateDifferenceWeights w;
    double pi;
  };
  for (const Case& c : {Case{{1.0, 1.0}, 10.0 / 6}, Case{{2.0, 0.5}, (4 * 2.0 + 3 * 0.5 + 3 * 2.0) / 6},
                        Case{{0.0, 1.0}, 3.0 / 6}, Case{{1.0, -1.0}, 7.0 / 6}}) {
    const TipDiversity d = tip_diversity(4, 3, rows, c.w);
    EXPECT_EQ(d.segregatingSites, 3);
    EXPECT_DOUBLE_EQ(d.meanPairwiseDiff, c.pi) << c.w.transition << " " << c.w.transversion;
    EXPECT_EQ(d.numHaplotypes, 4);
  }
  // Tips 0 and 3 made alike, tips 1 and 2 too: two sequences.
  const std::vector<int> pairs{0, 0, 2, 1, 2, 2, 1, 2, 2, 0, 0, 2};
  const TipDiversity d = tip_diversity(4, 3, pairs, {});
  EXPECT_EQ(d.numHaplotypes, 2);
  EXPECT_DOUBLE_EQ(d.meanPairwiseDiff, 4.0 * 2 / 6);
  // No varying site: one sequence, nothing differs.
  const TipDiversity none = tip_diversity(5, 0, {}, {});
  EXPECT_EQ(none.segregatingSites, 0);
  EXPECT_EQ(none.meanPairwiseDiff, 0.0);
  EXPECT_EQ(none.numHaplotypes, 1);
  // A single tip has no pair.
  EXPECT_EQ(tip_diversity(1, 2, std::vector<int>{0, 1}, {}).meanPairwiseDiff, 0.0);
}

TEST(NullDistribution, TallyAgainstTheObservedValue) {
  NullDistribution t;
  EXPECT_EQ(t.p_value(), not_available);
  EXPECT_EQ(t.share_at_most_zero(), not_available);
  // Statistics -1, 0.5, 0.5 (tie with the observed), 2 against 0.5.
  t.add(-1.0, 0.5, 1.0, 3.0);
  t.add(0.5, 0.5, 2.0, 3.0);
  t.add(0.5, 0.5, 3.0, 3.0);
  t.add(2.0, 0.5, 6.0, 3.0);
  EXPECT_EQ(t.used, 4);
  EXPECT_DOUBLE_EQ(t.p_value(), 0.75);
  EXPECT_DOUBLE_EQ(t.share_at_most_zero(), 0.25);
  // Thetas 1, 2, 3, 6: mean 3, variance (1 + 4 + 9 + 36 - 144 / 4) / 3 = 14 / 3.
  EXPECT_DOUBLE_EQ(t.theta().mean, 3.0);
  EXPECT_NEAR(t.theta().sd, std::sqrt(14.0 / 3), 1e-12);
  // A constant companion has s.d. 0, even when rounding leaves a tiny negative variance.
  EXPECT_DOUBLE_EQ(t.companion().mean, 3.0);
  EXPECT_EQ(t.companion().sd, 0.0);
  EXPECT_TRUE(t.theta_varies());
  EXPECT_FALSE(t.companion_varies());
  NullDistribution one;
  one.add(1.0, 0.0, 5.0, 1.0);
  EXPECT_EQ(one.theta().sd, 0.0);
  EXPECT_FALSE(one.theta_varies());
}

// ---------------------------------------------------------------- simulations of the driver

class NullSimulation : public vs_test::SimulationFixture {
protected:
  // Tajima's D of a replicate, with its theta(S).
  static SampleDriver::ReplicateMeasure tajima_measure(int n) {
    return [n](const TipDiversity& t) -> std::optional<SampleDriver::Replicate> {
      const double D = fast_tajima_d(n, t.meanPairwiseDiff, t.segregatingSites).D;
      return SampleDriver::Replicate{D, theta_from_segregating_sites(n, t.segregatingSites).theta, D};
    };
  }

  DataKind kind_{DNA, '\0'};
  settings options_;
};

// A simulated sample has neither gaps nor missing data: its segregating
// sites, mean number of pairwise differences and number of sequences read
// from the tips where they differ are those of the same sample read back as
// haplotypes of class P and put through the census and the distance matrix
// (census before `weigh` sets the weights, as the replicates of the drivers
// are analysed).
template <class P, class Weigh>
void expect_tips_read_back(TTree& tree, int n, int sites, Mut_Type model, StateDifferenceWeights w, Weigh weigh) {
  std::vector<int> at, rows;
  const int varying = tree.varying_tip_states(0, n, at, rows);
  const TipDiversity fast = tip_diversity(n, varying, rows, w);
  P sim;
  Haplo_DB db;
  ASSERT_EQ(sim.read_simulated_sample(tree, db, model), 1);
  settings s;
  ASSERT_EQ(sim.check_data(), 1);
  ASSERT_EQ(sim.evaluate_polymorphism(s), 1);
  weigh(sim);
  ASSERT_EQ(sim.compute_distance_matrix(nullptr, &s, 0), 1);
  ASSERT_EQ(sim.compute_molecular_diversity(s), 1);
  EXPECT_EQ(sim.numUsableSites, sites);
  EXPECT_EQ(fast.segregatingSites, sim.numSubstitutionSites);
  EXPECT_NEAR(fast.meanPairwiseDiff, sim.meanPairwiseDiff, 1e-12 * (1 + sim.meanPairwiseDiff));
  EXPECT_EQ(fast.numHaplotypes, sim.numHaplotypes);
}

TEST_F(NullSimulation, TipsGiveWhatTheSequencesGive) {
  struct Case {
    Mut_Type model;
    double transition, transversion;
    double theta;
  };
  const Case cases[] = {{FOUR_STATES, 1.0, 1.0, 4.0},  {FOUR_STATES, 2.0, 0.5, 6.0}, {FOUR_STATES, 0.0, 1.0, 8.0},
                        {FOUR_STATES, 1.0, 0.0, 20.0}, {TWO_STATES, 1.0, 1.0, 5.0}};
  const int n = 15;
  const int sites = 60;
  for (const Case& c : cases) {
    restart(-4711);
    PopulDNA observed;
    observed.sampleSize = n;
    observed.tree.allocate_tree(n);
    for (int r = 0; r < 8; ++r) {
      ASSERT_EQ(observed.simulate_sample(c.theta / 2, sites, c.model, 0.0, 1.0, 1.0, 0.33), 1);
      SCOPED_TRACE(r);
      expect_tips_read_back<PopulDNA>(observed.tree, n, sites, c.model, {c.transition, c.transversion},
                                      [&c](PopulDNA& sim) {
                                        sim.transitionWeight = c.transition;
                                        sim.transversionWeight = c.transversion;
                                        sim.deletionWeight = 0.0;
                                      });
    }
    TNode::clear_hits();
  }
}

// The same for two-state samples read back as RFLP haplotypes with the
// defaults of a fresh RFLP sample, as the RFLP driver's replicates are.
TEST_F(NullSimulation, TipsGiveWhatTheRflpHaplotypesGive) {
  const int n = 12;
  const int sites = 40;
  restart(-1009);
  PopulRFLP observed;
  observed.sampleSize = n;
  observed.tree.allocate_tree(n);
  for (int r = 0; r < 8; ++r) {
    ASSERT_EQ(observed.simulate_sample(6.0 / 2, sites, TWO_STATES, 0.0, 1.0, 1.0, 0.33), 1);
    SCOPED_TRACE(r);
    expect_tips_read_back<PopulRFLP>(observed.tree, n, sites, TWO_STATES, {}, [](PopulRFLP&) {});
  }
  PopGenetics::globalSubstPolymSites.Reallocate(0);
}

// Under the standard neutral model, theta(S) is unbiased and Tajima's D has
// a mean close to 0 (slightly negative, its numerator and denominator
// being correlated). The simulation gets half the sample's theta per unit of
// branch length; each bound is four standard errors or the bias of D.
TEST_F(NullSimulation, NeutralReplicatesOfTajimasD) {
  const int n = 30;
  const double theta = 6.0;
  PopulDNA p;
  p.sampleSize = n;
  SampleDriver d(p, options_);
  restart(-20240612);
  NullDistribution tally;
  const SampleDriver::Simulation sim = series(3000, theta / 2, 1000);
  ASSERT_EQ(d.simulate_null_distribution(sim, tajima_measure(n), tally), SampleDriver::SimulationEnd::completed);
  ASSERT_EQ(tally.used, 3000);
  const HarmonicSums h = harmonic_sums(n);
  const double varThetaS = (theta * h.a1 + theta * theta * h.a2) / (h.a1 * h.a1);
  EXPECT_NEAR(tally.theta().mean, theta, 4 * std::sqrt(varThetaS / 3000));
  EXPECT_NEAR(tally.theta().sd, std::sqrt(varThetaS), 0.1 * std::sqrt(varThetaS));
  EXPECT_NEAR(tally.companion().mean, 0.0, 0.12);
  EXPECT_NEAR(tally.companion().sd, 1.0, 0.15);
  EXPECT_FALSE(TNode::hits.count()) << "hit counts left for the next series";
}

// A genealogy of 2n - 1 nodes that node indices cannot span: refused before
// any allocation, logged, and nothing is simulated.
TEST_F(NullSimulation, GenealogyTooLargeSimulatesNothing) {
  TTree tree;
  EXPECT_EQ(tree.allocate_tree(1100000000), 0);
  EXPECT_FALSE(tree.holds_nodes());
  EXPECT_EQ(tree.root(), nullptr);
  EXPECT_EQ(tree.build_tree(), 0);
  PopulDNA p;
  p.sampleSize = 1100000000;
  SampleDriver d(p, options_);
  NullDistribution tally;
  EXPECT_EQ(d.simulate_null_distribution(series(20, 1.0, 100), tajima_measure(1100000000), tally),
            SampleDriver::SimulationEnd::no_genealogy);
  EXPECT_EQ(tally.used, 0);
  EXPECT_TRUE(log_has("No genealogy of 1100000000 gene copies can be held: no simulation"));
  EXPECT_TRUE(logged("SampleDriver::simulate_null_distribution()", 0));
}

TEST_F(NullSimulation, InfiniteThetaSimulatesNothing) {
  PopulDNA p;
  p.sampleSize = 10;
  SampleDriver d(p, options_);
  for (double theta : {infinite_theta, std::numeric_limits<double>::infinity(), std::nan("")}) {
    restart(-3);
    NullDistribution tally;
    const SampleDriver::Simulation sim = series(20, theta, 100);
    EXPECT_EQ(d.simulate_null_distribution(sim, tajima_measure(10), tally),
              SampleDriver::SimulationEnd::theta_not_finite);
    EXPECT_EQ(tally.used, 0);
    EXPECT_EQ(tally.p_value(), not_available);
    // Nothing was drawn from the stream.
    long next = 1;
    const double drawn = ran3(&next);
    restart(-3);
    EXPECT_EQ(ran3(&next), drawn);
  }
}

// Replicates that cannot be used are left out and the tally counts those
// used: here the hit counts are sized for another length after the fifth
// replicate, so that every later mutation pass fails (WARNING 177); and a
// measure may decline a replicate.
TEST_F(NullSimulation, FailedReplicatesAreLeftOut) {
  PopulDNA p;
  p.sampleSize = 8;
  SampleDriver d(p, options_);
  restart(-99);
  int seen = 0;
  NullDistribution tally;
  const SampleDriver::Simulation sim = series(12, 2.0, 50);
  d.simulate_null_distribution(
      sim,
      [&](const TipDiversity&) -> std::optional<SampleDriver::Replicate> {
        if (++seen == 5) TNode::hits.Add(0);
        if (seen == 2) return std::nullopt;
        return SampleDriver::Replicate{0.0, 1.0, 1.0};
      },
      tally);
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(tally.used, 4);
  EXPECT_DOUBLE_EQ(tally.p_value(), 1.0);
  EXPECT_TRUE(logged("PopGenetics::sprinkle_mutations()", 177));
}

// The stop flag ends a series at the next test: every 50th replicate, or
// after every replicate when asked.
TEST_F(NullSimulation, StopFlagEndsTheSeries) {
  PopulDNA p;
  p.sampleSize = 6;
  SampleDriver d(p, options_);
  for (bool eachReplicate : {false, true}) {
    options_.stop_requested = 0;
    restart(-5);
    int seen = 0;
    NullDistribution tally;
    SampleDriver::Simulation sim = series(500, 1.0, 40);
    sim.stopTestEachReplicate = eachReplicate;
    const auto end = d.simulate_null_distribution(
        sim,
        [&](const TipDiversity&) -> std::optional<SampleDriver::Replicate> {
          if (++seen == 10) options_.stop_requested = 1;
          return SampleDriver::Replicate{};
        },
        tally);
    EXPECT_EQ(end, SampleDriver::SimulationEnd::stopped);
    EXPECT_EQ(tally.used, eachReplicate ? 10 : 50);
  }
  // Set before the series: nothing is simulated when the loop tests first.
  NullDistribution tally;
  SampleDriver::Simulation sim = series(5, 1.0, 40);
  sim.stopTestBeforeLoop = true;
  EXPECT_EQ(d.simulate_null_distribution(sim, tajima_measure(6), tally), SampleDriver::SimulationEnd::stopped);
  EXPECT_EQ(tally.used, 0);
}

}  // namespace
