// Haplotype and allele frequencies of one sample: equal items grouped in
// order of first appearance with their summed counts, and the sampling
// standard deviation of a frequency.
// Frequencies and their sampling variance: Weir (1996), Genetic Data Analysis II, ch. 2.
#pragma once

#include <string_view>
#include <vector>

// Distinct items in order of first appearance, each with its summed weight.
template <class Key, class Weight>
struct DistinctTally {
  std::vector<Key> keys;
  std::vector<Weight> counts;
  Weight total{};

  // Adds w to the first key equal to k (by `same`), or appends k.
  template <class Same>
  void add(const Key& k, Weight w, Same same) {
    total += w;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (same(keys[i], k)) {
        counts[i] += w;
        return;
      }
    }
    keys.push_back(k);
    counts.push_back(w);
  }
  std::size_t size() const { return keys.size(); }
};

// Standard deviation of a frequency p in a sample of n gene copies:
// sqrt(p (1 - p)) / D with D = sqrt(n - 1), or 1 when n - 1 is below 1.
double frequency_sd(double p, double n);
