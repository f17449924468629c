#include "stats/sitediff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/haplotypes.h"

namespace {

std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

TEST(IdenticalTexts, GroupedInOrderOfFirstAppearance) {
  const std::vector<std::string> t{"ACGT", "ACGA", "ACGT", "AC?T", "ACGA", "ACGT"};
  const IdenticalTexts g = group_identical_texts(views(t), std::vector<int>{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(g.group, (std::vector<int>{0, 1, 0, 2, 1, 0}));
  EXPECT_EQ(g.texts, (std::vector<std::string_view>{"ACGT", "ACGA", "AC?T"}));
  EXPECT_EQ(g.copies, (std::vector<double>{10, 7, 4}));
}

// Census of six loci over texts of unequal lengths, weighed 3, 1, 2, 4
// (N = 10): locus 1 missing in the second and third texts (3/10), locus 3
// in the third (2/10), locus 5 beyond the second text and missing in the
// fourth (4/10). Loci 0, 3 and 5 show no two characters (locus 3 only
// A, the missing copies aside; locus 5 only T); loci 1 (C, G), 2 (G, -)
// and 4 (A, N) do.
TEST(SequenceLocusCensus, MissingShareAndPolymorphism) {
  const std::vector<std::string> t{"ACGAAT", "A?GAN", "A?-?AT", "AGGAA?"};
  const std::vector<double> copies{3, 1, 2, 4};
  const LocusCharacters met(views(t), 6, '?');
  EXPECT_EQ(met.first, "ACGAAT");
  EXPECT_EQ(met.others, (std::vector<std::string>{"", "G", "-", "", "N", ""}));

  const LocusCensus c = sequence_locus_census(views(t), copies, met, 10, 0.2);
  EXPECT_EQ(c.missingFraction, (std::vector<double>{0, 0.3, 0, 0.2, 0, 0.4}));
  EXPECT_EQ(c.usable, (std::vector<int>{1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(c.polymorphic, (std::vector<int>{0, 1, 1, 0, 1, 0}));
  EXPECT_EQ(c.numUsable, 4);
  EXPECT_EQ(c.numPolymorphic, 2);

  // The same loci as allele records, one per character, give the same census.
  vs_test::HaplotypeList h;
  for (std::size_t i = 0; i < t.size(); ++i) h.add(t[i], static_cast<int>(copies[i]));
  h.build_alleles();
  const LocusCensus records = haplotype_locus_census(h.list(), '?', 10, 0.2);
  EXPECT_EQ(records.missingFraction, c.missingFraction);
  EXPECT_EQ(records.usable, c.usable);
  EXPECT_EQ(records.polymorphic, c.polymorphic);
}

// Differences counted by hand, the loci flagged usable given.
TEST(LocusDifferences, DifferentCharactersNeitherMissing) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    std::vector<int> usable;
    int expected;  // d(text 1, text 0)
  };
  const std::vector<Case> cases = {
      {"identical", {"ACGT", "ACGT"}, {1, 1, 1, 1}, 0},
      {"two substitutions", {"ACGT", "TCGA"}, {1, 1, 1, 1}, 2},
      {"a missing side does not count", {"ACGT", "A?GA"}, {1, 1, 1, 1}, 1},
      {"both missing", {"A?GT", "A?GT"}, {1, 1, 1, 1}, 0},
      {"differing only where missing", {"A?GT", "AC?T"}, {1, 1, 1, 1}, 0},
      {"gap, ambiguity code and case are alleles", {"ACGTA", "-NGTa"}, {1, 1, 1, 1, 1}, 3},
      {"unusable loci do not count", {"ACGT", "TCGA"}, {0, 1, 1, 1}, 1},
      {"beyond the shorter text nothing counts", {"ACGTTT", "TCG"}, {1, 1, 1, 1, 1, 1}, 1},
      {"beyond the loci given nothing counts", {"ACGTTT", "ACGAAA"}, {1, 1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    const LocusCharacters met(views(c.texts), static_cast<int>(c.usable.size()), '?');
    const LocusDifferences d(views(c.texts), met, c.usable);
    EXPECT_EQ(d(1, 0), c.expected) << c.what;
    EXPECT_EQ(d(0, 1), c.expected) << c.what;
    EXPECT_EQ(d(0, 0), 0) << c.what;
  }
}

// Many characters at one locus (codes of four bits at locus 201, of three
// at locus 120), loci compared past several words, missing data in some
// texts and not in others: every pair against a count made locus by locus.
TEST(LocusDifferences, EveryPairOverManyLociAndCharacters) {
  const std::string alphabet = "ACGT-NRYKMSW";
  const int L = 300;
  const int n = 13;
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    std::string t(L, 'A');
    // Text i differs from the first at every locus k with k % (i + 2) == 0,
    // by character (k / 7 + i) of the alphabet, and holds character i at
    // locus 201; text 3 has missing data at every fifth locus and text 6 is
    // cut short.
    for (int k = 0; k < L; ++k) {
      if (i > 0 && k % (i + 2) == 0) t[k] = alphabet[static_cast<std::size_t>((k / 7 + i) % 12)];
      if (i == 3 && k % 5 == 0) t[k] = '?';
    }
    t[201] = alphabet[static_cast<std::size_t>(i % 12)];
    if (i == 6) t.resize(130);
    texts.push_back(t);
  }
  std::vector<int> usable(L, 1);
  for (int k = 0; k < L; k += 11) usable[k] = 0;
  const LocusCharacters met(views(texts), L, '?');
  const LocusDifferences d(views(texts), met, usable);
  for (int i = 0; i < n; ++i) {
    std::vector<int> row(static_cast<std::size_t>(i));
    d.row(i, row);
    for (int j = 0; j < i; ++j) {
      const std::string& a = texts[static_cast<std::size_t>(i)];
      const std::string& b = texts[static_cast<std::size_t>(j)];
      int expected = 0;
      for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (usable[k] && a[k] != b[k] && a[k] != '?' && b[k] != '?') ++expected;
      EXPECT_EQ(row[static_cast<std::size_t>(j)], expected) << i << " " << j;
      EXPECT_EQ(d(j, i), expected) << i << " " << j;
    }
  }
}

}  // namespace
