// One sudden-expansion fit of a sample of 50 sequences with its parametric
// bootstrap of 100 replicates (the default) and of 1000, the replicates
// simulated by the test double of the expansion tests (coalescent
// genealogies with new-state mutations); and the same for the one-size
// spatial fit. Then the fits alone,
// without replicates, of the same sample and of samples of 30 sequences of
// a population of constant size, the two-size spatial fit included. And the
// call of the bundled example: the sudden fit with 20 replicates of each of
// its samples and groups. And the fits alone of fresh samples of every
// shape (bench/data/expansion_samples.txt): three sets of 20 ordinary
// samples, as three projects would fit them, and 6 wide ones; and the 60
// samples of three generated projects (bench/expansion-projects, which
// also times whole calls on them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Mismatch counts of samples of 30 sequences of a population of constant
// size (coalescent, infinite sites, theta 5): ragged distributions, on
// which the searches wander most.
const std::vector<std::vector<int>> kConstantSize = {
    {58, 8, 51, 19, 8, 24, 73, 5, 0, 84, 54, 36, 15},
    {242, 22, 0, 10, 0, 0, 110, 49, 2},
    {67, 34, 32, 30, 40, 4, 83, 68, 48, 25, 4},
    {61, 126, 107, 72, 45, 18, 6},
    {200, 104, 6, 20, 85, 20},
};

// The bundled example's mismatch distributions (its three samples and two
// groups) with their sample sizes.
struct ExampleSample {
  int size;
  std::vector<int> counts;
};
const std::vector<ExampleSample> kExample = {
    {14, {22, 22, 26, 18, 3}}, {5, {6, 4}}, {8, {7, 12, 6, 3}}, {6, {4, 3, 6, 2}}, {5, {6, 4}},
};
constexpr int kExampleReplicates = 20;

template <class Fit, class Prepare, class Solve>
void run_fit(benchmark::State& state, Prepare prepare, Solve solve, int replicates = kReplicates) {
  long seed = -1789;
  ran3(&seed);
  vs_test::MismatchDouble sample;
  observe(sample);
  for (auto _ : state) {
    Fit fit(&sample, nullptr);
    prepare(fit);
    fit.numBootstraps = replicates;
    std::ostringstream out;
    solve(fit, out);
    benchmark::DoNotOptimize(fit.fitResults);
  }
}

// One fit of each of the samples per iteration, without replicates.
template <class Fit, class Prepare, class Solve>
void run_samples(benchmark::State& state, const std::vector<std::vector<int>>& counts, Prepare prepare, Solve solve) {
  long seed = -1789;
  ran3(&seed);
  std::vector<vs_test::MismatchDouble> samples(counts.size());
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i].set_counts(counts[i]);
  for (auto _ : state)
    for (vs_test::MismatchDouble& sample : samples) {
      Fit fit(&sample, nullptr);
      prepare(fit);
      fit.numBootstraps = 0;
      std::ostringstream out;
      solve(fit, out);
      benchmark::DoNotOptimize(fit.fitResults);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}

void prepare_sudden(ann_missmatch& f) { f.init_data(0, 0, 0, 1.0); }

void BM_SuddenExpansionExampleCall(benchmark::State& state) {
  long seed = -1789;
  ran3(&seed);
  std::vector<vs_test::MismatchDouble> samples(kExample.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i].size = kExample[i].size;
    samples[i].tree.allocate_tree(kExample[i].size);
    samples[i].set_counts(kExample[i].counts);
    samples[i].mode = vs_test::MismatchDouble::Mode::Coalescent;
  }
  for (auto _ : state)
    for (vs_test::MismatchDouble& sample : samples) {
      ann_missmatch fit(&sample, nullptr);
      prepare_sudden(fit);
      fit.numBootstraps = kExampleReplicates;
      std::ostringstream out;
      fit.solve_least_square_rh(out);
      benchmark::DoNotOptimize(fit.fitResults);
    }
}
BENCHMARK(BM_SuddenExpansionExampleCall)->Unit(benchmark::kMillisecond);
void prepare_spatial(mismatchSpatialExpansion& f) { f.init_data(0, 0, 0, 0, 1.0); }
void solve_sudden(ann_missmatch& f, std::ostream& out) { f.solve_least_square_rh(out); }
void solve_spatial3(mismatchSpatialExpansion& f, std::ostream& out) {
  f.solve_least_square_spatial_expansion_3_par(out);
}
void solve_spatial4(mismatchSpatialExpansion& f, std::ostream& out) {
  f.solve_least_square_spatial_expansion_4_par(out);
}

// The argument is the number of replicates.
void BM_SuddenExpansionFitAndBootstrap(benchmark::State& state) {
  run_fit<ann_missmatch>(state, prepare_sudden, solve_sudden, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SuddenExpansionFitAndBootstrap)->Arg(kReplicates)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SpatialExpansionFitAndBootstrap(benchmark::State& state) {
  run_fit<mismatchSpatialExpansion>(state, prepare_spatial, solve_spatial3, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SpatialExpansionFitAndBootstrap)->Arg(kReplicates)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SuddenExpansionFit(benchmark::State& state) { run_fit<ann_missmatch>(state, prepare_sudden, solve_sudden, 0); }
BENCHMARK(BM_SuddenExpansionFit)->Unit(benchmark::kMicrosecond);

void BM_SpatialExpansionFit3(benchmark::State& state) {
  run_fit<mismatchSpatialExpansion>(state, prepare_spatial, solve_spatial3, 0);
}
BENCHMARK(BM_SpatialExpansionFit3)->Unit(benchmark::kMicrosecond);

void BM_SpatialExpansionFit4(benchmark::State& state) {
  run_fit<mismatchSpatialExpansion>(state, prepare_spatial, solve_spatial4, 0);
}
BENCHMARK(BM_SpatialExpansionFit4)->Unit(benchmark::kMicrosecond);

void BM_SuddenExpansionFitConstantSize(benchmark::State& state) {
  run_samples<ann_missmatch>(state, kConstantSize, prepare_sudden, solve_sudden);
}
BENCHMARK(BM_SuddenExpansionFitConstantSize)->Unit(benchmark::kMicrosecond);

void BM_SpatialExpansionFit3ConstantSize(benchmark::State& state) {
  run_samples<mismatchSpatialExpansion>(state, kConstantSize, prepare_spatial, solve_spatial3);
}
BENCHMARK(BM_SpatialExpansionFit3ConstantSize)->Unit(benchmark::kMicrosecond);

void BM_SpatialExpansionFit4ConstantSize(benchmark::State& state) {
  run_samples<mismatchSpatialExpansion>(state, kConstantSize, prepare_spatial, solve_spatial4);
}
BENCHMARK(BM_SpatialExpansionFit4ConstantSize)->Unit(benchmark::kMicrosecond);

// The fresh samples: the ordinary ones (0) and the wide ones (1) of
// bench/data/expansion_samples.txt, or the samples of the three projects of
// bench/expansion-projects (2), of at most 30 classes.
std::vector<std::vector<int>> fresh_samples(int set) {
  const char* file = set == 2 ? "expansion_projects.txt" : "expansion_samples.txt";
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / file);
  std::vector<std::vector<int>> samples;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string label, shape;
    std::getline(fields, label, '\t');
    std::getline(fields, shape, '\t');
    if (set != 2 && (shape == "wide") != (set == 1)) continue;
    std::vector<int> counts;
    for (int v; fields >> v;) counts.push_back(v);
    samples.push_back(std::move(counts));
  }
  return samples;
}

// One fit of each fresh sample per iteration.
template <class Fit, class Prepare, class Solve>
void run_fresh(benchmark::State& state, Prepare prepare, Solve solve) {
  const std::vector<std::vector<int>> counts = fresh_samples(static_cast<int>(state.range(0)));
  if (counts.empty()) state.SkipWithError("no samples in bench/data");
  run_samples<Fit>(state, counts, prepare, solve);
}

// The argument: the set of fresh_samples.
void BM_SuddenExpansionFitFresh(benchmark::State& state) {
  run_fresh<ann_missmatch>(state, prepare_sudden, solve_sudden);
}
BENCHMARK(BM_SuddenExpansionFitFresh)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SpatialExpansionFit3Fresh(benchmark::State& state) {
  run_fresh<mismatchSpatialExpansion>(state, prepare_spatial, solve_spatial3);
}
BENCHMARK(BM_SpatialExpansionFit3Fresh)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SpatialExpansionFit4Fresh(benchmark::State& state) {
  run_fresh<mismatchSpatialExpansion>(state, prepare_spatial, solve_spatial4);
}
BENCHMARK(BM_SpatialExpansionFit4Fresh)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
