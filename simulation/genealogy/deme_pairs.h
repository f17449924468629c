// Pairs of lineages per deme of a structured genealogy. A coalescence falls
// in a deme with probability proportional to its pairs k(k - 1)/2; the
// counts are kept in a Fenwick tree so that drawing the deme, and updating
// it after a coalescence or a migration, costs O(log demes) however many
// demes the model has.
#pragma once

#include <cstdint>
#include <vector>

class DemePairs {
public:
  // `demes` demes without pairs.
  void reset(int demes);
  // The deme's count becomes `pairs`.
  void set(int deme, std::int64_t pairs);
  std::int64_t pairs(int deme) const { return value_[static_cast<std::size_t>(deme)]; }
  std::int64_t total() const { return total_; }
  int size() const { return static_cast<int>(value_.size()); }
  // With the pairs numbered deme after deme, the deme holding pair
  // floor(u total) for u in [0, 1); a u at or past 1 gives the last deme
  // holding pairs. Only demes with pairs are ever drawn; -1 when there are
  // none.
  int pick(double u) const;

private:
  std::vector<std::int64_t> tree_;   // Fenwick sums, 1-based
  std::vector<std::int64_t> value_;  // pairs per deme
  std::int64_t total_ = 0;
  int topBit_ = 0;                   // highest power of two not above the size
};
