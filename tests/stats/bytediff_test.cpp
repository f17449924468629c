#include "stats/bytediff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Every differing place, once and in order, for lengths around the 8- and
// 32-symbol steps and differences at their edges.
TEST(ForEachDifferingByte, FindsEachDifferenceInOrder) {
  std::mt19937 rng(99);
  for (std::size_t n : {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::string a(n, 'A');
      for (char& c : a) c = "ACGT"[rng() % 4];
      std::string b = a;
      std::vector<std::size_t> expected;
      for (std::size_t j = 0; j < n; ++j)
        if (rng() % 6 == 0 || j == 0 || j + 1 == n || j % 32 == 31) {
          if (trial % 2 == 0 && j % 3 != 0) continue;
          b[j] = b[j] == 'T' ? 'A' : 'T';
          expected.push_back(j);
        }
      std::vector<std::size_t> found;
      for_each_differing_byte(a.data(), b.data(), n, [&](std::size_t j) { found.push_back(j); });
      ASSERT_EQ(found, expected) << n << " " << trial;
    }
  }
}
