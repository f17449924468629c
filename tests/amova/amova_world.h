// Test support: a small genetic structure in memory (samples of gene copies
// given as distance-matrix indexes, groups of samples, a distance matrix)
// and an Amova object over it whose constructor does nothing, so that the
// preparation, the sums and the schemes can be called one by one.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <vector>

#include "amova/amova.h"
#include "config/settings.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace vs_test {

class AmovaWorld {
public:
  using Copies = std::vector<int>;  // matrix index of each gene copy
  using Group = std::vector<Copies>;

  // `groups` of samples; `distance(a, b)` fills the matrix of `haplotypes`
  // rows (a >= b).
  AmovaWorld(const std::vector<Group>& groups, int haplotypes, const std::function<double(int, int)>& distance) {
    options.TaskNumber = 0;
    options.HaplAMOVA = 0;
    options.LocByLocAMOVA = 0;
    options.ComputePairwiseFST = 0;
    options.PrintMissIntermatchs = 0;
    options.ComputeDeltaMuSqr = 0;
    options.IncludeIndividualLevel = 0;
    matrix.matrix.create(haplotypes);
    matrix.MatrixSize = haplotypes;
    for (int a = 0; a < haplotypes; ++a) {
      for (int b = 0; b <= a; ++b) matrix.matrix(a, b) = distance(a, b);
      auto def = std::make_unique<HaploDef>();
      def->matrixIndex = a;
      definitions.add(def.release());
    }
    for (const Group& g : groups) {
      Structure::GroupList& list = structure.add_group();
      for (const Copies& copies : g) {
        auto* p = new Population();
        for (int index : copies) {
          auto entry = std::make_unique<PHaploDef>(PHaploDef{definitions[index], 1});
          p->haplotypes.Add(entry.release());
        }
        p->sampleSize = static_cast<double>(copies.size());
        samples.populations.Add(p);
        list.Add(p);
        structure.groupSizes.back() += 1;
        ++structure.nbPopulations;
      }
      ++structure.nbGroups;
    }
  }

  // Genotypes of known phase: every two consecutive copies of a sample are
  // one individual.
  void diploid() {
    samples.profile.GenotypicData = 1;
    samples.profile.GameticPhase = 1;
    for (int i = 0; i < samples.count(); ++i) {
      Population& p = *samples[i];
      for (long e = 0; e < p.haplotypes.count(); ++e) p.geneCopies.Add(new PHaploDef(*p.haplotypes[e]));
    }
  }

  // The object over the structure, prepared by initialize().
  Amova& prepared(bool individualLevel = false) {
    options.IncludeIndividualLevel = individualLevel ? 1 : 0;
    number_samples_in_structure(samples, structure);
    amova = std::make_unique<Amova>(options, &structure, &samples, &matrix, &definitions, nullptr, nullptr, 0, 0,
                                    nullptr);
    amova->initialize();
    return *amova;
  }

  settings options;
  DistMat matrix;
  Haplo_DB definitions;
  Samples samples;
  Structure structure;
  std::unique_ptr<Amova> amova;
};

// Haplotypes 0..3 as points 0000, 1000, 1100 and 0011: squared Euclidean
// distances are the numbers of differing coordinates (the samples of the
// ade4 calls of the AMOVA and pairwise tests).
inline double hamming(int a, int b) {
  static const int bits[4] = {0b0000, 0b1000, 0b1100, 0b0011};
  return __builtin_popcount(static_cast<unsigned>(bits[a] ^ bits[b]));
}

// Gene copies from (haplotype, count) pairs.
inline AmovaWorld::Copies copies(std::initializer_list<std::pair<int, int>> counts) {
  AmovaWorld::Copies c;
  for (const auto& hc : counts)
    for (int i = 0; i < hc.second; ++i) c.push_back(hc.first);
  return c;
}

}  // namespace vs_test
