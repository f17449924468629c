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
#include "simulation/genealogy/deme_pairs.h"
#include "simulation/genealogy/mutation.h"

class Samples;
class Structure;

// Deme layout of the island model: d demes, or d x d demes.
enum migrationModel { ISLAND_DEMES = 0, SQUARE_DEMES = 1 };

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
  // Every run-wide table as before the first genealogy: the hits and site
  // rates of another data set would refuse or bias the next one's passes.
  static void reset_tables();
};

// How the run-wide tables of a mutation pass were made ready.
enum class PassStart {
  Ready,                // hit counts zeroed, site rates drawn when asked
  HitsOfAnotherLength,  // the hit counts belong to a series of another length
  Refused,              // no site, or the site rates could not be drawn
};
// Readies TNode::hits (nSites zero counts) and, when a is not 0, the site
// rates TNode::mut_rates for a pass over nSites sites.
PassStart start_mutation_pass(int nSites, const double& a, const double& h, const double& fraction);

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
  // Island model: from this rate of moves per lineage (N m, per unit of
  // time) on, the lineages' moves between two candidate coalescences are
  // drawn together (see run_batched_island_events).
  static constexpr double kBatchedMigrationRate = 1000.0;
  double batchedMigrationFrom = kBatchedMigrationRate;
  // Steps of the last structured tree: events drawn one by one, or
  // candidate coalescences of the batched island model.
  long structuredSteps = 0;

  // ---- structured coalescent (genealgy_struct.cpp; the overloads over
  // Samples and Structure are defined with those classes, in population/)
  //
  // Time is in units of demeSize (N = 1000) generations: k lineages of one
  // deme coalesce at rate k(k - 1)/2, and each lineage migrates at rate
  // N migRate. Each sample is placed in its own deme, drawn at random, and
  // its tips are the next consecutive nodes of the pool.

  // Finite island tree of all samples (d demes, raised to s + 20 for s > d
  // samples) with the migration rate of target FST F. 1 with the tree
  // built; 0 after the log line for F outside (0, 1), no demes or no gene
  // copies, and 0 when the events stop before one lineage is left. theta is
  // not used.
  int build_tree_struct_pop(Samples& samples, const double& theta, const double& F, int d);
  // Hierarchical island tree of the samples of `structure`, group k in
  // group k of g groups of d demes each, with the within-group (m1) and
  // between-group (m2) rates of target FST and FCT. 1, or 0 when a rate
  // is not inside (0, 1), a group holds more than d samples or the
  // structure more than g groups. theta and samples are not used.
  int build_tree_struct_pop(Samples& samples, const Structure& structure, const double& theta, const double& FST,
                            const double& FCT, int d, int g);
  // The same over plain sample sizes (gene copies per sample, in order; per
  // group for the hierarchical tree).
  int build_island_tree(const std::vector<int>& sampleSizes, const double& F, int d);
  int build_hierarchical_tree(const std::vector<std::vector<int>>& groupSampleSizes, const double& FST,
                              const double& FCT, int d, int g);
  // Every deme empty, no active deme; the nodes stay.
  void cleanDemes();
  // One-level deme arrays: d demes (model 0) or d x d (model 1); nothing
  // for d = 0, no demes for another model or a negative count.
  void createDemes(migrationModel model, const int& d);
  // Two-level arrays: g groups of d demes, group k holding k d .. k d + d - 1.
  void createDemes(migrationModel model, int d, int g);
  // A fresh pool for all gene copies, each sample in a random deme. 1, or 0
  // when the pool cannot be had (or, for the structure, a group holds more
  // than d samples or there are more than g groups) before anything is
  // placed.
  int createInitialNodes(Samples& samples);
  int createInitialNodes(const Structure& structure, int d, int g);
  int createInitialNodes(const std::vector<int>& sampleSizes);
  int createInitialNodes(const std::vector<std::vector<int>>& groupSampleSizes, int d, int g);
  // One coalescence at time t in a deme drawn in proportion to its pairs;
  // returns the new totalMigRate. Nothing happens when no deme holds two
  // lineages.
  double coalesceWithinAPop(const double& t);
  // One migration of a lineage drawn uniformly to another deme drawn
  // uniformly.
  void sendMigrant();
  // One migration of the two-level model: within the migrant's group with
  // probability m1 / (m1 + m2), otherwise to a deme of another group.
  void sendMigrant2Levels(int d, int g, double m1, double m2);
  // Deme of a lineage (a node of the pool that is a lineage now).
  int deme_of(const TNode* lineage) const { return lineageDeme_[static_cast<std::size_t>(lineage - nodes.get())]; }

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

  // ---- structured coalescent
  // Deme arrays for `count` demes, empty.
  void make_deme_arrays(int count);
  // Deme arrays of the current numDemes (and groups), new or emptied.
  void prepare_demes(bool twoLevels);
  // Lineage bookkeeping for n tips, no lineage placed.
  void start_lineages(int n);
  // The k tips from `firstTip` on enter `deme`.
  void place_sample(int deme, int k, int firstTip);
  // Adds a lineage at the end of a deme's list.
  void enter_deme(int node, int deme);
  // Takes a lineage out of its deme; the deme's last lineage takes its slot.
  void leave_deme(int node);
  // The deme's pair count after its lineage count changed.
  void update_rate(int deme);
  // A lineage leaves its deme `from` for `to`, the rates of both follow.
  void move_lineage(int node, int from, int to);
  // The event loop of both builders: 1 with one lineage left, 0 when the
  // total rate is not a positive finite number before that.
  int run_structured_events(bool twoLevels, double m1, double m2);
  // The island model's loop where lineages move far more often than they
  // meet: the same process, its work bounded whatever the rate.
  int run_batched_island_events();

  int poolSize_ = 0;
  // Per pool node while it is a lineage: its deme, its slot in the deme's
  // list and its slot in allLineages_.
  std::vector<int> lineageDeme_;
  std::vector<int> demeSlot_;
  std::vector<int> lineageSlot_;
  // Every current lineage (pool index), for a uniform draw of a migrant.
  std::vector<int> allLineages_;
  // Position of each deme in activeDemes, -1 when not active.
  std::vector<int> activeSlot_;
  DemePairs demePairs_;
  std::vector<int> drawOrder_;
  // Working lineage lists of the builders, kept to reuse their storage.
  TListNode inDeme_;
  TListNode emigrants_;
  // Tips keyed by their states, kept to reuse its storage.
  std::vector<std::pair<std::uint64_t, int>> tipKeys_;
  // Scratch of varying_tip_states, kept to reuse its storage between
  // replicates: a mark per site (all clear between calls), the candidate
  // sites, the tips' states at them (each tip's row) and the columns kept.
  struct TipStateScratch {
    std::vector<unsigned char> marked;
    std::vector<int> candidates;
    std::vector<int> states;
    std::vector<const int*> rows;
    std::vector<std::size_t> kept;
  };
  mutable TipStateScratch tipScratch_;
};

// allocate_tree for n tips; when the pool cannot be had, a log line and
// ERROR 0 from `where`, and false.
bool allocate_genealogy(TTree& tree, int n, const char* where);

// Migration rate per lineage and generation of the finite island model of D
// demes of N gene copies that gives the target FST F:
// m = (1/F - 1)(D - 1) / (2 N D).
double island_migration_rate(double F, double D, double N);
// Within-group (m1) and between-group (m2) rates of g groups of d demes of
// N gene copies that give the target FST and FCT; both 0 when FCT is 1.
struct HierarchicalRates {
  double m1 = 0.0;
  double m2 = 0.0;
};
HierarchicalRates hierarchical_migration_rates(double FST, double FCT, int d, int g, double N);

// A holder of one genealogy.
class TGenealogy {
public:
  TGenealogy() = default;
  // Builds a constant-size tree of n tips, then rescales it with the given
  // time and factor, logging the steps. Returns 0.
  int build_genealogy(std::ostream& log, int n, double unused, double time, double factor);

  TTree tree;
};
