// The exact test of differentiation at its default chain (100,000 counted
// steps after 10,000 dememorisation steps, for the global test and every
// pair): 20 samples of 100 gene copies drawn from 50 haplotypes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "bench_digest.h"
#include "config/settings.h"
#include "core/random.h"
#include "distances/diffpop.h"
#include "input/hapdef.h"
#include "population/popbase.h"
#include "population/samples.h"

static void BM_ExactDifferentiationTwentySamples(benchmark::State& state) {
  std::vector<std::unique_ptr<HaploDef>> defs;
  for (int h = 0; h < 50; ++h) defs.push_back(std::make_unique<HaploDef>());
  Samples samples;
  samples.profile.GenotypicData = 0;
  samples.profile.GameticPhase = 1;
  std::mt19937 rng(28);
  for (int i = 0; i < 20; ++i) {
    auto* p = new Population();
    std::vector<int> counts(50, 0);
    // Uneven haplotype frequencies, shifted a little per sample.
    std::geometric_distribution<int> pick(0.08);
    for (int c = 0; c < 100; ++c) ++counts[static_cast<std::size_t>((pick(rng) + i) % 50)];
    for (int h = 0; h < 50; ++h)
      if (counts[static_cast<std::size_t>(h)] > 0)
        p->haplotypes.Add(new PHaploDef{defs[static_cast<std::size_t>(h)].get(), counts[static_cast<std::size_t>(h)]});
    samples.populations.Add(p);
  }
  settings s;
  std::ostringstream doc;
  s.result_stream = &doc;
  s.stop_requested = 0;
  s.NumPermutPopDiff = 100000;
  s.NumDememoPopDiff = 10000;
  s.PrecProbPopDiff = 0.0;
  s.PrintHistoPopDiff = 1;
  s.SignLevelPopDiff = 0.05;
  for (auto _ : state) {
    initialize_ran3(-28);
    doc.str("");
    DiffInterPop test(&s, &samples);
    test.make_all_tests();
    benchmark::DoNotOptimize(test.pValue);
  }
  // The document with every p-value: the same for two builds whose chains are.
  state.counters["digest"] = bench_digest(doc.str());
}
BENCHMARK(BM_ExactDifferentiationTwentySamples)->Unit(benchmark::kMillisecond)->Iterations(1);
