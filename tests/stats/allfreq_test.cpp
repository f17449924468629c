/*
 * Checks the standard deviation of a frequency and a weighted tally of distinct items against
 * small hand-worked values.
 */
#include "stats/allfreq.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(AlleleFrequencies, StandardDeviationOfAFrequency) {
  // A divisor of n - 1 would be 0 here; the expected value matches a divisor of 1.
  EXPECT_DOUBLE_EQ(frequency_sd(0.5, 1), 0.5);
  EXPECT_DOUBLE_EQ(frequency_sd(0.5, 2), 0.5);
  // sqrt(0.75 * 0.25 / 3): the divisor is n - 1, not n.
  EXPECT_DOUBLE_EQ(frequency_sd(0.75, 4), 0.25);
  EXPECT_DOUBLE_EQ(frequency_sd(1.0, 10), 0.0);
}

TEST(AlleleFrequencies, DistinctItemsInOrderOfFirstAppearance) {
  DistinctTally<int, double> t;
  // Equal last digits match: 13 adds 0.5 to key 3, 21 adds 1.5 to key 1, and the first key seen
  // stays.
  auto same = [](int a, int b) { return a % 10 == b % 10; };
  for (auto [k, w] : std::vector<std::pair<int, double>>{{3, 1.0}, {1, 2.0}, {13, 0.5}, {21, 1.5}}) t.add(k, w, same);
  EXPECT_EQ(t.keys, (std::vector<int>{3, 1}));
  EXPECT_EQ(t.counts, (std::vector<double>{1.5, 3.5}));
  EXPECT_EQ(t.total, 5.0);
}

}  // namespace
