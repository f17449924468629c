// One sudden-expansion fit of a sample of 50 sequences with its parametric
// bootstrap of 100 replicates (the default), the replicates simulated by the
// test double of the expansion tests (coalescent genealogies with new-state
// mutations); and the same for the one-size spatial fit.
#include <benchmark/benchmark.h>

#include <sstream>

#include "core/random.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatialexp.h"
#include "tests/support/mismatch_double.h"

namespace {

constexpr int kSampleSize = 50;
constexpr int kReplicates = 100;

// The observed sample: one coalescent sample of 50 sequences after a sudden
// expansion (τ = 5, θ0 = 1, θ1 = 20).
void observe(vs_test::MismatchDouble& sample) {
  sample.size = kSampleSize;
  sample.tree.allocate_tree(kSampleSize);
  const double N = 4000000;
  sample.simulate_sample_exp(0.5 * 20 / N, 400, NEW_STATE, -1.0, 1.0, 1.0, 0.33, 5.0 / 20, 1.0 / 20, 4000000);
  sample.set_counts(vs_test::MismatchDouble::mismatch_of(sample.tip_sequences()));
  sample.mode = vs_test::MismatchDouble::Mode::Coalescent;
}

template <class Fit, class Prepare, class Solve>
void run_fit(benchmark::State& state, Prepare prepare, Solve solve) {
  long seed = -1789;
  ran3(&seed);
  vs_test::MismatchDouble sample;
  observe(sample);
  for (auto _ : state) {
    Fit fit(&sample, nullptr);
    prepare(fit);
    fit.numBootstraps = kReplicates;
    std::ostringstream out;
    solve(fit, out);
    benchmark::DoNotOptimize(fit.fitResults);
  }
}

void BM_SuddenExpansionFitAndBootstrap(benchmark::State& state) {
  run_fit<ann_missmatch>(
      state, [](ann_missmatch& f) { f.init_data(0, 0, 0, 1.0); },
      [](ann_missmatch& f, std::ostream& out) { f.solve_least_square_rh(out); });
}
BENCHMARK(BM_SuddenExpansionFitAndBootstrap)->Unit(benchmark::kMillisecond);

void BM_SpatialExpansionFitAndBootstrap(benchmark::State& state) {
  run_fit<mismatchSpatialExpansion>(
      state, [](mismatchSpatialExpansion& f) { f.init_data(0, 0, 0, 0, 1.0); },
      [](mismatchSpatialExpansion& f, std::ostream& out) { f.solve_least_square_spatial_expansion_3_par(out); });
}
BENCHMARK(BM_SpatialExpansionFitAndBootstrap)->Unit(benchmark::kMillisecond);

}  // namespace
