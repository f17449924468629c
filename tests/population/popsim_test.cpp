#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "input/hapldb.h"
#include "population/popdna.h"
#include "population/popgen.h"
#include "population/poprflp.h"
#include "stats/tajima.h"
#include "support/simulation_fixture.h"
#include "support/restart.h"

namespace {


using vs_test::restart;

// The run-wide tables of the simulations are left as a series leaves them.
class SimulatedSample : public vs_test::SimulationFixture {
protected:
};

// An observed sample of n gene copies, its genealogy's pool ready.
std::unique_ptr<PopulDNA> observed(int n) {
  auto p = std::make_unique<PopulDNA>();
  p->sampleSize = n;
  p->tree.allocate_tree(n);
  return p;
}

struct Entry {
  std::string id;
  std::string content;
  int count;
};

std::vector<Entry> entries(const Population& p) {
  std::vector<Entry> out;
  for (long i = 0; i < p.haplotypes.count(); ++i) {
    const PHaploDef* e = p.haplotypes[i];
    out.push_back({e->def->id.str(), e->def->content.str(), e->count});
  }
  return out;
}

// Segregating sites and mean number of pairwise differences of a sample of
// haplotypes of equal length.
struct Diversity {
  int S = 0;
  double pi = 0.0;
};

Diversity diversity(const Population& p) {
  const std::vector<Entry> h = entries(p);
  Diversity d;
  if (h.empty()) return d;
  const std::size_t L = h[0].content.size();
  for (std::size_t s = 0; s < L; ++s) {
    for (const Entry& e : h) {
      if (e.content[s] != h[0].content[s]) {
        ++d.S;
        break;
      }
    }
  }
  double n = 0, sum = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    n += h[i].count;
    for (std::size_t j = 0; j < i; ++j) {
      int diff = 0;
      for (std::size_t s = 0; s < L; ++s) diff += h[i].content[s] != h[j].content[s];
      sum += static_cast<double>(h[i].count) * h[j].count * diff;
    }
  }
  d.pi = n > 1 ? sum / (n * (n - 1) / 2) : 0.0;
  return d;
}

// Simulated samples under neutrality against the expectations of the
// standard coalescent with infinite sites, for n = 20 and theta = 5 (the
// genealogy in coalescent units gets theta / 2 per unit of branch):
// E[S] = theta a1 (Watterson 1975), E[pi] = theta (Tajima 1983), E[k] =
// sum theta / (theta + i) (Ewens 1972), and a mean Tajima's D near 0. Each
// bound is four standard errors of the mean over the replicates. While
// fewer mutations than sites fall, every mutation makes its own segregating
// site.
TEST_F(SimulatedSample, NeutralExpectations) {
  const int n = 20;
  const double theta = 5.0;
  const int reps = 2000;
  const int sites = 500;
  double a1 = 0, a2 = 0, ek = 0, vk = 0;
  for (int i = 1; i < n; ++i) {
    a1 += 1.0 / i;
    a2 += 1.0 / (static_cast<double>(i) * i);
  }
  for (int i = 0; i < n; ++i) {
    ek += theta / (theta + i);
    vk += theta * i / ((theta + i) * (theta + i));
  }
  const double varS = theta * a1 + theta * theta * a2;
  const double varPi = (n + 1.0) / (3.0 * (n - 1)) * theta + 2.0 * (n * n + n + 3.0) / (9.0 * n * (n - 1)) * theta * theta;

  restart(-20240601);
  auto obs = observed(n);
  double sumS = 0, sumPi = 0, sumK = 0, sumD = 0;
  int withD = 0;
  for (int r = 0; r < reps; ++r) {
    ASSERT_EQ(obs->simulate_sample(theta / 2, sites, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 1);
    PopulDNA sim;
    Haplo_DB db;
    ASSERT_EQ(sim.read_simulated_sample(obs->tree, db, FOUR_STATES), 1);
    ASSERT_EQ(sim.sampleSize, n);
    ASSERT_EQ(sim.numHaplotypes, sim.haplotypes.count());
    const Diversity d = diversity(sim);
    ASSERT_LT(obs->numSimMutations, sites);
    ASSERT_EQ(d.S, obs->numSimMutations) << "replicate " << r;
    sumS += d.S;
    sumPi += d.pi;
    sumK += sim.numHaplotypes;
    const TajimaD D = tajima_d(n, d.pi, d.S);
    if (D.available) {
      sumD += D.D;
      ++withD;
    }
  }
  EXPECT_NEAR(sumS / reps, theta * a1, 4 * std::sqrt(varS / reps));
  EXPECT_NEAR(sumPi / reps, theta, 4 * std::sqrt(varPi / reps));
  EXPECT_NEAR(sumK / reps, ek, 4 * std::sqrt(vk / reps));
  ASSERT_GT(withD, reps * 9 / 10);
  // D has a standard deviation of about 1 (a standard error of about 0.02
  // here); its mean under neutrality is close to 0 but slightly negative, as
  // the numerator and the denominator of D are correlated.
  EXPECT_NEAR(sumD / withD, 0.0, 0.15);
}

TEST_F(SimulatedSample, OneGeneCopyAndNoMutation) {
  auto one = observed(1);
  ASSERT_EQ(one->simulate_sample(5.0, 10, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 1);
  EXPECT_EQ(one->numSimMutations, 0);
  PopulDNA sim;
  Haplo_DB db;
  ASSERT_EQ(sim.read_simulated_sample(one->tree, db, FOUR_STATES), 1);
  std::vector<Entry> h = entries(sim);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].id, "1");
  EXPECT_EQ(h[0].count, 1);
  EXPECT_EQ(h[0].content.size(), 10u);
  EXPECT_EQ(h[0].content.find_first_not_of("AGCT"), std::string::npos);

  // theta = 0: every copy carries the root's random sequence, drawn anew by
  // each replicate (a new series: the hit counts emptied).
  TNode::clear_hits();
  auto ten = observed(10);
  std::vector<std::string> roots;
  for (int r = 0; r < 2; ++r) {
    ASSERT_EQ(ten->simulate_sample(0.0, 30, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 1);
    PopulDNA s;
    Haplo_DB d;
    ASSERT_EQ(s.read_simulated_sample(ten->tree, d, FOUR_STATES), 1);
    h = entries(s);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].id, "1");
    EXPECT_EQ(h[0].count, 10);
    EXPECT_EQ(d.count(), 1);
    EXPECT_EQ(d[0]->totalCount, 10);
    roots.push_back(h[0].content);
  }
  EXPECT_NE(roots[0], roots[1]);
}

// Tips given their states by hand: haplotypes in the order of their first
// tip, with its position as id, in the text of each model.
TEST_F(SimulatedSample, TipsReadBackInTheTextOfTheModel) {
  TTree t;
  t.allocate_tree(4);
  const std::vector<std::vector<int>> tips = {{0, 1}, {1, 1}, {0, 1}, {1, -1}};
  for (int i = 0; i < 4; ++i) {
    TNode& tip = t.nodes[i];
    tip.states = std::make_unique<myVectInt>(2);
    tip.states->data[0] = tips[static_cast<std::size_t>(i)][0];
    tip.states->data[1] = tips[static_cast<std::size_t>(i)][1];
    tip.numSites = 2;
  }
  struct Case {
    Mut_Type model;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {FOUR_STATES, {"AG", "GG", "GA"}},
      {TWO_STATES, {"01", "11", "10"}},
      {STEPWISE, {"3233", "3333", "3331"}},
      {NEW_STATE, {"3233", "3333", "3331"}},
  };
  for (const Case& c : cases) {
    PopulRFLP sim;
    Haplo_DB db;
    ASSERT_EQ(sim.read_simulated_sample(t, db, c.model), 1);
    const std::vector<Entry> h = entries(sim);
    ASSERT_EQ(h.size(), 3u);
    const std::vector<std::string> ids = {"1", "2", "4"};
    const std::vector<int> counts = {2, 1, 1};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(h[i].id, ids[i]) << c.model;
      EXPECT_EQ(h[i].content, c.texts[i]) << c.model;
      EXPECT_EQ(h[i].count, counts[i]) << c.model;
      EXPECT_EQ(db[static_cast<int>(i)], sim.haplotypes[static_cast<long>(i)]->def);
    }
    EXPECT_EQ(sim.numHaplotypes, 3);
    EXPECT_EQ(sim.sampleSize, 4);
  }
}

TEST_F(SimulatedSample, NoMutationPassNoSample) {
  auto obs = observed(6);
  PopulDNA sim;
  Haplo_DB db;
  EXPECT_EQ(sim.read_simulated_sample(obs->tree, db, FOUR_STATES), 0);
  EXPECT_TRUE(logged("PopGenetics::read_simulated sample()", 147));
  EXPECT_EQ(sim.haplotypes.count(), 0);
  EXPECT_EQ(db.count(), 0);
}

// Hit counts still sized for another number of sites: WARNING 177, and the
// replicate fails: no mutation, and tips that cannot be read back.
TEST_F(SimulatedSample, HitCountsOfAnotherLengthFailTheReplicate) {
  auto obs = observed(6);
  ASSERT_EQ(obs->simulate_sample(2.0, 10, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 1);
  EXPECT_EQ(obs->simulate_sample(2.0, 20, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 0);
  EXPECT_TRUE(logged("PopGenetics::sprinkle_mutations()", 177));
  EXPECT_EQ(obs->numSimMutations, 0);
  PopulDNA sim;
  Haplo_DB db;
  EXPECT_EQ(sim.read_simulated_sample(obs->tree, db, FOUR_STATES), 0);
  // Emptied between series, the counts take the new length.
  TNode::clear_hits();
  EXPECT_EQ(obs->simulate_sample(2.0, 20, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 1);
  EXPECT_EQ(sim.read_simulated_sample(obs->tree, db, FOUR_STATES), 1);
  // A sample larger than the genealogy's pool is not simulated.
  obs->sampleSize = 7;
  EXPECT_EQ(obs->simulate_sample(2.0, 20, FOUR_STATES, 0.0, 1.0, 1.0, 0.33), 0);
}

// With a new state per hit the states are the hit counts, so a count left
// over from an earlier pass would show: every pass starts from 0, also on a
// genealogy that has not had a pass yet while another one used the counts.
TEST_F(SimulatedSample, EveryPassCountsItsHitsFromZero) {
  auto first = observed(10);
  auto second = observed(10);
  restart(-5);
  for (PopulDNA* p : {first.get(), second.get(), first.get()}) {
    ASSERT_EQ(p->simulate_sample(1.0, 60, NEW_STATE, 0.0, 1.0, 1.0, 0.33), 1);
    ASSERT_GT(p->numSimMutations, 0);
    ASSERT_LT(p->numSimMutations, 60);
    for (int i = 0; i < 10; ++i) {
      const TNode& tip = p->tree.nodes[i];
      for (int s = 0; s < 60; ++s) EXPECT_LE(tip.state(s), 1) << "tip " << i << ", site " << s;
    }
  }
}

// The demographic builders compose as the genealogy's own operations would,
// on the same draws.
TEST_F(SimulatedSample, ExpansionGenealogies) {
  auto obs = observed(8);
  restart(-61);
  ASSERT_EQ(obs->simulate_sample_exp(0.001, 40, NEW_STATE, -1.0, 1.0, 1.0, 0.33, 0.4, 0.1, 1000), 1);
  const double expRoot = obs->tree.root()->time;
  EXPECT_EQ(TNode::mut_rates.n, 40);
  restart(-62);
  ASSERT_EQ(obs->simulate_range_exp(0.001, 40, NEW_STATE, -1.0, 1.0, 1.0, 0.33, 0.5, 2.0, 1000), 1);
  const double rangeRoot = obs->tree.root()->time;

  TTree t;
  t.allocate_tree(8);
  restart(-61);
  t.build_tree();
  t.bottleneck(0.4, 0.1);
  t.scale_to_num_generations(1000);
  EXPECT_EQ(t.root()->time, expRoot);
  restart(-62);
  t.build_tree_range_exp(0.5, 2.0);
  t.scale_to_num_generations(1000);
  EXPECT_EQ(t.root()->time, rangeRoot);

  // The tree parts alone reset the run-wide counters.
  TNode::_tot_mut = 9;
  EXPECT_EQ(obs->build_tree_fast_range_exp(0.5, 2.0, 10), 1);
  EXPECT_EQ(TNode::_tot_mut, 0);
  TNode::node_count = 9;
  EXPECT_EQ(obs->fast_build_tree(), 1);
  EXPECT_EQ(TNode::node_count, 0);
  EXPECT_EQ(obs->build_tree_fast_one_pop(0.4, 0.1, 10), 1);
}

// With a gamma shape the site rates are built for the first pass and drawn
// again for the next.
TEST_F(SimulatedSample, GammaRatesPerPass) {
  auto obs = observed(12);
  restart(-3);
  ASSERT_EQ(obs->simulate_sample(3.0, 100, FOUR_STATES, 0.5, 1.0, 1.0, 0.33), 1);
  ASSERT_EQ(TNode::mut_rates.n, 100);
  const std::vector<double> first = TNode::mut_rates.rates;
  ASSERT_EQ(obs->simulate_sample(3.0, 100, FOUR_STATES, 0.5, 1.0, 1.0, 0.33), 1);
  EXPECT_NE(TNode::mut_rates.rates, first);
  long hits = 0;
  for (long s = 0; s < TNode::hits.count(); ++s) hits += TNode::hits[s];
  EXPECT_EQ(hits, obs->numSimMutations);
}

}  // namespace
