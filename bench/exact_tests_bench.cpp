// Cost of the Markov-chain exact tests with their default chains: the
// Hardy-Weinberg test of one 20-allele locus and of 10 loci of 8 alleles in
// 200 individuals (1,000,000 steps after 100,000 per locus), and the linkage
// test of every pair of 20 polymorphic haplotypic loci (190 pairs of
// 100,000 steps after 1000).
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "population/popgen.h"

namespace {

// 200 individuals at `loci` loci of `alleles` alleles, allele frequencies uneven.
struct GenotypicSample {
  // Declared before `p` so that it is destroyed after it: the haplotypes held in `p` are built
  // from alleles looked up here.
  TAlleleDB db;
  PopGenetics p;
  GenotypicSample(int loci, int alleles) {
    p.profile.MissingData = '?';
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
    for (int l = 0; l < loci; ++l)
      for (int a = 0; a < alleles; ++a) db.InsertAllPos(l, my_string(std::to_string(a).c_str()), 1.0);
    std::mt19937 rng(12345);
    // Value k has probability 0.25 * 0.75^k, so allele 0 leads with about a quarter of the draws;
    // the modulo below folds the tail back, a draw of 9 at 8 alleles becoming allele 1.
    std::geometric_distribution<int> pick(0.25);
    for (int i = 0; i < 200; ++i) {
      auto* g = new TPhenotype(my_string("g"), 1.0);
      for (int c = 0; c < 2; ++c) {
        TPopHaplotype h(' ');
        for (int l = 0; l < loci; ++l) h.alleles.Add(db(l, pick(rng) % alleles));
        g->set_pseudo_hapl(h, c);
      }
      p.phenotypes.items.Add(g);
    }
  }
};

settings chain_settings() {
  settings s;
  s.stop_requested = 0;
  s.MarkovChainDememorisationStepsHW = 100000;
  s.MarkovChainDememorisationStepsLD = 1000;
  return s;
}

void hw_test(benchmark::State& state) {
  GenotypicSample sample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  settings s = chain_settings();
  // A negative seed makes ran3 restart its stream. This happens once, before the timed loop, so
  // later iterations continue the stream and run different chains.
  long seed = -1;
  ran3(&seed);
  for (auto _ : state) {
    for (int l = 0; l < state.range(0); ++l) {
      std::array<int, 2> d{0, l};
      double cleared = 0.0;
      double sd = 0.0;
      long steps = 0;
      benchmark::DoNotOptimize(sample.p.make_hw_test2(1000000, cleared, s, steps, d, sd));
    }
  }
}
// Each pair is loci, then alleles per locus, matching range(0) and range(1).
BENCHMARK(hw_test)->Args({1, 20})->Args({10, 8})->Unit(benchmark::kMillisecond);

void ld_test(benchmark::State& state) {
  constexpr int loci = 20;
  TAlleleDB db;
  Haplo_DB list;
  PopGenetics p;
  p.name = "bench";
  p.profile.MissingData = '?';
  std::mt19937 rng(777);
  for (int h = 0; h < 60; ++h) {
    auto* def = new HaploDef;
    def->id = std::to_string(h).c_str();
    for (int l = 0; l < loci; ++l) {
      const my_string name(rng() % 3 == 0 ? "T" : "C");
      double one = 1.0;
      // The allele has to be in `db` before the lookup on the next line; the same name comes back
      // at a locus for many haplotypes.
      db.InsertAllPos(l, name, one);
      def->haplovect.Add(db(l, name));
    }
    list.add(def);
    // The list and the population share this one definition. The count is 1 to 4, so the 60
    // haplotypes stand for 60 to 240 copies.
    p.haplotypes.Add(new PHaploDef{def, 1 + static_cast<int>(rng() % 4)});
  }
  // Flags every locus as polymorphic by hand, which gives 20 * 19 / 2 = 190 pairs.
  p.polymorphicLoci.assign(loci, 1);
  settings s = chain_settings();
  s.MakeExactTestLD = 1;
  s.SignificanceLevelLD = 0.05;
  s.ld_histogram_file = (std::filesystem::temp_directory_path() / "exact_tests_bench_ld_dis.xl").string().c_str();
  long seed = -2;
  ran3(&seed);
  for (auto _ : state) {
    // A new stream per iteration keeps the output from piling up across iterations.
    std::ostringstream doc;
    p.calc_all_gam_des(doc, 100000, s);
    benchmark::DoNotOptimize(doc.str().size());
  }
  std::filesystem::remove(s.ld_histogram_file.str());
}
BENCHMARK(ld_test)->Unit(benchmark::kMillisecond);

}  // namespace
