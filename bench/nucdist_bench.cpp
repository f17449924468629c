// Cost of a sample's inter-haplotype distance matrix: 100 sequences of
// 10,000 sites, each distinct pair compared once.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/recmat.h"
#include "stats/nucdist.h"

namespace {

constexpr int num_sequences = 100;
constexpr int num_sites = 10000;

// Sequences drawn around one ancestor: about 2 % of sites changed per
// sequence, with a sprinkle of gaps, missing data and ambiguity codes.
std::vector<std::string> make_sequences() {
  std::mt19937 rng(20240601);
  const char bases[] = "ACGT";
  const char rare[] = "-?NRY";
  std::string ancestor(num_sites, 'A');
  for (char& c : ancestor) c = bases[rng() % 4];
  std::vector<std::string> seqs(num_sequences, ancestor);
  for (std::string& s : seqs)
    for (char& c : s) {
      const unsigned r = rng() % 1000;
      if (r < 20)
        c = bases[rng() % 4];
      else if (r < 22)
        c = rare[rng() % 5];
    }
  return seqs;
}

void distance_matrix(benchmark::State& state) {
  const std::vector<std::string> seqs = make_sequences();
  const std::vector<std::string_view> views(seqs.begin(), seqs.end());
  const std::vector<int> usable(num_sites, 1);
  DnaDistanceSettings settings;
  settings.method = static_cast<int>(state.range(0));
  settings.composition.freq = {0.25, 0.25, 0.25, 0.25};
  settings.composition.gcFraction = 0.5;
  RectMat m(num_sequences, num_sequences);
  for (auto _ : state) {
    const EncodedSequences enc(views, usable, '?');
    int maxDistance = 0;
    benchmark::DoNotOptimize(dna_distance_matrix(enc, settings, 1.0, m, maxDistance));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * num_sequences * (num_sequences - 1) / 2);
}

}  // namespace

// Number of differences, Kimura 2P and Tamura-Nei.
BENCHMARK(distance_matrix)
    ->Arg(dist_differences)
    ->Arg(dist_kimura_2p)
    ->Arg(dist_tamura_nei)
    ->Unit(benchmark::kMillisecond);
