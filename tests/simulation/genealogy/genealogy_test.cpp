#include "simulation/genealogy/genealgy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "core/random.h"
#include "hand_tree.h"
#include "support/restart.h"

namespace {

constexpr long kSeed = -4711;

// The first n draws of the stream restarted from kSeed.
std::vector<double> draws(int n) {
  long s = kSeed;
  std::vector<double> u;
  u.push_back(ran3(&s));
  for (int i = 1; i < n; ++i) {
    long one = 1;
    u.push_back(ran3(&one));
  }
  return u;
}

using vs_test::next_draw;

// Every tip lies under the root exactly once, every internal node has two
// children that point back to it, and ages grow with the node index.
void expect_well_formed(TTree& t) {
  const int n = t.numTips;
  TNode* root = t.root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent, nullptr);
  for (int i = n; i < 2 * n - 1; ++i) {
    TNode& node = t.nodes[i];
    ASSERT_NE(node.left, nullptr);
    ASSERT_NE(node.right, nullptr);
    EXPECT_EQ(node.left->parent, &node);
    EXPECT_EQ(node.right->parent, &node);
    EXPECT_LT(node.left->time, node.time);
    EXPECT_LT(node.right->time, node.time);
    if (i > n) {
      EXPECT_GT(node.time, t.nodes[i - 1].time);
    }
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(t.nodes[i].time, 0.0);
    EXPECT_EQ(t.nodes[i].left, nullptr);
  }
  EXPECT_EQ(root->count_desc(), n);
}

// The children of nodes n, n + 1, ... as the pairing rule gives them from
// one pair of draws per node: the left child is slot floor(u1 j) of the j
// lineages, whose slot the last lineage takes; the right child is slot
// floor(u2 (j - 1)), whose slot the new node takes.
void expect_pairs(TTree& t, const std::vector<std::pair<double, double>>& pairDraws) {
  const int n = t.numTips;
  std::vector<int> list;
  for (int i = 0; i < n; ++i) list.push_back(i);
  for (std::size_t e = 0; e < pairDraws.size(); ++e) {
    const int node = n + static_cast<int>(e);
    const int j = static_cast<int>(list.size());
    int k = static_cast<int>(pairDraws[e].first * j);
    EXPECT_EQ(t.nodes[node].left, &t.nodes[list[k]]) << "node " << node;
    list[k] = list[j - 1];
    list.pop_back();
    k = static_cast<int>(pairDraws[e].second * (j - 1));
    EXPECT_EQ(t.nodes[node].right, &t.nodes[list[k]]) << "node " << node;
    list[k] = node;
  }
}

// The pool positions of the tips under a node.
std::set<long> tips_under(TTree& t, TNode* node) {
  if (!node->left) return {static_cast<long>(node - t.nodes.get())};
  std::set<long> a = tips_under(t, node->left);
  std::set<long> b = tips_under(t, node->right);
  a.insert(b.begin(), b.end());
  return a;
}

// Restarts the stream from kSeed (which hands out its first draw), so that
// a builder sees draws 2, 3, ... of draws().
class Genealogy : public ::testing::Test {
protected:
  void SetUp() override {
    long s = kSeed;
    ran3(&s);
  }
};

// The next n draws a builder will see; the stream is restarted as SetUp
// leaves it.
std::vector<double> builder_draws(int n) {
  std::vector<double> all = draws(n + 1);
  long s = kSeed;
  ran3(&s);
  return std::vector<double>(all.begin() + 1, all.end());
}

TEST_F(Genealogy, TwoTipsCoalesceOnceIntoNodeTwo) {
  std::vector<double> u = builder_draws(4);
  TTree t;
  ASSERT_EQ(t.allocate_tree(2), 1);
  EXPECT_EQ(t.pool_size(), 3);
  EXPECT_EQ(t.remainingLineages, 2);
  ASSERT_EQ(t.build_tree(), 1);
  // One waiting time, exponential of rate 1; then one pick among 2.
  EXPECT_DOUBLE_EQ(t.nodes[2].time, -2.0 * std::log(1.0 - u[0]) / 2.0);
  const int k = static_cast<int>(u[1] * 2);
  EXPECT_EQ(t.nodes[2].left, &t.nodes[k]);
  EXPECT_EQ(t.nodes[2].right, &t.nodes[1 - k]);
  EXPECT_EQ(t.root(), &t.nodes[2]);
  // The second pick is among one lineage: a draw is still taken.
  EXPECT_DOUBLE_EQ(next_draw(), u[3]);
}

TEST_F(Genealogy, ThreeTipsDrawAllTimesThenThePairs) {
  std::vector<double> u = builder_draws(6);
  TTree t;
  t.allocate_tree(3);
  t.build_tree();
  // Times: rate 3 with three lineages, then rate 1.
  const double t1 = -2.0 * std::log(1.0 - u[0]) / 6.0;
  const double t2 = t1 - 2.0 * std::log(1.0 - u[1]) / 2.0;
  EXPECT_DOUBLE_EQ(t.nodes[3].time, t1);
  EXPECT_DOUBLE_EQ(t.nodes[4].time, t2);
  // Pairing: node 3 by draws 3 and 4, node 4 by draws 5 and 6.
  expect_pairs(t, {{u[2], u[3]}, {u[4], u[5]}});
  expect_well_formed(t);
}

TEST_F(Genealogy, OneTipDrawsNothingAndIsItsOwnRoot) {
  std::vector<double> u = builder_draws(1);
  TTree t;
  t.allocate_tree(1);
  EXPECT_EQ(t.build_tree(), 1);
  EXPECT_EQ(t.root(), &t.nodes[0]);
  EXPECT_DOUBLE_EQ(next_draw(), u[0]);
}

TEST_F(Genealogy, LargeTreesAreWellFormedAndReusable) {
  TTree t;
  t.allocate_tree(50);
  for (int rep = 0; rep < 3; ++rep) {
    ASSERT_EQ(t.build_tree(), 1);
    expect_well_formed(t);
    EXPECT_EQ(tips_under(t, t.root()).size(), 50u);
  }
  // A smaller sample on the same pool.
  t.numTips = 20;
  ASSERT_EQ(t.build_tree(), 1);
  expect_well_formed(t);
  // A sample larger than the pool is refused, not built out of bounds.
  t.numTips = 51;
  EXPECT_EQ(t.build_tree(), 0);
  EXPECT_EQ(t.build_tree_range_exp(1.0, 1.0), 0);
  EXPECT_EQ(t.root(), nullptr);
}

TEST_F(Genealogy, PoolAllocationAndIds) {
  TTree t;
  EXPECT_FALSE(t.holds_nodes());
  EXPECT_EQ(t.numGroups, 1);
  TNode::node_count = 0;
  t.allocate_tree(3);
  EXPECT_TRUE(t.holds_nodes());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.nodes[i].id, i + 1);
    EXPECT_TRUE(t.nodes[i].distinct);
    EXPECT_EQ(t.nodes[i].copies, 1);
    ASSERT_EQ(t.nodes[i].siteMask.size(), 1u);
    EXPECT_EQ(t.nodes[i].siteMask[0], 1);
  }
  EXPECT_EQ(t.allocate_tree(0), 1);
  EXPECT_FALSE(t.holds_nodes());
  EXPECT_EQ(t.numTips, 0);
  TTree big(4);
  EXPECT_EQ(big.pool_size(), 8);
  EXPECT_FALSE(TTree::matchingNodes.ownsElements);
}

using vs_test::hand_tree;

TEST_F(Genealogy, RescalingOldTimesAndGenerations) {
  TTree t;
  hand_tree(t);
  t.bottleneck(5.0, 10.0);  // older than the root: nothing
  EXPECT_EQ(t.nodes[4].time, 3.0);
  t.bottleneck(0.5, 1.0);  // factor 1: nothing
  EXPECT_EQ(t.nodes[3].time, 1.0);
  EXPECT_EQ(t.nodes[4].time, 3.0);
  t.bottleneck(2.0, 0.5);  // only the root is older than 2: 2 + 1 * 0.5
  EXPECT_EQ(t.nodes[3].time, 1.0);
  EXPECT_EQ(t.nodes[4].time, 2.5);
  t.scale_to_num_generations(4);
  EXPECT_EQ(t.nodes[0].time, 0.0);
  EXPECT_EQ(t.nodes[3].time, 4.0);
  EXPECT_EQ(t.nodes[4].time, 10.0);
}

TEST_F(Genealogy, DescendantCountsAndCoalescenceMoments) {
  TTree t;
  hand_tree(t);
  EXPECT_EQ(t.root()->count_desc(), 3);
  EXPECT_EQ(t.nodes[4].leftTipCount, 2);
  EXPECT_EQ(t.nodes[4].rightTipCount, 1);
  EXPECT_EQ(t.nodes[4].numDescendants, 3);
  EXPECT_EQ(t.nodes[3].numDescendants, 2);
  EXPECT_EQ(t.nodes[0].numDescendants, 0);
  // Pairwise coalescence times 1, 3, 3: mean 7/3, s.d. sqrt(4/3).
  ASSERT_EQ(t.compute_moments_of_coalescence_times(), 1);
  EXPECT_DOUBLE_EQ(t.meanCoalTime, 7.0 / 3.0);
  EXPECT_NEAR(t.sdCoalTime, std::sqrt(4.0 / 3.0), 1e-12);
  TTree one;
  one.allocate_tree(1);
  EXPECT_EQ(one.compute_moments_of_coalescence_times(), 0);
}

TEST_F(Genealogy, DescendantTipLists) {
  TTree t;
  hand_tree(t);
  t.root()->build_lists_of_descendent_nodes();
  const TNode& r = t.nodes[4];
  ASSERT_EQ(r.leftTips->count(), 2);
  EXPECT_EQ((*r.leftTips)[0], t.nodes[0].id);
  EXPECT_EQ((*r.leftTips)[1], t.nodes[1].id);
  ASSERT_EQ(r.rightTips->count(), 1);
  EXPECT_EQ((*r.rightTips)[0], t.nodes[2].id);
  EXPECT_EQ(t.nodes[2].leftTips->count(), 1);
  EXPECT_EQ(t.nodes[2].rightTips->count(), 0);
}

void set_states(TNode& n, std::vector<int> s) {
  n.states = std::make_unique<myVectInt>(static_cast<int>(s.size()));
  for (std::size_t i = 0; i < s.size(); ++i) n.states->data[i] = s[i];
  n.numSites = static_cast<int>(s.size());
}

TEST_F(Genealogy, IdenticalTipsAreCountedOnTheFirst) {
  TTree t;
  t.allocate_tree(5);
  set_states(t.nodes[0], {0, 1});
  set_states(t.nodes[1], {0, 2});
  set_states(t.nodes[2], {0, 1});
  set_states(t.nodes[3], {0, 2});
  set_states(t.nodes[4], {0, 1});
  t.compute_hapl_freq();
  EXPECT_TRUE(t.nodes[0].distinct);
  EXPECT_EQ(t.nodes[0].copies, 3);
  EXPECT_TRUE(t.nodes[1].distinct);
  EXPECT_EQ(t.nodes[1].copies, 2);
  for (int i : {2, 3, 4}) EXPECT_FALSE(t.nodes[i].distinct);
  // A range is counted on its own: tips 2..4 hold two classes.
  t.compute_hapl_freq(2, 3);
  EXPECT_EQ(t.nodes[0].copies, 3);
  EXPECT_TRUE(t.nodes[2].distinct);
  EXPECT_EQ(t.nodes[2].copies, 2);
  EXPECT_TRUE(t.nodes[3].distinct);
  EXPECT_EQ(t.nodes[3].copies, 1);
  EXPECT_FALSE(t.nodes[4].distinct);
  // All different: every tip stays distinct with one copy.
  for (int i = 0; i < 5; ++i) set_states(t.nodes[i], {i});
  t.compute_hapl_freq();
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(t.nodes[i].distinct);
    EXPECT_EQ(t.nodes[i].copies, 1);
  }
}

TEST_F(Genealogy, StatesOfTheTipsWhereTheyVary) {
  TTree t;
  t.allocate_tree(3);
  set_states(t.nodes[0], {0, 1, 2, 5});
  set_states(t.nodes[1], {0, 1, 3, 5});
  set_states(t.nodes[2], {0, 2, 2, 5});
  std::vector<int> sites, rows;
  EXPECT_EQ(t.varying_tip_states(0, 3, sites, rows), 2);
  EXPECT_EQ(sites, (std::vector<int>{1, 2}));
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 1, 3, 2, 2}));
  EXPECT_EQ(t.varying_tip_states(1, 1, sites, rows), 0);
  // Eleven sites (a block of eight and three more), varying at 1, 7 and
  // the last, where only the second or the third tip differs.
  set_states(t.nodes[0], {4, 0, 0, 1, 7, 7, 7, 2, 9, 9, 7});
  set_states(t.nodes[1], {4, 0, 0, 1, 7, 7, 7, 5, 9, 9, 7});
  set_states(t.nodes[2], {4, 3, 0, 1, 7, 7, 7, 2, 9, 9, 8});
  EXPECT_EQ(t.varying_tip_states(0, 3, sites, rows), 3);
  EXPECT_EQ(sites, (std::vector<int>{1, 7, 10}));
  EXPECT_EQ(rows, (std::vector<int>{0, 2, 7, 0, 5, 7, 3, 2, 8}));
  // A tip without states, or of another length: nothing to compare.
  set_states(t.nodes[1], {0, 1});
  EXPECT_EQ(t.varying_tip_states(0, 3, sites, rows), 0);
  t.nodes[1].states.reset();
  EXPECT_EQ(t.varying_tip_states(0, 3, sites, rows), 0);
  EXPECT_TRUE(sites.empty());
  EXPECT_TRUE(rows.empty());
}

TEST_F(Genealogy, SequencesOfTheDistinctTips) {
  TTree t;
  t.allocate_tree(3);
  set_states(t.nodes[0], {0, 3});
  set_states(t.nodes[1], {1, 2});
  set_states(t.nodes[2], {0, 3});
  std::ostringstream four;
  t.print_sequences(four, FOUR_STATES);
  EXPECT_EQ(four.str(), "1 2 AT\n2 1 GC\n\n");
  std::ostringstream steps;
  t.print_sequences(steps, STEPWISE);
  EXPECT_EQ(steps.str(), "1 2 0 3 \n2 1 1 2 \n\n");
}

TEST_F(Genealogy, RangeExpansionBeforeTimeZeroIsAnInterleavedCoalescent) {
  std::vector<double> u = builder_draws(6);
  TTree t;
  t.allocate_tree(3);
  ASSERT_EQ(t.build_tree_range_exp(0.0, 5.0), 1);
  // Each event: its waiting time (rate 3, then 1), then its pair.
  const double t1 = -std::log(1.0 - u[0]) / 3.0;
  const double t2 = t1 - std::log(1.0 - u[3]) / 1.0;
  EXPECT_DOUBLE_EQ(t.nodes[3].time, t1);
  EXPECT_DOUBLE_EQ(t.nodes[4].time, t2);
  expect_pairs(t, {{u[1], u[2]}, {u[4], u[5]}});
  expect_well_formed(t);
}

TEST_F(Genealogy, RangeExpansionWithoutMigrationJumpsToTheExpansion) {
  std::vector<double> u = builder_draws(4);
  TTree t;
  t.allocate_tree(2);
  const double T = 1e-300;  // every waiting time passes it
  t.build_tree_range_exp(T, 0.0);
  // Draw 1 only moves the clock to T; draw 2 is the wait after T.
  EXPECT_DOUBLE_EQ(t.nodes[2].time, T - std::log(1.0 - u[1]));
  expect_well_formed(t);
}

TEST_F(Genealogy, RangeExpansionEmigrantsRejoinAtTheExpansion) {
  std::vector<double> u = builder_draws(9);
  const double M = 1e6;
  const double T = 1e3;
  // Draw 2 decides migration against coalescence: with h = 2 the share of
  // migration is 2M / (1 + 2M).
  ASSERT_LT(u[1], 2 * M / (1 + 2 * M));
  TTree t;
  t.allocate_tree(2);
  t.build_tree_range_exp(T, M);
  // Both lineages leave (draws 1-3 and 4-6: the single lineage left has
  // only emigration open); then they meet again at T and coalesce after a
  // wait of rate 1 (draw 7), paired by draws 8 and 9.
  EXPECT_DOUBLE_EQ(t.nodes[2].time, T - std::log(1.0 - u[6]));
  expect_well_formed(t);
}

TEST(GenealogyVectors, IntVectorsCopyAndCompare) {
  myVectInt a(3);
  for (int i = 0; i < 3; ++i) a.data[i] = i * 2;
  myVectInt b;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(b == myVectInt());
  b = a;
  EXPECT_EQ(b.size, 3);
  EXPECT_TRUE(a == b);
  b.data[2] = 7;
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.data[2], 4);
  b = myVectInt();
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(b.data, nullptr);
}

TEST(GenealogyNodes, CopiesAreDeepAndPrintersName) {
  TNode a;
  a.time = 2.5;
  a.leftTipCount = 2;
  a.rightTipCount = 1;
  a.states = std::make_unique<myVectInt>(2);
  a.states->data[0] = 1;
  a.states->data[1] = 3;
  a.leftTips = std::make_unique<MY_TArrayAsVector<long>>(2, 2);
  a.leftTips->Add(9);
  TNode b;
  b = a;
  EXPECT_EQ(b.id, a.id);
  ASSERT_NE(b.states, nullptr);
  EXPECT_NE(b.states.get(), a.states.get());
  EXPECT_TRUE(*b.states == *a.states);
  ASSERT_NE(b.leftTips, nullptr);
  EXPECT_NE(b.leftTips.get(), a.leftTips.get());
  EXPECT_EQ((*b.leftTips)[0], 9);
  std::ostringstream inner;
  inner << a;
  EXPECT_EQ(inner.str(), "\nInternal node No " + std::to_string(a.id) +
                             "\n----------------\nTime since present       : 2.5"
                             "\nNo. of left descendents  : 2\nNo. of right descendents : 1\n");
  TNode tip;
  std::ostringstream tipText;
  tipText << tip;
  EXPECT_EQ(tipText.str(), "\nTip node No " + std::to_string(tip.id) + "\n-----------\n");
}

TEST(GenealogyNodes, LineageListsResetTheirNodesToTips) {
  TNode nodes[3];
  nodes[1].time = 4;
  nodes[1].left = &nodes[0];
  TListNode list(2, nodes);
  EXPECT_EQ(list.count, 2);
  ASSERT_EQ(list.list.size(), 2u);
  EXPECT_EQ(list.list[1], &nodes[1]);
  EXPECT_EQ(nodes[1].time, 0.0);
  EXPECT_EQ(nodes[1].left, nullptr);
  TListNode none(2, nullptr);
  EXPECT_EQ(none.count, 0);
  none.allocate_list(4);
  EXPECT_EQ(none.size, 4);
  EXPECT_EQ(none.list.size(), 4u);
}

TEST(GenealogyNodes, HitsEmptied) {
  TNode::hits.Add(3);
  TNode::clear_hits();
  EXPECT_EQ(TNode::hits.count(), 0);
  EXPECT_EQ(TNode::hits.capacity(), 0);
  TNode::hits.Add(1);  // grows again from nothing
  EXPECT_EQ(TNode::hits.count(), 1);
  TNode::clear_hits();
}

}  // namespace
