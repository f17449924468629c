// The permutation schemes: the draws each takes, in order, and the share of
// every arrangement it can reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "amova/permutations.h"
#include "amova_world.h"
#include "core/random.h"
#include "phase/pheno.h"
#include "support/log_fixture.h"

namespace {

using vs_test::AmovaWorld;

// Draws from a script, counted.
struct Script {
  std::vector<double> u;
  std::size_t used = 0;
  double operator()() { return u.at(used++); }
};

TEST(AmovaPermutations, OneDrawPerMovedUnitFromTheEndDown) {
  struct Case {
    std::vector<double> draws;
    std::vector<int> after;
  };
  // Entries 4, 3, 2 move (stop 2); each takes a place in [0, j].
  for (const Case& c : {
           // 0.0 -> 0; 0.99 x 4 -> 3 (stays); 0.5 x 3 -> 1
           Case{{0.0, 0.99, 0.5}, {14, 12, 11, 13, 10}},
           // 0.99999999 rounds to 1 in single precision: clamped to j itself
           Case{{0.99999999, 0.99999999, 0.99999999}, {10, 11, 12, 13, 14}},
           // 0.3 x 5 -> 1; 0.3 x 4 -> 1; 0.3 x 3 -> 0
           Case{{0.3, 0.3, 0.3}, {12, 13, 10, 14, 11}},
       }) {
    std::vector<int> v = {10, 11, 12, 13, 14};
    Script s{c.draws};
    amova_perm::shuffle_single(v.data(), 0, 4, 2, s);
    EXPECT_EQ(s.used, 3u);
    EXPECT_EQ(v, c.after);
  }
  // Pairs move together; block from individual 1.
  std::vector<int> v = {0, 1, 2, 3, 4, 5, 6, 7};
  Script s{{0.0, 0.5}};
  amova_perm::shuffle_pairs_double(v.data(), 1, 3, 2, s);  // 3 <-> 1, then 2 <-> 1 + (int)(0.5 x 2) = 2
  EXPECT_EQ(s.used, 2u);
  EXPECT_EQ(v, (std::vector<int>{0, 1, 6, 7, 4, 5, 2, 3}));
  EXPECT_EQ(amova_perm::reach_double(0.999999999999, 0, 2), 2);
  EXPECT_EQ(amova_perm::reach_single(0.999999999999, 5, 7), 7);
}

// Repeats `scheme` and counts the arrangements that `key` reads; each of the
// `expected` keys must take about 1 / expected.size() of the runs, and no
// other may appear.
template <class Scheme, class Key>
void expect_uniform(Scheme scheme, Key key, const std::vector<std::string>& expected, int runs = 6000) {
  initialize_ran3(-4711);
  std::map<std::string, int> seen;
  for (int r = 0; r < runs; ++r) {
    scheme();
    ++seen[key()];
  }
  const double p = 1.0 / static_cast<double>(expected.size());
  const double tolerance = 5.0 * std::sqrt(p * (1.0 - p) / runs);
  for (const std::string& k : expected) EXPECT_NEAR(seen[k] / static_cast<double>(runs), p, tolerance) << k;
  int listed = 0;
  for (const std::string& k : expected) listed += seen[k];
  EXPECT_EQ(listed, runs) << "an arrangement outside the reach appeared";
}

// The indexes of positions [from, to) as a sorted text: which copies sit there.
std::string slots(const std::vector<int>& v, int from, int to, bool pairs = false) {
  std::vector<std::string> parts;
  for (int i = from; i < to; i += pairs ? 2 : 1) {
    std::string item = std::to_string(v[i]);
    if (pairs) item += "-" + std::to_string(v[i + 1]);
    parts.push_back(item);
  }
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (const auto& s : parts) out += s + " ";
  return out;
}

TEST(AmovaPermutations, PopulationsAmongGroupsReachEveryPartition) {
  // Groups of 2 and 1 populations: the one in the second group is any of the
  // three, a third of the time each (the observed arrangement included).
  AmovaWorld w({{{0, 0}, {1, 1}}, {{2, 2}}}, 3, [](int, int) { return 1.0; });
  Amova& a = w.prepared();
  expect_uniform([&] { a.PPAG(); }, [&] { return std::to_string(a.populations[2]->sampleIndex); },
                 {"0", "1", "2"});
  // All populations in the first group: nothing moves.
  AmovaWorld one({{{0}, {1}, {2}}}, 3, [](int, int) { return 1.0; });
  Amova& b = one.prepared();
  b.PPAG();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.populations[static_cast<std::size_t>(i)]->sampleIndex, i);
}

TEST(AmovaPermutations, GeneCopiesAmongAllPopulations) {
  AmovaWorld w({{{0, 1}}, {{2, 3}}}, 4, [](int, int) { return 1.0; });
  Amova& a = w.prepared();
  expect_uniform([&] { a.PHAPAG(); }, [&] { return slots(a.haplotypeIndexVector, 2, 4); },
                 {"0 1 ", "0 2 ", "0 3 ", "1 2 ", "1 3 ", "2 3 "});
}

TEST(AmovaPermutations, GeneCopiesAmongPopulationsWithinGroups) {
  // Group 1: samples {0,1} and {2}; group 2: {3,4} and {5,6}. Copies never
  // leave their group.
  AmovaWorld w({{{0, 1}, {2}}, {{3, 4}, {5, 6}}}, 7, [](int, int) { return 1.0; });
  Amova& a = w.prepared();
  expect_uniform([&] { a.PHAPWG(); },
                 [&] { return slots(a.haplotypeIndexVector, 2, 3) + "| " + slots(a.haplotypeIndexVector, 5, 7); },
                 {"0 | 3 4 ", "1 | 3 4 ", "2 | 3 4 ", "0 | 3 5 ", "1 | 3 5 ", "2 | 3 5 ", "0 | 3 6 ", "1 | 3 6 ",
                  "2 | 3 6 ", "0 | 4 5 ", "1 | 4 5 ", "2 | 4 5 ", "0 | 4 6 ", "1 | 4 6 ", "2 | 4 6 ", "0 | 5 6 ",
                  "1 | 5 6 ", "2 | 5 6 "},
                 18000);
  // A group whose first sample holds every copy stays as it is.
  AmovaWorld whole({{{0, 1, 2}}}, 3, [](int, int) { return 1.0; });
  Amova& b = whole.prepared();
  b.PHAPWG();
  EXPECT_EQ(std::vector<int>(b.haplotypeIndexVector.begin(), b.haplotypeIndexVector.begin() + 3),
            (std::vector<int>{0, 1, 2}));
}

TEST(AmovaPermutations, GeneCopiesAmongIndividualsWithinPopulations) {
  // Four copies make two individuals: three ways to pair them. A sample of
  // two copies keeps its one individual.
  AmovaWorld w({{{0, 1, 2, 3}, {4, 5}}}, 6, [](int, int) { return 1.0; });
  Amova& a = w.prepared(true);
  const std::vector<int>& v = a.haplotypeIndexVector;
  auto pairing = [&] {
    const int partner = v[0] == 0 ? v[1] : v[1] == 0 ? v[0] : v[2] == 0 ? v[3] : v[2];
    return std::to_string(partner) + (v[4] == 4 && v[5] == 5 ? "" : " moved");
  };
  expect_uniform([&] { a.PHAIWP(); }, pairing, {"1", "2", "3"});
}

TEST(AmovaPermutations, IndividualsAmongPopulationsKeepTheirTwoCopies) {
  // Within a group of a 2-individual and a 1-individual sample, and among
  // all samples of two groups of the same sizes: the lone individual's place
  // holds any of the three, whole.
  AmovaWorld within({{{0, 1, 2, 3}, {4, 5}}}, 6, [](int, int) { return 1.0; });
  Amova& a = within.prepared(true);
  expect_uniform([&] { a.PIAPWG(); }, [&] { return slots(a.haplotypeIndexVector, 4, 6, true); },
                 {"0-1 ", "2-3 ", "4-5 "});
  AmovaWorld among({{{0, 1, 2, 3}}, {{4, 5}}}, 6, [](int, int) { return 1.0; });
  Amova& b = among.prepared(true);
  expect_uniform([&] { b.PIAPAG(); }, [&] { return slots(b.haplotypeIndexVector, 4, 6, true); },
                 {"0-1 ", "2-3 ", "4-5 "});
}

TEST(AmovaPermutations, NullDistributionLinesAndArrangements) {
  std::ostringstream os;
  double v = 0.5;
  print_VEL_DOUBLE(v, &os);
  double neg = -12.25;
  print_VEL_DOUBLE(neg, &os);
  EXPECT_EQ(os.str(), "+0.5000000000\n-12.2500000000\n");

  AmovaWorld w({{{0}, {1}}, {{2}, {3}, {4}}}, 5, [](int, int) { return 1.0; });
  Amova& a = w.prepared();
  std::vector<Population*> order = {a.populations[2], a.populations[0], a.populations[1], a.populations[4],
                                    a.populations[3]};
  double value = 1.5;
  FloatsAndPops full(value, 5, order.data());
  std::ostringstream line;
  a.print_p(full, &line);
  EXPECT_EQ(line.str(), "[3,1],[2,5,4]\t\t+1.5000000000\n");
  FloatsAndPops part(value, 3, order.data());
  std::ostringstream shortLine;
  a.print_p(part, &shortLine);
  EXPECT_EQ(shortLine.str(), "[3,1],[2]\t\t+1.5000000000\n");
}

}  // namespace

namespace {

class AmovaGenotypeVector : public vs_test::LogFixture {};

// The operations over genotype records and counts that no analysis runs.
TEST_F(AmovaGenotypeVector, LoadedOncePerIndividualAndShuffledAsAMultiset) {
  AmovaWorld w({{{0, 0, 1, 1}, {2, 2}}}, 3, [](int, int) { return 1.0; });
  Amova& a = w.prepared();
  // Two individuals of one record in the first sample; the second sample
  // holds one record of 2 individuals for its 2 copies: a mismatch.
  w.samples[0]->phenotypes.items.Add(new TPhenotype(my_string("g1"), 2.0));
  w.samples[1]->phenotypes.items.Add(new TPhenotype(my_string("g2"), 2.0));
  a.Load_Phen_Vector();
  ASSERT_EQ(a.phenotypeVector.count(), 4);
  EXPECT_EQ(a.phenotypeVector[0], a.phenotypeVector[1]);
  EXPECT_TRUE(log_has("     Amova::Load_Phen_Vector() Population size incompatibility during the load\n"
                      "            : 2  ;;;  2\n"));
  initialize_ran3(-3);
  const std::vector<TPhenotype*> before(a.phenotypeVector.data(), a.phenotypeVector.data() + 4);
  a.PPAPAG();
  a.PPAPWG();
  a.permute_phenotypes(3, 0, 1);
  std::vector<TPhenotype*> after(a.phenotypeVector.data(), a.phenotypeVector.data() + 4);
  std::vector<TPhenotype*> sortedBefore = before;
  std::sort(sortedBefore.begin(), sortedBefore.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sortedBefore);

  // Gene copies and individuals by explicit bounds.
  a.permute_genes(5, 4, 5);
  EXPECT_EQ(slots(a.haplotypeIndexVector, 4, 6), "2 2 ");
  a.permute_indiv(1, 0, 1);
  EXPECT_EQ(slots(a.haplotypeIndexVector, 0, 4, true), "0-0 1-1 ");

  // Present haplotypes again from the counts.
  Population& p = *w.samples[0];
  p.permCounts = {0, 3, 0};
  p.SetUpVectorOfExistingHaplotypes();
  EXPECT_EQ(p.numPresent, 1);
  EXPECT_EQ(p.presentHaplotypes[0], 1);

  // An arrangement copies its value and indexes.
  double v = 2.5;
  FloatsAndPops x(v, 2, a.populations.data());
  FloatsAndPops y;
  y = x;
  EXPECT_EQ(y.value, 2.5);
  EXPECT_EQ(y.sampleIndexes, (std::vector<int>{0, 1}));
}

}  // namespace
