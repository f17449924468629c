/*
 * Checks the path from two aligned DNA sequences to a distance, one stage at a time. A pair of
 * symbols gets a code, the usable sites of a pair are sorted into a PairTally, a method named in
 * DnaDistanceSettings turns the tally into a PairDistance, and a matrix collects these for a
 * haplotype list. Many formula tests build their tally directly with letters(), so that they
 * depend on the arithmetic and not on the site comparison. A formula that cannot be evaluated
 * hands back a DistanceFault with distance 0, and writing it to the log is a separate call.
 */
#include "stats/nucdist.h"
#include "stats/nucpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/haplotypes.h"
#include "support/log_fixture.h"

namespace {

using vs_test::HaplotypeList;

std::vector<int> all_usable(std::size_t n) { return std::vector<int>(n, 1); }

// A gamma of 0 selects the formula without rate variation among sites; a positive value is the
// shape parameter of the gamma version.
DnaDistanceSettings method(int code, double gamma = 0.0) {
  DnaDistanceSettings s;
  s.method = code;
  s.gammaA = gamma;
  return s;
}

// A tally of `same` identical sites and the given letter pairs.
PairTally letters(int same, int ag, int ct, int ac, int at = 0, int cg = 0, int gt = 0) {
  PairTally t;
  t.same = same;
  // The order is that of PairTally::letters: the two transitions A-G and C-T first, then the four
  // transversions.
  t.letters = {ag, ct, ac, at, cg, gt};
  return t;
}

TEST(NucleotideCode, TableCases) {
  struct Case {
    char a, b;
    int code;
  };
  // Code 4 is for symbols that share no base but leave the kind of change open: S is C or G, so A
  // against S may be a transversion or a transition. Y holds only pyrimidines, which makes A
  // against Y a plain 2. R includes A, so A against R counts as compatible, 0.
  const Case cases[] = {
      {'A', 'A', 0}, {'A', 'G', 1}, {'C', 'T', 1}, {'A', 'C', 2}, {'G', 'T', 2}, {'A', 'Y', 2}, {'R', 'Y', 2},
      {'A', 'R', 0}, {'A', 'S', 4}, {'M', 'K', 4}, {'H', 'G', 4}, {'D', 'C', 4}, {'N', 'A', 0}, {'-', 'A', 3},
      {'-', 'B', 3}, {'-', 'N', 3}, {'-', '2', 3}, {'0', '3', 4}, {'1', '1', 0}, {'0', 'A', 0}, {'?', 'A', 0},
      {'a', 'g', 0}, {'-', '?', 0}, {'X', 'C', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nucleotide_code(c.a, c.b), c.code) << c.a << c.b;
    EXPECT_EQ(nucleotide_code(c.b, c.a), c.code) << c.b << c.a;
  }
}

TEST(NucleotideCode, TableIsSymmetric) {
  // Running to 255 also covers the symbols that are negative where char is signed.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(nucleotide_code(static_cast<char>(a), static_cast<char>(b)),
                nucleotide_code(static_cast<char>(b), static_cast<char>(a)));
}

TEST(NucleotideCode, AmbiguityCodes) {
  EXPECT_TRUE(is_ambiguity_code(std::string_view("N")));
  EXPECT_TRUE(is_ambiguity_code(std::string_view("R")));
  // Only a text of exactly one symbol can be an ambiguity code, so "NN" and the empty text are
  // refused although N alone is accepted.
  for (const char* t : {"A", "-", "?", "NN", ""}) EXPECT_FALSE(is_ambiguity_code(std::string_view(t))) << t;
}

TEST(NucleotideComposition, WeightedByCopiesOverAllPositions) {
  // 12 positions: A 5, C 1, G 3, T 1 and two gaps; renormalised over the four.
  HaplotypeList h{{"ACGT", 1}, {"AAG-", 2}};
  const NucleotideComposition c = nucleotide_composition(h.list());
  EXPECT_DOUBLE_EQ(c.freq[comp_C], 0.1);
  EXPECT_DOUBLE_EQ(c.freq[comp_T], 0.1);
  EXPECT_DOUBLE_EQ(c.freq[comp_A], 0.5);
  EXPECT_DOUBLE_EQ(c.freq[comp_G], 0.3);
  EXPECT_DOUBLE_EQ(c.gcFraction, 0.4);

  // Lower-case letters are not counted.
  HaplotypeList lower{{"ACgt", 2}, {"cA", 1}};
  // The counted letters are A 2 + 1 and C 2, five in all, which gives 3/5 and 2/5; the lower-case
  // c, g and t drop out of the denominator too.
  const NucleotideComposition upper = nucleotide_composition(lower.list());
  EXPECT_DOUBLE_EQ(upper.freq[comp_A], 0.6);
  EXPECT_DOUBLE_EQ(upper.freq[comp_C], 0.4);
  EXPECT_EQ(upper.freq[comp_G], 0.0);

  // Longer sequences, read against the first: one longer, one shorter, one
  // differing inside a word. A 10 + 9 + 2 x 10, C 5 + 5, G 1, T 2 of 52.
  HaplotypeList longer{{"AAAAAAAAAACCCCC", 1}, {"AAAAAAAAGACCCCCTT", 1}, {"AAAAAAAAAA", 2}};
  const NucleotideComposition l = nucleotide_composition(longer.list());
  EXPECT_DOUBLE_EQ(l.freq[comp_A], 39.0 / 52);
  EXPECT_DOUBLE_EQ(l.freq[comp_C], 10.0 / 52);
  EXPECT_DOUBLE_EQ(l.freq[comp_G], 1.0 / 52);
  EXPECT_DOUBLE_EQ(l.freq[comp_T], 2.0 / 52);

  // With gaps alone there is no letter to renormalise over, so the result must be zeros and not
  // the NaN of 0 / 0.
  HaplotypeList gaps{{"--", 3}};
  const NucleotideComposition none = nucleotide_composition(gaps.list());
  EXPECT_EQ(none.freq, (std::array<double, 4>{}));
  EXPECT_EQ(none.gcFraction, 0.0);
}

// Long sequences departing from the first a little or much (missing data,
// other symbols, other letters), some longer, some shorter: the letters
// counted one by one, weighted by copies.
TEST(NucleotideComposition, LongSequencesCountedLetterByLetter) {
  // The fixed seed and the raw generator output, taken modulo small numbers, give the same
  // sequences on every run and platform.
  std::mt19937 rng(6810);
  std::string first(1000, 'A');
  for (char& c : first) c = "ACGT"[rng() % 4];
  HaplotypeList h;
  std::array<double, 4> expected{};  // C, T, A, G
  double total = 0;
  for (int i = 0; i < 12; ++i) {
    std::string s = first;
    // Every third sequence stays close to the first and the others depart widely, so both light
    // and heavy departures are counted. A drawn symbol may equal the one it replaces.
    const unsigned share = i % 3 == 0 ? 2 : 40;  // in 100 symbols
    for (char& c : s)
      if (rng() % 100 < share) c = "ACGT?-NR"[rng() % 8];
    if (i == 4) s.resize(700);
    if (i == 7) s += "GGCA?T";
    const int copies = 1 + i % 3;
    h.add(s, copies);
    total += copies * static_cast<double>(s.size());
    for (char c : s) {
      const std::size_t at = std::string_view("CTAG").find(c);
      if (at != std::string_view::npos) expected[at] += copies;
    }
  }
  double sum = 0;
  // Each count is divided by all positions, then the shares are summed. Dividing by that sum below
  // removes gaps, missing data and ambiguity codes from the denominator, as the function under
  // test does.
  for (double& f : expected) sum += f /= total;
  const NucleotideComposition c = nucleotide_composition(h.list());
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(c.freq[k], expected[k] / sum, 1e-15) << k;
}

TEST(NucleotideComposition, PairwiseOverUsableSites) {
  // Usable sites 0, 1, 3: A A, C G, T T -> A 2, C 1, G 1, T 2 of 6.
  const std::array<double, 4> f = pairwise_nucleotide_frequencies("ACGT", "AGNT", std::vector<int>{1, 1, 0, 1});
  // These values fit the order A, C, G, T. The order C, T, A, G used by
  // NucleotideComposition::freq would put 1/6 first, so the two arrays must not be indexed alike.
  EXPECT_DOUBLE_EQ(f[0], 2.0 / 6);
  EXPECT_DOUBLE_EQ(f[1], 1.0 / 6);
  EXPECT_DOUBLE_EQ(f[2], 1.0 / 6);
  EXPECT_DOUBLE_EQ(f[3], 2.0 / 6);
}

TEST(PairTally, SitesFallIntoTheirCategories) {
  // Site by site: same, same missing, same gap, A-G, A-T, A-Y, gap-C,
  // A-S, A-R, gap-?, ?-C, A-x, and an unusable C-T.
  const std::string s1 = "A?-AAA-AA-?AC";
  // Each of the 12 usable sites lands in exactly one category, so the expected counts below add up
  // to 12. The gap against ? is counted with the gap and not a second time with the missing data.
  const std::string s2 = "A?-GTYCSR?CxT";
  std::vector<int> usable = all_usable(s1.size());
  // Masks the final C-T, which would otherwise raise the second entry of letters to 1.
  usable.back() = 0;
  const PairTally t = tally_pair(s1, s2, usable, '?');
  EXPECT_EQ(t.same, 1);
  EXPECT_EQ(t.sameMissing, 1);
  EXPECT_EQ(t.sameGap, 1);
  EXPECT_EQ(t.letters, (std::array<int, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(t.ambiguousTransversions, 1);
  EXPECT_EQ(t.indels, 1);
  EXPECT_EQ(t.undetermined, 1);
  EXPECT_EQ(t.otherWithGap, 1);
  EXPECT_EQ(t.otherWithMissing, 1);
  EXPECT_EQ(t.other, 2);  // A-R (compatible) and A-x
}

TEST(PairTally, ShorterSecondSequenceReadsNul) {
  const PairTally t = tally_pair("ACGT", "AC", all_usable(4), '?');
  EXPECT_EQ(t.same, 2);
  EXPECT_EQ(t.other, 2);
  // The first sequence ends the walk.
  EXPECT_EQ(tally_pair("AC", "ACGT", all_usable(4), '?').same, 2);
}

// The memo returns what the distance itself gives, to the bit, whatever
// tallies share its slots; faults included.
TEST(PairDistanceMemo, SameResultsAsTheDistanceItself) {
  std::mt19937 rng(4242);
  for (int code = dist_differences; code <= dist_tamura_nei; ++code) {
    DnaDistanceSettings s = method(code, code == dist_kimura_2p ? 0.5 : 0.0);
    // The frequencies are in the order C, T, A, G, and the GC fraction agrees with them: 0.3 +
    // 0.25 = 0.55.
    s.composition = {{0.3, 0.2, 0.25, 0.25}, 0.55};
    PairDistanceMemo memo(s);
    // Far more distinct tallies than slots, each met several times.
    std::vector<PairTally> tallies;
    for (int k = 0; k < 600; ++k) {
      PairTally t;
      // Few identical sites beside up to 18 differing ones make some tallies too divergent for the
      // corrected distances, so faults pass through the memo as well.
      t.same = static_cast<int>(rng() % 40);
      for (int& n : t.letters) n = static_cast<int>(rng() % 4);
      t.indels = static_cast<int>(rng() % 2);
      t.otherWithMissing = static_cast<int>(rng() % 2);
      tallies.push_back(t);
    }
    // The first round meets each tally fresh; the later rounds ask again, when a slot may still
    // hold the tally or may have been taken over by another.
    for (int round = 0; round < 3; ++round)
      for (const PairTally& t : tallies) {
        const PairDistance a = memo(t);
        const PairDistance b = dna_pair_distance(t, s);
        // Comparing bytes tells 0.0 from -0.0 and accepts a NaN that matches bit for bit, which ==
        // would not do.
        ASSERT_EQ(std::memcmp(&a.distance, &b.distance, sizeof(double)), 0) << code;
        ASSERT_EQ(std::memcmp(&a.variance, &b.variance, sizeof(double)), 0) << code;
        ASSERT_EQ(a.sites, b.sites);
        ASSERT_EQ(a.differences, b.differences);
        ASSERT_EQ(a.transitions, b.transitions);
        ASSERT_EQ(a.transversions, b.transversions);
        ASSERT_EQ(a.fault, b.fault);
      }
  }
}

// Undetermined differences weigh the smaller of the two substitution weights.
TEST(CountingDistances, WeightsOfUndeterminedSite) {
  PairTally t;
  t.same = 3;
  t.undetermined = 1;
  struct Case {
    double ts, tv, total, diffs;
  };
  // With both weights positive the site adds the smaller one to differences and total alike: 1 and
  // 3 + 1 = 4. With transition weight 0 it adds no difference but still enters the total, with the
  // transversion weight (3 + 2 = 5) or, if that is 0 too, as one plain site (3 + 1 = 4).
  for (const Case& c : {Case{1, 2, 4, 1}, Case{2, 1, 4, 1}, Case{0, 2, 5, 0}, Case{0, 0, 4, 0}}) {
    DnaDistanceSettings s = method(dist_differences);
    s.weights = {c.ts, c.tv, 1.0};
    const PairDistance d = difference_distance(t, s);
    EXPECT_DOUBLE_EQ(d.distance, c.diffs);
    EXPECT_DOUBLE_EQ(d.variance, c.diffs * (1 - c.diffs / c.total));
    const PairDistance p = proportion_distance(t, s);
    EXPECT_DOUBLE_EQ(p.distance, c.diffs / c.total);
  }
}

TEST(CountingDistances, ExcludedClassesStillCountAsSites) {
  // One transition among four sites with the transition weight 0: no
  // difference, but the site counts; Kimura 2P keeps it among its sites.
  DnaDistanceSettings s = method(dist_differences);
  s.weights.transition = 0;
  // tally_pair takes no weights, so the tally still holds the A-G pair; leaving it out is up to
  // each distance when it reads the tally.
  const PairTally t = tally_pair("ACGT", "GCGT", all_usable(4), '?');
  EXPECT_EQ(difference_distance(t, s).distance, 0.0);
  const PairDistance k = kimura_2p_distance(t, s);
  EXPECT_EQ(k.transitions, 0);
  EXPECT_EQ(k.sites, 4);
  EXPECT_EQ(k.distance, 0.0);
}

TEST(CountingDistances, GapsCountWithTheDeletionWeight) {
  // Two gaps against nucleotides and two identical gaps among six sites.
  const PairTally t = tally_pair("A--C--", "AGA---", all_usable(6), '?');
  DnaDistanceSettings s = method(dist_proportion);
  s.weights.deletion = 2.0;
  // Site 0 is A-A, sites 1 to 3 set a gap against G, A and C, and sites 4 and 5 are gaps in both
  // sequences.
  EXPECT_EQ(t.indels, 3);
  EXPECT_EQ(t.sameGap, 2);
  EXPECT_EQ(t.same, 1);
  // T = 1 + 2 + 3 * 2 = 9, D = 6.
  EXPECT_DOUBLE_EQ(proportion_distance(t, s).distance, 6.0 / 9.0);
  // Jukes-Cantor counts gap sites only when the gap is not the missing-data symbol.
  EXPECT_EQ(jukes_cantor_distance(t, method(dist_jukes_cantor)).sites, 4);
  DnaDistanceSettings gapMissing = method(dist_jukes_cantor);
  // The missing-data symbol has to change in the settings and in the tally, since both steps
  // depend on it. Before, the A-A site and three indels made 4 sites; now only A-A is left.
  gapMissing.missing = '-';
  EXPECT_EQ(jukes_cantor_distance(tally_pair("A--C--", "AGA---", all_usable(6), '-'), gapMissing).sites, 1);
}

TEST(CorrectedDistances, HandComputedValues) {
  struct Case {
    const char* name;
    PairTally tally;
    DnaDistanceSettings settings;
    double distance, variance;
  };
  DnaDistanceSettings tn = method(dist_tajima_nei);
  tn.composition.freq = {0.2, 0.3, 0.25, 0.25};  // C, T, A, G
  DnaDistanceSettings tamura = method(dist_tamura);
  tamura.composition.gcFraction = 0.45;
  DnaDistanceSettings tamnei = tn;
  // The copy of tn brings its base frequencies along, so only the method needs replacing.
  tamnei.method = dist_tamura_nei;
  DnaDistanceSettings tamneiGamma = tamnei;
  tamneiGamma.gammaA = 0.5;
  // In the K2P row P = 2/20 and Q = 1/20, so w1 = 1 - 2P - Q = 0.75 and w2 = 1 - 2Q = 0.9, and
  // -ln(0.75)/2 - ln(0.9)/4 gives 0.17018. Tamura pools A-G and C-T into the same P, so one of
  // each serves there.
  const Case cases[] = {
      // 1 difference in 10 sites.
      {"JC", letters(9, 1, 0, 0), method(dist_jukes_cantor), 0.10732563273050497, 0.01198224852071006},
      {"JC gamma 1", letters(9, 1, 0, 0), method(dist_jukes_cantor, 1.0), 0.11538461538461531,
       0.015952697734673154},
      // 2 transitions and 1 transversion in 20 sites.
      {"K2P", letters(17, 2, 0, 1), method(dist_kimura_2p), 0.170181165140347, 0.010733024691358025},
      {"K2P gamma 2", letters(17, 2, 0, 1), method(dist_kimura_2p, 2.0), 0.18174681507398138,
       0.013986455081463137},
      {"Tamura", letters(17, 1, 1, 1), tamura, 0.1703412883668883, 0.01077754684100792},
      // A-G, C-T and A-C once in 20 sites.
      {"TN", letters(17, 1, 1, 1), tn, 0.1755292224650557, 0.012163518853659523},
      // A-G twice, C-T and A-C once in 20 sites.
      {"TamNei", letters(16, 2, 1, 1), tamnei, 0.24805147121362836, 0.020587276277453586},
      {"TamNei gamma 0.5", letters(16, 2, 1, 1), tamneiGamma, 0.4162848213535973, 0.17786934406893684},
  };
  for (const Case& c : cases) {
    const PairDistance d = dna_pair_distance(c.tally, c.settings);
    ASSERT_TRUE(d.ok()) << c.name;
    EXPECT_NEAR(d.distance, c.distance, 1e-12) << c.name;
    EXPECT_NEAR(d.variance, c.variance, 1e-12) << c.name;
  }
}

TEST(CorrectedDistances, NoComparableSiteGivesZero) {
  // Empty sequences, or sequences whose usable sites are all missing data.
  const PairTally empty = tally_pair("", "", {}, '?');
  const PairTally missing = tally_pair("??", "??", all_usable(2), '?');
  DnaDistanceSettings s;
  // A balanced composition is needed here: Tamura's distance reports a fault at GC fraction 0 even
  // for identical letters, which would hide what this test looks at.
  s.composition.freq = {0.25, 0.25, 0.25, 0.25};
  s.composition.gcFraction = 0.5;
  for (int m = 0; m <= 6; ++m) {
    s.method = m;
    for (const PairTally& t : {empty, missing}) {
      const PairDistance d = dna_pair_distance(t, s);
      EXPECT_TRUE(d.ok()) << m;
      EXPECT_EQ(d.distance, 0.0) << m;
      EXPECT_EQ(d.variance, 0.0) << m;
    }
  }
}

TEST(CorrectedDistances, Faults) {
  DnaDistanceSettings noG;
  // Frequencies are in the order C, T, A, G, so the last 0 takes away G.
  noG.composition.freq = {0.3, 0.3, 0.4, 0.0};
  noG.composition.gcFraction = 0.3;
  DnaDistanceSettings atOnly;
  atOnly.composition.freq = {0.0, 0.5, 0.5, 0.0};
  DnaDistanceSettings even;
  even.composition.freq = {0.25, 0.25, 0.25, 0.25};
  even.composition.gcFraction = 0.5;
  DnaDistanceSettings evenGamma = even;
  evenGamma.gammaA = 0.5;
  struct Case {
    const char* name;
    int method;
    DnaDistanceSettings settings;
    PairTally tally;
    DistanceFault fault;
  };
  // The tallies sit on or past the limit of a logarithm. JC has p = 3/4, hence w = 1 - (4/3)(3/4)
  // = 0, and K2P has Q = 2/3, hence w2 = 1 - 4/3 < 0 while w1 = 1/3 is still positive. TamNei has
  // Q = 3/5 with even frequencies, hence w3 = 1 - 0.6/0.5 = -0.2. Identical sequences pass
  // Tajima-Nei and Tamura-Nei even without G, but not Tamura at GC 0.
  const Case cases[] = {
      {"JC p = 0.75", dist_jukes_cantor, even, letters(1, 1, 1, 1), DistanceFault::jukes_cantor_divergent},
      {"K2P w2 <= 0", dist_kimura_2p, even, letters(1, 0, 0, 1, 1), DistanceFault::kimura_divergent},
      {"TN no G", dist_tajima_nei, noG, letters(3, 0, 1, 0), DistanceFault::tajima_nei_no_nucleotide},
      {"TN identical, no G", dist_tajima_nei, noG, letters(3, 0, 0, 0), DistanceFault::none},
      {"TN divergent", dist_tajima_nei, even, letters(0, 1, 1, 1, 1, 1, 1),
       DistanceFault::tajima_nei_divergent},
      {"Tamura GC 0", dist_tamura, atOnly, letters(4, 0, 0, 0), DistanceFault::tamura_unbalanced},
      {"Tamura w2", dist_tamura, even, letters(0, 0, 0, 1, 1), DistanceFault::tamura_unbalanced},
      {"TamNei no G", dist_tamura_nei, noG, letters(3, 0, 1, 0), DistanceFault::tamura_nei_unbalanced},
      {"TamNei identical, no G", dist_tamura_nei, noG, letters(3, 0, 0, 0), DistanceFault::none},
      {"TamNei w3 <= 0", dist_tamura_nei, even, letters(2, 0, 0, 1, 1, 1), DistanceFault::tamura_nei_unbalanced},
      // With gamma the same case used to take a root of a negative number.
      {"TamNei gamma w3 <= 0", dist_tamura_nei, evenGamma, letters(2, 0, 0, 1, 1, 1),
       DistanceFault::tamura_nei_unbalanced},
  };
  // Taken by value, because the method is written into the settings of a const table entry.
  for (Case c : cases) {
    c.settings.method = c.method;
    const PairDistance d = dna_pair_distance(c.tally, c.settings);
    EXPECT_EQ(d.fault, c.fault) << c.name;
    // A caller that overlooks the fault must still not receive an infinity or a NaN.
    EXPECT_TRUE(std::isfinite(d.distance) && std::isfinite(d.variance)) << c.name;
    if (c.fault != DistanceFault::none) {
      EXPECT_EQ(d.distance, 0.0) << c.name;
    }
  }
}

TEST(CorrectedDistances, TajimaNeiPairShares) {
  // The tally has 4 + 1 + 2 + 3 = 10 sites, so the shares are tenths. Each pair is stored once,
  // under the larger composition index first, and the mirrored entry stays 0.
  const std::array<std::array<double, 4>, 4> x = tajima_nei_pair_shares(letters(4, 1, 2, 3));
  EXPECT_DOUBLE_EQ(x[comp_G][comp_A], 0.1);  // A-G
  EXPECT_DOUBLE_EQ(x[comp_T][comp_C], 0.2);  // C-T
  EXPECT_DOUBLE_EQ(x[comp_A][comp_C], 0.3);  // A-C
  EXPECT_EQ(x[comp_C][comp_T], 0.0);
}

class DistanceFaultReports : public vs_test::LogFixture {};

TEST_F(DistanceFaultReports, EachFaultNamesItsOperation) {
  struct Case {
    DistanceFault fault;
    const char* where;
    int msg;
  };
  // The places are matched as text, so their spelling counts, down to the missing space in the
  // Tamura-Nei one.
  const Case cases[] = {
      {DistanceFault::jukes_cantor_divergent, "PopulDNA::jk_dist()", 162},
      {DistanceFault::kimura_divergent, "PopulDNA::kim2p_dist()", 163},
      {DistanceFault::tajima_nei_no_nucleotide, "PopulDNA::tajnei_dist(s1, s2)", 164},
      {DistanceFault::tajima_nei_divergent, "PopulDNA::tajnei_dist(s1, s2)", 165},
      {DistanceFault::tamura_unbalanced, "PopulDNA::tamura_dist(s1, s2)", 171},
      {DistanceFault::tamura_nei_unbalanced, "PopulDNA::tamnei_dist(s1,s2)", 176},
  };
  for (const Case& c : cases) {
    report_distance_fault(c.fault);
    EXPECT_TRUE(logged(c.where, c.msg)) << c.where;
  }
  // Both Tamura-Nei faults name the same place and differ only in the message number. This check
  // has to come before the next report, which puts message 136 into the log.
  EXPECT_FALSE(logged("PopulDNA::tamnei_dist(s1,s2)", 136));
  report_distance_fault(DistanceFault::tamura_nei_out_of_range);
  EXPECT_TRUE(logged("PopulDNA::tamnei_dist(s1,s2)", 136));
  EXPECT_TRUE(log_has("WARNING"));
  EXPECT_TRUE(log_has("ERROR"));
}

// The matrix of a haplotype list with every site usable.
struct Matrix {
  Matrix(const HaplotypeList& h, const DnaDistanceSettings& s, double scale) : m(size(h), size(h)) {
    const std::vector<std::string_view> seqs = sequences_of(h.list());
    // The mask is as long as the first sequence, so the list must hold at least one haplotype.
    const EncodedSequences enc(seqs, all_usable(seqs.front().size()), s.missing);
    // Fills the members m and maxDistance, which are already initialised when the constructor body
    // runs.
    fault = dna_distance_matrix(enc, s, scale, m, maxDistance);
  }
  static int size(const HaplotypeList& h) { return static_cast<int>(h.list().size()); }
  RectMat m;
  int maxDistance = 0;
  DistanceFault fault;
};

TEST(DistanceMatrix, DifferencesBelowAndDeviationsAbove) {
  HaplotypeList h{{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}};
  Matrix d(h, method(dist_differences), 1.0);
  ASSERT_EQ(d.fault, DistanceFault::none);
  const RectMat& m = d.m;
  EXPECT_DOUBLE_EQ(m(1, 0), 1.0);
  // The deviation of pair (1, 0) is stored mirrored at (0, 1). One difference in four sites has
  // variance 1 (1 - 1/4) = 0.75; two have 2 (1 - 2/4) = 1.
  EXPECT_DOUBLE_EQ(m(0, 1), std::sqrt(0.75));
  EXPECT_DOUBLE_EQ(m(2, 0), 2.0);
  EXPECT_DOUBLE_EQ(m(0, 2), 1.0);
  EXPECT_DOUBLE_EQ(m(2, 1), 1.0);
  EXPECT_EQ(m(1, 1), 0.0);
  EXPECT_EQ(d.maxDistance, 2);

  // Scaled per-site distances become substitutions per sequence.
  Matrix jc(h, method(dist_jukes_cantor), 4.0);
  ASSERT_EQ(jc.fault, DistanceFault::none);
  const double w = 1 - (4.0 / 3.0) * 0.25;
  EXPECT_DOUBLE_EQ(jc.m(1, 0), 4.0 * -0.75 * std::log(w));
  // The scale multiplies the deviation itself, so it stands outside the root; within the variance
  // it would have to be squared.
  EXPECT_DOUBLE_EQ(jc.m(0, 1), 4.0 * std::sqrt(0.25 * 0.75 / (4 * w * w)));
  // The largest distance is cut to an integer: two differences in four sites give 3 ln 3, about
  // 3.296, and so 3.
  EXPECT_EQ(jc.maxDistance, static_cast<int>(jc.m(2, 0)));
}

TEST(DistanceMatrix, FirstFaultStopsTheMatrix) {
  // Sequences 0 and 2 differ at 3 of 4 sites: too divergent for Jukes-Cantor.
  HaplotypeList h{{"ACGT", 1}, {"ACGA", 1}, {"AGCA", 1}};
  Matrix d(h, method(dist_jukes_cantor), 1.0);
  EXPECT_EQ(d.fault, DistanceFault::jukes_cantor_divergent);
  EXPECT_GT(d.m(1, 0), 0.0);  // the rows before the fault are kept
  // Sequences 1 and 2 differ at two of four sites, which Jukes-Cantor can handle, so a computed
  // entry would be about 0.82. The 0 shows that the work stopped at the pair (2, 0) before it.
  EXPECT_EQ(d.m(2, 1), 0.0);
}

TEST(DistanceMatrix, OneSequence) {
  HaplotypeList h{{"ACGT", 5}};
  // A single haplotype forms no pair, so only the zero diagonal remains, whatever its number of
  // copies.
  Matrix d(h, method(dist_kimura_2p), 1.0);
  EXPECT_EQ(d.fault, DistanceFault::none);
  EXPECT_EQ(d.m(0, 0), 0.0);
  EXPECT_EQ(d.maxDistance, 0);
}

}  // namespace

