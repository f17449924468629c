// Cost of the haplotype key's classes (first_fit_classes) on copies of 4
// distinct 1,000-site sequences, 8,000 and 20,000 of them, with 5 % or 30 %
// of their symbols missing ("?"), and of the telling sites that the sums
// over pairs look for (difference_rows) on 500 sequences of 100,000 sites
// with 30 % missing, where no two share a row.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "stats/nucdist.h"
#include "stats/zerodist.h"

namespace {

// `n` copies of `distinct` sequences of `sites` sites, each differing from
// a reference at 3 % of its sites, with `missing` % of the symbols "?".
std::vector<std::string> copies(int n, int distinct, int sites, int missing) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> base(0, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string reference(static_cast<std::size_t>(sites), 'A');
  for (char& c : reference) c = "ACGT"[base(rng)];
  std::vector<std::string> pool(static_cast<std::size_t>(distinct), reference);
  for (std::string& s : pool)
    for (char& c : s)
      if (percent(rng) < 3) c = "ACGT"[base(rng)];
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string s = pool[static_cast<std::size_t>(i % distinct)];
    for (char& c : s)
      if (percent(rng) < missing) c = '?';
    out.push_back(std::move(s));
  }
  return out;
}

void BM_FirstFitClassesOfCopies(benchmark::State& state) {
  const std::vector<std::string> texts = copies(static_cast<int>(state.range(0)), 4, 1000, static_cast<int>(state.range(1)));
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::vector<int> usable(1000, 1);
  const SymbolDifferences differ = dna_symbol_differences(dist_differences, {});
  for (auto _ : state) benchmark::DoNotOptimize(first_fit_classes(views, usable, differ));
}
BENCHMARK(BM_FirstFitClassesOfCopies)->Args({8000, 5})->Args({8000, 30})->Args({20000, 5})->Args({20000, 30})->Unit(benchmark::kMillisecond);

void BM_DifferenceRowsMissingData(benchmark::State& state) {
  const std::vector<std::string> texts = copies(500, 500, 100000, 30);
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::vector<int> usable(100000, 1);
  const SymbolDifferences differ = dna_symbol_differences(dist_differences, {});
  for (auto _ : state) benchmark::DoNotOptimize(difference_rows(views, usable, differ));
}
BENCHMARK(BM_DifferenceRowsMissingData)->Unit(benchmark::kMillisecond);

// Made for every sample's sums over pairs under a count of differences.
void BM_DnaSymbolDifferences(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dna_symbol_differences(dist_differences, {}));
}
BENCHMARK(BM_DnaSymbolDifferences)->Unit(benchmark::kMicrosecond);

}  // namespace
