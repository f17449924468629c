#include "stats/sitediff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/haplotypes.h"

namespace {

std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  return std::vector<std::string_view>(texts.begin(), texts.end());
}

TEST(SequenceSurvey, IdenticalTextsGroupedInOrderOfFirstAppearance) {
  // Beyond the loci surveyed the texts still count whole: the last two
  // differ at their fifth character only.
  const std::vector<std::string> t{"ACGT", "ACGA", "ACGT", "AC?T", "ACGA", "ACGT", "ACGTAC", "ACGTAG"};
  const SequenceSurvey s(views(t), std::vector<int>(t.size(), 1), 4, '?');
  EXPECT_EQ(s.group, (std::vector<int>{0, 1, 0, 2, 1, 0, 3, 4}));
  EXPECT_EQ(s.distinct, (std::vector<std::string_view>{"ACGT", "ACGA", "AC?T", "ACGTAC", "ACGTAG"}));
}

// Census of six loci over texts of unequal lengths, weighed 3, 1, 2, 4
// (N = 10): locus 1 missing in the second and third texts (3/10), locus 3
// in the third (2/10), locus 5 beyond the second text and missing in the
// fourth (4/10). Loci 0, 3 and 5 show no two characters (locus 3 only
// A, the missing copies aside; locus 5 only T); loci 1 (C, G), 2 (G, -)
// and 4 (A, N) do.
TEST(SequenceLocusCensus, MissingShareAndPolymorphism) {
  const std::vector<std::string> t{"ACGAAT", "A?GAN", "A?-?AT", "AGGAA?"};
  const std::vector<int> copies{3, 1, 2, 4};
  const SequenceSurvey met(views(t), copies, 6, '?');
  EXPECT_EQ(met.first, "ACGAAT");
  EXPECT_EQ(met.others, (std::vector<std::string>{"", "G", "-", "", "N", ""}));
  EXPECT_EQ(met.missingCopies, (std::vector<double>{0, 3, 0, 2, 0, 4}));

  const LocusCensus c = sequence_locus_census(met, 10, 0.2);
  EXPECT_EQ(c.missingFraction, (std::vector<double>{0, 0.3, 0, 0.2, 0, 0.4}));
  EXPECT_EQ(c.usable, (std::vector<int>{1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(c.polymorphic, (std::vector<int>{0, 1, 1, 0, 1, 0}));
  EXPECT_EQ(c.numUsable, 4);
  EXPECT_EQ(c.numPolymorphic, 2);

  // The same loci as allele records, one per character, give the same census.
  vs_test::HaplotypeList h;
  for (std::size_t i = 0; i < t.size(); ++i) h.add(t[i], copies[i]);
  h.build_alleles();
  const LocusCensus records = haplotype_locus_census(h.list(), '?', 10, 0.2);
  EXPECT_EQ(records.missingFraction, c.missingFraction);
  EXPECT_EQ(records.usable, c.usable);
  EXPECT_EQ(records.polymorphic, c.polymorphic);

  // Missing data before any character at a locus, and at a locus that never
  // gets one: locus 0 has G only in the last text, locus 2 none.
  const std::vector<std::string> u{"?A?", "?C", "GA?"};
  const SequenceSurvey late(views(u), std::vector<int>{1, 2, 4}, 3, '?');
  EXPECT_EQ(late.first, "GA?");
  EXPECT_EQ(late.others, (std::vector<std::string>{"", "C", ""}));
  EXPECT_EQ(late.missingCopies, (std::vector<double>{3, 0, 5}));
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
    const SequenceSurvey met(views(c.texts), std::vector<int>{1, 1}, static_cast<int>(c.usable.size()), '?');
    const LocusDifferences d(met, c.usable);
    const int a = met.group[0];
    const int b = met.group[1];
    EXPECT_EQ(d(b, a), c.expected) << c.what;
    EXPECT_EQ(d(a, b), c.expected) << c.what;
    EXPECT_EQ(d(a, a), 0) << c.what;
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
  const SequenceSurvey met(views(texts), std::vector<int>(texts.size(), 1), L, '?');
  ASSERT_EQ(met.distinct.size(), texts.size());
  const LocusDifferences d(met, usable);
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
