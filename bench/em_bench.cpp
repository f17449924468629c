// Cost of the conventional EM pass of a sample: 50 random starts on 200
// unphased individuals at 10 loci of 4 alleles, with its tables, alone and
// with a parametric bootstrap of 20 replicates (each a random sample of 200
// individuals from the estimate, estimated again from 10 starts).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/random.h"
#include "input/alldb.h"
#include "config/settings.h"
#include "phase/pheno.h"
#include "population/popgen.h"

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
  settings s;
  s.result_stream = nullptr;  // the tables are formatted and dropped
  s.stop_requested = 0;
  s.ComputeAllHaplotypesEM = 1;
  s.InitialConditionsEM = 50;
  s.MaximumNumOfIterationsEM = 1000;
  s.EpsilonValue = 1e-7;
  s.NumBootstrapReplicatesEM = static_cast<int>(state.range(0));
  long seed = -1;
  ran3(&seed);
  for (auto _ : state) {
    PopGenetics p;
    p.alleleDB = const_cast<TAlleleDB*>(&sample.alleles);
    p.phenotypes = sample.phenotypes;
    p.sampleSize = 400;
    p.comp_gam_phase_EM(s);
    benchmark::DoNotOptimize(p.haploDB.count());
  }
}
BENCHMARK(em)->Arg(0)->Arg(20)->ArgName("replicates")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
