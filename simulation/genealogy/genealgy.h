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

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "simulation/genealogy/mutation.h"

// A vector of ints (the allelic states of a node, one per site).
class myVectInt {
public:
  myVectInt() = default;
  explicit myVectInt(const int& n);
  myVectInt(const myVectInt& v) { *this = v; }
  myVectInt(myVectInt&& v) noexcept = default;
  // Takes v's size and elements.
  myVectInt& operator=(const myVectInt& v);
  myVectInt& operator=(myVectInt&& v) noexcept = default;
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

  // ---- mutations (mutation.cpp); every draw continues the stream of `seed`

  // One mutation pass from this node, the root of the tree in every caller:
  // the node takes its parent's states (at a root: 0 everywhere, or random
  // nucleotides in the four-state model), receives nMut mutations, then each
  // branch below receives a Poisson number of mutations of mean branch
  // length x theta, in depth-first pre-order. With |a| < 1e-7 the first
  // nSites mutations since _tot_mut was reset fall on sites 0, 1, 2, ...
  // and later ones on random sites; otherwise sites are drawn from
  // mut_rates. Only this node keeps a full state vector; every node below
  // keeps the sites where it differs from it (sequenceBase, differences).
  // Returns the number of mutations put on the branches below.
  long add_mutations(const double& theta, long* seed, const int& nMut, const int& nSites, const Mut_Type& model,
                     const double& a, const double& transProb);
  // The same with a full state vector on every node, random sites even
  // below nSites mutations, and sites drawn from mut_rates accumulated from
  // the last site down. geomParam in (0, 1) gives stepwise jumps of
  // 1 + geometric(geomParam) steps; `bounded` keeps stepwise states within
  // [min_mic, max_mic].
  long add_mutations(const double& theta, long* seed, const int& nMut, const int& nSites, const Mut_Type& model,
                     const double& a, const double& transProb, const int& bounded, double geomParam);
  // One biallelic site: state 1 on mutNode and every node below it, `state`
  // on every other node of this subtree (with mutState equal to state, as
  // every caller passes it). Returns the value carried after the right child.
  int new_Add_SNP_Mutation(const int& site, TNode*& mutNode, int state, int mutState);

  // ---- the node's allelic states

  // Whether the node has states (its own, or those of its pass root).
  bool has_sequence() const;
  // Number of sites of its states; 0 without states.
  int sequence_length() const;
  // State at a site in [0, sequence_length()).
  int state(int site) const;
  // Both without states, or both of the same length and equal at every site.
  bool same_sequence(const TNode& other) const;
  // The node's full states into `into`, which takes their length.
  void copy_sequence(myVectInt& into) const;
  // Drops the states: no sites, no pass root.
  void forget_sequence();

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
  // After a pass of the seven-argument add_mutations, every node below the
  // pass root has no `states` of its own: its states are the root's with
  // `differences` applied (the sites where it differs, by increasing site).
  // Null when `states` are the node's own.
  const TNode* sequenceBase = nullptr;
  std::vector<SiteState> differences;

  // Run-wide tables shared by all genealogies; one simulation at a time.
  static int node_count;                 // serial number of the last node built
  static long _tot_mut;                  // mutations placed since the last reset
  static MY_TArrayAsVector<long> hits;   // mutations per site in the current pass
  static GammaRates mut_rates;           // relative mutation rates of the sites
  static int min_mic;                    // bounds of stepwise states when bounded
  static int max_mic;

  // Empties the per-site hit counts (count and room 0).
  static void clear_hits();
};

// "Internal node No <id>" with its time and tip counts, or "Tip node No <id>".
std::ostream& operator<<(std::ostream& os, const TNode& n);

// Nodes of a pool held in a list: the list never owns them.
class TNodeList : public MY_TIArrayAsVector<TNode> {
public:
  TNodeList(const long& upper, const long& delta) : MY_TIArrayAsVector<TNode>(upper, delta) { ownsElements = false; }
};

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

  // The states of tips [first, first + count) at the sites where they are
  // not all equal, by increasing site: `sites` receives those sites and
  // `rows` count rows of sites.size() states, row t for tip first + t.
  // Returns the number of such sites (0 when a tip has no states or the
  // tips have different lengths). Tips of one pass are looked at only
  // where they differ from their pass root.
  int varying_tip_states(int first, int count, std::vector<int>& sites, std::vector<int>& rows) const;

  // Always 0.
  double total_length() const { return 0.0; }
  // Mean and standard deviation of the pairwise coalescence times of the
  // tips; 0 when there is no pair, else 1.
  int compute_moments_of_coalescence_times();
  // One line per distinct tip: position (from 1), copies, then its states
  // (letters for the four-state model); a blank line at the end.
  void print_sequences(std::ostream& os, const Mut_Type& model);

  // ---- one biallelic mutation (mutation.cpp)

  // A node drawn with probability proportional to the branch above it among
  // the nodes whose share of the tips is at least minFreq (a tip counts as
  // one tip); null when none is drawn. The candidates of the previous call
  // are reused until the caller empties matchingNodes. Needs count_desc on
  // the root. The int is not used.
  TNode* getRootNodeForMutation(int unused, const double& minFreq);
  // Appends the candidates of node's subtree in pre-order to list, their
  // branch lengths to weights, and adds the lengths to sum.
  void getListofMatchingNodesNoRec(TNode* node, MY_TIArrayAsVector<TNode>& list, MY_TArrayAsVector<double>& weights,
                                   double& sum, const double& minFreq);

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
  std::vector<std::unique_ptr<TNodeList>> demes;
  int remainingLineages = 0;
  double totalCoalRate = 0.0;
  double totalMigRate = 0.0;
  std::vector<double> demeCoalRate;
  int numGroups = 1;
  int demesPerGroup = 0;
  std::vector<std::vector<int>> groupDemes;

  // Candidates of a single mutation and their weights.
  static TNodeList matchingNodes;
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
  // compute_hapl_freq over tips [first, end) that all hold the states of one
  // pass root; false, doing nothing, when they do not.
  bool merge_tips_of_one_pass(int first, int end);

  int poolSize_ = 0;
  // Working lineage lists of the builders, kept to reuse their storage.
  TListNode inDeme_;
  TListNode emigrants_;
  // Tips keyed by their states, kept to reuse its storage.
  std::vector<std::pair<std::uint64_t, int>> tipKeys_;
};

// allocate_tree for n tips; when the pool cannot be had, a log line and
// ERROR 0 from `where`, and false.
bool allocate_genealogy(TTree& tree, int n, const char* where);

// A holder of one genealogy.
class TGenealogy {
public:
  TGenealogy() = default;
  // Builds a constant-size tree of n tips, then rescales it with the given
  // time and factor, logging the steps. Returns 0.
  int build_genealogy(std::ostream& log, int n, double unused, double time, double factor);

  TTree tree;
};
