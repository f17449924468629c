// Distance 0 between aligned texts: the symbols that differ under each
// distance, the sites that tell texts apart, the rows of the sums over
// pairs and the first-fit classes of the haplotype key.
#include "stats/zerodist.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "stats/nucdist.h"
#include "stats/rflpdist.h"

namespace {

std::vector<int> all_usable(std::size_t n) { return std::vector<int>(n, 1); }

SymbolDifferences dna(int method = dist_differences, SubstitutionWeights w = {}) {
  return dna_symbol_differences(method, w);
}

// The DNA symbols that differ, read from the comparison table by hand: a
// compatible ambiguity code, N, missing data and other symbols differ from
// no base; a gap is an indel against a base or code whatever the missing
// symbol; each distance counts its own kinds, by their weights.
TEST(SymbolDifferences, DnaPairsByMethodAndWeight) {
  struct Case {
    char a, b;
    int method;
    SubstitutionWeights w;
    bool differ;
  };
  const SubstitutionWeights all{1, 1, 1};
  const Case cases[] = {
      {'A', 'G', dist_differences, all, true},
      {'A', 'G', dist_differences, {0, 1, 1}, false},  // transition weight 0
      {'A', 'C', dist_differences, {0, 1, 1}, true},
      {'A', 'C', dist_differences, {1, 0, 1}, false},
      {'A', 'R', dist_differences, all, false},  // R allows A
      {'A', 'N', dist_differences, all, false},
      {'A', 'Y', dist_differences, all, true},   // transversion
      {'A', 'Y', dist_tajima_nei, all, false},   // letters alone
      {'A', 'S', dist_differences, all, true},   // undetermined
      {'A', 'S', dist_differences, {1, 0, 1}, false},
      {'A', 'S', dist_kimura_2p, all, false},
      {'A', 'S', dist_jukes_cantor, all, true},
      {'A', '-', dist_differences, all, true},   // indel
      {'A', '-', dist_differences, {1, 1, 0}, false},
      {'A', '-', dist_proportion, all, true},
      {'A', '-', dist_jukes_cantor, all, false},
      {'N', '-', dist_differences, all, true},
      {'-', '?', dist_differences, all, false},
      {'0', '3', dist_differences, all, true},
      {'0', 'A', dist_differences, all, false},
      {'X', 'C', dist_differences, all, false},
      {'A', 'G', 9, all, true},  // an unknown method counts differences
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.a) + c.b + " method " + std::to_string(c.method));
    const SymbolDifferences d = dna(c.method, c.w);
    EXPECT_EQ(d(c.a, c.b), c.differ);
    EXPECT_EQ(d(c.b, c.a), c.differ);
  }
  EXPECT_TRUE(dna().inert('?'));
  EXPECT_FALSE(dna().inert('N'));  // against a gap
  EXPECT_TRUE(dna(dist_differences, {1, 1, 0}).inert('N'));
}

// The table of each DNA distance agrees with its distances: two sequences
// lie at distance 0 exactly where no site differs in the table, for every
// method, weights of 0 and missing symbols, on random sequences of every
// kind of symbol (pairs whose distance cannot be computed left out).
TEST(SymbolDifferences, DnaTablesAgreeWithTheDistances) {
  const std::string symbols = "ACGTACGTRYSWKMBDHVN-0123?X";
  std::mt19937 rng(92);
  std::uniform_int_distribution<std::size_t> pick(0, symbols.size() - 1);
  const double weights[] = {0.0, 0.5, 1.0, 2.0};
  int zeros = 0;
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    DnaDistanceSettings s;
    s.method = round % 8;
    s.gammaA = round % 3 == 0 ? 0.5 : 0.0;
    s.weights = {weights[rng() % 4], weights[rng() % 4], weights[rng() % 4]};
    s.missing = "?-N"[rng() % 3];
    s.composition.freq = {0.2, 0.3, 0.25, 0.25};
    s.composition.gcFraction = 0.45;
    const std::size_t L = 1 + rng() % 12;
    std::string a(L, 'A');
    std::string b(L, 'A');
    for (std::size_t k = 0; k < L; ++k) {
      a[k] = symbols[pick(rng)];
      // Mostly alike, so that many pairs lie at 0.
      b[k] = rng() % 3 == 0 ? symbols[pick(rng)] : a[k];
    }
    const PairDistance d = dna_pair_distance(tally_pair(a, b, all_usable(L), s.missing), s);
    if (!d.ok()) continue;
    ++compared;
    const bool zero = at_distance_zero(a, b, dna(s.method, s.weights));
    zeros += zero;
    EXPECT_EQ(d.distance == 0.0, zero) << a << " " << b << " method " << s.method << " weights "
                                       << s.weights.transition << " " << s.weights.transversion << " "
                                       << s.weights.deletion << " missing " << s.missing;
  }
  EXPECT_GT(compared, 3000);
  EXPECT_GT(zeros, 500);
}

// Restriction sites: a gap differs only where gaps count; missing data never.
TEST(SymbolDifferences, RestrictionSitesAgreeWithTheirComparison) {
  std::mt19937 rng(7);
  const std::string symbols = "01-?";
  for (int round = 0; round < 2000; ++round) {
    const char missing = round % 2 ? '-' : '?';
    const bool gaps = round % 3 != 0;
    const std::size_t L = 1 + rng() % 8;
    std::string a(L, '0');
    std::string b(L, '0');
    for (std::size_t k = 0; k < L; ++k) {
      a[k] = symbols[rng() % 4];
      b[k] = rng() % 2 ? symbols[rng() % 4] : a[k];
    }
    const RflpPair p = rflp_compare(a, b, all_usable(L), static_cast<int>(L), missing, gaps, rflp_differences);
    EXPECT_EQ(p.differences == 0, at_distance_zero(a, b, rflp_symbol_differences(missing, gaps))) << a << " " << b;
  }
}

// Rows of a count of differences: sites 1 and 4 hold one base wherever
// known, so only sites 2 and 3 tell sequences apart; sequences alike there,
// the missing character included, share a row whatever they miss elsewhere.
// An ambiguity code against itself adds nothing, so copies of one share a
// row; a gap against a base is an indel even as the missing symbol; a site
// not usable is not read; sequences of other lengths give no rows.
TEST(DifferenceRows, SequencesAlikeWhereTheyDifferShareARow) {
  struct Case {
    std::vector<std::string_view> sequences;
    std::vector<int> usable;
    SymbolDifferences differ;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {{"ACGT", "?CGT", "AC?T", "ATAT", "AT??", "ACG?"}, {1, 1, 1, 1}, dna(), {0, 0, 1, 2, 3, 0}},
      {{"ACGT", "ARGT", "ARGT", "A?GT"}, {1, 1, 1, 1}, dna(), {0, 1, 1, 2}},
      {{"ACGT", "ATGT", "A-GT", "ACGA"}, {1, 0, 1, 0}, dna(), {0, 0, 0, 0}},
      {{"ACGT", "ACGTA"}, {1, 1, 1, 1, 1}, dna(), {}},
      {{"TA", "T-", "TA"}, {1, 1}, dna(), {0, 1, 0}},
      {{"TA", "T-", "TA"}, {1, 1}, dna(dist_differences, {1, 1, 0}), {0, 0, 0}},
      {{"TAG", "TGG", "T?G"}, {1, 1, 1}, dna(dist_differences, {0, 1, 1}), {0, 0, 0}},
      {{"01", "0-", "01"}, {1, 1}, rflp_symbol_differences('-', true), {0, 0, 0}},
      {{"01", "0-", "01"}, {1, 1}, rflp_symbol_differences('?', true), {0, 1, 0}},
      {{"01", "0-", "01"}, {1, 1}, rflp_symbol_differences('?', false), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sequences[1]));
    EXPECT_EQ(difference_rows(c.sequences, c.usable, c.differ), c.rows);
  }
}

// Random texts of a few symbols, copies of some with missing data here and
// there (where `missing`); lengths across several blocks of 64 sites,
// sometimes unequal.
std::vector<std::string> random_texts(std::mt19937& rng, const std::string& symbols, bool sameLength,
                                      bool missing = true) {
  const std::size_t L = 1 + rng() % 150;
  std::vector<std::string> pool(1 + rng() % 4, std::string(L, 'A'));
  for (std::string& p : pool)
    for (char& c : p) c = symbols[rng() % symbols.size()];
  std::vector<std::string> texts(2 + rng() % 12);
  for (std::string& t : texts) {
    t = pool[rng() % pool.size()];
    for (char& c : t)
      if (rng() % 4 == 0) c = missing && rng() % 2 ? '?' : symbols[rng() % symbols.size()];
    if (!sameLength && rng() % 3 == 0) t.resize(rng() % (L + 5), 'T');
  }
  return texts;
}

// The telling sites, the rows and the classes against a literal reading:
// every pair of texts compared at every usable site.
TEST(ZeroDistance, SitesRowsAndClassesAgreeWithPairByPairReading) {
  std::mt19937 rng(20261218);
  // The last: no two different symbols alike, each distinct text a class.
  const SymbolDifferences tables[] = {dna(), dna(dist_differences, {0, 1, 0}), dna(dist_kimura_2p),
                                      rflp_symbol_differences('?', true), SymbolDifferences::alleles('?', '?'),
                                      dna()};
  const std::string alphabets[] = {"ACGT-NR", "ACGT-NR", "ACGT-NR", "01-", "abcd", "ACGT-"};
  int joined = 0;
  for (int round = 0; round < 1800; ++round) {
    const int which = round % 6;
    const SymbolDifferences& d = tables[which];
    const std::vector<std::string> owned = random_texts(rng, alphabets[which], round % 4 != 0, which != 5);
    const std::vector<std::string_view> texts(owned.begin(), owned.end());
    std::size_t longest = 0;
    for (std::string_view t : texts) longest = std::max(longest, t.size());
    std::vector<int> usable(longest + rng() % 3);
    for (int& u : usable) u = rng() % 5 != 0;
    const std::size_t sites = std::min(longest, usable.size());
    auto at = [&](std::string_view t, std::size_t k) { return symbol_or(t, k, d.beyond()); };
    auto zero = [&](std::size_t i, std::size_t j) {
      for (std::size_t k = 0; k < sites; ++k)
        if (usable[k] && d(at(texts[i], k), at(texts[j], k))) return false;
      return true;
    };
    SCOPED_TRACE(round);

    std::vector<int> telling;
    for (std::size_t k = 0; k < sites; ++k) {
      bool tells = false;
      for (std::size_t i = 0; i < texts.size() && !tells; ++i)
        for (std::size_t j = 0; j < i && !tells; ++j) tells = usable[k] && d(at(texts[i], k), at(texts[j], k));
      if (tells) telling.push_back(static_cast<int>(k));
    }
    ASSERT_EQ(telling_sites(texts, usable, d), telling);

    // Texts sharing a row lie at 0 and at one distance from every text.
    const std::vector<int> rows = difference_rows(texts, usable, d);
    if (!rows.empty())
      for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
          if (rows[i] != rows[j]) continue;
          EXPECT_TRUE(zero(i, j));
          for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(zero(i, k), zero(j, k));
        }

    // First fit: each text joins the first class all of whose members lie
    // at 0 from it.
    std::vector<std::vector<std::size_t>> classes;
    std::vector<int> expected(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::size_t c = 0;
      while (c < classes.size() && !std::all_of(classes[c].begin(), classes[c].end(), [&](std::size_t m) {
               return zero(i, m);
             }))
        ++c;
      if (c == classes.size()) classes.emplace_back();
      classes[c].push_back(i);
      expected[i] = static_cast<int>(classes[c].front());
      joined += classes[c].size() > 1;
    }
    EXPECT_EQ(first_fit_classes(texts, usable, d), expected);

    // Groups and their pairs at 0 give every pair at 0.
    const ZeroDistanceGroups z = zero_distance_groups(texts, usable, d);
    const std::set<std::pair<int, int>> pairs(z.zeroPairs.begin(), z.zeroPairs.end());
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        const int g = z.group[i];
        const int h = z.group[j];
        const bool listed = g == h || pairs.contains({std::max(g, h), std::min(g, h)});
        EXPECT_EQ(listed, zero(i, j));
      }
  }
  EXPECT_GT(joined, 1000);
}

// Where distance 0 is not transitive, a text joins the first class all of
// whose members lie at 0 from it: A? opens a class that AC joins; ?G lies
// at 0 from A? but not from AC, and opens its own, which GG joins; ?C
// joins the first.
TEST(FirstFitClasses, ATextJoinsTheFirstClassOfMembersAllAtZero) {
  const std::vector<std::string_view> texts = {"A?", "AC", "?G", "?C", "GG"};
  EXPECT_EQ(first_fit_classes(texts, all_usable(2), dna()), (std::vector<int>{0, 0, 2, 0, 2}));
}

// The classes of a sample of the haplotype key's two faults: ambiguity
// codes against the base they allow, and differences of weight 0.
TEST(FirstFitClasses, AmbiguityCodesAndWeightsOfZero) {
  const std::vector<std::string_view> codes = {"ACGTACGT", "RCGTACGT", "NCGTACGT", "GCGTACGT", "ACGTACGA"};
  EXPECT_EQ(first_fit_classes(codes, all_usable(8), dna()), (std::vector<int>{0, 0, 0, 3, 4}));
  const std::vector<std::string_view> weights = {"ACGTACGT", "ACG-ACGT", "GCGTACGT"};
  EXPECT_EQ(first_fit_classes(weights, all_usable(8), dna(dist_differences, {0, 1, 0})),
            (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(first_fit_classes(weights, all_usable(8), dna()), (std::vector<int>{0, 1, 2}));
}

TEST(FirstFitClasses, AStopGivesNoClasses) {
  const std::vector<std::string_view> texts = {"AC", "AG"};
  EXPECT_TRUE(first_fit_classes(texts, all_usable(2), dna(), [] { return true; }).empty());
  EXPECT_FALSE(zero_distance_groups(texts, all_usable(2), dna(), [] { return true; }).complete);
}

}  // namespace
