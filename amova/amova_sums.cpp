// The gene-copy index vector of an analysis, its distribution into the
// samples' counts, and the sums of squared distances combined from them.
#include <ostream>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "input/dmat.h"
#include "input/hapdef.h"
#include "population/popbase.h"
#include "population/structure.h"

// Writes the matrix index of every gene copy, population after population. This order is what lets
// distribute_HaplotypeIndexVector find each sample by its offset alone.
void Amova::load_HaplotypeIndexVector() {
  std::size_t k = 0;
  const std::size_t size = haplotypeIndexVector.size();
  for (Population* p : populations) {
    if (!p || !p->currentList) continue;
    const PHaploDefList& list = *p->currentList;
    for (long e = 0; e < list.count(); ++e) {
      const PHaploDef* entry = list[e];
      // An entry without a definition gets -1 but still fills as many places as its count, which
      // keeps the later populations at their offsets.
      const int index = entry && entry->def ? entry->def->matrixIndex : -1;
      for (int c = 0; entry && c < entry->count && k < size; ++c) haplotypeIndexVector[k++] = index;
    }
  }
  distribute_HaplotypeIndexVector();
}

// Hands each population the stretch that starts where the previous one ended: sizes 4 and 6 start
// at 0 and 4. It must follow every shuffle of the vector before population sums are computed from
// it.
void Amova::distribute_HaplotypeIndexVector() {
  std::size_t offset = 0;
  for (Population* p : populations) {
    if (!p) continue;
    p->SetUpVectorsAfterPermutation(haplotypeIndexVector.data() + offset);
    offset += static_cast<std::size_t>(static_cast<int>(p->sampleSize));
  }
}

// Deals the shuffled populations back into the groups in order: groups of 2 and 3 take positions 0
// to 1 and 2 to 4. The number of members per group stays, but the gene copies may not, so the
// group sizes have to be summed anew.
void Amova::distribute_populations() {
  std::size_t position = 0;
  for (int g = 0; g < structure->nbGroups && static_cast<std::size_t>(g) < groupPopulations.size(); ++g) {
    std::vector<Population*>& members = groupPopulations[static_cast<std::size_t>(g)];
    for (Population*& member : members) member = populations[position++];
  }
}

const double& Amova::compute_SSDWI() {
  ssdWI = 0.0;
  std::size_t h = 0;
  std::size_t u = 0;
  const TriMat& d = distMat->matrix;
  for (Population* p : populations) {
    if (!p) continue;
    p->ssdWithinIndividuals = 0.0;
    int taken = 0;
    if (p->sampleSize > 0) {
      for (int k = 0;; ++k) {
        const double dist =
            d(haplotypeIndexVector[h + 2 * static_cast<std::size_t>(k)], haplotypeIndexVector[h + 2 * static_cast<std::size_t>(k) + 1]);
        p->ssdWithinIndividuals += dist;
        // Added to, not set: the distances pile up over successive calls, and they are stored
        // before the halving below.
        if (u < individualSSD.size()) individualSSD[u] += dist;
        ++u;
        ++taken;
        // Stops after the last pair: with 6 copies the test holds for k = 0 and 1 and fails at k =
        // 2, which gives three pairs.
        if (!(p->sampleSize > 2 * k + 2)) break;
      }
    }
    h += 2 * static_cast<std::size_t>(taken);
    // The sum of squares of two copies is their squared distance divided by 2.
    p->ssdWithinIndividuals *= 0.5;
    ssdWI += p->ssdWithinIndividuals;
  }
  return ssdWI;
}

// Stores each pair of populations once, under their sample indexes and not their positions. The
// sums therefore remain valid when whole populations are shuffled, and the group sums can be
// rebuilt without reading distances again.
void Amova::compute_SSDP() {
  for (std::size_t i = 0; i < populations.size(); ++i) {
    Population* a = populations[i];
    if (!a) continue;
    popPairSums(a->sampleIndex, a->sampleIndex) = a->ComputeSSDWP(*distMat);
    for (std::size_t j = i + 1; j < populations.size(); ++j) {
      Population* b = populations[j];
      if (b) popPairSums(a->sampleIndex, b->sampleIndex) = a->ComputeSSDAP(b, *distMat);
    }
  }
}

double Amova::compute_total_SSD() {
  totalPairSum = 0.0;
  for (const double cell : popPairSums.cells) totalPairSum += cell;
  return totalPairSum;
}

void Amova::compute_SSDWP() {
  ssdWP = 0.0;
  for (const Population* p : populations)
    if (p && p->sampleSize > 0) ssdWP += p->ssdWithin / p->sampleSize;
}

// A group's sum of squares less that of its populations. A group sum of 30 over 10 copies gives 3;
// if its populations account for 2, the group adds 1.
void Amova::compute_SSDAP() {
  ssdAP = 0.0;
  for (std::size_t g = 0; g < groupPopulations.size(); ++g) {
    if (groupSizes[g] <= 0) continue;
    double within = 0.0;
    for (const Population* p : groupPopulations[g])
      if (p && p->sampleSize > 0) within += p->ssdWithin / p->sampleSize;
    ssdAP += groupPairSums(static_cast<int>(g), static_cast<int>(g)) / groupSizes[g] - within;
  }
}

void Amova::compute_SSDAG() {
  double groups = 0.0;
  for (std::size_t g = 0; g < groupSizes.size(); ++g)
    if (groupSizes[g] > 0) groups += groupPairSums(static_cast<int>(g), static_cast<int>(g)) / groupSizes[g];
  ssdAG = (numUnits > 0 ? totalPairSum / numUnits : 0.0) - groups;
}

// Rebuilds sizes, pair sums and sums of squares of the groups from popPairSums, for use after
// populations changed groups. It needs compute_SSDP and compute_total_SSD to have run;
// compute_SSDAP reads the values it leaves.
void Amova::compute_SSDG_SSDAG() {
  const int G = static_cast<int>(groupPopulations.size());
  double sumGroups = 0.0;
  for (int g = 0; g < G; ++g) {
    const std::vector<Population*>& mine = groupPopulations[static_cast<std::size_t>(g)];
    double size = 0.0;
    double within = 0.0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      size += mine[i]->sampleSize;
      within += popPairSums(mine[i]->sampleIndex, mine[i]->sampleIndex);
      for (std::size_t j = i + 1; j < mine.size(); ++j)
        within += popPairSums(mine[i]->sampleIndex, mine[j]->sampleIndex);
    }
    groupSizes[static_cast<std::size_t>(g)] = size;
    groupPairSums(g, g) = within;
    groupSSD[static_cast<std::size_t>(g)] = size > 0 ? within / size : 0.0;
    sumGroups += groupSSD[static_cast<std::size_t>(g)];
    // Between groups: every pair of a population of each.
    for (int h = g + 1; h < G; ++h) {
      double between = 0.0;
      for (const Population* a : mine)
        for (const Population* b : groupPopulations[static_cast<std::size_t>(h)])
          between += popPairSums(a->sampleIndex, b->sampleIndex);
      groupPairSums(g, h) = between;
    }
  }
  ssdAG = (numUnits > 0 ? totalPairSum / numUnits : 0.0) - sumGroups;
}

// Applies one scheme and returns the resulting sum within populations. The vector is not restored,
// so each call shuffles on from the arrangement of the previous one.
double Amova::within_after(void (Amova::*scheme)()) {
  (this->*scheme)();
  distribute_HaplotypeIndexVector();
  double w = 0.0;
  for (Population* p : populations) w += p->SSDWP_div_freq(*distMat);
  return w;
}

// Reads the pairs straight from the vector and leaves the populations' own values alone, unlike
// compute_SSDWI. An odd last copy is ignored.
double Amova::within_individuals_of_vector() const {
  const TriMat& d = distMat->matrix;
  const std::size_t n = static_cast<std::size_t>(totalGeneCopies);
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < n; k += 2) sum += d(haplotypeIndexVector[k], haplotypeIndexVector[k + 1]);
  return 0.5 * sum;
}

// Must run on the unpermuted data, because count_population_fis compares every later arrangement
// with the values kept here.
void Amova::observed_population_fis() {
  popFIS.assign(populations.size(), 0.0);
  for (std::size_t i = 0; i < populations.size(); ++i) {
    const Population* p = populations[i];
    popFIS[i] = amova_procedure::population_fis(p->sampleSize, p->ssdWithinPerCopy, p->ssdWithinIndividuals);
  }
}

void Amova::count_population_fis() {
  for (std::size_t i = 0; i < populations.size(); ++i) {
    const Population* p = populations[i];
    bool defined = false;
    const double f = amova_procedure::population_fis(p->sampleSize, p->ssdWithinPerCopy, p->ssdWithinIndividuals, &defined);
    // Ties count as at least as large; a population whose index is undefined in this arrangement
    // adds nothing.
    if (defined && f >= popFIS[i]) popFISTest[i] += 1.0;
  }
}

double Amova::individuals_within_populations_test_value(int dfWithinPops, int dfWithinIndividuals, bool countFis) {
  PHAIWP();
  distribute_HaplotypeIndexVector();
  const double wi = compute_SSDWI();
  double w = 0.0;
  for (Population* p : populations) {
    p->ComputeSSDWP(*distMat);
    w += p->ssdWithinPerCopy;
  }
  if (countFis) count_population_fis();
  // Half the difference of two mean squares. With w = 20, wi = 8 and 6 and 8 degrees of freedom:
  // 12 / 12 - 8 / 16 = 0.5.
  return (w - wi) / (2.0 * dfWithinPops) - wi / (2.0 * dfWithinIndividuals);
}
