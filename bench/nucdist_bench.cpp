// Cost of a sample's inter-haplotype distance matrix: 100 sequences of
// 10,000 sites, each distinct pair compared once, packing included. The
// data: a sprinkle of gaps, missing data and ambiguity codes; or 10 % or 30 %
// of the characters missing; or 5 % ambiguity codes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/recmat.h"
#include "stats/nucdist.h"
#include "stats/nucpack.h"

namespace {

constexpr int num_sequences = 100;
constexpr int num_sites = 10000;

enum Data { sprinkled, missing10, missing30, ambiguous5 };

// Sequences drawn around one ancestor: about 2 % of sites changed per
// sequence, then the data's other symbols.
std::vector<std::string> make_sequences(Data data) {
  std::mt19937 rng(20240601);
  const char bases[] = "ACGT";
  const char rare[] = "-?NRY";
  const char codes[] = "RYMKSWHBVDN";
  std::string ancestor(num_sites, 'A');
  for (char& c : ancestor) c = bases[rng() % 4];
  std::vector<std::string> seqs(num_sequences, ancestor);
  for (std::string& s : seqs)
    for (char& c : s) {
      const unsigned r = rng() % 1000;
      if (r < 20) c = bases[rng() % 4];
      switch (data) {
        case sprinkled:
          if (r >= 20 && r < 22) c = rare[rng() % 5];
          break;
        case missing10:
          if (rng() % 10 == 0) c = '?';
          break;
        case missing30:
          if (rng() % 10 < 3) c = '?';
          break;
        case ambiguous5:
          if (rng() % 20 == 0) c = codes[rng() % 11];
          break;
      }
    }
  return seqs;
}

void distance_matrix(benchmark::State& state) {
  const std::vector<std::string> seqs = make_sequences(static_cast<Data>(state.range(1)));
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

// Number of differences, Kimura 2P and Tamura-Nei on the sprinkled data;
// the number of differences on the others.
BENCHMARK(distance_matrix)
    ->ArgNames({"method", "data"})
    ->Args({dist_differences, sprinkled})
    ->Args({dist_kimura_2p, sprinkled})
    ->Args({dist_tamura_nei, sprinkled})
    ->Args({dist_differences, missing10})
    ->Args({dist_differences, missing30})
    ->Args({dist_differences, ambiguous5})
    ->Unit(benchmark::kMillisecond);
