// Pairs of sequences counted by number of differing sites.
#include "simulation/expansion/pair_differences.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tallies the rows of `seqs` into `numClasses` classes.
std::vector<double> tally(const std::vector<std::vector<int>>& seqs, int numClasses, int* varying = nullptr) {
  std::vector<const int*> rows;
  for (const auto& s : seqs) rows.push_back(s.data());
  std::vector<double> classes(static_cast<std::size_t>(numClasses), 0.0);
  PairwiseDifferences pd;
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

}  // namespace
