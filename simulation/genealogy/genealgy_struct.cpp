// Structured coalescent: genealogies of several samples taken from demes of
// a finite island model, or of a hierarchical island model of groups of
// demes. Every event is drawn in O(1) or O(log demes): the migrant from the
// list of all lineages, the deme of a coalescence from the pair counts.
#include <cmath>
#include <cstdint>
#include <ostream>

#include "core/report.h"
#include "simulation/genealogy/draw.h"
#include "simulation/genealogy/genealgy.h"

namespace {

using genealogy_draw::uniform;

constexpr double kDemeSize = 1000.0;

std::int64_t pairs_of(int k) { return k < 2 ? 0 : static_cast<std::int64_t>(k) * (k - 1) / 2; }

// Counters and hit table of the run, shared by every simulation.
void reset_run_statics() {
  TNode::node_count = 0;
  TNode::_tot_mut = 0;
  TNode::clear_hits();
}

void refuse_tree() { log_stream() << "\tTTree::build_tree_struct_pop(): unable to build Tree\n"; }

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// ---------------------------------------------------------------- deme arrays

void TTree::make_deme_arrays(int count) {
  demes.clear();
  demeLineages.clear();
  demeCoalRate.clear();
  activeDemes.clear();
  activeSlot_.clear();
  numActiveDemes = 0;
  if (count <= 0) {
    numDemes = 0;
    demePairs_.reset(0);
    return;
  }
  numDemes = count;
  demes.reserve(at(count));
  for (int i = 0; i < count; ++i) demes.push_back(std::make_unique<TNodeList>(10, 10));
  demeLineages.assign(at(count), 0);
  demeCoalRate.assign(at(count), 0.0);
  activeDemes.assign(at(count), -1);
  activeSlot_.assign(at(count), -1);
  demePairs_.reset(count);
}

void TTree::createDemes(migrationModel model, const int& d) {
  if (d == 0) return;
  int count = 0;
  if (d > 0 && model == ISLAND_DEMES) count = d;
  if (d > 0 && model == SQUARE_DEMES) count = d * d;
  groupDemes.clear();
  make_deme_arrays(count);
}

void TTree::createDemes(migrationModel /*model*/, int d, int g) {
  demesPerGroup = d;
  if (d == 0) return;
  groupDemes.clear();
  const int count = (d > 0 && g > 0) ? d * g : 0;
  make_deme_arrays(count);
  if (count == 0) return;
  groupDemes.assign(at(g), std::vector<int>(at(d)));
  for (int k = 0; k < g; ++k)
    for (int x = 0; x < d; ++x) groupDemes[at(k)][at(x)] = k * d + x;
}

void TTree::cleanDemes() {
  for (std::size_t x = 0; x < demes.size(); ++x) {
    demeLineages[x] = 0;
    activeDemes[x] = -1;
    activeSlot_[x] = -1;
    demeCoalRate[x] = 0.0;
    demes[x]->Flush();
  }
  demePairs_.reset(static_cast<int>(demes.size()));
  numActiveDemes = 0;
  totalCoalRate = 0.0;
}

void TTree::prepare_demes(bool twoLevels) {
  const int count = static_cast<int>(numDemes);
  // Arrays made for another layout would not hold this tree's demes.
  const bool fits = static_cast<int>(demes.size()) == count &&
                    (!twoLevels || (static_cast<int>(groupDemes.size()) == numGroups && demesPerGroup > 0 &&
                                    groupDemes.front().size() == at(demesPerGroup)));
  if (!fits) {
    if (twoLevels)
      createDemes(ISLAND_DEMES, demesPerGroup, numGroups);
    else
      createDemes(ISLAND_DEMES, count);
  } else {
    cleanDemes();
  }
}

// ---------------------------------------------------------------- lineages

void TTree::start_lineages(int n) {
  const std::size_t pool = at(n > 0 ? 2 * n - 1 : 0);
  lineageDeme_.assign(pool, -1);
  demeSlot_.assign(pool, -1);
  lineageSlot_.assign(pool, -1);
  allLineages_.clear();
  allLineages_.reserve(at(n > 0 ? n : 0));
  totalCoalRate = 0.0;
}

void TTree::update_rate(int deme) {
  const std::int64_t pairs = demeSize == 0.0 ? 0 : pairs_of(demeLineages[at(deme)]);
  demePairs_.set(deme, pairs);
  demeCoalRate[at(deme)] = static_cast<double>(pairs);
  totalCoalRate = static_cast<double>(demePairs_.total());
}

void TTree::enter_deme(int node, int deme) {
  int& count = demeLineages[at(deme)];
  if (count == 0) {
    activeDemes[at(numActiveDemes)] = deme;
    activeSlot_[at(deme)] = numActiveDemes++;
  }
  TNodeList& list = *demes[at(deme)];
  if (count < list.count())
    list[count] = &nodes[at(node)];
  else
    list.Add(&nodes[at(node)]);
  lineageDeme_[at(node)] = deme;
  demeSlot_[at(node)] = count;
  ++count;
}

void TTree::leave_deme(int node) {
  const int deme = lineageDeme_[at(node)];
  int& count = demeLineages[at(deme)];
  TNodeList& list = *demes[at(deme)];
  const int slot = demeSlot_[at(node)];
  TNode* last = list[count - 1];
  list[slot] = last;
  demeSlot_[at(static_cast<int>(last - nodes.get()))] = slot;
  --count;
  lineageDeme_[at(node)] = -1;
  demeSlot_[at(node)] = -1;
  if (count == 0) {
    // The last active deme takes the emptied one's place.
    const int place = activeSlot_[at(deme)];
    const int moved = activeDemes[at(numActiveDemes - 1)];
    activeDemes[at(place)] = moved;
    activeSlot_[at(moved)] = place;
    activeDemes[at(numActiveDemes - 1)] = -1;
    activeSlot_[at(deme)] = -1;
    --numActiveDemes;
  }
}

void TTree::place_sample(int deme, int k, int firstTip) {
  for (int i = 0; i < k; ++i) {
    const int tip = firstTip + i;
    enter_deme(tip, deme);
    lineageSlot_[at(tip)] = static_cast<int>(allLineages_.size());
    allLineages_.push_back(tip);
  }
  update_rate(deme);
}

int TTree::createInitialNodes(const std::vector<int>& sampleSizes) {
  const int s = static_cast<int>(sampleSizes.size());
  numSamples = s;
  if (s > numDemes) numDemes = s + 20;
  const int count = static_cast<int>(numDemes);
  int n = 0;
  for (int k : sampleSizes) n += k > 0 ? k : 0;
  prepare_demes(false);
  if (!allocate_tree(n)) return 0;
  start_lineages(n);
  // Demes drawn without replacement, one per sample.
  drawOrder_.resize(at(count));
  for (int x = 0; x < count; ++x) drawOrder_[at(x)] = x;
  int nextTip = 0;
  for (int i = 0; i < s; ++i) {
    const int position = genealogy_draw::index(count - i);
    const int deme = drawOrder_[at(position)];
    drawOrder_[at(position)] = drawOrder_[at(count - 1 - i)];
    const int k = sampleSizes[at(i)] > 0 ? sampleSizes[at(i)] : 0;
    place_sample(deme, k, nextTip);
    nextTip += k;
  }
  return 1;
}

int TTree::createInitialNodes(const std::vector<std::vector<int>>& groupSampleSizes, int d, int g) {
  // Each sample needs its own deme in its own group.
  if (d <= 0 || g <= 0 || static_cast<int>(groupSampleSizes.size()) > g) return 0;
  int s = 0;
  int n = 0;
  for (const std::vector<int>& group : groupSampleSizes) {
    if (static_cast<int>(group.size()) > d) return 0;
    s += static_cast<int>(group.size());
    for (int k : group) n += k > 0 ? k : 0;
  }
  demesPerGroup = d;
  numGroups = g;
  numSamples = s;
  numDemes = static_cast<double>(d) * g;
  prepare_demes(true);
  if (!allocate_tree(n)) return 0;
  start_lineages(n);
  drawOrder_.resize(at(d));
  int nextTip = 0;
  for (std::size_t k = 0; k < groupSampleSizes.size(); ++k) {
    for (int x = 0; x < d; ++x) drawOrder_[at(x)] = x;
    const std::vector<int>& group = groupSampleSizes[k];
    for (int j = 0; j < static_cast<int>(group.size()); ++j) {
      const int position = genealogy_draw::index(d - j);
      const int slot = drawOrder_[at(position)];
      drawOrder_[at(position)] = drawOrder_[at(d - 1 - j)];
      const int size = group[at(j)] > 0 ? group[at(j)] : 0;
      place_sample(groupDemes[k][at(slot)], size, nextTip);
      nextTip += size;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- events

double TTree::coalesceWithinAPop(const double& t) {
  // Only a deme holding two lineages can be drawn, whatever the draw.
  const int deme = demePairs_.pick(uniform());
  if (deme < 0) return totalMigRate;
  const int k = demeLineages[at(deme)];
  TNodeList& list = *demes[at(deme)];
  const int index = 2 * numTips - remainingLineages;
  TNode* node = &nodes[at(index)];
  node->time = t;
  node->parent = nullptr;
  const auto drop = [&](TNode* child) {
    const int c = static_cast<int>(child - nodes.get());
    const int slot = lineageSlot_[at(c)];
    const int last = allLineages_.back();
    allLineages_[at(slot)] = last;
    lineageSlot_[at(last)] = slot;
    allLineages_.pop_back();
    lineageSlot_[at(c)] = -1;
    lineageDeme_[at(c)] = -1;
    demeSlot_[at(c)] = -1;
  };
  int slot = genealogy_draw::index(k);
  node->left = list[slot];
  node->left->parent = node;
  list[slot] = list[k - 1];
  demeSlot_[at(static_cast<int>(list[slot] - nodes.get()))] = slot;
  drop(node->left);
  slot = genealogy_draw::index(k - 1);
  node->right = list[slot];
  node->right->parent = node;
  drop(node->right);
  list[slot] = node;
  lineageDeme_[at(index)] = deme;
  demeSlot_[at(index)] = slot;
  lineageSlot_[at(index)] = static_cast<int>(allLineages_.size());
  allLineages_.push_back(index);
  --remainingLineages;
  --demeLineages[at(deme)];
  update_rate(deme);
  totalMigRate = remainingLineages * migRate * demeSize;
  return totalMigRate;
}

void TTree::move_lineage(int node, int from, int to) {
  leave_deme(node);
  enter_deme(node, to);
  update_rate(from);
  update_rate(to);
}

void TTree::sendMigrant() {
  const int count = static_cast<int>(numDemes);
  if (allLineages_.empty() || count < 2) return;
  const int migrant = allLineages_[at(genealogy_draw::index(static_cast<int>(allLineages_.size())))];
  const int source = lineageDeme_[at(migrant)];
  int destination = source;
  while (destination == source) destination = genealogy_draw::index(count);
  move_lineage(migrant, source, destination);
}

void TTree::sendMigrant2Levels(int d, int g, double m1, double m2) {
  if (m1 + m2 == 0.0 || allLineages_.empty()) return;
  // Moves the demes of this tree do not have are never drawn.
  if (d != demesPerGroup || static_cast<double>(d) * g != numDemes) return;
  const bool withinGroup = uniform() < m1 / (m1 + m2);
  const int migrant = allLineages_[at(genealogy_draw::index(static_cast<int>(allLineages_.size())))];
  const int source = lineageDeme_[at(migrant)];
  const int group = source / d;
  int destination = source;
  if (withinGroup) {
    if (d < 2) return;
    const int position = source % d;
    int p = position;
    while (p == position) p = genealogy_draw::index(d);
    destination = group * d + p;
  } else {
    if (g < 2) return;
    int h = group;
    while (h == group) h = genealogy_draw::index(g);
    destination = h * d + genealogy_draw::index(d);
  }
  // Written out: a call here costs the two-level trees some 7 %.
  leave_deme(migrant);
  enter_deme(migrant, destination);
  update_rate(source);
  update_rate(destination);
}

int TTree::run_structured_events(bool twoLevels, double m1, double m2) {
  structuredSteps = 0;
  if (numTips < 1) return 0;
  if (!twoLevels && migRate * demeSize >= batchedMigrationFrom) return run_batched_island_events();
  double t = 0.0;
  double rate = totalCoalRate + totalMigRate;
  long steps = 0;
  while (remainingLineages > 1) {
    // Lineages that can neither meet nor move would wait for ever.
    if (!(rate > 0.0) || !std::isfinite(rate)) break;
    ++steps;
    t += -std::log(1.0 - uniform()) / rate;
    if (totalCoalRate > uniform() * rate)
      coalesceWithinAPop(t);
    else if (twoLevels)
      sendMigrant2Levels(demesPerGroup, numGroups, m1, m2);
    else
      sendMigrant();
    rate = totalCoalRate + totalMigRate;
  }
  structuredSteps = steps;
  return remainingLineages == 1 ? 1 : 0;
}

// Drawn one by one, the moves would cost some N m / (pairs per deme) draws
// for each coalescence, without bound as FST goes to 0. Here coalescences
// are thinned: candidates come at the rate of all k lineages in one deme,
// k(k - 1)/2, and a candidate is a coalescence with the share of that rate
// that the demes hold then. Between candidates each lineage moves on its
// own: moving to another of D demes at rate N m is, in law, being put in a
// deme drawn among all D (its own too) at rate N m D / (D - 1), so after a
// time dt a lineage was put anew with probability 1 - exp(-N m D dt /
// (D - 1)), in a uniform deme. Some D candidates a coalescence once the
// lineages are mixed, k draws each: no step depends on the rate.
int TTree::run_batched_island_events() {
  const int D = static_cast<int>(numDemes);
  const double putAnew = D > 1 ? migRate * demeSize * D / (D - 1.0) : 0.0;
  double t = 0.0;
  long steps = 0;
  while (remainingLineages > 1) {
    ++steps;
    const double bound = static_cast<double>(pairs_of(remainingLineages));
    const double dt = -std::log(1.0 - uniform()) / bound;
    t += dt;
    const double moved = -std::expm1(-putAnew * dt);
    if (moved > 0.0)
      for (const int node : allLineages_)
        if (uniform() < moved) {
          const int from = lineageDeme_[at(node)];
          const int to = genealogy_draw::index(D);
          if (to != from) move_lineage(node, from, to);
        }
    if (totalCoalRate > uniform() * bound) coalesceWithinAPop(t);
  }
  structuredSteps = steps;
  return remainingLineages == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- builders

double island_migration_rate(double F, double D, double N) { return (1.0 / F - 1.0) * (D - 1.0) / (2.0 * N * D); }

HierarchicalRates hierarchical_migration_rates(double FST, double FCT, int d, int g, double N) {
  HierarchicalRates r;
  if (FCT == 1.0) return r;
  const double FSC = 1.0 - (1.0 - FST) / (1.0 - FCT);
  r.m1 = (FSC != 0.0 && d != 0) ? (1.0 / FSC - 1.0) * (d - 1.0) / (2.0 * d * N) : 0.0;
  r.m2 = FSC * (1.0 - FCT) * (g - 1.0) * r.m1 / (g * FCT * (d - 1.0));
  return r;
}

int TTree::build_island_tree(const std::vector<int>& sampleSizes, const double& F, int d) {
  demeSize = kDemeSize;
  numDemes = d > 0 ? d : 0;
  reset_run_statics();
  // F outside (0, 1) gives no migration or a negative rate: demes never meet.
  if (!std::isfinite(F) || F <= 0.0 || F >= 1.0) {
    refuse_tree();
    return 0;
  }
  if (!createInitialNodes(sampleSizes) || numDemes <= 0 || numTips < 1) {
    refuse_tree();
    return 0;
  }
  const double m = island_migration_rate(F, numDemes, demeSize);
  migRate = m;
  totalMigRate = numTips * m * demeSize;
  return run_structured_events(false, 0.0, 0.0);
}

int TTree::build_hierarchical_tree(const std::vector<std::vector<int>>& groupSampleSizes, const double& FST,
                                   const double& FCT, int d, int g) {
  demeSize = kDemeSize;
  reset_run_statics();
  const HierarchicalRates rates = hierarchical_migration_rates(FST, FCT, d, g, demeSize);
  const double m1 = rates.m1;
  const double m2 = rates.m2;
  // Written so that a rate that is not a number fails too.
  if (d < 2 || g < 2 || !(m1 > 0.0 && m1 < 1.0 && m2 > 0.0 && m2 < 1.0)) return 0;
  if (!createInitialNodes(groupSampleSizes, d, g) || numTips < 1) return 0;
  migRate = m1 + m2;
  totalMigRate = numTips * demeSize * (m1 + m2);
  return run_structured_events(true, m1, m2);
}
