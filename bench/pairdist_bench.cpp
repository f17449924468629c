// Cost of the comparisons of pairs of samples: 20 samples of 100 gene copies
// over 300 distinct haplotypes (distances between random sequences of 200
// sites), 1000 requested permutations per pair, with and without the
// divergence times.
#include <benchmark/benchmark.h>

#include "amova_world.h"
#include "core/random.h"
#include "distances/pairdist.h"

namespace {

void run_pairs(benchmark::State& state, bool divergence) {
  bench::World w(1, 20, 100, 300, 300, 200);
  w.options.NumPermutationsFST = 1000;
  w.options.ComputePairwiseFST = 1;
  w.options.UnequalPopSizeDiv = divergence ? 1 : 0;
  Amova a(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr, 0, 0, nullptr);
  w.options.TaskNumber = settings::TASK_PAIRWISE_FST;
  initialize_ran3(4711);
  for (auto _ : state) {
    std::unique_ptr<pairdist::PairDistResults> r;
    benchmark::DoNotOptimize(pairdist::calc_pair_dist(a, &r));
  }
}

void BM_PairwiseFst(benchmark::State& state) { run_pairs(state, false); }
BENCHMARK(BM_PairwiseFst)->Unit(benchmark::kMillisecond);

void BM_PairwiseFstWithDivergenceTimes(benchmark::State& state) { run_pairs(state, true); }
BENCHMARK(BM_PairwiseFstWithDivergenceTimes)->Unit(benchmark::kMillisecond);

}  // namespace
