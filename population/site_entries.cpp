/*
 * Swaps a sample's merged haplotype entries and distance fields for the unmerged ones while the
 * guard lives; each step is a swap, so the destructor undoes the constructor by swapping once
 * more.
 */
#include "population/site_entries.h"

#include <utility>

void SiteEntriesShown::swap_distances(Population& sample) {
  auto* genetics = dynamic_cast<PopGenetics*>(&sample);
  if (!genetics) return;
  PopGenetics& p = *genetics;
  PopGenetics::DistanceSide& k = p.otherDistances;
  std::swap(p.maxDistance, k.maxDistance);
  std::swap(p.distMatrix, k.matrix);
  std::swap(p.distMatrixInputs, k.inputs);
  std::swap(p.distMatrixOf, k.of);
  std::swap(p.distMatrixMaxDistance, k.maxOf);
}

SiteEntriesShown::SiteEntriesShown(Population& p) {
  if (p.siteEntries.empty() || p.siteEntriesShown) return;
  for (const PHaploDef& e : p.siteEntries) {
    auto entry = std::make_unique<PHaploDef>(e);
    if (kept_.entries.Add(entry.get()) == 0) return;
    entry.release();
  }
  // p_ is set once all copies are made, so a guard that returned earlier leaves the sample
  // untouched on destruction.
  p_ = &p;
  p.haplotypes.swap(kept_.entries);
  kept_.numHaplotypes = p.numHaplotypes;
  swap_distances(p);
  p.siteEntriesShown = true;
}

SiteEntriesShown::~SiteEntriesShown() {
  if (!p_) return;
  p_->haplotypes.swap(kept_.entries);
  p_->numHaplotypes = kept_.numHaplotypes;
  swap_distances(*p_);
  p_->siteEntriesShown = false;
}
