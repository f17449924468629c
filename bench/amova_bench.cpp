// Cost of the AMOVA working data: the preparation of an analysis (index
// vector, per-sample counts) and one permutation of gene copies among all
// samples with the redistribution of the counts, on 100 samples of 100 gene copies over 100 distinct haplotypes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "amova/amova.h"
#include "config/settings.h"
#include "core/random.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

constexpr int num_samples = 100;
constexpr int copies_per_sample = 100;
constexpr int num_haplotypes = 100;

struct World {
  World() {
    options.TaskNumber = 0;
    options.HaplAMOVA = options.LocByLocAMOVA = 0;
    options.ComputePairwiseFST = options.PrintMissIntermatchs = options.ComputeDeltaMuSqr = 0;
    options.IncludeIndividualLevel = 0;
    std::mt19937 rng(20261214);
    matrix.matrix.create(num_haplotypes);
    matrix.MatrixSize = num_haplotypes;
    for (int a = 0; a < num_haplotypes; ++a) {
      for (int b = 0; b < a; ++b) matrix.matrix(a, b) = 1.0 + static_cast<double>(rng() % 20);
      auto def = std::make_unique<HaploDef>();
      def->matrixIndex = a;
      definitions.add(def.release());
    }
    Structure::GroupList& group = structure.add_group();
    structure.nbGroups = 1;
    for (int s = 0; s < num_samples; ++s) {
      auto* p = new Population();
      // Each sample carries about 20 of the haplotypes.
      const int base = static_cast<int>(rng() % num_haplotypes);
      for (int c = 0; c < copies_per_sample; ++c) {
        const int h = (base + static_cast<int>(rng() % 20)) % num_haplotypes;
        p->haplotypes.Add(new PHaploDef{definitions[h], 1});
      }
      p->sampleSize = copies_per_sample;
      samples.populations.Add(p);
      group.Add(p);
      structure.groupSizes.back() += 1;
      ++structure.nbPopulations;
    }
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

void BM_AmovaPreparation(benchmark::State& state) {
  World w;
  for (auto _ : state) {
    auto a = w.prepared();
    benchmark::DoNotOptimize(a->haplotypeIndexVector.data());
  }
}
BENCHMARK(BM_AmovaPreparation)->Unit(benchmark::kMillisecond);

void BM_AmovaPermutationAmongAllSamples(benchmark::State& state) {
  World w;
  auto a = w.prepared();
  initialize_ran3(4711);
  for (auto _ : state) {
    a->PHAPAG();
    a->distribute_HaplotypeIndexVector();
    benchmark::DoNotOptimize(a->populations[0]->numPresent);
  }
}
BENCHMARK(BM_AmovaPermutationAmongAllSamples)->Unit(benchmark::kMillisecond);

}  // namespace
