// Test support for the expansion fits: mismatch counts that follow a
// model's expected shares.
#pragma once

#include <cmath>
#include <vector>

namespace vs_test {

// round(pairs · share(i)) for the classes from 0 on, up to the last class
// with a count (at most 499 classes).
template <class Share>
std::vector<int> model_counts(double pairs, Share share) {
  std::vector<int> counts;
  for (int i = 0; i < 499; ++i) counts.push_back(static_cast<int>(std::lround(pairs * share(i))));
  while (counts.size() > 1 && counts.back() == 0) counts.pop_back();
  return counts;
}

}  // namespace vs_test
