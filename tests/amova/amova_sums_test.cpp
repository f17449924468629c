// The index vector, the counts and the sums of squared distances of an
// analysis, against sums taken over every pair of gene copies.
#include <gtest/gtest.h>

#include <vector>

#include "amova_world.h"
#include "support/log_fixture.h"

namespace {

using vs_test::AmovaWorld;

// Squared distances with a non-zero diagonal, so that pairs of copies of the
// same haplotype count as well.
double distance(int a, int b) { return a == b ? 0.25 * (a + 1) : 1.0 + a * a + 2.0 * b; }

// Symmetric form of distance(): the larger index goes first, because the two orders differ and
// AmovaWorld fills its matrix for a >= b. distance(3, 0) is 10, while distance(0, 3) would be 7.
double d(int a, int b) { return a >= b ? distance(a, b) : distance(b, a); }

// Starting j after i takes each unordered pair of copies once, pairs of the same haplotype
// included: {2, 2} gives d(2, 2) = 0.75. A sample with fewer than two copies gives 0.
double brute_within(const std::vector<int>& x) {
  double s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = i + 1; j < x.size(); ++j) s += d(x[i], x[j]);
  return s;
}

double brute_between(const std::vector<int>& x, const std::vector<int>& y) {
  double s = 0.0;
  for (int a : x)
    for (int b : y) s += d(a, b);
  return s;
}

// Sizes 6, 2, 4 and 4 make 16 copies, 8 in each group. Two samples hold a single haplotype, so
// their within sums come from the diagonal alone: 0.75 for {2, 2} and 6 x 1.0 for {3, 3, 3, 3}.
const std::vector<AmovaWorld::Group> kGroups = {
    {{0, 0, 1, 3, 3, 3}, {2, 2}},
    {{4, 1, 0, 4}, {3, 3, 3, 3}},
};

TEST(AmovaSums, PairSumsWithinAndBetweenSamplesMatchAllPairsOfCopies) {
  AmovaWorld w(kGroups, 5, distance);
  Amova& a = w.prepared();
  // Flattened in group order, which is the order expected of a.populations, so that copies[i] and
  // populations[i] are the same sample.
  std::vector<std::vector<int>> copies;
  for (const auto& g : kGroups)
    for (const auto& c : g) copies.push_back(c);
  ASSERT_EQ(a.populations.size(), copies.size());
  EXPECT_EQ(a.totalGeneCopies, 16.0);
  EXPECT_EQ(a.groupSizes, (std::vector<double>{8.0, 8.0}));

  a.compute_SSDP();
  double all = 0.0;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    Population& p = *a.populations[i];
    EXPECT_DOUBLE_EQ(a.popPairSums(int(i), int(i)), brute_within(copies[i])) << i;
    // Dividing the sum over pairs by the number of copies gives the sum of squares: 0.75 / 2 =
    // 0.375 for {2, 2}. The stored field and the value computed from the matrix must both agree
    // with it.
    EXPECT_DOUBLE_EQ(p.ssdWithinPerCopy, brute_within(copies[i]) / copies[i].size()) << i;
    EXPECT_DOUBLE_EQ(p.SSDWP_div_freq(w.matrix), brute_within(copies[i]) / copies[i].size()) << i;
    all += brute_within(copies[i]);
    for (std::size_t j = i + 1; j < copies.size(); ++j) {
      EXPECT_DOUBLE_EQ(a.popPairSums(int(i), int(j)), brute_between(copies[i], copies[j])) << i << "," << j;
      all += brute_between(copies[i], copies[j]);
    }
  }
  // The total stays undivided here: it covers 16 x 15 / 2 = 120 pairs, 28 within samples and 92
  // between them. The division by 16 enters with ssdAG below.
  EXPECT_DOUBLE_EQ(a.compute_total_SSD(), all);

  // Groups from the population cells: within each group all its pairs, and
  // between the groups every pair of one copy of each.
  a.compute_SSDG_SSDAG();
  const std::vector<int> g0 = {0, 0, 1, 3, 3, 3, 2, 2};
  const std::vector<int> g1 = {4, 1, 0, 4, 3, 3, 3, 3};
  EXPECT_DOUBLE_EQ(a.groupPairSums(0, 0), brute_within(g0));
  EXPECT_DOUBLE_EQ(a.groupPairSums(1, 1), brute_within(g1));
  EXPECT_DOUBLE_EQ(a.groupPairSums(0, 1), brute_between(g0, g1));
  // What is left of the total sum of squares once each group's own is taken out, every sum divided
  // by its own number of copies.
  EXPECT_DOUBLE_EQ(a.ssdAG, all / 16.0 - brute_within(g0) / 8.0 - brute_within(g1) / 8.0);
  a.compute_SSDWP();
  double wp = 0.0;
  for (const auto& c : copies) wp += brute_within(c) / c.size();
  EXPECT_DOUBLE_EQ(a.ssdWP, wp);
  a.compute_SSDAP();
  // Within groups less within samples, so ssdAG, ssdAP and ssdWP add up to all / 16.
  EXPECT_DOUBLE_EQ(a.ssdAP, brute_within(g0) / 8.0 + brute_within(g1) / 8.0 - wp);
}

TEST(AmovaSums, CountsFollowTheIndexVectorAfterAReordering) {
  AmovaWorld w(kGroups, 5, distance);
  Amova& a = w.prepared();
  Population& first = *a.populations[0];
  EXPECT_EQ(first.numPresent, 3);
  // Only the first numPresent entries are compared; they list the haplotypes whose count is not
  // zero.
  EXPECT_EQ(std::vector<int>(first.presentHaplotypes.begin(), first.presentHaplotypes.begin() + 3),
            (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(first.permCounts, (std::vector<double>{2, 1, 0, 3, 0}));
  // Swap the first copy (haplotype 0) with the last (haplotype 3) and
  // redistribute: the first sample loses a 0 and gains a 3.
  std::swap(a.haplotypeIndexVector[0], a.haplotypeIndexVector[15]);
  // The index vector holds the samples end to end, so position 0 belongs to the first sample and
  // position 15 to the fourth. Counts are rebuilt from the slices, and the references taken
  // earlier must show the new values.
  a.distribute_HaplotypeIndexVector();
  EXPECT_EQ(first.permCounts, (std::vector<double>{1, 1, 0, 4, 0}));
  Population& last = *a.populations[3];
  EXPECT_EQ(last.permCounts, (std::vector<double>{1, 0, 0, 3, 0}));
  EXPECT_EQ(last.numPresent, 2);
  // The fourth slice is now {3, 3, 3, 0}: the list is in ascending order of haplotype, not in
  // order of appearance.
  EXPECT_EQ(last.presentHaplotypes[0], 0);
  EXPECT_EQ(last.presentHaplotypes[1], 3);
}

TEST(AmovaSums, WithinIndividualSumsTakeConsecutivePairs) {
  AmovaWorld w({{{0, 1, 2, 2, 3, 0}, {4, 4, 1, 3}}}, 5, distance);
  Amova& a = w.prepared(true);
  EXPECT_EQ(a.numUnits, 5.0);
  ASSERT_EQ(a.individualSSD.size(), 5u);
  // Copies 0 and 1, 2 and 3, and so on form the individuals, and pairing starts afresh in each
  // sample. The sums are 2 + 0.75 + 10 = 12.75 and 1.25 + 12 = 13.25.
  const double first = d(0, 1) + d(2, 2) + d(3, 0);
  const double second = d(4, 4) + d(1, 3);
  // A pair's sum of squares is its squared distance over its 2 copies, hence the half: 13 in all.
  // individualSSD below keeps the distances unhalved, in sample order.
  EXPECT_DOUBLE_EQ(a.compute_SSDWI(), 0.5 * (first + second));
  EXPECT_DOUBLE_EQ(a.populations[0]->ssdWithinIndividuals, 0.5 * first);
  EXPECT_DOUBLE_EQ(a.populations[1]->ssdWithinIndividuals, 0.5 * second);
  EXPECT_EQ(a.individualSSD, (std::vector<double>{d(0, 1), d(2, 2), d(3, 0), d(4, 4), d(1, 3)}));
}

TEST(AmovaSums, UniformMatrixCountsPairsOfDifferentHaplotypes) {
  AmovaWorld w({{{0, 0, 1, 2}, {1, 1}}}, 3, distance);
  // Set before the preparation. The matrix still holds the values of distance(), which would give
  // 21.25 for the first sample, so the 5 expected below shows that pairs are counted instead.
  w.matrix.matrix.uniform = 1;
  Amova& a = w.prepared();
  a.compute_SSDP();
  // {0,0,1,2}: 6 pairs, 1 of them alike. {1,1}: none different. Between:
  // the 0s, 0s and 2 against two 1s: 3 x 2.
  EXPECT_DOUBLE_EQ(a.popPairSums(0, 0), 5.0);
  EXPECT_DOUBLE_EQ(a.popPairSums(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(a.popPairSums(0, 1), 6.0);
}

class AmovaCounts : public vs_test::LogFixture {};

TEST_F(AmovaCounts, AnIndexOutsideTheMatrixIsReportedAndNotCounted) {
  Population p;
  p.name = "north";
  p.sampleSize = 5;
  p.CreatePermutationVectors(3);
  // Matrix size 3 allows indexes 0 to 2; the slices try one below and one just past the end. Four
  // of the five copies are counted, and equal counts on the second pass show that each call starts
  // from zero.
  for (const std::vector<int>& slice : {std::vector<int>{2, -1, 0, 2, 1}, std::vector<int>{2, 3, 0, 2, 1}}) {
    p.SetUpVectorsAfterPermutation(slice.data());
    EXPECT_EQ(p.permCounts, (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(p.numPresent, 3);
    EXPECT_TRUE(log_has("\nAbnormal behaviour for pop:north\nnb_gene_copies=5\n"));
    EXPECT_TRUE(log_has("\ni=1 H_vect:" + std::to_string(slice[1]) + "\n"));
  }
  EXPECT_TRUE(logged("Population::SetUpVectorsAfterPermutation", 1));
  EXPECT_TRUE(log_has(" #[ERROR # "));
  // The bad index is an ordinary error, so the loop above runs on; a MEMORY report would have
  // thrown.
  EXPECT_FALSE(log_has("MEMORY"));
}

}  // namespace
