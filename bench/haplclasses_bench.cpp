// Cost of finding the rows of a distance matrix that lie at distance 0 and
// the rows alike (ZeroDistances::among), on the stored matrix of 4,000 and
// 8,000 haplotypes drawn from a quarter as many distinct ones (20 loci of
// 20 alleles, the distance being the number of loci that differ), each row
// followed by its copies a quarter of the matrix apart.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/trimat.h"
#include "population/haplclasses.h"

namespace {

struct World {
  TriMat matrix{0};
  std::vector<int> rows;
};

World make_world(int n) {
  const int distinct = n / 4;
  const int loci = 20;
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> allele(0, 19);
  std::vector<std::vector<int>> pool(static_cast<std::size_t>(distinct), std::vector<int>(loci));
  for (auto& h : pool)
    for (int& a : h) a = allele(rng);
  World w;
  w.matrix.create(n);
  for (int i = 0; i < n; ++i) {
    const auto& a = pool[static_cast<std::size_t>(i % distinct)];
    for (int j = 0; j < i; ++j) {
      const auto& b = pool[static_cast<std::size_t>(j % distinct)];
      int d = 0;
      for (int l = 0; l < loci; ++l) d += a[static_cast<std::size_t>(l)] != b[static_cast<std::size_t>(l)];
      w.matrix(i, j) = d;
    }
    w.rows.push_back(i);
  }
  return w;
}

void BM_ZeroDistancesAmong(benchmark::State& state) {
  const World w = make_world(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const ZeroDistances zero = ZeroDistances::among(w.matrix, w.rows);
    benchmark::DoNotOptimize(zero.groups());
  }
}
BENCHMARK(BM_ZeroDistancesAmong)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
