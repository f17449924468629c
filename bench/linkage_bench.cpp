// Cost of the likelihood-ratio linkage test of unphased genotypes with the
// default settings: 100 individuals at 10 loci of 5 alleles (45 pairs), each
// pair a two-start EM on the observed data and on 1,023 permuted data sets.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

#include "bench_digest.h"
#include "config/settings.h"
#include "core/random.h"
#include "input/alldb.h"
#include "population/popgen.h"

namespace {

constexpr int kLoci = 10;
constexpr int kAlleles = 5;
constexpr int kIndividuals = 100;

struct Sample {
  TAlleleDB alleles;
  PopGenetics p;
  Sample() {
    for (int l = 0; l < kLoci; ++l)
      for (int a = 0; a < kAlleles; ++a) alleles.InsertAllPos(l, my_string(std::to_string(a).c_str()), 0.0);
    p.name = "bench";
    p.alleleDB = &alleles;
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
    p.profile.MissingData = '?';
    // Chromosomes from a few founder haplotypes with some mutation: some
    // pairs linked, none monomorphic.
    std::mt19937 rng(2024);
    int founders[8][kLoci];
    for (auto& f : founders)
      for (int& a : f) a = static_cast<int>(rng() % kAlleles);
    for (int i = 0; i < kIndividuals; ++i) {
      auto* r = new TPhenotype(my_string(std::to_string(i).c_str()), 1.0);
      for (int c = 0; c < 2; ++c) {
        const int* f = founders[rng() % 8];
        TPopHaplotype h(' ');
        for (int l = 0; l < kLoci; ++l)
          h.alleles.Add(alleles(l, rng() % 4 == 0 ? static_cast<int>(rng() % kAlleles) : f[l]));
        r->set_pseudo_hapl(h, c);
      }
      p.phenotypes.items.Add(r);
    }
    p.compare_phenotypes();
  }
};

void all_pairs(benchmark::State& state) {
  Sample sample;
  settings s;
  s.stop_requested = 0;
  s.PrintFlagHistogramLD = 0;
  long seed = -17;
  ran3(&seed);
  double digest = 0.0;
  for (auto _ : state) {
    std::ostringstream out;
    sample.p.calc_all_link_dis(out, sample.p.phenotypes, s, s.InitialConditionsEM, 1000, s.MaximumNumOfIterationsEM,
                               s.EpsilonValue);
    digest = bench_digest(out.str());
  }
  // The same for two builds when their results are.
  state.counters["digest"] = digest;
}
BENCHMARK(all_pairs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
