/*
 * Builds random coalescent genealogies in one array of nodes, tips at indices 0 to n - 1 and each
 * later coalescence at the next index, so the root comes last at 2n - 2. A pool is allocated
 * first, a build method then draws times and pairings, and the times may be stretched or rescaled
 * before anything reads them. A node's sequence is either an array of its own or a sorted list of
 * differences from a shared pass root, and the tip comparisons take a faster path when all tips
 * share one root. Hit counts, mutation rates and the node counter are static, so one genealogy's
 * pass sees what the last one left until they are reset.
 */
#include "simulation/genealogy/genealgy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <ostream>

#include "core/cstring.h"
#include "core/random.h"
#include "core/report.h"
#include "simulation/genealogy/draw.h"

// Run-wide tables, built before the entry point in this order.
int TNode::node_count = 0;
long TNode::_tot_mut = 0;
MY_TArrayAsVector<long> TNode::hits(0, 100);
GammaRates TNode::mut_rates;
int TNode::min_mic = INT_MIN;
int TNode::max_mic = INT_MAX;
TNodeList TTree::matchingNodes(0, 10);
MY_TArrayAsVector<double> TTree::nodeWeights(0, 0);

namespace {
using genealogy_draw::uniform;
int draw_index(int n) { return genealogy_draw::index(n); }
}  // namespace

// ---------------------------------------------------------------- myVectInt

myVectInt::myVectInt(const int& n) {
  // A length of zero or less allocates nothing.
  if (n <= 0) return;
  try {
    data = std::make_unique<int[]>(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    report_out_of_memory("myIntVect::myIntVect(const int& size) {");
  }
  size = n;
}

// An array of the same length is reused, so repeated copies between equal lengths allocate
// nothing. On a change of length the size stays 0 until the new array exists, so size never counts
// elements that are not there.
myVectInt& myVectInt::operator=(const myVectInt& v) {
  if (this == &v) return *this;
  if (size != v.size) {
    data.reset();
    size = 0;
    if (v.size > 0) {
      try {
        data = std::make_unique<int[]>(static_cast<std::size_t>(v.size));
      } catch (const std::bad_alloc&) {
        report_out_of_memory("myVectInt& myVectInt::operator=()");
      }
    }
    size = v.size;
  }
  for (int i = 0; i < size; ++i) data[i] = v.data[i];
  return *this;
}

bool myVectInt::operator==(const myVectInt& v) const {
  if (size != v.size) return false;
  for (int i = 0; i < size; ++i)
    if (data[i] != v.data[i]) return false;
  return true;
}

// ---------------------------------------------------------------- TNode

TNode::TNode() : siteMask(1, 1), id(++node_count) {}

// The delegated constructor advances node_count, then the assignment replaces the new id with the
// source's. A copy therefore shares its source's id, and the counter still moves on by one.
TNode::TNode(const TNode& n) : TNode() { *this = n; }

namespace {
std::unique_ptr<MY_TArrayAsVector<long>> copy_tips(const std::unique_ptr<MY_TArrayAsVector<long>>& tips) {
  if (!tips) return nullptr;
  try {
    return std::make_unique<MY_TArrayAsVector<long>>(*tips);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TNode::operator=()");
  }
}
}  // namespace

// left, right and parent are copied as plain pointers, so the copy refers to the source's
// neighbours and is not linked into a tree of its own. The tip lists and states are duplicated.
TNode& TNode::operator=(const TNode& n) {
  if (this == &n) return *this;
  time = n.time;
  left = n.left;
  right = n.right;
  siteMask = n.siteMask;
  parent = n.parent;
  leftTips = copy_tips(n.leftTips);
  rightTips = copy_tips(n.rightTips);
  numDescendants = n.numDescendants;
  // The copy owns its states, whether the source holds them or shares its
  // pass root's.
  if (n.has_sequence()) {
    if (!states) states = std::make_unique<myVectInt>();
    n.copy_sequence(*states);
  } else {
    states.reset();
  }
  // The states are now held in full, so a link to the pass root or leftover differences would
  // describe the same sequence twice.
  sequenceBase = nullptr;
  differences.clear();
  numSites = n.numSites;
  numMutations = n.numMutations;
  id = n.id;
  distinct = n.distinct;
  copies = n.copies;
  siteMaskLength = n.siteMaskLength;
  leftTipCount = n.leftTipCount;
  rightTipCount = n.rightTipCount;
  return *this;
}

// Works from the tips up: a tip returns 1 and an internal node the sum of its two sides. For a tip
// both side counts become 0 and numDescendants is left as it was. The moments of pairwise
// divergence need these counts, so this runs before them.
int TNode::count_desc() {
  leftTipCount = 0;
  rightTipCount = 0;
  if (left) leftTipCount = left->count_desc();
  if (right) rightTipCount = right->count_desc();
  if (!left && !right) return 1;
  numDescendants = leftTipCount + rightTipCount;
  return numDescendants;
}

// Each internal node is the common ancestor of leftTipCount × rightTipCount pairs of tips, and
// each such pair is 2 × time apart. A node at time 0.5 over 2 and 3 tips has 6 pairs at divergence
// 1, adding 6 to s1 and 6 to s2. The sums are added to, so the caller sets both to 0 first.
int TNode::compute_moments_of_pairwise_divergence(double& s1, double& s2) {
  if (left && right) {
    const double pairs = static_cast<double>(leftTipCount) * rightTipCount;
    s1 += 2.0 * time * pairs;
    s2 += 4.0 * time * time * pairs;
  }
  if (left) left->compute_moments_of_pairwise_divergence(s1, s2);
  if (right) right->compute_moments_of_pairwise_divergence(s1, s2);
  return 1;
}

// A tip lists its own id on its left side, which is why a parent gathers both lists of each child.
// Each id is stored again at every ancestor, so a deep tree takes far more room than its number of
// tips.
void TNode::build_lists_of_descendent_nodes() {
  try {
    leftTips = std::make_unique<MY_TArrayAsVector<long>>(10, 10);
    rightTips = std::make_unique<MY_TArrayAsVector<long>>(10, 10);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TNode:: build_list_of_descendent_nodes()");
  }
  if (!left && !right) {
    leftTips->Add(id);
    return;
  }
  // Tips under a child: everything listed under it.
  auto gather = [](TNode* child, MY_TArrayAsVector<long>& into) {
    if (!child) return;
    child->build_lists_of_descendent_nodes();
    for (const auto* list : {child->leftTips.get(), child->rightTips.get()})
      for (long i = 0; i < list->count(); ++i) into.Add((*list)[i]);
  };
  gather(left, *leftTips);
  gather(right, *rightTips);
}

void TNode::clear_hits() { hits.Reallocate(0); }

// Nodes made after this are numbered from 1 again, while nodes still alive keep their ids, so ids
// are unique only among nodes made since the last reset.
void TNode::reset_tables() {
  clear_hits();
  mut_rates = GammaRates();
  node_count = 0;
  _tot_mut = 0;
  min_mic = INT_MIN;
  max_mic = INT_MAX;
}

// Prepares the static tables for one pass over nSites sites. With a equal to 0 the rates are
// neither built nor changed. Otherwise rates that already exist are redrawn and missing ones
// built, and the pass is refused unless exactly nSites come back.
PassStart start_mutation_pass(int nSites, const double& a, const double& h, const double& fraction) {
  MY_TArrayAsVector<long>& hits = TNode::hits;
  // Tested before the sign of nSites, so a table in use for another length is reported as such
  // even for a length of 0. Only an empty table takes a new length.
  if (hits.count() != 0 && hits.count() != nSites) return PassStart::HitsOfAnotherLength;
  if (nSites <= 0) return PassStart::Refused;
  if (hits.count() == nSites) {
    // Every count of the pass starts at 0, whichever genealogy used them last.
    for (long s = 0; s < nSites; ++s) hits[s] = 0;
  } else {
    hits.Reallocate(nSites);
    for (int s = 0; s < nSites; ++s) hits.Add(0);
  }
  if (a != 0.0) {
    GammaRates& rates = TNode::mut_rates;
    const int built = rates.n > 0 ? rates.get_new_rates(nSites, a, h, fraction) : rates.build(nSites, a, h, fraction);
    if (built != nSites) return PassStart::Refused;
  }
  return PassStart::Ready;
}

bool TNode::has_sequence() const { return states || (sequenceBase && sequenceBase->states); }

int TNode::sequence_length() const {
  if (states) return states->size;
  return (sequenceBase && sequenceBase->states) ? sequenceBase->states->size : 0;
}

// The node must have a sequence and the site must lie within it; neither is checked. The binary
// search relies on differences being in increasing order of site, and a site not listed there has
// the pass root's state.
int TNode::state(int site) const {
  if (states) return states->data[site];
  auto it = std::lower_bound(differences.begin(), differences.end(), site,
                             [](const SiteState& d, int s) { return d.site < s; });
  if (it != differences.end() && it->site == site) return it->state;
  return sequenceBase->states->data[site];
}

// Two nodes without a sequence count as equal, and one with a sequence never equals one without.
bool TNode::same_sequence(const TNode& other) const {
  if (has_sequence() != other.has_sequence()) return false;
  if (!has_sequence()) return true;
  // Nodes of one pass differ only where their differences do.
  if (!states && !other.states && sequenceBase == other.sequenceBase) return differences == other.differences;
  if (states && other.states) return *states == *other.states;
  // Mixed storage, or different pass roots: the states are compared site by site, whichever way
  // each node holds them.
  const int n = sequence_length();
  if (n != other.sequence_length()) return false;
  for (int s = 0; s < n; ++s)
    if (state(s) != other.state(s)) return false;
  return true;
}

// Writes the full sequence into the target, starting from the pass root's states and overwriting
// the sites that differ. A node without a sequence leaves the target empty.
void TNode::copy_sequence(myVectInt& into) const {
  if (states) {
    into = *states;
    return;
  }
  if (!has_sequence()) {
    into = myVectInt();
    return;
  }
  into = *sequenceBase->states;
  for (const SiteState& d : differences) into.data[d.site] = d.state;
}

void TNode::forget_sequence() {
  states.reset();
  sequenceBase = nullptr;
  differences.clear();
  numSites = 0;
}

std::ostream& operator<<(std::ostream& os, const TNode& n) {
  // Tips stand at time 0, and that alone selects the wording here.
  if (n.time > 0) {
    os << "\nInternal node No " << n.id << "\n----------------"
       << "\nTime since present       : " << n.time << "\nNo. of left descendents  : " << n.leftTipCount
       << "\nNo. of right descendents : " << n.rightTipCount;
  } else {
    os << "\nTip node No " << n.id << "\n-----------";
  }
  return os << std::endl;
}

// ---------------------------------------------------------------- TListNode

TListNode::TListNode(int n, TNode* nodes) { assign(n, nodes); }

// Makes the first n nodes of the array the current lineages, as tips at time 0 without children.
// The list only points at them; the array stays with the caller. Parents are not cleared here,
// since coalesce() sets them as lineages join. A null array leaves the list unchanged.
void TListNode::assign(int n, TNode* nodes) {
  if (!nodes) return;
  list.clear();
  try {
    list.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TListNode::TListNode(const int size, TNode * tree)");
  }
  for (int i = 0; i < n; ++i) {
    nodes[i].time = 0.0;
    nodes[i].left = nullptr;
    nodes[i].right = nullptr;
    list.push_back(&nodes[i]);
  }
  count = n > 0 ? n : 0;
}

// Fills the list with n null pointers and records n in size, leaving count alone.
void TListNode::allocate_list(int n) {
  try {
    list.assign(static_cast<std::size_t>(n > 0 ? n : 0), nullptr);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TListNode::allocate_list");
  }
  size = n;
}

// ---------------------------------------------------------------- TTree

TTree::TTree() { matchingNodes.ownsElements = false; }

// Takes 2n nodes, one more than the 2n - 1 a genealogy uses.
TTree::TTree(int n) : TTree() {
  if (n <= 0) return;
  try {
    nodes = std::make_unique<TNode[]>(static_cast<std::size_t>(2 * n));
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TTree::TTree(int size)");
  }
  poolSize_ = 2 * n;
  numTips = n;
  remainingLineages = n;
}

// Pointers to nodes held elsewhere, such as in the lineage lists, dangle after this until the next
// build assigns them again.
void TTree::free_pool() {
  nodes.reset();
  poolSize_ = 0;
}

// Returns 1 on success, also for n of zero or less, where no pool is made, and 0 when the nodes
// cannot be held. The old pool goes first, so the two never take memory together. After a failure
// poolSize_ is 0, which makes pool_fits() turn later work away.
int TTree::allocate_tree(const int& n) {
  numTips = n;
  remainingLineages = n;
  free_pool();
  if (n <= 0) return 1;
  // 2n - 1 nodes, counted in 64 bits: a pool that node indices cannot span is refused.
  const long long size = 2LL * n - 1;
  // The largest n accepted is 1073741824, whose 2n - 1 is exactly INT_MAX.
  if (size > INT_MAX) return 0;
  try {
    nodes = std::make_unique<TNode[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  poolSize_ = static_cast<int>(size);
  return 1;
}

bool allocate_genealogy(TTree& tree, int n, const char* where) {
  if (tree.allocate_tree(n)) return true;
  log_stream() << "\t\tNo genealogy of " << n << " gene copies can be held: no simulation\n";
  report(ERROR, my_string(where), 0);
  return false;
}

// Joins two of the j lineages, drawn without replacement, under the given node; j must be at least
// 2 and equal the list's length. The last lineage fills the first one's place, so the second draw
// is among j - 1 others. From a, b, c, d with draws 1 and 0, b goes left, the list becomes a, d,
// c, d, then a goes right and the node takes its place, leaving node, d, c. The caller sets the
// node's time.
void TTree::coalesce(TListNode& lineages, int j, int nodeIndex) {
  TNode* node = &nodes[nodeIndex];
  node->parent = nullptr;
  std::vector<TNode*>& list = lineages.list;
  int k = draw_index(j);
  node->left = list[static_cast<std::size_t>(k)];
  node->left->parent = node;
  list[static_cast<std::size_t>(k)] = list[static_cast<std::size_t>(j - 1)];
  k = draw_index(j - 1);
  node->right = list[static_cast<std::size_t>(k)];
  node->right->parent = node;
  list[static_cast<std::size_t>(k)] = node;
  list.pop_back();
  lineages.count = j - 1;
}

// Guards every walk over node indices up to 2n - 2; the product is taken in 64 bits so that it
// cannot overflow.
bool TTree::pool_fits() const { return numTips > 0 && 2LL * numTips - 1 <= poolSize_; }

// Builds the genealogy of a population of constant size. Returns 0 if the pool is too small, and 1
// otherwise, including when there are no tips.
int TTree::build_tree() {
  const int n = numTips;
  if (n <= 0) return 1;
  if (!pool_fits()) return 0;
  inDeme_.assign(n, nodes.get());
  nodes[0].parent = nullptr;
  // Waiting time with i lineages: exponential of rate i(i - 1)/2; all times
  // first, then the pairings.
  double t = 0.0;
  // With i lineages the next coalescence is node 2n - i. For n = 4 the nodes 4, 5 and 6 get the
  // times, with mean waits of 1/6, 1/3 and 1, so times increase with the index. As uniform() stays
  // below 1, the logarithm never sees 0.
  for (int i = n; i >= 2; --i) {
    t += -2.0 * std::log(1.0 - uniform()) / (static_cast<double>(i) * (i - 1));
    nodes[2 * n - i].time = t;
  }
  for (int j = n; j >= 2; --j) coalesce(inDeme_, j, 2 * n - j);
  return 1;
}

// Back to time T the lineages in the deme either coalesce or leave it at rate M each, and those
// that left cannot coalesce. At T they all come together, and from there the pairing is that of
// one population. With T of zero or less the first phase is skipped.
int TTree::build_tree_range_exp(const double& T, const double& M) {
  const int n = numTips;
  if (n <= 0) return 1;
  if (!pool_fits()) return 0;
  inDeme_.assign(n, nodes.get());
  nodes[0].parent = nullptr;
  emigrants_.list.clear();
  std::vector<TNode*>& in = inDeme_.list;
  std::vector<TNode*>& out = emigrants_.list;
  double t = 0.0;
  int q = 0;
  // Takes node n + q and then advances q, so the node's time has to be written before this is
  // called.
  auto coalescence = [&] { coalesce(inDeme_, static_cast<int>(in.size()), n + q++); };
  while (in.size() + out.size() >= 2) {
    const double h = static_cast<double>(in.size());
    bool reachedT = false;
    if (t < T) {
      if (in.empty()) {
        // Every lineage has left, so nothing can happen before T.
        t = T;
        reachedT = true;
      } else {
        // For h lineages, coalescence has rate h(h - 1)/2 and departure h M. With h = 3 and M =
        // 0.5 these are 3 and 1.5, so the total is 4.5.
        const double rate = h * (h - 1.0) / 2.0 + h * M;
        const double wait = -std::log(1.0 - uniform());
        // A single lineage that cannot leave waits for ever: the clock moves to T.
        if (rate <= 0.0 || t + wait / rate >= T) {
          // The wait that overshot T is dropped and a new one drawn from T at the new rate, which
          // is correct because an exponential wait has no memory.
          t = T;
          reachedT = true;
        } else {
          t += wait / rate;
          // The departure's share of the rate, with h/2 cancelled: for h = 3 and M = 0.5 it is
          // 1/3, which is 1.5 / 4.5. A single lineage gives 1, so it always leaves and coalesce()
          // is never asked to join fewer than two.
          if (uniform() < 2.0 * M / ((h - 1.0) + 2.0 * M)) {
            const std::size_t k = static_cast<std::size_t>(draw_index(static_cast<int>(in.size())));
            out.push_back(in[k]);
            in[k] = in.back();
            in.pop_back();
          } else {
            nodes[n + q].time = t;
            coalescence();
          }
        }
      }
    }
    if (reachedT) {
      // The emigrants join the population again at the expansion.
      in.insert(in.end(), out.begin(), out.end());
      out.clear();
    }
    // Also runs in the same round that reached T. No emigrants remain by then, so the list holds
    // at least two lineages and the rate is positive.
    if (!(t < T)) {
      const double k = static_cast<double>(in.size());
      t -= std::log(1.0 - uniform()) / (k * (k - 1.0) / 2.0);
      nodes[n + q].time = t;
      coalescence();
    }
  }
  // Departures and the return at T change the list directly, so the count is brought in line at
  // the end.
  inDeme_.count = static_cast<int>(in.size());
  return 1;
}

// Coalescences older than tau have their distance beyond tau multiplied by factor; younger ones
// stay. With tau = 1 and factor = 0.1 a time of 3 becomes 1.2. tau has to be in the units the node
// times have at the moment of the call.
int TTree::bottleneck(double tau, double factor) {
  if (!pool_fits()) return 1;
  for (int i = numTips; i < 2 * numTips - 1; ++i)
    if (nodes[i].time > tau) nodes[i].time = tau + (nodes[i].time - tau) * factor;
  return 1;
}

// Multiplies the coalescence times by g; the tips, at 0, need no change. Calling it twice scales
// twice.
int TTree::scale_to_num_generations(const long& g) {
  if (!pool_fits()) return 1;
  for (int i = numTips; i < 2 * numTips - 1; ++i) nodes[i].time *= static_cast<double>(g);
  return 1;
}

int TTree::compute_hapl_freq() { return compute_hapl_freq(0, numTips); }

// Groups the tips of a range by equal sequence. The first tip of a class stays distinct and
// carries the class's number of copies, the others are marked not distinct. A range outside the
// pool changes nothing.
int TTree::compute_hapl_freq(int first, int count) {
  if (first < 0 || count <= 0 || first + count > poolSize_) return 1;
  const int end = first + count;
  for (int a = first; a < end; ++a) {
    // Starting again from single copies lets the call be repeated without counting twice.
    nodes[a].distinct = true;
    nodes[a].copies = 1;
  }
  if (merge_tips_of_one_pass(first, end)) return 1;
  for (int a = first; a < end; ++a) {
    // A tip already merged has had every later equal tip merged before it.
    if (!nodes[a].distinct) continue;
    for (int b = a + 1; b < end; ++b) {
      if (!nodes[b].distinct || !nodes[a].same_sequence(nodes[b])) continue;
      nodes[b].distinct = false;
      nodes[a].copies += nodes[b].copies;
    }
  }
  return 1;
}

// Returns false, with nothing changed, unless every tip of the range is held as differences from
// the same pass root. It adds to the copies and distinct marks, so the caller must have set them
// to their starting values.
bool TTree::merge_tips_of_one_pass(int first, int end) {
  const TNode* base = nodes[first].sequenceBase;
  for (int a = first; a < end; ++a)
    if (nodes[a].states || !base || nodes[a].sequenceBase != base) return false;
  // Tips of one pass are equal exactly when their differences from the pass
  // root are. Sorted by a hash of the differences, then by position, the
  // tips of a class fall into one run of equal hashes, first tip first.
  std::vector<std::pair<std::uint64_t, int>>& keyed = tipKeys_;
  keyed.clear();
  for (int a = first; a < end; ++a) {
    // The hash only brings equal tips together. The differences themselves are compared before a
    // merge, so a collision costs time but cannot change a class.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (const SiteState& d : nodes[a].differences) {
      // The site fills the upper 32 bits and the state the lower. The state goes through an
      // unsigned 32-bit type first, as a negative one would otherwise extend its sign over the
      // site.
      h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.site)) << 32) |
           static_cast<std::uint32_t>(d.state);
      h *= 0xbf58476d1ce4e5b9ULL;
      h ^= h >> 31;
    }
    keyed.emplace_back(h, a);
  }
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < keyed.size();) {
    std::size_t j = i + 1;
    while (j < keyed.size() && keyed[j].first == keyed[i].first) ++j;
    // Within a run, equal hashes almost always mean equal tips.
    for (std::size_t x = i; x < j; ++x) {
      TNode& head = nodes[keyed[x].second];
      if (!head.distinct) continue;
      // Different tips can share a hash. In a run of tips 2, 5 and 7 where only 5 differs, 7 joins
      // 2 and 5 later becomes the head of its own class.
      for (std::size_t y = x + 1; y < j; ++y) {
        TNode& other = nodes[keyed[y].second];
        if (!other.distinct || other.differences != head.differences) continue;
        other.distinct = false;
        head.copies += other.copies;
      }
    }
    i = j;
  }
  return true;
}

// Fills sites with the positions, in increasing order, where the tips do not all agree, and rows
// with their states there, one tip after another. Three tips with four such sites give 12 values,
// tip 1's beginning at index 4. Returns the number of sites; a bad range, or tips without
// sequences of one common length, gives 0 and both lists empty.
int TTree::varying_tip_states(int first, int count, std::vector<int>& sites, std::vector<int>& rows) const {
  sites.clear();
  // rows keeps its size until the end, where every value is written: a
  // replicate of about the last one's size then fills none of it first.
  if (first < 0 || count <= 0 || first + count > poolSize_) {
    rows.clear();
    return 0;
  }
  const TNode* tips = nodes.get() + first;
  const int length = tips[0].sequence_length();
  for (int t = 0; t < count; ++t)
    if (!tips[t].has_sequence() || tips[t].sequence_length() != length) {
      rows.clear();
      return 0;
    }
  const TNode* base = tips[0].sequenceBase;
  bool onePass = base != nullptr;
  for (int t = 0; t < count && onePass; ++t) onePass = !tips[t].states && tips[t].sequenceBase == base;
  // Candidate sites: every site, or for one pass the sites where a tip
  // differs from the pass root, each marked once.
  TipStateScratch& w = tipScratch_;
  std::vector<int>& candidates = w.candidates;
  candidates.clear();
  if (onePass) {
    // The marks are all 0 between calls, so the array only ever grows and is never cleared whole.
    if (w.marked.size() < static_cast<std::size_t>(length)) w.marked.resize(static_cast<std::size_t>(length), 0);
    for (int t = 0; t < count; ++t)
      for (const SiteState& d : tips[t].differences) {
        unsigned char& m = w.marked[static_cast<std::size_t>(d.site)];
        if (m) continue;
        m = 1;
        candidates.push_back(d.site);
      }
    // Only the marks set above are undone, which keeps the cost in line with the differences and
    // not with the sequence length.
    for (int site : candidates) w.marked[static_cast<std::size_t>(site)] = 0;
    std::sort(candidates.begin(), candidates.end());
  } else {
    candidates.resize(static_cast<std::size_t>(length));
    for (int s = 0; s < length; ++s) candidates[static_cast<std::size_t>(s)] = s;
  }
  const std::size_t width = candidates.size();
  // Each tip's states at the candidates: its own array where it holds one
  // (the candidates are then every site), else a row written here.
  std::vector<int>& all = w.states;
  all.resize(width * static_cast<std::size_t>(count));
  std::vector<const int*>& row = w.rows;
  row.resize(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    int* own = all.data() + static_cast<std::size_t>(t) * width;
    row[static_cast<std::size_t>(t)] = own;
    if (onePass) {
      // The row starts as the pass root's states, and the tip's own differences are then laid over
      // it.
      for (std::size_t j = 0; j < width; ++j) own[j] = base->states->data[candidates[j]];
      // Both lists are by increasing site.
      std::size_t j = 0;
      // Every site in a tip's differences was made a candidate above, so the search below always
      // finds it before the list ends.
      for (const SiteState& d : tips[t].differences) {
        while (candidates[j] != d.site) ++j;
        own[j] = d.state;
      }
    } else if (tips[t].states) {
      // Candidate j is site j in this case, so the tip's array can be indexed like a row without
      // being copied.
      row[static_cast<std::size_t>(t)] = tips[t].states->data.get();
    } else {
      for (std::size_t j = 0; j < width; ++j) own[j] = tips[t].state(candidates[j]);
    }
  }
  // A site is kept where some tip differs from the first: eight sites at a
  // time, the differences of every tip's states from the first's or-ed
  // side by side, the rest site by site.
  std::vector<std::size_t>& kept = w.kept;
  kept.clear();
  const int* lead = row[0];
  std::size_t j = 0;
  for (; j + 8 <= width; j += 8) {
    // The exclusive or of two states is 0 only when they are equal, and or-ing keeps any nonzero
    // bit, so an entry stays 0 exactly when all tips agree with the first.
    int differs[8] = {};
    for (int t = 1; t < count; ++t) {
      const int* r = row[static_cast<std::size_t>(t)] + j;
#pragma GCC unroll 8
      for (int l = 0; l < 8; ++l) differs[l] |= r[l] ^ lead[j + l];
    }
    for (int l = 0; l < 8; ++l)
      if (differs[l]) kept.push_back(j + l);
  }
  // The sites left over after the groups of eight: with 19 candidates, the last 3.
  for (; j < width; ++j)
    for (int t = 1; t < count; ++t)
      if (row[static_cast<std::size_t>(t)][j] != lead[j]) {
        kept.push_back(j);
        break;
      }
  // kept holds positions among the candidates, which are turned into site numbers here and used
  // directly as row indices below.
  for (std::size_t j : kept) sites.push_back(candidates[j]);
  rows.resize(kept.size() * static_cast<std::size_t>(count));
  int* out = rows.data();
  for (int t = 0; t < count; ++t) {
    const int* r = row[static_cast<std::size_t>(t)];
    for (std::size_t k : kept) *out++ = r[k];
  }
  return static_cast<int>(sites.size());
}

// Mean and standard deviation of the coalescence time over all pairs of tips. With three tips
// joined at times 1 and 2, s1 is 10 and s2 is 36 over 3 pairs, so the mean is 10/6 = 1.67 and the
// deviation 0.58, as for the times 1, 2, 2. Returns 0 with fewer than two tips or too small a
// pool.
int TTree::compute_moments_of_coalescence_times() {
  const double pairs = static_cast<double>(numTips) * (numTips - 1) / 2.0;
  if (pairs <= 0 || !pool_fits()) return 0;
  TNode* top = root();
  top->count_desc();
  double s1 = 0.0;
  double s2 = 0.0;
  top->compute_moments_of_pairwise_divergence(s1, s2);
  // The sums hold divergences, twice the coalescence time, hence the 2 here and the 0.5 on the
  // deviation.
  meanCoalTime = s1 / (2.0 * pairs);
  // Two tips make a single pair, which has no sample variance; sdCoalTime then keeps its earlier
  // value.
  if (pairs > 1) {
    const double var = (s2 - s1 * s1 / pairs) / (pairs - 1.0);
    // Rounding can bring a variance of zero slightly below it, which the square root must not see.
    sdCoalTime = var > 0 ? 0.5 * std::sqrt(var) : 0.0;
  }
  return 1;
}

// Prints one line per distinct sequence: the 1-based position of its first tip, its copies, then
// its states. The classes are recomputed here, so the distinct marks and copies of the tips are
// overwritten.
void TTree::print_sequences(std::ostream& os, const Mut_Type& model) {
  static constexpr char kNucleotides[] = {'A', 'G', 'C', 'T'};
  if (!pool_fits()) return;
  compute_hapl_freq();
  for (int i = 0; i < numTips; ++i) {
    const TNode& tip = nodes[i];
    if (!tip.distinct) continue;
    os << (i + 1) << ' ' << tip.copies << ' ';
    const int sites = tip.sequence_length();
    for (int s = 0; s < sites; ++s) {
      const int state = tip.state(s);
      if (model == FOUR_STATES)
        os << ((state >= 0 && state < 4) ? kNucleotides[state] : '?');
      else
        os << state << ' ';
    }
    os << '\n';
  }
  os << '\n';
}

// ---------------------------------------------------------------- TGenealogy

int TGenealogy::build_genealogy(std::ostream& log, int n, double /*unused*/, double time, double factor) {
  log << "Building tree structure\n";
  // Allocation comes first because it also sets the number of tips that build_tree() reads.
  if (!allocate_genealogy(tree, n, "TGenealogy::build_genealogy()") || !tree.build_tree()) return 0;
  log << "Done !\n";
  log << "Applying bottleneck: Factor " << factor << ", Time : " << time << std::endl;
  // Applied to the times as build_tree() drew them, so `time` is on that same scale.
  tree.bottleneck(time, factor);
  log << "Done !\n";
  log << "Sould never be called";
  return 0;
}
