// Cost of the conventional EM pass of a sample: 50 random starts on 200
// unphased individuals at 10 loci of 4 alleles, with its tables, alone and
// with a parametric bootstrap of 20 replicates (each a random sample of 200
// individuals from the estimate, estimated again from 10 starts); and the
// same pass on a sample of many loci (below).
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

// The conventional pass on a copy of the records, with the given number of
// iterations per start and of bootstrap replicates.
void conventional_pass(benchmark::State& state, const TAlleleDB& alleles, const TPhenDB& records,
                       double sampleSize, int iterations, int replicates) {
  settings s;
  s.result_stream = nullptr;  // the tables are formatted and dropped
  s.stop_requested = 0;
  s.ComputeAllHaplotypesEM = 1;
  s.InitialConditionsEM = 50;
  s.MaximumNumOfIterationsEM = iterations;
  s.EpsilonValue = 1e-7;
  s.NumBootstrapReplicatesEM = replicates;
  long seed = -1;
  ran3(&seed);
  for (auto _ : state) {
    PopGenetics p;
    p.alleleDB = const_cast<TAlleleDB*>(&alleles);
    p.phenotypes = records;
    p.sampleSize = sampleSize;
    p.comp_gam_phase_EM(s);
    benchmark::DoNotOptimize(p.phenotypes.count());
  }
}

void em(benchmark::State& state) {
  const Sample sample;
  conventional_pass(state, sample.alleles, sample.phenotypes, 400, 1000, static_cast<int>(state.range(0)));
}
BENCHMARK(em)->Arg(0)->Arg(20)->ArgName("replicates")->Unit(benchmark::kMillisecond)->Iterations(1);

// A microsatellite sample of 50 diploids at 20 loci of six alleles of unequal
// frequencies (heterozygosity about 0.77): some 2^16 phasings per individual,
// millions of haplotypes. The pass with no iteration costs what surrounds the
// iterations (enumeration, random starts, likelihoods, tables); the pass with
// up to 1000 iterations per start adds the iterations' own cost.
struct ManyLoci {
  static constexpr int kLoci = 20;
  TAlleleDB alleles;
  TPhenDB phenotypes;
  ManyLoci() {
    const int sizes[6] = {100, 102, 104, 106, 108, 110};
    const double cumulative[6] = {0.35, 0.60, 0.75, 0.85, 0.95, 1.0};
    for (int l = 0; l < kLoci; ++l)
      for (int size : sizes) alleles.InsertAllPos(l, my_string(std::to_string(size).c_str()), 1.0);
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 50; ++i) {
      auto* p = new TPhenotype(my_string(std::to_string(i).c_str()), 1.0);
      for (int c = 0; c < 2; ++c) {
        TPopHaplotype h(' ');
        for (int l = 0; l < kLoci; ++l) {
          const double x = u(rng);
          int a = 0;
          while (x >= cumulative[a]) ++a;
          h.alleles.Add(alleles(l, a));
        }
        p->set_pseudo_hapl(h, c);
      }
      phenotypes.items.Add(p);
    }
  }
};

void em_many_loci(benchmark::State& state) {
  const ManyLoci sample;
  conventional_pass(state, sample.alleles, sample.phenotypes, 100, static_cast<int>(state.range(0)), 0);
}
BENCHMARK(em_many_loci)->Arg(0)->Arg(1000)->ArgName("iterations")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
