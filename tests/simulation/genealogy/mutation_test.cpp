#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "hand_tree.h"
#include "simulation/genealogy/genealgy.h"
#include "support/alloc_hook.h"
#include "support/log_fixture.h"
#include "support/restart.h"

namespace {

using vs_test::restart;

using vs_test::next_draw;

// Hit counts of nSites zeros and no mutation counted, as the drivers leave
// them before a pass.
void fresh_pass_tables(int nSites) {
  TNode::clear_hits();
  for (int s = 0; s < nSites; ++s) TNode::hits.Add(0);
  TNode::_tot_mut = 0;
}

std::vector<int> sequence_of(const TNode& n) {
  myVectInt v;
  n.copy_sequence(v);
  return std::vector<int>(v.data.get(), v.data.get() + v.size);
}

std::vector<long> hit_counts() {
  std::vector<long> h;
  for (long s = 0; s < TNode::hits.count(); ++s) h.push_back(TNode::hits[s]);
  return h;
}

// The mutation pass of a genealogy done the plain way: every node holds all
// its sites, copied from its parent, and the mutations are placed node by
// node in depth-first pre-order, each branch's Poisson count drawn just
// before its node is visited.
class PlainPass {
public:
  PlainPass(const TTree& t, double theta, int nSites, int model, double a, double transProb)
      : states(static_cast<std::size_t>(t.pool_size())), numMutations(static_cast<std::size_t>(t.pool_size())),
        hits(static_cast<std::size_t>(nSites), 0), t_(t), theta_(theta), nSites_(nSites), model_(model), a_(a),
        transProb_(transProb) {}

  long visit(const TNode* node, int nMut) {
    const std::size_t i = static_cast<std::size_t>(node - t_.nodes.get());
    std::vector<int>& st = states[i];
    if (node->parent) {
      st = states[static_cast<std::size_t>(node->parent - t_.nodes.get())];
    } else {
      st.assign(static_cast<std::size_t>(nSites_), 0);
      if (model_ == 2)
        for (int& x : st) x = static_cast<int>(4 * next_draw());
    }
    numMutations[i] = nMut;
    for (int m = 0; m < nMut; ++m) {
      const int site = choose_site();
      ++hits[static_cast<std::size_t>(site)];
      int& x = st[static_cast<std::size_t>(site)];
      x = changed(x, hits[static_cast<std::size_t>(site)]);
      ++placed;
    }
    long below = 0;
    for (const TNode* child : {node->left, node->right}) {
      if (!child) continue;
      long one = 1;
      const int m = static_cast<int>(poidev(static_cast<float>((node->time - child->time) * theta_), &one));
      below += m + visit(child, m);
    }
    return below;
  }

  std::vector<std::vector<int>> states;
  std::vector<long> numMutations;
  std::vector<long> hits;
  long placed = 0;

private:
  int choose_site() {
    if (std::fabs(a_) < 1e-7) {
      if (placed < nSites_) return static_cast<int>(placed);
      return static_cast<int>(next_draw() * nSites_);
    }
    const double u = next_draw();
    double cumulative = 0;
    for (int k = 0; k < nSites_; ++k) {
      cumulative += TNode::mut_rates.rates[static_cast<std::size_t>(k)];
      if (cumulative > u) return k;
    }
    return nSites_ - 1;
  }

  int changed(int x, long hitsHere) {
    switch (model_) {
      case 0:
        return next_draw() < 0.5 ? x - 1 : x + 1;
      case 1:
        return x == 0 ? 1 : 0;
      case 2: {
        const double u = next_draw();
        if (x == 0 || x == 1) {
          if (u < transProb_) return 1 - x;
          return next_draw() < 0.5 ? 2 : 3;
        }
        if (u < transProb_) return x == 2 ? 3 : 2;
        return next_draw() < 0.5 ? 0 : 1;
      }
      case 3:
        return static_cast<int>(hitsHere);
    }
    return x;
  }

  const TTree& t_;
  double theta_;
  int nSites_;
  int model_;
  double a_;
  double transProb_;
};

struct PassCase {
  const char* name;
  int model;
  double a, h, fraction;
  double transProb;
  int nSites;
  double theta;
  int nTips;
};

// Both ways on the same genealogies (the stream restarted from one seed):
// the same states on every node, hit counts, mutation counts and returned
// totals, and the stream left at the same draw. Two replicates in a row
// reuse the pool as the simulations do.
TEST(MutationPass, SparsePassMatchesThePlainSiteBySitePass) {
  const PassCase cases[] = {
      {"four states, infinite sites", 2, 0, 1, 1, 0.33, 400, 3.0, 30},
      {"four states, more hits than sites", 2, 0, 1, 1, 0.33, 6, 4.0, 12},
      {"two states, more hits than sites", 1, 0, 1, 1, 0.33, 5, 3.0, 15},
      {"stepwise", 0, 0, 1, 1, 0.33, 4, 2.0, 10},
      {"new state per hit", 3, 0, 1, 1, 0.33, 3, 3.0, 10},
      {"gamma rates", 2, 0.4, 1, 1, 0.5, 50, 5.0, 20},
      {"two-class rates", 3, -1.0, 5.0, 0.2, 0.33, 20, 4.0, 8},
      {"two tips", 2, 0, 1, 1, 0.9, 30, 2.0, 2},
      {"one tip", 2, 0, 1, 1, 0.33, 8, 2.0, 1},
  };
  for (const PassCase& c : cases) {
    if (c.a != 0) {
      restart(-99);
      ASSERT_EQ(TNode::mut_rates.build(c.nSites, c.a, c.h, c.fraction), c.nSites) << c.name;
    }
    for (long seed : {-3L, -1234L, -777777L}) {
      TTree fast;
      TTree plain;
      fast.allocate_tree(c.nTips);
      plain.allocate_tree(c.nTips);
      for (int rep = 0; rep < 2; ++rep) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed) + ", replicate " + std::to_string(rep));
        restart(seed - rep);
        ASSERT_EQ(fast.build_tree(), 1);
        fresh_pass_tables(c.nSites);
        long one = 1;
        const long total = fast.root()->add_mutations(c.theta, &one, 0, c.nSites, static_cast<Mut_Type>(c.model), c.a,
                                                      c.transProb);
        const double fastNext = next_draw();
        const std::vector<long> fastHits = hit_counts();
        const long fastPlaced = TNode::_tot_mut;

        restart(seed - rep);
        ASSERT_EQ(plain.build_tree(), 1);
        PlainPass p(plain, c.theta, c.nSites, c.model, c.a, c.transProb);
        const long plainTotal = p.visit(plain.root(), 0);
        EXPECT_EQ(next_draw(), fastNext);
        EXPECT_EQ(total, plainTotal);
        EXPECT_EQ(fastHits, p.hits);
        EXPECT_EQ(fastPlaced, p.placed);
        for (int i = 0; i < 2 * c.nTips - 1; ++i) {
          const TNode& n = fast.nodes[i];
          EXPECT_EQ(n.numSites, c.nSites) << "node " << i;
          EXPECT_EQ(sequence_of(n), p.states[static_cast<std::size_t>(i)]) << "node " << i;
          if (&n != fast.root()) {
            EXPECT_EQ(n.numMutations, p.numMutations[static_cast<std::size_t>(i)]) << "node " << i;
          }
        }
        // Identical tips: the first of each class stands for all of them.
        fast.compute_hapl_freq();
        for (int i = 0; i < c.nTips; ++i) {
          int earlier = 0, copies = 0;
          for (int j = 0; j < c.nTips; ++j) {
            if (p.states[static_cast<std::size_t>(j)] != p.states[static_cast<std::size_t>(i)]) continue;
            earlier += j < i;
            ++copies;
          }
          EXPECT_EQ(fast.nodes[i].distinct, earlier == 0) << "tip " << i;
          if (earlier == 0) {
            EXPECT_EQ(fast.nodes[i].copies, copies) << "tip " << i;
          }
        }
        // The tips' states where they are not all equal, over all tips and
        // then, right after, over all but the first: nothing of one call may
        // carry over into the next.
        for (const int first : {0, 1}) {
          const auto state = [&p](int tip, int site) {
            return p.states[static_cast<std::size_t>(tip)][static_cast<std::size_t>(site)];
          };
          std::vector<int> sites, rows, plainSites, plainRows;
          for (int s = 0; s < c.nSites; ++s)
            for (int i = first + 1; i < c.nTips; ++i)
              if (state(i, s) != state(first, s)) {
                plainSites.push_back(s);
                break;
              }
          for (int i = first; i < c.nTips; ++i)
            for (int s : plainSites) plainRows.push_back(state(i, s));
          EXPECT_EQ(fast.varying_tip_states(first, c.nTips - first, sites, rows), static_cast<int>(plainSites.size()));
          EXPECT_EQ(sites, plainSites);
          EXPECT_EQ(rows, plainRows);
        }
      }
    }
  }
  TNode::clear_hits();
}

using vs_test::hand_tree;

// The draws of a pass in their order: the root's nucleotides, then per node
// in pre-order (3, 0, 1, 2) its branch's Poisson count and its mutations;
// with infinite sites a four-state mutation draws only its kind (with
// transition probability 1).
TEST(MutationPass, DrawsFollowThePreOrderOfTheBranches) {
  TTree t;
  hand_tree(t);
  const double theta = 0.7;
  restart(-42);
  fresh_pass_tables(50);
  long one = 1;
  const long total = t.root()->add_mutations(theta, &one, 0, 50, FOUR_STATES, 0.0, 1.0);
  const double after = next_draw();

  restart(-42);
  std::vector<int> root(50);
  for (int& x : root) x = static_cast<int>(4 * next_draw());
  long expected = 0;
  int nextSite = 0;
  // Branch above node, then its mutations on the sites that follow.
  auto branch = [&](double length, std::vector<int> states) {
    long s = 1;
    const int m = static_cast<int>(poidev(static_cast<float>(length * theta), &s));
    for (int i = 0; i < m; ++i) {
      next_draw();  // below the transition probability of 1: a transition
      states[static_cast<std::size_t>(nextSite)] ^= 1;
      ++nextSite;
    }
    expected += m;
    return states;
  };
  const std::vector<int> node3 = branch(2.0, root);
  const std::vector<int> tip0 = branch(1.0, node3);
  const std::vector<int> tip1 = branch(1.0, node3);
  const std::vector<int> tip2 = branch(3.0, root);
  EXPECT_EQ(next_draw(), after);
  EXPECT_EQ(total, expected);
  EXPECT_EQ(sequence_of(t.nodes[4]), root);
  EXPECT_EQ(sequence_of(t.nodes[3]), node3);
  EXPECT_EQ(sequence_of(t.nodes[0]), tip0);
  EXPECT_EQ(sequence_of(t.nodes[1]), tip1);
  EXPECT_EQ(sequence_of(t.nodes[2]), tip2);
  TNode::clear_hits();
}

TEST(MutationPass, WithoutMutationsEveryTipCarriesTheRoot) {
  for (Mut_Type model : {TWO_STATES, FOUR_STATES}) {
    TTree t;
    hand_tree(t);
    restart(-5);
    fresh_pass_tables(12);
    long one = 1;
    EXPECT_EQ(t.root()->add_mutations(0.0, &one, 0, 12, model, 0.0, 0.33), 0);
    restart(-5);
    std::vector<int> root(12, 0);
    if (model == FOUR_STATES)
      for (int& x : root) x = static_cast<int>(4 * next_draw());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sequence_of(t.nodes[i]), root) << "model " << model << ", node " << i;
    t.compute_hapl_freq();
    EXPECT_EQ(t.nodes[0].copies, 3);
  }
  TNode::clear_hits();
}

// Hits placed on the root itself (nMut), on a one-site sequence: the second
// hit of a pass falls on a random site, which can only be the same one.
TEST(MutationPass, RepeatedHitsOnOneSite) {
  struct Case {
    Mut_Type model;
    int hits;
    int state;
  };
  const Case cases[] = {
      {TWO_STATES, 2, 0},  // back to the ancestral state
      {TWO_STATES, 3, 1},
      {NEW_STATE, 2, 2},   // the state is the site's count of hits
  };
  for (const Case& c : cases) {
    TTree t;
    t.allocate_tree(1);
    fresh_pass_tables(1);
    long one = 1;
    EXPECT_EQ(t.root()->add_mutations(1.0, &one, c.hits, 1, c.model, 0.0, 0.33), 0);
    EXPECT_EQ(t.nodes[0].states->data[0], c.state) << c.model << " x" << c.hits;
    EXPECT_EQ(TNode::hits[0], c.hits);
    EXPECT_EQ(TNode::_tot_mut, c.hits);
    EXPECT_EQ(t.nodes[0].numMutations, c.hits);
  }
  TNode::clear_hits();
}

// One four-state hit: with transition probability 1 a transition (A<->G,
// C<->T), with 0 a transversion to one of the two other states.
TEST(MutationPass, FourStateTransitionsAndTransversions) {
  for (long seed = -1; seed >= -40; --seed) {
    for (double transProb : {1.0, 0.0}) {
      TTree t;
      t.allocate_tree(1);
      restart(seed);
      const int before = static_cast<int>(4 * next_draw());
      restart(seed);
      fresh_pass_tables(1);
      long one = 1;
      t.root()->add_mutations(1.0, &one, 1, 1, FOUR_STATES, 0.0, transProb);
      const int after = t.nodes[0].states->data[0];
      ASSERT_GE(after, 0);
      ASSERT_LE(after, 3);
      if (transProb == 1.0)
        EXPECT_EQ(after, before ^ 1) << before;
      else
        EXPECT_NE(after / 2, before / 2) << before << " -> " << after;
    }
  }
  TNode::clear_hits();
}

TEST(MutationPass, InfiniteSitesGiveOneHitPerSiteInOrder) {
  TTree t;
  t.allocate_tree(25);
  restart(-8);
  t.build_tree();
  fresh_pass_tables(1000);
  long one = 1;
  const long total = t.root()->add_mutations(4.0, &one, 0, 1000, TWO_STATES, 0.0, 0.33);
  ASSERT_GT(total, 0);
  ASSERT_LT(total, 1000);
  // Sites 0 .. total - 1, each hit once.
  for (long s = 0; s < 1000; ++s) EXPECT_EQ(TNode::hits[s], s < total ? 1 : 0) << s;
  TNode::clear_hits();
}

TEST(MutationPass, SitesWithoutSequenceAndShortHitTables) {
  TTree t;
  hand_tree(t);
  long one = 1;
  // No site: nothing placed, no states.
  EXPECT_EQ(t.root()->add_mutations(5.0, &one, 0, 0, FOUR_STATES, 0.0, 0.33), 0);
  EXPECT_FALSE(t.root()->has_sequence());
  EXPECT_EQ(t.root()->numSites, 0);
  // Hit counts shorter than the sequence are widened with zeros.
  TNode::clear_hits();
  TNode::_tot_mut = 0;
  t.root()->add_mutations(0.0, &one, 2, 4, TWO_STATES, 0.0, 0.33);
  EXPECT_EQ(hit_counts(), (std::vector<long>{1, 1, 0, 0}));
  TNode::clear_hits();
}

// ---------------------------------------------------------------- site rates

TEST(SiteRates, TwoClassModel) {
  GammaRates r;
  EXPECT_EQ(r.build(4, -1.0, 3.0, 0.5), 4);
  EXPECT_EQ(r.nFirst, 3);
  EXPECT_EQ(r.shape, -1.0);
  EXPECT_EQ(r.h, 3.0);
  ASSERT_EQ(r.rates.size(), 4u);
  const double expected[] = {0.3, 0.3, 0.3, 0.1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.rates[static_cast<std::size_t>(i)], expected[i], 1e-15);
  // Same size: drawn again with the given h, the stored shape and h kept.
  EXPECT_EQ(r.get_new_rates(4, -1.0, 1.0, 0.5), 4);
  EXPECT_EQ(r.h, 3.0);
  for (double x : r.rates) EXPECT_DOUBLE_EQ(x, 0.25);
  // No site: 0, the rates kept.
  EXPECT_EQ(r.build(0, -1.0, 3.0, 0.5), 0);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.rates.size(), 4u);
  // A first class of rate 0 covering every site: equal rates, not 0/0.
  EXPECT_EQ(r.build(5, -1.0, 0.0, 1.0), 5);
  for (double x : r.rates) EXPECT_DOUBLE_EQ(x, 0.2);
}

TEST(SiteRates, GammaRatesAreDrawnAgainInPlace) {
  restart(-21);
  GammaRates r;
  ASSERT_EQ(r.build(200, 0.5, 1.0, 1.0), 200);
  double sum = 0;
  for (double x : r.rates) {
    EXPECT_GT(x, 0.0);
    sum += x;
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  const std::vector<double> first = r.rates;
  ASSERT_EQ(r.get_new_rates(200, 0.5, 1.0, 1.0), 200);
  EXPECT_NE(r.rates, first);
  // Another size: built anew.
  ASSERT_EQ(r.get_new_rates(30, 2.0, 1.0, 1.0), 30);
  EXPECT_EQ(r.n, 30);
  EXPECT_EQ(r.shape, 2.0);
}

// ---------------------------------------------------------------- one biallelic mutation

class SingleMutation : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    TTree::matchingNodes.Flush();
    TTree::nodeWeights.Reallocate(0);
  }
  void TearDown() override {
    TTree::matchingNodes.Flush();
    TTree::nodeWeights.Reallocate(0);
    LogFixture::TearDown();
  }
};

TEST_F(SingleMutation, BranchesDrawnByLength) {
  TTree t;
  hand_tree(t);
  t.root()->count_desc();
  // Pre-order: root (no branch), node 3 (2), tip 0 (1), tip 1 (1), tip 2 (3).
  const TNode* order[] = {&t.nodes[4], &t.nodes[3], &t.nodes[0], &t.nodes[1], &t.nodes[2]};
  const double cumulative[] = {0.0, 2.0 / 7, 3.0 / 7, 4.0 / 7, 1.0};
  std::vector<const TNode*> expected;
  restart(-11);
  for (int draw = 0; draw < 20; ++draw) {
    long s = 1;
    const double u = ran3(&s);
    int k = 0;
    while (cumulative[k] < u) ++k;
    ASSERT_LT(k, 5);
    expected.push_back(order[k]);
  }
  restart(-11);
  for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(t.getRootNodeForMutation(0, 0.0), expected[static_cast<std::size_t>(draw)]);
  EXPECT_EQ(TTree::matchingNodes.count(), 5);
  ASSERT_EQ(TTree::nodeWeights.count(), 5);
  EXPECT_EQ(TTree::nodeWeights[0], 0.0);
  EXPECT_DOUBLE_EQ(TTree::nodeWeights[4], 3.0 / 7);
}

TEST_F(SingleMutation, MinimumShareOfTheTips) {
  TTree t;
  hand_tree(t);
  t.root()->count_desc();
  struct Case {
    double minFreq;
    int candidates;
  };
  // A tip holds one of the three gene copies: a share of 1/3.
  const Case cases[] = {{0.0, 5}, {1.0 / 3, 5}, {0.5, 2}, {1.0, 1}, {1.5, 0}};
  for (const Case& c : cases) {
    TTree::matchingNodes.Flush();
    TTree::nodeWeights.Reallocate(0);
    TNode* chosen = t.getRootNodeForMutation(0, c.minFreq);
    EXPECT_EQ(TTree::matchingNodes.count(), c.candidates) << c.minFreq;
    if (c.candidates == 0) {
      EXPECT_EQ(chosen, nullptr);
    }
    // Only the root (no branch) is left at a share of 1: drawn only by U = 0.
    if (c.candidates == 1) {
      EXPECT_EQ(TTree::matchingNodes[0], t.root());
    }
  }
  // The candidates stay until the caller empties them.
  TTree::matchingNodes.Flush();
  TTree::nodeWeights.Reallocate(0);
  t.getRootNodeForMutation(0, 0.5);
  TNode* again = t.getRootNodeForMutation(0, 0.0);
  EXPECT_EQ(TTree::matchingNodes.count(), 2);
  EXPECT_EQ(again, &t.nodes[3]);  // the only candidate with a branch
}

TEST_F(SingleMutation, CandidateListsThatCannotBeHadReportOutOfMemory) {
  TTree t;
  hand_tree(t);
  t.root()->count_desc();
  vs_test::fail_next_allocation();
  EXPECT_THROW(t.getRootNodeForMutation(0, 0.0), ExceptionType);
  EXPECT_TRUE(log_has("#[MEMORY # "));
}

TEST_F(SingleMutation, BiallelicSiteBelowTheChosenBranch) {
  TTree t;
  hand_tree(t);
  for (int chosen : {3, 0, 2}) {
    TNode* mut = &t.nodes[chosen];
    for (int state : {0, 2}) {
      t.root()->new_Add_SNP_Mutation(0, mut, state, state);
      for (int i = 0; i < 5; ++i) {
        const bool below = i == chosen || (chosen == 3 && (i == 0 || i == 1));
        EXPECT_EQ(t.nodes[i].numSites, 1);
        EXPECT_EQ(sequence_of(t.nodes[i]), std::vector<int>{below ? 1 : state}) << chosen << " node " << i;
      }
    }
  }
}

TEST_F(SingleMutation, StatesThatCannotBeHadLeaveTheNodeWithout) {
  TTree t;
  hand_tree(t);
  fresh_pass_tables(10);
  long one = 1;
  vs_test::fail_next_allocation();
  EXPECT_EQ(t.root()->add_mutations(2.0, &one, 0, 10, FOUR_STATES, 0.0, 0.33), 0);
  EXPECT_TRUE(logged("myIntVect::myIntVect(const int& size) {", 0));
  EXPECT_FALSE(t.root()->has_sequence());
  EXPECT_EQ(t.root()->numSites, 0);
  TNode::clear_hits();
}

// ---------------------------------------------------------------- the second pass form

// Every node holds its own states; with equal rates every site is drawn.
TEST(MutationPassWithStates, EveryNodeHoldsItsStates) {
  TTree t;
  t.allocate_tree(10);
  restart(-31);
  t.build_tree();
  fresh_pass_tables(3);
  long one = 1;
  const long total = t.root()->add_mutations(3.0, &one, 0, 3, NEW_STATE, 0.0, 0.33, 0, 0.0);
  long onNodes = 0;
  for (int i = 0; i < 19; ++i) {
    ASSERT_NE(t.nodes[i].states, nullptr);
    EXPECT_EQ(t.nodes[i].states->size, 3);
    EXPECT_EQ(t.nodes[i].sequenceBase, nullptr);
    if (i != 18) onNodes += t.nodes[i].numMutations;
  }
  EXPECT_EQ(total, onNodes);
  EXPECT_EQ(TNode::_tot_mut, total);
  long hitSum = 0;
  for (long h : hit_counts()) hitSum += h;
  EXPECT_EQ(hitSum, total);
  TNode::clear_hits();
}

TEST(MutationPassWithStates, StepwiseBoundsAndGeometricJumps) {
  TTree t;
  t.allocate_tree(1);
  fresh_pass_tables(1);
  TNode::min_mic = 0;
  TNode::max_mic = 2;
  long one = 1;
  restart(-77);
  t.root()->add_mutations(0.0, &one, 40, 1, STEPWISE, 0.0, 0.33, 1, 0.0);
  EXPECT_GE(t.nodes[0].states->data[0], 0);
  EXPECT_LE(t.nodes[0].states->data[0], 2);
  TNode::min_mic = INT_MIN;
  TNode::max_mic = INT_MAX;
  // Jumps of 1 + a geometric number of steps: the same direction draw,
  // then the geometric draw.
  fresh_pass_tables(1);
  restart(-78);
  t.root()->add_mutations(0.0, &one, 1, 1, STEPWISE, 0.0, 0.33, 0, 0.5);
  const int jumped = t.nodes[0].states->data[0];
  restart(-78);
  const int direction = next_draw() < 0.5 ? -1 : 1;
  EXPECT_EQ(jumped, direction * (1 + geometric(0.5)));
  TNode::clear_hits();
}

}  // namespace
