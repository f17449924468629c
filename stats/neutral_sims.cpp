#include "stats/neutral_sims.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "stats/sentinels.h"

// Hudson, Oxford Surveys in Evolutionary Biology 7 (1990): null distributions from coalescent samples.

namespace {

double difference_weight(int a, int b, StateDifferenceWeights w) {
  const bool transition = a >= 0 && a <= 3 && b >= 0 && b <= 3 && a / 2 == b / 2;
  const double weight = transition ? w.transition : w.transversion;
  return weight > 0 ? weight : 0.0;
}

// Weighted differences of all pairs of copies at one site, from the copies
// of each state.
double site_pair_differences(const std::vector<std::pair<int, long>>& states, StateDifferenceWeights w) {
  double sum = 0.0;
  for (std::size_t a = 0; a < states.size(); ++a)
    for (std::size_t b = 0; b < a; ++b)
      sum += static_cast<double>(states[a].second) * static_cast<double>(states[b].second) *
             difference_weight(states[a].first, states[b].first, w);
  return sum;
}

// Number of distinct rows: rows are sorted by a hash of their states, and
// only rows of equal hash are compared.
int distinct_rows(int numRows, std::size_t width, std::span<const int> rows) {
  auto row = [&](int t) { return rows.subspan(static_cast<std::size_t>(t) * width, width); };
  std::vector<std::pair<std::uint64_t, int>> keyed;
  keyed.reserve(static_cast<std::size_t>(numRows));
  for (int t = 0; t < numRows; ++t) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int v : row(t)) {
      h ^= static_cast<std::uint32_t>(v);
      h *= 0xbf58476d1ce4e5b9ULL;
      h ^= h >> 31;
    }
    keyed.emplace_back(h, t);
  }
  std::sort(keyed.begin(), keyed.end());
  int distinct = 0;
  for (std::size_t i = 0; i < keyed.size();) {
    std::size_t end = i;
    while (end < keyed.size() && keyed[end].first == keyed[i].first) ++end;
    // Within one hash, a row is new unless an earlier row of the run equals it.
    for (std::size_t a = i; a < end; ++a) {
      bool seen = false;
      for (std::size_t b = i; b < a && !seen; ++b) {
        const auto ra = row(keyed[a].second);
        const auto rb = row(keyed[b].second);
        seen = std::equal(ra.begin(), ra.end(), rb.begin());
      }
      if (!seen) ++distinct;
    }
    i = end;
  }
  return distinct;
}

}  // namespace

TipDiversity tip_diversity(int numTips, int numSites, std::span<const int> rows, StateDifferenceWeights w) {
  TipDiversity d;
  if (numTips <= 0 || numSites < 0 || rows.size() < static_cast<std::size_t>(numTips) * numSites) return d;
  const std::size_t width = static_cast<std::size_t>(numSites);

  // Per site: the copies of each state, then the weighted differences of
  // every pair of copies with different states.
  double pairSum = 0.0;
  std::vector<std::pair<int, long>> states;
  std::array<long, 4> nucleotides{};
  for (std::size_t s = 0; s < width; ++s) {
    // The four nucleotide states are counted in place; other states by list.
    nucleotides.fill(0);
    states.clear();
    for (int t = 0; t < numTips; ++t) {
      const int v = rows[static_cast<std::size_t>(t) * width + s];
      if (v >= 0 && v <= 3) {
        ++nucleotides[static_cast<std::size_t>(v)];
        continue;
      }
      auto it = std::find_if(states.begin(), states.end(), [v](const auto& e) { return e.first == v; });
      if (it == states.end())
        states.emplace_back(v, 1);
      else
        ++it->second;
    }
    for (int v = 0; v < 4; ++v) {
      const long copies = nucleotides[static_cast<std::size_t>(v)];
      if (copies > 0) states.emplace_back(v, copies);
    }
    if (states.size() > 1) ++d.segregatingSites;
    pairSum += site_pair_differences(states, w);
  }
  if (numTips > 1) d.meanPairwiseDiff = pairSum / (static_cast<double>(numTips) * (numTips - 1) / 2.0);
  d.numHaplotypes = distinct_rows(numTips, width, rows);
  return d;
}

void NullDistribution::add(double statistic, double observed, double theta, double companion) {
  ++used;
  if (statistic <= observed) ++atMostObserved;
  if (statistic <= 0.0) ++atMostZero;
  sumTheta += theta;
  sumThetaSquares += theta * theta;
  sumCompanion += companion;
  sumCompanionSquares += companion * companion;
}

double NullDistribution::p_value() const {
  return used > 0 ? static_cast<double>(atMostObserved) / used : not_available;
}

double NullDistribution::share_at_most_zero() const {
  return used > 0 ? static_cast<double>(atMostZero) / used : not_available;
}
