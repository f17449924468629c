// The phase sampler with its default chain (100,000 burn-in steps, 2,000
// phase sets 500 steps apart) on samples of unphased diploids drawn from 8
// haplotypes over 3 alleles per locus, some alleles missing. One iteration is
// one estimation of the sample's phases.
//   BM_GibbsDefaultChain: 100 individuals, 20 loci, 5% missing.
//   BM_GibbsDefaultChainComplete: the same chain without missing alleles
//   (the floor the missing-data count can reach).
//   BM_GibbsMissingShare/P: 200 individuals, 10 loci, P% missing (0: the
//   complete-data count, for the cost of the missing-data one beside it).
//   BM_GibbsMissingSharePortable/P: the same with the counts word by word,
//   as on processors without the vector popcount.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_digest.h"
#include "config/settings.h"
#include "core/random.h"
#include "input/alldb.h"
#include "phase/gp_gibbs.h"
#include "phase/pheno.h"

namespace {

constexpr int kHaplotypes = 8;

struct Sample {
  TAlleleDB db;
  TPhenDB genotypes;
  settings s;

  Sample(int individuals, int loci, double missingShare) {
    for (int l = 0; l < loci; ++l)
      for (const char* n : {"0", "1", "2", "?"}) db.InsertAllPos(l, my_string(n), 1.0);
    std::mt19937 rng(20261214);
    std::vector<std::vector<int>> haplotypes(kHaplotypes, std::vector<int>(static_cast<std::size_t>(loci)));
    for (auto& h : haplotypes)
      for (int& a : h) a = static_cast<int>(rng() % 3);
    std::bernoulli_distribution missing(missingShare);
    for (int i = 0; i < individuals; ++i) {
      std::vector<TAllele*> chromosomes[2];
      for (auto& c : chromosomes) {
        const auto& h = haplotypes[rng() % kHaplotypes];
        for (int l = 0; l < loci; ++l) c.push_back(db(l, missing(rng) ? 3 : h[static_cast<std::size_t>(l)]));
      }
      auto* record = new TPhenotype(my_string(("i" + std::to_string(i)).c_str()), 1.0);
      for (int c = 0; c < 2; ++c) {
        TPopHaplotype h(' ');
        for (TAllele* a : chromosomes[c]) h.alleles.Add(a);
        record->set_pseudo_hapl(h, c);
      }
      genotypes.items.Add(record);
    }
    s.reset_initial_values();
    s.GibbsOutputGamPhase = 0;
    s.stop_requested = 0;
    s.result_stream = nullptr;
  }
};

void run_chain(benchmark::State& state, int individuals, int loci, double missingShare) {
  Sample sample(individuals, loci, missingShare);
  initialize_ran3(-4711);
  int ambiguous = 0;
  std::string phases;
  for (auto _ : state) {
    TGenotSample g(sample.genotypes, &sample.db, sample.s, '?');
    g.performGibbs();
    ambiguous = g.numAmbiguous;
    phases.clear();
    for (const TGenotIndividual& p : g.modalPhases)
      for (const TGamete* m : {&p.gamete1, &p.gamete2})
        for (int a : m->alleles) phases += std::to_string(a) + ",";
    benchmark::DoNotOptimize(g.modalPhases.data());
  }
  state.counters["ambiguous"] = ambiguous;
  // The modal phases: the same for two builds whose draws are.
  state.counters["digest"] = bench_digest(phases);
  // Individual updates per estimation: burn-in plus the sampling steps.
  const settings& s = sample.s;
  const double steps = static_cast<double>(s.GibbsBurnIn) +
                       static_cast<double>(s.GibbsNumSamples) * static_cast<double>(s.GibbsSamplingInterval);
  state.counters["steps"] = steps;
}

void BM_GibbsDefaultChain(benchmark::State& state) { run_chain(state, 100, 20, 0.05); }
BENCHMARK(BM_GibbsDefaultChain)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GibbsDefaultChainComplete(benchmark::State& state) { run_chain(state, 100, 20, 0.0); }
BENCHMARK(BM_GibbsDefaultChainComplete)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GibbsMissingShare(benchmark::State& state) {
  run_chain(state, 200, 10, static_cast<double>(state.range(0)) / 100);
}
BENCHMARK(BM_GibbsMissingShare)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GibbsMissingSharePortable(benchmark::State& state) {
  const bool vector = TGenotSample::vectorCounts;
  TGenotSample::vectorCounts = false;
  BM_GibbsMissingShare(state);
  TGenotSample::vectorCounts = vector;
}
BENCHMARK(BM_GibbsMissingSharePortable)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
