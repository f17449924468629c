// Cost of the AMOVA working data: the preparation of an analysis (index
// vector, per-sample counts) and one permutation of gene copies among all
// samples with the redistribution of the counts, on 100 samples of 100 gene copies over 100 distinct haplotypes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "amova/amova.h"
#include "amova_world.h"
#include "amova/amova_results.h"
#include "config/settings.h"
#include "core/random.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

using bench::World;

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

// A whole analysis with its permutation tests (NumPermutationsAMOVA 1000).
void run_design(benchmark::State& state, World& w) {
  w.options.TaskNumber = settings::TASK_AMOVA;
  w.options.PopSpecificFIS = 1;
  w.options.HaplAMOVA = 1;
  initialize_ran3(4711);
  for (auto _ : state) {
    amova_results record;
    Amova a(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr, 0, 0, &record);
    benchmark::DoNotOptimize(record.pFST);
  }
}

void BM_Amova_1G_P_H(benchmark::State& state) {
  World w;
  run_design(state, w);
}
BENCHMARK(BM_Amova_1G_P_H)->Unit(benchmark::kMillisecond);

void BM_Amova_G_P_H(benchmark::State& state) {
  World w(2, 5, 100, 300, 60, 200);
  run_design(state, w);
}
BENCHMARK(BM_Amova_G_P_H)->Unit(benchmark::kMillisecond);

// Diploid samples of known phase at the individual level: 2 groups of 4
// samples of 50 individuals over 100 haplotypes.
void BM_Amova_G_P_I(benchmark::State& state) {
  World w(2, 4, 100, 100, 20, 0);
  w.samples.profile.GenotypicData = 1;
  w.samples.profile.GameticPhase = 1;
  for (int i = 0; i < w.samples.count(); ++i) {
    Population& p = *w.samples[i];
    for (long e = 0; e < p.haplotypes.count(); ++e) p.geneCopies.Add(new PHaploDef(*p.haplotypes[e]));
  }
  w.options.IncludeIndividualLevel = 1;
  run_design(state, w);
}
BENCHMARK(BM_Amova_G_P_I)->Unit(benchmark::kMillisecond);

}  // namespace
