#include "stats/copypairs.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/haplotypes.h"

namespace {

// Three haplotypes of 2, 1 and 3 copies at distances d(1, 0) = 1.5,
// d(2, 0) = 70000.25 and d(2, 1) = -1. Weighted sum: 2 x 1 x 1.5 +
// 3 x 2 x 70000.25 - 3 x 1 x 1 = 420001.5. Classes: 1 + 3 pairs of like
// copies at 0, 2 pairs at 1, 6 at 70000 (beyond the dense classes); the
// negative distance counts in none. Fed row by row or read off a matrix.
TEST(CopyPairSums, RowByRowOrFromAMatrix) {
  vs_test::HaplotypeList h{{"A", 2}, {"C", 1}, {"G", 3}};
  RectMat m(3, 3);
  m(1, 0) = 1.5;
  m(2, 0) = 70000.25;
  m(2, 1) = -1.0;
  m(0, 1) = 99.0;  // standard deviations above the diagonal are not read
  CopyPairSums rows;
  const std::vector<int> copies = gene_copies_of(h.list());
  rows.add_row(copies, 0, {}, 0.0);
  rows.add_row(copies, 1, std::vector<double>{1.5}, 0.0);
  rows.add_row(copies, 2, std::vector<double>{70000.25, -1.0}, 0.0);
  for (const CopyPairSums& s : {rows, copy_pair_sums(h.list(), m)}) {
    EXPECT_EQ(s.weightedSum, 420001.5);
    EXPECT_EQ(s.mismatch(2), (std::vector<int>{4, 2, 0, 0, 0}));
    const std::vector<int> wide = s.mismatch(35000);
    ASSERT_EQ(wide.size(), 70001u);
    EXPECT_EQ(wide[0], 4);
    EXPECT_EQ(wide[1], 2);
    EXPECT_EQ(wide[70000], 6);
  }
}

}  // namespace
