/*
 * Checks the allele frequency helpers against values worked by hand, then a tally that merges keys
 * under a caller's own equality.
 */
#include "population/allfreq.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(AlleleFrequencies, PureHelpers) {
  // The values fit sqrt(p(1 - p) / (n - 1)), as 0.75 with 4 gives sqrt(0.1875 / 3) = 0.25; a
  // single copy divides by 1, not 0.
  EXPECT_DOUBLE_EQ(frequency_sd(0.5, 1), 0.5);
  EXPECT_DOUBLE_EQ(frequency_sd(0.5, 2), 0.5);
  EXPECT_DOUBLE_EQ(frequency_sd(0.75, 4), 0.25);
  EXPECT_DOUBLE_EQ(frequency_sd(1.0, 10), 0.0);
  // Half is added, then the fraction dropped toward zero: -3.7 gives -3.2, hence -3.
  const std::vector<std::pair<const char*, int>> sizes = {
      {"12.4", 12}, {"12.6", 13}, {"100", 100}, {"abc", 0}, {"-3.7", -3}, {"inf", 0}, {"1e30", INT_MAX}};
  for (const auto& [name, size] : sizes) EXPECT_EQ(allele_size(name), size) << name;
  EXPECT_TRUE(allele_has_copies("A", '?', false, true));
  EXPECT_TRUE(allele_has_copies("-", '?', false, true));
  EXPECT_FALSE(allele_has_copies("?", '?', false, false));
  EXPECT_FALSE(allele_has_copies("N", '?', false, true));
  EXPECT_TRUE(allele_has_copies("N", '?', false, false));  // not an ambiguity code outside DNA
  EXPECT_TRUE(allele_has_copies("N", '?', true, true));
}

TEST(AlleleFrequencies, DistinctItemsInOrderOfFirstAppearance) {
  DistinctTally<int, double> t;
  auto same = [](int a, int b) { return a % 10 == b % 10; };
  // 13 joins 3 (1 + 0.5) and 21 joins 1 (2 + 1.5); the first key seen is kept.
  for (auto [k, w] : std::vector<std::pair<int, double>>{{3, 1.0}, {1, 2.0}, {13, 0.5}, {21, 1.5}}) t.add(k, w, same);
  EXPECT_EQ(t.keys, (std::vector<int>{3, 1}));
  EXPECT_EQ(t.counts, (std::vector<double>{1.5, 3.5}));
  EXPECT_EQ(t.total, 5.0);
}

}  // namespace
