// Mutations on a coalescent genealogy: Poisson numbers of mutations along
// the branches (Hudson 1990, Oxford Surveys in Evolutionary Biology 7:1-44),
// the site rates of the gamma and two-class models, and single biallelic
// mutations on a branch drawn in proportion to its length.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "core/random.h"
#include "core/report.h"
#include "simulation/genealogy/genealgy.h"

namespace {

constexpr const char* kStatesWhere = "myIntVect::myIntVect(const int& size) {";

// floor(n * fraction + 1), kept within the range of an int.
int first_class_size(int n, double fraction) {
  const double v = std::floor(static_cast<double>(n) * fraction + 1.0);
  if (!(v > INT_MIN)) return INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// Reports MEMORY 0 for a node's states; the routines then carry on without
// that node.
void note_states_out_of_memory() {
  try {
    report_out_of_memory(kStatesWhere);
  } catch (const ExceptionType&) {
  }
}

// The node's own vector of n states (values unset), or null when it cannot
// be had (reported; the node is left without states).
myVectInt* take_states(TNode& node, int n) {
  node.sequenceBase = nullptr;
  node.differences.clear();
  if (node.states && node.states->size == n) return node.states.get();
  node.states.reset();
  try {
    try {
      node.states = std::make_unique<myVectInt>(n);
    } catch (const std::bad_alloc&) {
      report_out_of_memory(kStatesWhere);
    }
  } catch (const ExceptionType&) {
    node.forget_sequence();
    return nullptr;
  }
  return node.states.get();
}

// The hit counts cover every site (the drivers size them; a direct caller
// with fewer gets zeros for the missing sites).
void ensure_hits(int nSites) {
  while (TNode::hits.count() < nSites) TNode::hits.Add(0);
}

// The states a pass starts from at `node`: its parent's; at a root 0
// everywhere, or one random nucleotide per site in the four-state model.
void initial_states(const TNode& node, int* st, int nSites, Mut_Type model, long* seed) {
  if (const TNode* parent = node.parent) {
    if (parent->states && parent->states->size >= nSites) {
      std::copy_n(parent->states->data.get(), nSites, st);
      return;
    }
    const int known = parent->sequence_length();
    for (int s = 0; s < nSites; ++s) st[s] = s < known ? parent->state(s) : 0;
    return;
  }
  if (model == FOUR_STATES) {
    for (int s = 0; s < nSites; ++s) st[s] = static_cast<int>(4.0 * ran3(seed));
  } else {
    std::fill_n(st, nSites, 0);
  }
}

// How a stepwise hit moves a state in the nine-argument pass.
struct StepRule {
  int bounded = 0;
  double geomParam = 0.0;
};

// One hit at `site` of a lineage whose state there is `state`: counts the
// hit and returns the new state (the draws of the model, then the count of
// mutations placed).
int hit(int state, int site, Mut_Type model, double transProb, long* seed, StepRule step = {}) {
  const long hitsAtSite = ++TNode::hits[site];
  auto uniform = [seed] { return ran3(seed); };
  int result = state;
  switch (model) {
    case STEPWISE: {
      const int direction = uniform() < 0.5 ? -1 : 1;
      long size = 1;
      if (step.geomParam > 0.0 && step.geomParam < 1.0) size += geometric(step.geomParam);
      long moved = static_cast<long>(state) + direction * size;
      if (step.bounded) moved = std::clamp<long>(moved, TNode::min_mic, TNode::max_mic);
      result = static_cast<int>(std::clamp<long>(moved, INT_MIN, INT_MAX));
      break;
    }
    case TWO_STATES:
      result = state == 0 ? 1 : 0;
      break;
    case FOUR_STATES: {
      const bool purine = state == 0 || state == 1;
      if (uniform() < transProb) {
        result = purine ? (state == 0 ? 1 : 0) : (state == 2 ? 3 : 2);
      } else {
        const bool first = uniform() < 0.5;
        result = purine ? (first ? 2 : 3) : (first ? 0 : 1);
      }
      break;
    }
    case NEW_STATE:
      result = static_cast<int>(hitsAtSite);
      break;
  }
  ++TNode::_tot_mut;
  return result;
}

// Poisson number of mutations on a branch of the given mean, which the
// deviate takes in single precision. A mean that is not a number counts as
// 0, one beyond single precision as its largest value.
int branch_mutations(double mean, long* seed) {
  if (std::isnan(mean)) mean = 0.0;
  mean = std::min(mean, static_cast<double>(FLT_MAX));
  const float m = poidev(static_cast<float>(mean), seed);
  if (!(m < 2147483520.0f)) return INT_MAX;  // the largest float below 2^31
  return static_cast<int>(m);
}

// A site drawn uniformly among n.
int random_site(int nSites, long* seed) {
  const int s = static_cast<int>(ran3(seed) * nSites);
  return s < nSites ? s : nSites - 1;
}

// Working storage of the seven-argument pass, kept from pass to pass.
struct PassWork {
  struct Frame {
    TNode* node;
    std::size_t undoMark;  // undo entries before the mutations of node's branch
    int next;              // 0: left child next, 1: right child next, 2: done
  };
  std::vector<int> lineage;         // states along the lineage being visited
  std::vector<SiteState> undo;      // each mutation of the lineage: site, state before it
  std::vector<Frame> stack;
  std::vector<double> cumulative;   // rates[0] + ... + rates[k]
};

PassWork& pass_work() {
  static PassWork work;
  return work;
}

// Site choice of the seven-argument pass: with equal rates the first nSites
// mutations since _tot_mut was reset take sites 0, 1, 2, ... (infinite
// sites), later ones a random site; otherwise the first site whose
// cumulative rate exceeds a uniform draw, the last one when none does.
class ForwardSites {
public:
  ForwardSites(int nSites, double a, std::vector<double>& cumulative) : nSites_(nSites), cumulative_(cumulative) {
    equalRates_ = std::fabs(a) < 1e-7;
    cumulative_.clear();
    const std::vector<double>& rates = TNode::mut_rates.rates;
    if (equalRates_ || static_cast<int>(rates.size()) < nSites) return;
    // The partial sums of a linear scan, so a search gives the same site.
    double sum = 0.0;
    for (int k = 0; k < nSites; ++k) {
      sum += rates[static_cast<std::size_t>(k)];
      if (k > 0 && sum < cumulative_.back()) sorted_ = false;
      cumulative_.push_back(sum);
    }
  }

  int operator()(long* seed) const {
    if (equalRates_) {
      if (TNode::_tot_mut < nSites_) return static_cast<int>(TNode::_tot_mut);
      return random_site(nSites_, seed);
    }
    const double u = ran3(seed);
    // Without a rate per site, a uniform site (the drivers always build them).
    if (cumulative_.empty()) return std::min(static_cast<int>(u * nSites_), nSites_ - 1);
    auto above = [u](double c) { return c > u; };
    auto it = sorted_ ? std::upper_bound(cumulative_.begin(), cumulative_.end(), u)
                      : std::find_if(cumulative_.begin(), cumulative_.end(), above);
    if (it == cumulative_.end()) return nSites_ - 1;
    return static_cast<int>(it - cumulative_.begin());
  }

private:
  int nSites_;
  bool equalRates_ = true;
  bool sorted_ = true;
  std::vector<double>& cumulative_;
};

// Site choice of the nine-argument pass: uniform with equal rates, else the
// first site, going down from the last, at which the rates summed from the
// last site exceed a uniform draw; site 0 when none does.
int backward_site(int nSites, double a, long* seed) {
  if (std::fabs(a) < 1e-7) return random_site(nSites, seed);
  const double u = ran3(seed);
  const std::vector<double>& rates = TNode::mut_rates.rates;
  if (static_cast<int>(rates.size()) < nSites) return std::min(static_cast<int>(u * nSites), nSites - 1);
  double sum = 0.0;
  for (int k = nSites - 1; k >= 0; --k) {
    sum += rates[static_cast<std::size_t>(k)];
    if (sum > u) return k;
  }
  return 0;
}

// Records that a lineage now has `state` at `site`, where its pass root has
// `rootState`: the site is listed in `d` (kept by site) only while they differ.
void set_difference(std::vector<SiteState>& d, int site, int state, int rootState) {
  auto it = std::lower_bound(d.begin(), d.end(), site, [](const SiteState& x, int s) { return x.site < s; });
  const bool listed = it != d.end() && it->site == site;
  if (state == rootState) {
    if (listed) d.erase(it);
  } else if (listed) {
    it->state = state;
  } else {
    d.insert(it, SiteState{site, state});
  }
}

// Takes back the mutations of the lineage after undo entry `mark`; with
// `uncount` also their hits and their count.
void rollback(PassWork& w, std::size_t mark, bool uncount) {
  while (w.undo.size() > mark) {
    const SiteState& u = w.undo.back();
    w.lineage[static_cast<std::size_t>(u.site)] = u.state;
    if (uncount) {
      --TNode::hits[u.site];
      --TNode::_tot_mut;
    }
    w.undo.pop_back();
  }
}

// The branches below `top`, in depth-first pre-order (left subtree first):
// a Poisson number of mutations per branch, applied to the states of the
// lineage and kept on each node as its differences from `top`. Only the
// mutated sites are touched, so a pass costs what its mutations cost.
long mutate_below(TNode& top, const double& theta, long* seed, int nSites, Mut_Type model, double transProb,
                  const ForwardSites& site) {
  PassWork& w = pass_work();
  const int* rootStates = top.states->data.get();
  long total = 0;
  try {
    w.lineage.assign(rootStates, rootStates + nSites);
    w.undo.clear();
    w.stack.clear();
    w.stack.push_back({&top, 0, 0});
    while (!w.stack.empty()) {
      PassWork::Frame& f = w.stack.back();
      if (f.next == 2) {
        rollback(w, f.undoMark, false);
        w.stack.pop_back();
        continue;
      }
      TNode* node = f.node;
      TNode* child = f.next == 0 ? node->left : node->right;
      ++f.next;
      if (!child) continue;
      const int m = branch_mutations((node->time - child->time) * theta, seed);
      total += m;
      const std::size_t mark = w.undo.size();
      try {
        child->differences = node->differences;  // the pass root's are empty
        for (int i = 0; i < m; ++i) {
          const int s = site(seed);
          w.undo.push_back({s, w.lineage[static_cast<std::size_t>(s)]});
          int& st = w.lineage[static_cast<std::size_t>(s)];
          st = hit(st, s, model, transProb, seed);
        }
        for (std::size_t i = mark; i < w.undo.size(); ++i) {
          const int s = w.undo[i].site;
          set_difference(child->differences, s, w.lineage[static_cast<std::size_t>(s)], rootStates[s]);
        }
      } catch (const std::bad_alloc&) {
        rollback(w, mark, true);
        child->forget_sequence();
        note_states_out_of_memory();
        continue;
      }
      child->states.reset();
      child->sequenceBase = &top;
      child->numSites = nSites;
      child->numMutations = m;
      w.stack.push_back({child, mark, 0});
    }
  } catch (const std::bad_alloc&) {
    note_states_out_of_memory();
  }
  return total;
}

// The start of a pass at `node`: its own nSites states, its parent's or
// those of a root, then nMut hits at the sites `site` draws. False when
// there is no site, or no memory for the states (the node is then left
// without states).
template <class ChooseSite>
bool start_pass(TNode& node, int nSites, int nMut, Mut_Type model, double transProb, long* seed,
                const ChooseSite& site, StepRule step = {}) {
  if (nSites <= 0) {
    node.forget_sequence();
    return false;
  }
  myVectInt* own = take_states(node, nSites);
  if (!own) return false;
  node.numSites = nSites;
  ensure_hits(nSites);
  int* st = own->data.get();
  initial_states(node, st, nSites, model, seed);
  node.numMutations = nMut;
  for (int i = 0; i < nMut; ++i) {
    const int s = site(seed);
    st[s] = hit(st[s], s, model, transProb, seed, step);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- GammaRates

int GammaRates::build(int count, const double& a, const double& firstRate, const double& fraction) {
  n = count > 0 ? count : 0;
  shape = a;
  h = firstRate;
  nFirst = first_class_size(count, fraction);
  if (count <= 0) return 0;
  try {
    rates.assign(static_cast<std::size_t>(count), 0.0);
  } catch (const std::bad_alloc&) {
    if (_AOS_) *_AOS_ << "\nGammaRates::build(const int n, const double& a): unable to allocate memory\n";
    n = 0;
    return 0;
  }
  draw(a, firstRate);
  return count;
}

int GammaRates::get_new_rates(int count, const double& a, const double& firstRate, const double& fraction) {
  nFirst = first_class_size(count, fraction);
  if (count != n) return build(count, a, firstRate, fraction);
  draw(a, firstRate);
  return count;
}

void GammaRates::draw(const double& a, const double& firstRate) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double r = 1.0;
    if (a > 0.0)
      r = gamma_dev(a);
    else if (i < nFirst)
      r = firstRate;
    rates[static_cast<std::size_t>(i)] = r;
    sum += r;
  }
  // Rates that cannot be normalised (all zero) leave every site equally likely.
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    std::fill_n(rates.begin(), n, 1.0 / n);
    return;
  }
  for (int i = 0; i < n; ++i) rates[static_cast<std::size_t>(i)] /= sum;
}

// ---------------------------------------------------------------- mutation passes

long TNode::add_mutations(const double& theta, long* seed, const int& nMut, const int& nSites, const Mut_Type& model,
                          const double& a, const double& transProb) {
  const ForwardSites site(nSites, a, pass_work().cumulative);
  if (!start_pass(*this, nSites, nMut, model, transProb, seed, site)) return 0;
  return mutate_below(*this, theta, seed, nSites, model, transProb, site);
}

long TNode::add_mutations(const double& theta, long* seed, const int& nMut, const int& nSites, const Mut_Type& model,
                          const double& a, const double& transProb, const int& bounded, double geomParam) {
  auto site = [&](long* s) { return backward_site(nSites, a, s); };
  if (!start_pass(*this, nSites, nMut, model, transProb, seed, site, StepRule{bounded, geomParam})) return 0;
  long total = 0;
  for (TNode* child : {left, right}) {
    if (!child) continue;
    const int m = branch_mutations((time - child->time) * theta, seed);
    total += m + child->add_mutations(theta, seed, m, nSites, model, a, transProb, bounded, geomParam);
  }
  return total;
}

int TNode::new_Add_SNP_Mutation(const int& site, TNode*& mutNode, int state, int mutState) {
  const int length = site >= 1 ? site + 1 : 1;
  myVectInt* own = take_states(*this, length);
  if (!own) return 0;
  numSites = 1;
  if (site >= 0) own->data[site] = state;
  if (!left || !right) return state;
  const bool leftMutated = left == mutNode;
  left->new_Add_SNP_Mutation(site, mutNode, leftMutated ? 1 : state, mutState);
  const int carried = leftMutated ? mutState : state;
  const bool rightMutated = right == mutNode;
  const int rightValue = rightMutated ? 1 : carried;
  right->new_Add_SNP_Mutation(site, mutNode, rightValue, mutState);
  return rightMutated ? mutState : rightValue;
}

// ---------------------------------------------------------------- one biallelic mutation

TNode* TTree::getRootNodeForMutation(int /*unused*/, const double& minFreq) {
  if (matchingNodes.count() == 0) {
    const int n = numTips > 0 ? numTips : 0;
    matchingNodes.Reallocate(2 * n - 1);  // room for 2n
    nodeWeights.Reallocate(2 * n - 1);
    double sum = 0.0;
    if (TNode* top = root()) getListofMatchingNodesNoRec(top, matchingNodes, nodeWeights, sum, minFreq);
    if (sum != 0.0)
      for (long i = 0; i < nodeWeights.count(); ++i) nodeWeights[i] /= sum;
  }
  long seed = 1;
  const double u = ran3(&seed);
  double cumulative = 0.0;
  for (long i = 0; i < matchingNodes.count(); ++i) {
    cumulative += nodeWeights[i];
    if (cumulative >= u) return matchingNodes[i];
  }
  return nullptr;
}

void TTree::getListofMatchingNodesNoRec(TNode* node, MY_TIArrayAsVector<TNode>& list,
                                        MY_TArrayAsVector<double>& weights, double& sum, const double& minFreq) {
  if (!node || numTips <= 0) return;
  std::vector<TNode*> pending{node};
  while (!pending.empty()) {
    TNode* x = pending.back();
    pending.pop_back();
    // A tip stands for one gene copy.
    const int tips = (x->left || x->right) ? x->numDescendants : 1;
    if (minFreq <= static_cast<double>(tips) / numTips) {
      const double length = x->parent ? x->parent->time - x->time : 0.0;
      if (list.Add(x) == 0) report_out_of_memory("TTree::getRootNodeForMutation()");
      weights.Add(length);
      sum += length;
    }
    if (x->right) pending.push_back(x->right);
    if (x->left) pending.push_back(x->left);
  }
}
