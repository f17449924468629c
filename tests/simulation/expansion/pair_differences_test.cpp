// Pairs of sequences counted by number of differing sites.
#include "simulation/expansion/pair_differences.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Tallies the rows of `seqs` into `numClasses` classes, with one tally
// kept across calls as the replicates of a bootstrap keep it.
std::vector<double> tally(const std::vector<std::vector<int>>& seqs, int numClasses, int* varying = nullptr) {
  std::vector<const int*> rows;
  for (const auto& s : seqs) rows.push_back(s.data());
  std::vector<double> classes(static_cast<std::size_t>(numClasses), 0.0);
  static PairwiseDifferences pd;
  const int v = pd.tally(rows.data(), static_cast<int>(rows.size()), static_cast<int>(seqs[0].size()),
                         classes.data(), numClasses);
  if (varying) *varying = v;
  return classes;
}

TEST(PairwiseDifferences, CountsPairsByDifferingSites) {
  // Site 1 carries four states; sites 0 and 4 never vary.
  //   a-b 1, a-c 2, a-d 3, b-c 2, b-d 3, c-d 2
  const std::vector<std::vector<int>> seqs = {
      {5, 0, 0, 0, 9}, {5, 1, 0, 0, 9}, {5, 2, 1, 0, 9}, {5, 7, 1, 1, 9}};
  int varying = 0;
  EXPECT_EQ(tally(seqs, 6, &varying), (std::vector<double>{0, 1, 3, 2, 0, 0}));
  EXPECT_EQ(varying, 3);
  // Pairs at or beyond the last class are left out.
  EXPECT_EQ(tally(seqs, 3), (std::vector<double>{0, 1, 3}));
  // Sequences without sites: all six pairs alike.
  EXPECT_EQ(tally(std::vector<std::vector<int>>(4), 2, &varying), (std::vector<double>{6, 0}));
  EXPECT_EQ(varying, 0);
}

TEST(PairwiseDifferences, ManyStatesAtOneSiteAndManySites) {
  // 300 sequences, each with its own state at site 0 (more than a byte
  // holds), and 20 further sites where sequence i carries state i % 2.
  std::vector<std::vector<int>> seqs(300, std::vector<int>(21, 0));
  for (int i = 0; i < 300; ++i) {
    seqs[i][0] = i;
    for (int s = 1; s < 21; ++s) seqs[i][s] = i % 2;
  }
  // Same parity: 2 · C(150, 2) pairs at 1 difference; mixed: 150² at 21.
  int varying = 0;
  const std::vector<double> c = tally(seqs, 30, &varying);
  EXPECT_EQ(c[1], 2 * 150 * 149 / 2);
  EXPECT_EQ(c[21], 150 * 150);
  EXPECT_EQ(varying, 21);
  // Without site 0 the states fit in bytes: the same classes less one difference.
  for (auto& s : seqs) s.erase(s.begin());
  const std::vector<double> d = tally(seqs, 30, &varying);
  EXPECT_EQ(d[0], 2 * 150 * 149 / 2);
  EXPECT_EQ(d[20], 150 * 150);
  EXPECT_EQ(varying, 20);
}

TEST(PairwiseDifferences, EqualsPairByPairCountOnRandomSequences) {
  // Sites with two to many states, states split evenly (no majority), sites
  // where the first sequence is alone, and classes cut short: against the
  // plain count of every pair site by site.
  std::mt19937 rng(4471);
  for (int round = 0; round < 60; ++round) {
    const int n = 2 + static_cast<int>(rng() % 40);
    const int sites = 1 + static_cast<int>(rng() % 30);
    std::vector<std::vector<int>> seqs(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(sites)));
    for (int s = 0; s < sites; ++s) {
      const int states = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 2 : 6));
      const int rare = static_cast<int>(rng() % 4);  // 0: states drawn evenly; else mostly state 0
      for (int t = 0; t < n; ++t)
        seqs[t][s] = rare && rng() % 5 ? 0 : static_cast<int>(rng() % states) - 2;
    }
    const int numClasses = 1 + static_cast<int>(rng() % (sites + 2));
    std::vector<double> expected(static_cast<std::size_t>(numClasses), 0.0);
    int expectedVarying = 0;
    for (int s = 0; s < sites; ++s)
      for (int t = 1; t < n; ++t)
        if (seqs[t][s] != seqs[0][s]) {
          ++expectedVarying;
          break;
        }
    for (int i = 1; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        int d = 0;
        for (int s = 0; s < sites; ++s) d += seqs[i][s] != seqs[j][s];
        if (d < numClasses) expected[static_cast<std::size_t>(d)] += 1.0;
      }
    int varying = 0;
    ASSERT_EQ(tally(seqs, numClasses, &varying), expected) << "round " << round;
    EXPECT_EQ(varying, expectedVarying) << "round " << round;
  }
}

}  // namespace
