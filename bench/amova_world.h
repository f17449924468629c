// Benchmark support: samples of gene copies over a random distance matrix
// between haplotypes, in groups, numbered in structure order.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "amova/amova.h"
#include "config/settings.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace bench {

// Builds a reproducible data set in memory and hands out analysis objects set up on it. The
// constructor fills the settings, then the distances and haplotype definitions, then the
// populations, which refer to those definitions. One generator with a fixed seed feeds every draw
// in turn, so equal arguments give equal data and a reordered draw changes all that follow. An
// Amova is given pointers to the members, so the World should outlive it.
constexpr int num_samples = 100;
constexpr int copies_per_sample = 100;
constexpr int num_haplotypes = 100;

struct World {
  // `groups` groups of `perGroup` samples of `copies` gene copies, each
  // sample carrying about `spread` of `haplotypes` distinct haplotypes whose
  // distances are the differences between random sequences of `sites`.
  World(int groups = 1, int perGroup = num_samples, int copies = copies_per_sample, int haplotypes = num_haplotypes,
        int spread = 20, int sites = 0) {
    options.TaskNumber = 0;
    options.HaplAMOVA = options.LocByLocAMOVA = 0;
    options.ComputePairwiseFST = options.PrintMissIntermatchs = options.ComputeDeltaMuSqr = 0;
    options.IncludeIndividualLevel = 0;
    options.NumPermutationsAMOVA = 1000;
    options.KeepNullDistrib = 0;
    options.PopSpecificFST = 1;
    options.result_stream = nullptr;
    std::mt19937 rng(20261214);
    std::vector<std::vector<int>> sequences(static_cast<std::size_t>(haplotypes));
    for (auto& q : sequences)
      for (int k = 0; k < sites; ++k) q.push_back(static_cast<int>(rng() % 4));
    matrix.matrix.create(haplotypes);
    matrix.MatrixSize = haplotypes;
    for (int a = 0; a < haplotypes; ++a) {
      for (int b = 0; b < a; ++b) {
        // A whole number from 1 to 20. With `sites` above 0 it is overwritten by the count of
        // differing positions, but the draw still advances the generator.
        double d = 1.0 + static_cast<double>(rng() % 20);
        if (sites > 0) {
          d = 0.0;
          for (int k = 0; k < sites; ++k) d += sequences[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)] !=
                                               sequences[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)];
        }
        matrix.matrix(a, b) = d;
      }
      auto def = std::make_unique<HaploDef>();
      // Ties definition a to row a of the matrix.
      def->matrixIndex = a;
      definitions.add(def.release());
    }
    for (int g = 0; g < groups; ++g) {
      Structure::GroupList& group = structure.add_group();
      ++structure.nbGroups;
      for (int s = 0; s < perGroup; ++s) {
        auto* p = new Population();
        const int base = static_cast<int>(rng() % static_cast<unsigned>(haplotypes));
        for (int c = 0; c < copies; ++c) {
          // The window wraps round: with 100 haplotypes, base 90 and a draw of 15 give 105 % 100 =
          // 5. `spread` must be at least 1, since it is a divisor.
          const int h = (base + static_cast<int>(rng() % static_cast<unsigned>(spread))) % haplotypes;
          // One entry per gene copy; repeats are not merged, so the entries added equal
          // sampleSize.
          p->haplotypes.Add(new PHaploDef{definitions[h], 1});
        }
        p->sampleSize = copies;
        samples.populations.Add(p);
        // The group holds the same object as `samples`, not a copy.
        group.Add(p);
        structure.groupSizes.back() += 1;
        ++structure.nbPopulations;
      }
    }
    // Runs last, once every population is in both containers.
    number_samples_in_structure(samples, structure);
  }
  std::unique_ptr<Amova> prepared() {
    auto a = std::make_unique<Amova>(options, &structure, &samples, &matrix, &definitions, nullptr, nullptr, 0, 0,
                                     nullptr);
    a->initialize();
    return a;
  }
  settings options;
  DistMat matrix;
  Haplo_DB definitions;
  Samples samples;
  Structure structure;
};

}  // namespace bench
