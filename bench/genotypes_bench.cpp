// Cost of enumerating the compatible genotypes of a sample before an EM:
// 200 unphased individuals at 10 loci of 4 alleles, plain and with a
// recessive allele (every homozygous-looking locus may hide it).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "input/alldb.h"
#include "phase/pheno.h"

namespace {

constexpr int num_individuals = 200;
constexpr int num_loci = 10;
constexpr int num_alleles = 4;

struct Sample {
  TAlleleDB alleles;
  TPhenDB phenotypes;
  Sample() {
    for (int l = 0; l < num_loci; ++l)
      for (int a = 0; a <= num_alleles; ++a) alleles.InsertAllPos(l, my_string(std::to_string(a).c_str()), 1.0);
    std::mt19937 rng(20261214);
    for (int i = 0; i < num_individuals; ++i) {
      auto* p = new TPhenotype(my_string(std::to_string(i).c_str()), 1.0);
      for (int c = 0; c < 2; ++c) {
        TPopHaplotype chromosome(' ');
        for (int l = 0; l < num_loci; ++l) chromosome.alleles.Add(alleles(l, 1 + static_cast<int>(rng() % num_alleles)));
        p->set_pseudo_hapl(chromosome, c);
      }
      phenotypes.items.Add(p);
    }
  }
};

void build_genotypes(benchmark::State& state) {
  const Sample sample;
  const int recessive = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TPhenDB copy(sample.phenotypes);
    TPopHaploDB set;
    copy.build_all_genotypes(set, const_cast<TAlleleDB*>(&sample.alleles), recessive);
    benchmark::DoNotOptimize(set.count());
  }
}
BENCHMARK(build_genotypes)->Arg(0)->Arg(1)->ArgName("recessive")->Unit(benchmark::kMillisecond);

}  // namespace
