#include "stats/nucpack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "stats/nucdist.h"

namespace {

// ---------------------------------------------------------------------------
// An independent reading of the comparison and of what each distance counts,
// symbol by symbol: each ambiguity code as the set of bases it stands for.

int base_set(char c) {
  static const std::string codes = "ACGTRYMKSWHBVDN";
  static const int sets[] = {1, 2, 4, 8, 1 | 4, 2 | 8, 1 | 2, 4 | 8, 2 | 4, 1 | 8, 1 | 2 | 8, 2 | 4 | 8, 1 | 2 | 4, 1 | 4 | 8, 15};
  const std::size_t at = c == '\0' ? std::string::npos : codes.find(c);
  return at == std::string::npos ? 0 : sets[at];
}

bool is_digit(char c) { return c >= '0' && c <= '3'; }

// 0 alike, 1 transition, 2 transversion, 3 indel, 4 different, kind open.
int reference_code(char a, char b) {
  if (a == b) return 0;
  if (a == '-' || b == '-') {
    const char other = a == '-' ? b : a;
    return base_set(other) != 0 || is_digit(other) ? 3 : 0;
  }
  if (is_digit(a) && is_digit(b)) return 4;
  const int x = base_set(a), y = base_set(b);
  if (x == 0 || y == 0 || (x & y) != 0) return 0;
  const int purines = 1 | 4, pyrimidines = 2 | 8;
  const auto within = [](int set, int group) { return (set & ~group) == 0; };
  if ((within(x, purines) && within(y, purines)) || (within(x, pyrimidines) && within(y, pyrimidines))) return 1;
  if ((within(x, purines) && within(y, pyrimidines)) || (within(x, pyrimidines) && within(y, purines))) return 2;
  return 4;
}

// The reading above and the comparison table agree on every pair of
// symbols, so that the tests below, which compare against the former, test
// the packing.
TEST(EncodedSequences, ReferenceReadingIsTheTable) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(reference_code(static_cast<char>(a), static_cast<char>(b)),
                nucleotide_code(static_cast<char>(a), static_cast<char>(b)))
          << a << " " << b;
}

bool is_base(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

// What the distances count between two sequences, site by site.
struct Expected {
  double T = 0, D = 0;                   // methods 0 and 3
  int jcSites = 0, jcDifferences = 0;    // Jukes and Cantor
  int kimTransitions = 0, kimTransversions = 0;  // Kimura 2P (its sites are Jukes-Cantor's)
  int tamSites = 0, tamTransitions = 0, tamTransversions = 0;  // Tamura
  int letterSites = 0;                   // Tajima-Nei, Tamura-Nei
  int purines = 0, pyrimidines = 0, letterTransversions = 0;  // A-G, C-T, the other letter pairs
};

Expected expected_counts(std::string_view s1, std::string_view s2, const std::vector<int>& usable, char miss,
                         const SubstitutionWeights& w) {
  Expected e;
  const double ts = w.transition, tv = w.transversion, del = w.deletion;
  for (std::size_t k = 0; k < s1.size() && k < usable.size(); ++k) {
    if (!usable[k]) continue;
    const char a = s1[k];
    const char b = k < s2.size() ? s2[k] : '\0';
    if (a == b) {
      if (a != miss) e.T += 1;
      if (a != miss && a != '-') {
        ++e.jcSites;
        ++e.tamSites;
        ++e.letterSites;
      }
      continue;
    }
    if (is_base(a) && is_base(b)) {
      ++e.letterSites;
      const bool transition = (a == 'A' || a == 'G') == (b == 'A' || b == 'G');
      if (transition && ts > 0) ((a == 'A' || a == 'G') ? e.purines : e.pyrimidines) += 1;
      if (!transition && tv > 0) ++e.letterTransversions;
    }
    switch (reference_code(a, b)) {
      case 1:
        if (ts > 0) {
          e.T += ts;
          e.D += ts;
          ++e.jcDifferences;
          ++e.kimTransitions;
          ++e.tamTransitions;
        } else {
          e.T += 1;
        }
        ++e.jcSites;
        ++e.tamSites;
        break;
      case 2:
        if (tv > 0) {
          e.T += tv;
          e.D += tv;
          ++e.jcDifferences;
          ++e.kimTransversions;
          ++e.tamTransversions;
        } else {
          e.T += 1;
        }
        ++e.jcSites;
        ++e.tamSites;
        break;
      case 3:
        e.T += del > 0 ? del : 1;
        e.D += del > 0 ? del : 0;
        if (miss != '-') ++e.jcSites;
        break;
      case 4:
        if (ts > 0) {
          const double u = tv < ts ? tv : ts;
          e.T += u;
          e.D += u;
          ++e.jcDifferences;
        } else {
          e.T += tv > 0 ? tv : 1;
        }
        ++e.jcSites;
        ++e.tamSites;
        break;
      default:
        e.T += 1;
        if (!(miss == '-' && (a == '-' || b == '-'))) ++e.jcSites;
        if (a != miss && a != '-' && b != miss && b != '-') ++e.tamSites;
    }
  }
  return e;
}

// The tally's counts as each distance reads them, against the expected ones.
void expect_counts(const PairTally& t, const Expected& e, char miss, const SubstitutionWeights& w,
                   const std::string& where) {
  DnaDistanceSettings s;
  s.missing = miss;
  s.weights = w;
  s.composition.freq = {0.25, 0.25, 0.25, 0.25};
  s.composition.gcFraction = 0.5;
  SCOPED_TRACE(where);
  EXPECT_EQ(difference_distance(t, s).distance, e.D);
  if (e.T > 0) {
    EXPECT_EQ(proportion_distance(t, s).distance, e.D / e.T);
  }
  const PairDistance jc = jukes_cantor_distance(t, s);
  EXPECT_EQ(jc.sites, e.jcSites);
  EXPECT_EQ(jc.differences, e.jcDifferences);
  const PairDistance kim = kimura_2p_distance(t, s);
  EXPECT_EQ(kim.sites, e.jcSites);
  EXPECT_EQ(kim.transitions, e.kimTransitions);
  EXPECT_EQ(kim.transversions, e.kimTransversions);
  const PairDistance tam = tamura_distance(t, s);
  EXPECT_EQ(tam.sites, e.tamSites);
  EXPECT_EQ(tam.transitions, e.tamTransitions);
  EXPECT_EQ(tam.transversions, e.tamTransversions);
  const PairDistance tn = tajima_nei_distance(t, s);
  EXPECT_EQ(tn.sites, e.letterSites);
  EXPECT_EQ(tn.differences, e.purines + e.pyrimidines + e.letterTransversions);
  const PairDistance tamnei = tamura_nei_distance(t, s);
  EXPECT_EQ(tamnei.sites, e.letterSites);
  EXPECT_EQ(tamnei.differences, e.purines + e.pyrimidines + e.letterTransversions);
}

// ---------------------------------------------------------------------------
// Samples

// Sequences around a random reference, each site of one make: one letter
// throughout; one letter besides symbols drawn from `others`; two letters;
// two letters besides other symbols. `rate` is the share of copies that
// depart from the site's letter where departures are drawn.
std::vector<std::string> make_sample(std::mt19937& rng, int count, int sites, const std::string& others,
                                     double rate) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string reference;
  std::vector<int> make(static_cast<std::size_t>(sites));
  for (int k = 0; k < sites; ++k) {
    reference += "ACGT"[rng() % 4];
    make[static_cast<std::size_t>(k)] = static_cast<int>(rng() % 4);
  }
  std::vector<std::string> seqs(static_cast<std::size_t>(count), reference);
  for (std::string& s : seqs)
    for (int k = 0; k < sites; ++k) {
      char& c = s[static_cast<std::size_t>(k)];
      const int m = make[static_cast<std::size_t>(k)];
      if ((m == 2 || m == 3) && u(rng) < 0.3) c = "ACGT"[rng() % 4];
      if ((m == 1 || m == 3) && u(rng) < rate) c = others[rng() % others.size()];
    }
  return seqs;
}

void expect_same_tally(const PairTally& a, const PairTally& b, const std::string& where) {
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(PairTally)), 0)
      << where << ": same " << a.same << "/" << b.same << " missing " << a.sameMissing << "/" << b.sameMissing
      << " gap " << a.sameGap << "/" << b.sameGap << " indels " << a.indels << "/" << b.indels << " other "
      << a.other << "/" << b.other << " with gap " << a.otherWithGap << "/" << b.otherWithGap
      << " with missing " << a.otherWithMissing << "/" << b.otherWithMissing << " undetermined " << a.undetermined
      << "/" << b.undetermined << " ambiguous " << a.ambiguousTransversions << "/" << b.ambiguousTransversions;
}

// Every pair of a sample, both ways: the packed tally is the site-by-site
// one, to the bit, and gives the counts read from the tables.
void check_sample(const std::vector<std::string>& seqs, const std::vector<int>& usable, char miss,
                  const std::string& label) {
  const std::vector<std::string_view> views(seqs.begin(), seqs.end());
  const EncodedSequences enc(views, usable, miss);
  const int n = static_cast<int>(seqs.size());
  const SubstitutionWeights weights[] = {{1, 1, 1}, {2, 0.5, 0}, {0, 3, 0.5}};
  std::vector<PairTally> row(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (bool detail : {true, false}) {
      enc.tally_row(i, detail, std::span(row).first(static_cast<std::size_t>(i)));
      for (int j = 0; j < i; ++j) {
        const std::string where = label + " row " + std::to_string(i) + " " + std::to_string(j);
        expect_same_tally(row[static_cast<std::size_t>(j)], enc.tally(i, j, detail), where);
      }
    }
    for (int j = 0; j < n; ++j) {
      const std::string where = label + " pair " + std::to_string(i) + " " + std::to_string(j);
      const PairTally a = enc.tally(i, j);
      const PairTally b = tally_pair(seqs[static_cast<std::size_t>(i)], seqs[static_cast<std::size_t>(j)], usable, miss);
      expect_same_tally(a, b, where);
      // Without the detail only the letter transversions merge.
      PairTally merged = b;
      merged.letters[pair_AC] = b.letter_transversions();
      merged.letters[pair_AT] = merged.letters[pair_CG] = merged.letters[pair_GT] = 0;
      expect_same_tally(enc.tally(i, j, false), merged, where + " merged");
      for (const SubstitutionWeights& w : weights)
        expect_counts(a, expected_counts(seqs[static_cast<std::size_t>(i)], seqs[static_cast<std::size_t>(j)], usable, miss, w),
                      miss, w, where);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

std::vector<int> random_mask(std::mt19937& rng, int sites) {
  std::vector<int> usable(static_cast<std::size_t>(sites));
  for (int& u : usable) u = rng() % 6 != 0;
  return usable;
}

// The bit-plane tally must agree with the site-by-site one on any input.
TEST(EncodedSequences, AgreesWithSiteBySiteTally) {
  std::mt19937 rng(12345);
  const std::string alphabet = "ACGTACGTACGTRYMKSWHBVDN-0123?xa";
  for (char missing : {'?', '-', 'N', 'A'}) {
    for (int sites : {1, 63, 64, 65, 200}) {
      std::vector<std::string> seqs;
      for (int i = 0; i < 6; ++i) {
        std::string s;
        const int len = i == 5 ? sites / 2 : sites;  // one short sequence
        for (int k = 0; k < len; ++k) s += alphabet[rng() % alphabet.size()];
        seqs.push_back(s);
      }
      std::vector<int> usable(sites);
      for (int& u : usable) u = rng() % 5 != 0;
      std::vector<std::string_view> views(seqs.begin(), seqs.end());
      const EncodedSequences enc(views, usable, missing);
      for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
          const PairTally a = enc.tally(i, j);
          const PairTally b = tally_pair(seqs[i], seqs[j], usable, missing);
          ASSERT_EQ(a.same, b.same);
          ASSERT_EQ(a.sameMissing, b.sameMissing);
          ASSERT_EQ(a.sameGap, b.sameGap);
          ASSERT_EQ(a.letters, b.letters);
          ASSERT_EQ(a.ambiguousTransversions, b.ambiguousTransversions);
          ASSERT_EQ(a.indels, b.indels);
          ASSERT_EQ(a.undetermined, b.undetermined);
          ASSERT_EQ(a.otherWithGap, b.otherWithGap);
          ASSERT_EQ(a.otherWithMissing, b.otherWithMissing);
          ASSERT_EQ(a.other, b.other);
          // Without the transversion detail only the letter transversions merge.
          const PairTally c = enc.tally(i, j, false);
          ASSERT_EQ(c.letter_transversions(), b.letter_transversions());
          ASSERT_EQ(c.letters[pair_AC], b.letter_transversions());
          ASSERT_EQ(c.transitions(), b.transitions());
          ASSERT_EQ(c.same, b.same);
        }
      // A whole row at once gives each pair's tally.
      std::vector<PairTally> row(6);
      for (bool detail : {true, false})
        for (int i = 0; i < 6; ++i) {
          enc.tally_row(i, detail, std::span(row).first(static_cast<std::size_t>(i)));
          for (int j = 0; j < i; ++j) {
            const PairTally a = enc.tally(i, j, detail);
            ASSERT_EQ(std::memcmp(&row[static_cast<std::size_t>(j)], &a, sizeof(PairTally)), 0) << i << " " << j;
          }
        }
    }
  }
}

// Sites of one letter in every sequence are counted apart from the planes;
// mostly monomorphic data, upper and lower case, short sequences and masks.
TEST(EncodedSequences, SitesOfOneLetterAgreeWithSiteBySiteTally) {
  std::mt19937 rng(777);
  const std::string rare = "ACGTacgt-?NR";
  for (int sites : {1, 64, 130, 300}) {
    for (int shortLen : {sites, sites / 2, 0}) {
      std::string reference;
      for (int k = 0; k < sites; ++k) reference += "ACGTa"[rng() % 5];
      std::vector<std::string> seqs;
      for (int i = 0; i < 5; ++i) {
        std::string s = reference;
        for (char& c : s)
          if (rng() % 20 == 0) c = rare[rng() % rare.size()];
        if (i == 4) s.resize(static_cast<std::size_t>(shortLen));
        seqs.push_back(s);
      }
      std::vector<int> usable(static_cast<std::size_t>(sites));
      for (int& u : usable) u = rng() % 7 != 0;
      std::vector<std::string_view> views(seqs.begin(), seqs.end());
      const EncodedSequences enc(views, usable, '?');
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
          const PairTally a = enc.tally(i, j);
          const PairTally b = tally_pair(seqs[i], seqs[j], usable, '?');
          ASSERT_EQ(a.same, b.same) << sites << " " << shortLen << " " << i << " " << j;
          ASSERT_EQ(a.letters, b.letters);
          ASSERT_EQ(a.sameMissing, b.sameMissing);
          ASSERT_EQ(a.sameGap, b.sameGap);
          ASSERT_EQ(a.indels, b.indels);
          ASSERT_EQ(a.undetermined, b.undetermined);
          ASSERT_EQ(a.other, b.other);
          ASSERT_EQ(a.otherWithGap, b.otherWithGap);
          ASSERT_EQ(a.otherWithMissing, b.otherWithMissing);
          ASSERT_EQ(enc.tally(i, j, false).same, b.same);
        }
    }
  }
}

// Every make of site, every kind of symbol (missing data, gaps, ambiguity
// codes, digits, lower case, others, NUL), every missing-data symbol the
// profile may name, across the word boundaries.
TEST(EncodedSequences, AgreesWithTheTablesOnEveryKindOfSite) {
  std::mt19937 rng(68001);
  const std::string others[] = {"?", "?-", "?-N", "N-?RY", "?-NRYMKSWHBVD0123xa.", std::string("?\0-", 3)};
  for (char miss : {'?', '-', 'N', 'A', 'R', '0', 'x'})
    for (const std::string& pool : others)
      for (int sites : {0, 1, 63, 64, 65, 200}) {
        std::vector<std::string> seqs = make_sample(rng, 7, sites, pool + miss, 0.3);
        const std::string label = std::string("missing ") + miss + " pool " + pool + " sites " + std::to_string(sites);
        check_sample(seqs, random_mask(rng, sites), miss, label);
        if (HasFailure()) return;
      }
}

// Sequences shorter than others: a second sequence reads NUL beyond its end,
// a first one ends the walk there; the usable mask may be shorter or longer
// than the sequences.
TEST(EncodedSequences, ShortSequencesEndTheWalk) {
  std::mt19937 rng(68002);
  for (int sites : {64, 130}) {
    std::vector<std::string> seqs = make_sample(rng, 6, sites, "?-NR", 0.2);
    seqs[1].resize(static_cast<std::size_t>(sites / 2));
    seqs[3].clear();
    seqs[4].resize(static_cast<std::size_t>(sites - 1));
    for (int maskLength : {sites, sites / 3, sites + 10}) {
      check_sample(seqs, random_mask(rng, maskLength), '?', "sites " + std::to_string(sites) + " mask " +
                                                               std::to_string(maskLength));
      if (HasFailure()) return;
    }
  }
  // Every sequence empty, or none.
  check_sample({"", ""}, {1, 1}, '?', "empty");
  check_sample({}, {1}, '?', "none");
}

// Data as they come: a few segregating sites, many copies missing or gapped
// at sites otherwise of one letter (counted without looking at the letters),
// rare ambiguity codes.
TEST(EncodedSequences, MostlyMissingDataAgreeWithSiteBySiteTally) {
  std::mt19937 rng(68003);
  for (const char* pool : {"?", "?-", "-", "N", "?RYN", "?-NRYKM"}) {
    std::vector<std::string> seqs = make_sample(rng, 12, 300, pool, 0.4);
    check_sample(seqs, std::vector<int>(300, 1), '?', pool);
    if (HasFailure()) return;
  }
}

// Rare ambiguity codes, gaps and missing data among many sequences: no
// symbol common enough to be counted word by word, the pairs where two of
// them meet found from each site's list.
TEST(EncodedSequences, RareSymbolsAgreeWithSiteBySiteTally) {
  std::mt19937 rng(68004);
  for (const char* pool : {"RYMKSWHBVDN", "RYN?-", "N"}) {
    std::vector<std::string> seqs = make_sample(rng, 40, 300, pool, 0.02);
    check_sample(seqs, random_mask(rng, 300), '?', pool);
    if (HasFailure()) return;
  }
}

// Two sequences of a sample of three, each category once or more: A-G,
// C-T, A-C, A-Y, A-S, A-R, gap-C, ?-C, gap-?, N-gap, ?-?, gap-gap, then
// A-A where the third copy is missing, A-?, C-C, ?-C.
TEST(EncodedSequences, HandCountedPair) {
  const std::vector<std::string> seqs{"ACAAAA-?-N?-AAC?", "GTCYSRCC?-?-A?CC", "AAAAAAAAAAAA?ACC"};
  const std::vector<std::string_view> views(seqs.begin(), seqs.end());
  const EncodedSequences enc(views, std::vector<int>(16, 1), '?');
  for (const PairTally& t : {enc.tally(0, 1), enc.tally(1, 0)}) {
    EXPECT_EQ(t.letters, (std::array<int, 6>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(t.ambiguousTransversions, 1);
    EXPECT_EQ(t.undetermined, 1);
    EXPECT_EQ(t.other, 1);
    EXPECT_EQ(t.indels, 2);
    EXPECT_EQ(t.otherWithMissing, 3);
    EXPECT_EQ(t.otherWithGap, 1);
    EXPECT_EQ(t.sameMissing, 1);
    EXPECT_EQ(t.sameGap, 1);
    EXPECT_EQ(t.same, 2);
  }
}

}  // namespace
