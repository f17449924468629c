// The neutrality tests of the DNA driver with their default 1,000
// simulated samples each: one iteration is a call of the driver on a sample
// of 100 sequences of 1,000 sites with 40 segregating sites, running
// Tajima's D, Fu's Fs, or both.
#include <benchmark/benchmark.h>

#include <memory>

#include "config/settings.h"
#include "core/random.h"
#include "input/hapldb.h"
#include "population/popdna.h"

namespace {

constexpr int kCopies = 100;
constexpr int kSites = 1000;
constexpr int kSegregating = 40;

// A neutral sample with exactly kSegregating segregating sites.
struct ObservedSample {
  Haplo_DB db;
  PopulDNA sample;

  ObservedSample() {
    long seed = -29;
    ran3(&seed);
    double a1 = 0.0;
    for (int i = 1; i < kCopies; ++i) a1 += 1.0 / i;
    PopulDNA generator;
    generator.sampleSize = kCopies;
    generator.tree.allocate_tree(kCopies);
    do {
      generator.simulate_sample(kSegregating / a1 / 2.0, kSites, FOUR_STATES, 0.0, 1.0, 1.0, 0.33);
    } while (generator.numSimMutations != kSegregating);
    sample.read_simulated_sample(generator.tree, db, FOUR_STATES);
    sample.name = "bench";
    TNode::clear_hits();
  }
};

void run_driver(benchmark::State& state, long tasks) {
  ObservedSample observed;
  settings options;
  options.TaskNumber = tasks;
  options.NumSimulFuTest = 1000;
  for (auto _ : state) {
    observed.sample.test_methods(options);
    benchmark::DoNotOptimize(observed.sample.tajimaDPValue);
    benchmark::DoNotOptimize(observed.sample.fuFsPValue);
  }
  state.counters["segregating_sites"] = observed.sample.numSubstitutionSites;
}

void BM_TajimaD(benchmark::State& state) { run_driver(state, settings::TASK_TAJIMA); }
void BM_FuFs(benchmark::State& state) { run_driver(state, settings::TASK_FU_FS); }
void BM_TajimaDAndFuFs(benchmark::State& state) { run_driver(state, settings::TASK_TAJIMA | settings::TASK_FU_FS); }

BENCHMARK(BM_TajimaD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuFs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TajimaDAndFuFs)->Unit(benchmark::kMillisecond);

}  // namespace
