// Simulated samples as the neutrality tests draw them: per replicate a
// coalescent genealogy of the sample, a mutation pass and the tips read back
// as a new sample with its own haplotype list. One iteration is a series of
// 1,000 replicates of 100 sequences of 1,000 sites, with theta giving about
// 40 segregating sites (theta a1 = 40, a1 = 5.18 for 100 gene copies).
#include <benchmark/benchmark.h>

#include "core/random.h"
#include "input/hapldb.h"
#include "population/popdna.h"

namespace {

constexpr int kCopies = 100;
constexpr int kSites = 1000;
constexpr int kReplicates = 1000;

double theta_for_segregating_sites(double S) {
  double a1 = 0.0;
  for (int i = 1; i < kCopies; ++i) a1 += 1.0 / i;
  return S / a1;
}

void BM_SimulateAndReadBack(benchmark::State& state) {
  const Mut_Type model = static_cast<Mut_Type>(state.range(0));
  long seed = -17;
  ran3(&seed);
  PopulDNA observed;
  observed.sampleSize = kCopies;
  observed.tree.allocate_tree(kCopies);
  // Half of theta per unit of a genealogy in coalescent units.
  const double theta = theta_for_segregating_sites(40.0) / 2.0;
  double mutations = 0.0;
  for (auto _ : state) {
    for (int r = 0; r < kReplicates; ++r) {
      observed.simulate_sample(theta, kSites, model, 0.0, 1.0, 1.0, 0.33);
      PopulDNA sim;
      Haplo_DB db;
      sim.read_simulated_sample(observed.tree, db, model);
      benchmark::DoNotOptimize(sim.numHaplotypes);
      mutations += observed.numSimMutations;
    }
    TNode::clear_hits();
  }
  state.counters["segregating_sites"] = mutations / (static_cast<double>(state.iterations()) * kReplicates);
}
BENCHMARK(BM_SimulateAndReadBack)->Arg(FOUR_STATES)->Arg(TWO_STATES)->Unit(benchmark::kMillisecond);

}  // namespace
