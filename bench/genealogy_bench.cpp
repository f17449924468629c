// Coalescent genealogies rebuilt in place, as the simulations of the
// neutrality tests do for every replicate.
#include <benchmark/benchmark.h>

#include "core/random.h"
#include "simulation/genealogy/genealgy.h"

namespace {

void BM_ConstantSizeTree(benchmark::State& state) {
  long seed = -17;
  ran3(&seed);
  TTree tree;
  tree.allocate_tree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tree.build_tree();
    benchmark::DoNotOptimize(tree.root()->time);
  }
}
BENCHMARK(BM_ConstantSizeTree)->Arg(20)->Arg(100)->Arg(1000);

void BM_RangeExpansionTree(benchmark::State& state) {
  long seed = -17;
  ran3(&seed);
  TTree tree;
  tree.allocate_tree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tree.build_tree_range_exp(0.5, 2.0);
    benchmark::DoNotOptimize(tree.root()->time);
  }
}
BENCHMARK(BM_RangeExpansionTree)->Arg(20)->Arg(100)->Arg(1000);

}  // namespace
