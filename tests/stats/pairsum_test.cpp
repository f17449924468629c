// Pairs of gene copies differing per locus, from allele counts.
#include "stats/pairsum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/random.h"

namespace {

constexpr LocusAlleleClass kMissing{};
LocusAlleleClass allele_class(std::uint64_t key) { return {false, key}; }

struct Case {
  std::string name;
  std::vector<int> copies;
  std::vector<LocusAlleleClass> classes;  // locus after locus
  std::optional<double> sum;
};

TEST(PairDifferenceSum, HandCountedCases) {
  const LocusAlleleClass A = allele_class(1), B = allele_class(2), C = allele_class(3), D = allele_class(4), E = allele_class(5);
  const std::vector<Case> cases = {
      {"no haplotypes", {}, {}, 0.0},
      {"one allele", {4, 1}, {A, A}, 0.0},
      // 2 copies of A against 1 + 1 of B.
      {"two alleles", {2, 1, 1}, {A, B, B}, 4.0},
      {"missing copies left out", {2, 1, 1}, {A, kMissing, B}, 2.0},
      {"a haplotype without copies", {0, 3}, {A, B}, 0.0},
      // Nine copies, three loci: A 8 / B 1, B 7 / C 2, C 8 / D 1 give 8 + 14 + 8.
      {"three loci",
       {3, 2, 1, 2, 1},
       {A, A, B, A, A, B, C, B, B, B, C, C, C, C, D},
       30.0},
      // Three alleles of 2, 2 and 1 copies: (25 - 4 - 4 - 1) / 2.
      {"three alleles", {1, 1, 2, 1}, {A, A, C, E}, 8.0},
      {"a negative count", {-1, 2}, {A, B}, std::nullopt},
      // 2^26 x 2^27 pairs is the largest sum a double holds with every smaller one.
      {"at the exact limit", {1 << 26, 1 << 27}, {A, B}, 9007199254740992.0},
      {"beyond the exact limit", {1 << 29, 1 << 29}, {A, B}, std::nullopt},
      {"more copies than a square can hold", {2147483647, 1}, {A, A}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pair_difference_sum(c.copies, c.classes), c.sum) << c.name;
}

TEST(PairDifferenceSum, EqualsTheSumOverEveryPair) {
  // Brute force over pairs of haplotypes on random tables with missing data.
  initialize_ran3(-2718);
  long next = 1;
  const auto uniform = [&next](int n) { return static_cast<int>(ran3(&next) * n); };
  for (int round = 0; round < 20; ++round) {
    const int n = 1 + uniform(30);
    const int loci = 1 + uniform(8);
    std::vector<int> copies(static_cast<std::size_t>(n));
    for (int& c : copies) c = uniform(5);
    std::vector<LocusAlleleClass> classes;
    for (int k = 0; k < n * loci; ++k)
      classes.push_back(uniform(6) == 0 ? kMissing : allele_class(static_cast<std::uint64_t>(uniform(4))));
    double brute = 0.0;
    for (int l = 0; l < loci; ++l)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
          const LocusAlleleClass& a = classes[static_cast<std::size_t>(l * n + i)];
          const LocusAlleleClass& b = classes[static_cast<std::size_t>(l * n + j)];
          if (!a.missing && !b.missing && a.key != b.key)
            brute += static_cast<double>(copies[static_cast<std::size_t>(i)]) * copies[static_cast<std::size_t>(j)];
        }
    EXPECT_EQ(pair_difference_sum(copies, classes), brute) << "round " << round;
  }
}

}  // namespace
