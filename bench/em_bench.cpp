// Cost of the EM estimation of haplotype frequencies: 50 random starts on
// 200 unphased individuals at 10 loci of 4 alleles, alone and followed by a
// parametric bootstrap of 20 replicates (each a random sample of 200
// individuals from the estimate, estimated again).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/random.h"
#include "input/alldb.h"
#include "phase/em_engine.h"
#include "phase/pheno.h"

namespace {

struct Sample {
  TAlleleDB alleles;
  TPhenDB phenotypes;
  Sample() {
    for (int l = 0; l < 10; ++l)
      for (int a = 0; a < 4; ++a) alleles.InsertAllPos(l, my_string(std::to_string(a).c_str()), 1.0);
    // Chromosomes drawn from a few founder haplotypes with some mutation, so
    // that the set of compatible haplotypes stays realistic.
    std::mt19937 rng(4242);
    int founders[6][10];
    for (auto& f : founders)
      for (int& a : f) a = static_cast<int>(rng() % 4);
    for (int i = 0; i < 200; ++i) {
      auto* p = new TPhenotype(my_string(std::to_string(i).c_str()), 1.0);
      for (int c = 0; c < 2; ++c) {
        const int* f = founders[rng() % 6];
        TPopHaplotype h(' ');
        for (int l = 0; l < 10; ++l) h.alleles.Add(alleles(l, rng() % 20 == 0 ? static_cast<int>(rng() % 4) : f[l]));
        p->set_pseudo_hapl(h, c);
      }
      phenotypes.items.Add(p);
    }
  }
};

void em(benchmark::State& state) {
  const Sample sample;
  const int replicates = static_cast<int>(state.range(0));
  long seed = -1;
  ran3(&seed);
  EmOptions o;
  o.numStarts = 50;
  o.maxIterations = 1000;
  o.epsilon = 1e-7;
  for (auto _ : state) {
    TPhenDB db(sample.phenotypes);
    TPopHaploDB set;
    em_haplotype_frequencies(db, set, o, 0.0);
    for (int r = 0; r < replicates; ++r) {
      TPhenDB boot(200, set);
      TPopHaploDB replicate;
      em_haplotype_frequencies(boot, replicate, o, 0.0);
      set.sums_hapl_frequencies(replicate, 1e-7);
    }
    set.calc_sd(replicates);
    benchmark::DoNotOptimize(set.count());
  }
}
BENCHMARK(em)->Arg(0)->Arg(20)->ArgName("replicates")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
