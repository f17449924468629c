#include "simulation/genealogy/deme_pairs.h"

#include <cmath>

void DemePairs::reset(int demes) {
  const std::size_t n = static_cast<std::size_t>(demes > 0 ? demes : 0);
  tree_.assign(n + 1, 0);
  value_.assign(n, 0);
  total_ = 0;
  topBit_ = 1;
  while (static_cast<std::size_t>(topBit_) * 2 <= n) topBit_ *= 2;
  if (n == 0) topBit_ = 0;
}

void DemePairs::set(int deme, std::int64_t pairs) {
  const std::int64_t change = pairs - value_[static_cast<std::size_t>(deme)];
  if (change == 0) return;
  value_[static_cast<std::size_t>(deme)] = pairs;
  total_ += change;
  for (std::size_t i = static_cast<std::size_t>(deme) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += change;
}

int DemePairs::pick(double u) const {
  if (total_ <= 0) return -1;
  // Rounding must not carry the target past the last pair.
  double scaled = std::floor(u * static_cast<double>(total_));
  if (!(scaled >= 0.0)) scaled = 0.0;
  std::int64_t target = static_cast<std::int64_t>(scaled);
  if (target >= total_) target = total_ - 1;
  // Largest prefix whose sum does not exceed target: the deme after it
  // holds the target pair.
  std::size_t position = 0;
  for (std::size_t step = static_cast<std::size_t>(topBit_); step > 0; step /= 2) {
    const std::size_t next = position + step;
    if (next < tree_.size() && tree_[next] <= target) {
      position = next;
      target -= tree_[next];
    }
  }
  return static_cast<int>(position);
}
