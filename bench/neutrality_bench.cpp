// The neutrality tests of the DNA driver with their default 1,000
// simulated samples each: one iteration is a call of the driver on a sample
// of 100 sequences of 1,000 sites with 40 segregating sites, running
// Tajima's D, Fu's Fs, or both; and the Fs kernel alone up to the largest
// samples.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "input/hapldb.h"
#include "population/popdna.h"
#include "stats/fu_fs.h"
#include "stats/theta.h"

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

// Fs kernel alone for samples of n gene copies, as the simulated replicates
// call it: the same n, theta and k varying around E(K). A warm table is kept
// between calls (per call), or built afresh (the first call of a sample size).
struct KernelCall {
  double theta;
  int k;
};

std::vector<KernelCall> kernel_calls(int n) {
  std::vector<KernelCall> calls;
  for (double theta : {0.02 * n, 0.05 * n, 0.1 * n}) {
    const int expected = static_cast<int>(expected_num_alleles(theta, n));
    for (int k : {expected / 2, expected, expected + expected / 2})
      if (k >= 2 && k <= 999) calls.push_back({theta, k});
  }
  return calls;
}

void BM_FuFsKernelPerCall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<KernelCall> calls = kernel_calls(n);
  BnumMat table;
  int exists = 0;
  prepare_stirling_table(table, exists);
  std::size_t i = 0;
  double fs = 0.0;
  for (auto _ : state) {
    const KernelCall& c = calls[i++ % calls.size()];
    benchmark::DoNotOptimize(ewens::fu_fs(c.theta, c.k, n, fs, false, table));
    benchmark::DoNotOptimize(fs);
  }
}

void BM_FuFsKernelFirstCall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const KernelCall c = kernel_calls(n).front();
  double fs = 0.0;
  for (auto _ : state) {
    BnumMat table;
    int exists = 0;
    prepare_stirling_table(table, exists);
    benchmark::DoNotOptimize(ewens::fu_fs(c.theta, c.k, n, fs, false, table));
    benchmark::DoNotOptimize(fs);
  }
}

BENCHMARK(BM_FuFsKernelPerCall)->Arg(100)->Arg(1650)->Arg(4999)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuFsKernelFirstCall)->Arg(100)->Arg(1650)->Arg(4999)->Unit(benchmark::kMillisecond);

}  // namespace
