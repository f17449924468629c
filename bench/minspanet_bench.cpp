// The spanning network of 2,000 OTUs with integer distances: many ties, so
// many alternative links to verify by walks over the printing tree.
#include <benchmark/benchmark.h>

#include <random>

#include "distances/minspanet.h"

static void BM_SpanningNetworkIntegerDistances(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RectMat m(n, n);
  m.allocate_matrix();
  std::mt19937 rng(2000);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) m(i, j) = static_cast<double>(1 + rng() % 8);
  long alternatives = 0;
  for (auto _ : state) {
    TMinSpaNet net(&m);
    net.MakeNetwork();
    alternatives = 0;
    for (const auto& l : net.alternativeLinks) alternatives += static_cast<long>(l.size());
    benchmark::DoNotOptimize(alternatives);
  }
  state.counters["alternative_links"] = static_cast<double>(alternatives);
}
BENCHMARK(BM_SpanningNetworkIntegerDistances)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
