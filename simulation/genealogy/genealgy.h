// Coalescent genealogies of a sample: the node, the genealogy with its pool
// of 2n - 1 nodes (tips 0..n-1 in sample order, internal nodes in order of
// increasing age, the root last at 2n - 2), the list of active lineages used
// while a tree is built, and the run-wide tables that every genealogy shares.
// Time runs backwards from the present: tips have time 0 and the builders work
// in coalescent units (each pair of lineages coalesces at rate 1).
//
// A simulation allocates the pool once per sample size and then rebuilds the
// tree for every replicate in place: the builders reuse the pool and their
// lineage lists, so a replicate allocates nothing.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "core/arrays.h"
#include "simulation/genealogy/mutation.h"

// A vector of ints (the allelic states of a node, one per site).
class myVectInt {
public:
  myVectInt() = default;
  explicit myVectInt(const int& n);
  myVectInt(const myVectInt& v) { *this = v; }
  // Takes v's size and elements.
  myVectInt& operator=(const myVectInt& v);
  // Same size and the same elements (two empty vectors are equal).
  bool operator==(const myVectInt& v) const;

  std::unique_ptr<int[]> data;
  int size = 0;
};

class TNode {
public:
  // A tip at time 0 without links, with a one-byte site mask holding 1; its
  // id is the run-wide node counter after it has been increased.
  TNode();
  TNode(const TNode& n);
  // Every field, with deep copies of the tip lists and the states.
  TNode& operator=(const TNode& n);
  ~TNode() = default;

  // Fills leftTipCount, rightTipCount and numDescendants below this node;
  // returns the number of tips under it (1 for a tip).
  int count_desc();
  // Adds, over every node with two children below and at this one, the
  // pairwise divergences 2t of its left-right pairs of tips to s1 and their
  // squares to s2. Needs count_desc. Returns 1.
  int compute_moments_of_pairwise_divergence(double& s1, double& s2);
  // Fills leftTips and rightTips with the ids of the tips below each child
  // (a tip lists its own id in leftTips).
  void build_lists_of_descendent_nodes();

  double time = 0.0;
  TNode* left = nullptr;
  TNode* right = nullptr;
  std::vector<unsigned char> siteMask;
  TNode* parent = nullptr;
  std::unique_ptr<MY_TArrayAsVector<long>> leftTips;
  std::unique_ptr<MY_TArrayAsVector<long>> rightTips;
  int numDescendants = 0;
  std::unique_ptr<myVectInt> states;
  int numSites = 0;
  long numMutations = 0;
  int id = 0;
  bool distinct = true;
  int copies = 1;
  int siteMaskLength = 1;
  int leftTipCount = 0;
  int rightTipCount = 0;

  // Run-wide tables shared by all genealogies; one simulation at a time.
  static int node_count;                 // serial number of the last node built
  static long _tot_mut;                  // mutations placed since the last reset
  static MY_TArrayAsVector<long> hits;   // mutations per site in the current pass
  static GammaRates mut_rates;           // relative mutation rates of the sites

  // Empties the per-site hit counts (count and room 0).
  static void clear_hits();
};

// "Internal node No <id>" with its time and tip counts, or "Tip node No <id>".
std::ostream& operator<<(std::ostream& os, const TNode& n);

// The active lineages while a tree is built.
class TListNode {
public:
  TListNode() = default;
  // The first n nodes of `nodes`, each reset to a tip (time 0, no children);
  // nothing with a null `nodes`.
  TListNode(int n, TNode* nodes);
  // The same on an existing list, reusing its storage.
  void assign(int n, TNode* nodes);
  // n empty slots.
  void allocate_list(int n);

  int count = 0;
  std::vector<TNode*> list;
  int size = 0;
};

class TTree {
public:
  // An empty genealogy without a pool.
  TTree();
  // A genealogy with a pool of 2n nodes.
  explicit TTree(int n);
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;
  ~TTree() = default;

  // A fresh pool of 2n - 1 nodes for n tips (none for n <= 0); numTips and
  // remainingLineages become n. 1, or 0 when the pool cannot be had (the
  // tree is then left without a pool).
  int allocate_tree(const int& n);
  // True when the tree has a pool.
  bool holds_nodes() const { return poolSize_ > 0; }
  int pool_size() const { return poolSize_; }
  // Node 2 numTips - 2; null when the pool does not hold the tree.
  TNode* root() { return pool_fits() ? &nodes[2 * numTips - 2] : nullptr; }

  // Constant-size coalescent over numTips tips. Returns 1, or 0 without
  // building when the pool is smaller than 2 numTips - 1 nodes.
  int build_tree();
  // Range expansion T units ago with emigration rate M per lineage from the
  // sampled deme before T. Returns 1, or 0 as build_tree.
  int build_tree_range_exp(const double& T, const double& M);
  // Internal times older than tau become tau + (time - tau) * factor. Returns 1.
  int bottleneck(double tau, double factor);
  // Every internal time multiplied by g. Returns 1.
  int scale_to_num_generations(const long& g);
  // Marks the first tip of every class of identical tips as distinct and
  // gives it the number of tips of its class; over all tips or a range.
  int compute_hapl_freq();
  int compute_hapl_freq(int first, int count);

  // Always 0.
  double total_length() const { return 0.0; }
  // Mean and standard deviation of the pairwise coalescence times of the
  // tips; 0 when there is no pair, else 1.
  int compute_moments_of_coalescence_times();
  // One line per distinct tip: position (from 1), copies, then its states
  // (letters for the four-state model); a blank line at the end.
  void print_sequences(std::ostream& os, const Mut_Type& model);

  int numTips = 0;
  std::unique_ptr<TNode[]> nodes;
  double meanCoalTime = 0.0;
  double sdCoalTime = 0.0;
  // Structured coalescent (island models).
  double migRate = 0.0;
  double numDemes = 0.0;
  double numSamples = 0.0;
  double demeSize = 0.0;
  std::vector<int> demeLineages;
  std::vector<int> activeDemes;
  int numActiveDemes = 0;
  std::vector<std::unique_ptr<MY_TIArrayAsVector<TNode>>> demes;  // never own their nodes
  int remainingLineages = 0;
  double totalCoalRate = 0.0;
  double totalMigRate = 0.0;
  std::vector<double> demeCoalRate;
  int numGroups = 1;
  int demesPerGroup = 0;
  std::vector<std::vector<int>> groupDemes;

  // Candidates of a single mutation and their weights; never own the nodes.
  static MY_TIArrayAsVector<TNode> matchingNodes;
  static MY_TArrayAsVector<double> nodeWeights;

  // The pool holds the 2 numTips - 1 nodes of a tree of numTips tips.
  bool pool_fits() const;

private:
  // Node `nodeIndex` becomes the parent of two lineages drawn from the first
  // j of `lineages` (one among j, then one among j - 1); it takes the second
  // one's slot and the last slot is dropped.
  void coalesce(TListNode& lineages, int j, int nodeIndex);
  // Releases the pool.
  void free_pool();

  int poolSize_ = 0;
  // Working lineage lists of the builders, kept to reuse their storage.
  TListNode inDeme_;
  TListNode emigrants_;
};

// A holder of one genealogy.
class TGenealogy {
public:
  TGenealogy() = default;
  // Builds a constant-size tree of n tips, then rescales it with the given
  // time and factor, logging the steps. Returns 0.
  int build_genealogy(std::ostream& log, int n, double unused, double time, double factor);

  TTree tree;
};
