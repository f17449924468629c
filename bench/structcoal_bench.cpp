// Structured genealogies as the scan of loci under selection draws them:
// 1,000 trees of 10 samples of 100 gene copies per iteration.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/random.h"
#include "simulation/genealogy/genealgy.h"

namespace {

constexpr int kTrees = 1000;

void BM_IslandTrees(benchmark::State& state) {
  long seed = -17;
  ran3(&seed);
  TTree tree;
  const std::vector<int> samples(10, 100);
  for (auto _ : state) {
    for (int t = 0; t < kTrees; ++t) {
      tree.build_island_tree(samples, 0.1, 100);
      benchmark::DoNotOptimize(tree.root()->time);
    }
  }
}
BENCHMARK(BM_IslandTrees)->Unit(benchmark::kMillisecond);

// A mean FST near 0 (1e-6: N m of some 4e5 per lineage): 1,000 trees of
// 1, 3 and 2 gene copies in 5 demes.
void BM_IslandTreesNearZeroFst(benchmark::State& state) {
  long seed = -17;
  ran3(&seed);
  TTree tree;
  const std::vector<int> samples = {1, 3, 2};
  for (auto _ : state) {
    for (int t = 0; t < kTrees; ++t) {
      tree.build_island_tree(samples, 1e-6, 5);
      benchmark::DoNotOptimize(tree.root()->time);
    }
  }
}
BENCHMARK(BM_IslandTreesNearZeroFst)->Unit(benchmark::kMillisecond);

void BM_HierarchicalTrees(benchmark::State& state) {
  long seed = -17;
  ran3(&seed);
  TTree tree;
  // Ten samples in two groups of the structure.
  const std::vector<std::vector<int>> groups = {std::vector<int>(5, 100), std::vector<int>(5, 100)};
  for (auto _ : state) {
    for (int t = 0; t < kTrees; ++t) {
      tree.build_hierarchical_tree(groups, 0.1, 0.05, 100, 10);
      benchmark::DoNotOptimize(tree.root()->time);
    }
  }
}
BENCHMARK(BM_HierarchicalTrees)->Unit(benchmark::kMillisecond);

}  // namespace
