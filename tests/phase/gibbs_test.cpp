// The phase sampler: site lists, sub-haplotype counts, windows, the run and
// its result section.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/datatype.h"
#include "config/settings.h"
#include "core/random.h"
#include "phase/gp_gibbs.h"
#include "phase_fixtures.h"
#include "support/tempdir.h"

namespace {

using phasetest::new_record;

// L loci, each with alleles named "0", "1", "2" (codes 0..2) and "?".
struct Data {
  TAlleleDB db;
  TPhenDB genotypes;
  settings s;
  explicit Data(int L) {
    for (int l = 0; l < L; ++l)
      for (const char* n : {"0", "1", "2", "?"}) db.InsertAllPos(l, my_string(n), 1.0);
    s.reset_initial_values();
    s.GibbsBurnIn = 0;
    s.GibbsSamplingInterval = 1;
    s.GibbsNumSamples = 10;
    s.GibbsAlphaInitValue = 0.01;
    s.GibbsEpsilonValue = 0.01;
    s.GibbsGamma = 0;
    s.GibbsHetSiteInfluenceZone = 5;
    s.GibbsPercentageOfRecSteps = 0;
    s.GibbsOutputGamPhase = 0;
    s.stop_requested = 0;
    s.result_stream = nullptr;
  }
  // One individual from two strings of codes ('0'..'2', '?' missing).
  void add(const std::string& g1, const std::string& g2, const char* name = "ind") {
    std::vector<TAllele*> a, b;
    for (std::size_t l = 0; l < g1.size(); ++l) {
      a.push_back(db(static_cast<int>(l), g1[l] == '?' ? 3 : g1[l] - '0'));
      b.push_back(db(static_cast<int>(l), g2[l] == '?' ? 3 : g2[l] - '0'));
    }
    genotypes.items.Add(new_record(a, b, 1.0, name));
  }
};

std::string codes(const TGamete& g) {
  std::string out;
  for (int c : g.alleles) out += c == -1 ? '?' : static_cast<char>('0' + c);
  return out;
}

// Sets the statics and the value views as a run would, without drawing.
void prepare(TGenotSample& g, int Z) {
  TGenotIndividual::winAroundHetSites = Z;
  TGenotIndividual::alpha = 0.01;
  TGenotIndividual::epsilon = 0.01;
  TGenotIndividual::gamma = 0;
  const std::vector<double> w(static_cast<std::size_t>(g.numPolyLoci), 1.0);
  TGenotIndividual::createAndFillSiteWeight(w.data(), g.numPolyLoci);
  for (auto& ind : g.individuals) {
    ind.checkIfAmbiguousAndFillArrays();
    if (ind.hasMissing) g.anyMissing = true;
  }
}

TEST(GibbsSetUp, PolymorphicLociCodesAndSiteLists) {
  Data d(5);
  // Locus 4 has only two alleles that are not missing data: it takes no part.
  TAlleleDB& db = d.db;
  db.loci[4]->alleles.Flush();
  for (const char* n : {"0", "1", "?"}) db.InsertAllPos(4, my_string(n), 1.0);
  d.add("0102?", "1?021");
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  EXPECT_EQ(g.numPolyLoci, 4);
  EXPECT_EQ(codes(g.individuals[0].gamete1), "0102");
  EXPECT_EQ(codes(g.individuals[0].gamete2), "1?02");

  struct Case {
    int Z;
    std::string g1, g2;
    std::vector<int> sites, het;
  };
  const Case cases[] = {
      // Z = 0: the heterozygous loci only.
      {0, "0100", "1101", {0, 3}, {0, 1}},
      // Z = 1: each heterozygous locus reaches only itself.
      {1, "0100", "1101", {0, 3}, {0, 1}},
      // Z = 2 skips a locus missing in both gametes.
      {2, "01?0", "11?1", {0, 1, 3}, {0, 2}},
      // A locus with one missing allele is a site but never heterozygous.
      {2, "0?00", "1101", {0, 1, 2, 3}, {0, 3}},
      // Z < 0: every slot with both values known, missing slots left out.
      {-1, "0?00", "1101", {0, 2, 3}, {0, 2}},
  };
  for (const Case& c : cases) {
    Data e(4);
    e.add(c.g1, c.g2);
    TGenotSample h(e.genotypes, &e.db, e.s, '?');
    TGenotIndividual::winAroundHetSites = c.Z;
    TGenotIndividual& ind = h.individuals[0];
    EXPECT_EQ(ind.checkIfAmbiguousAndFillArrays(), true) << c.Z;
    ASSERT_EQ(ind.numSites, static_cast<int>(c.sites.size())) << c.Z << c.g1;
    for (std::size_t k = 0; k < c.sites.size(); ++k) EXPECT_EQ(ind.siteLoci[k], c.sites[k]) << c.Z << c.g1;
    for (std::size_t k = 0; k < c.het.size(); ++k) {
      EXPECT_EQ(ind.hetSites[k], c.het[k]) << c.Z << c.g1;
      EXPECT_TRUE(ind.hetFlag[static_cast<std::size_t>(c.het[k])]);
    }
  }
}

TEST(GibbsSetUp, PhaseEqualityAndSwitchDistance) {
  Data d(3);
  d.add("001", "110");
  d.add("110", "001");  // mirror image
  d.add("010", "101");  // direct at locus 0, crosswise at 1 and 2
  d.add("0?1", "100");  // missing slot ignored
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  auto& v = g.individuals;
  EXPECT_TRUE(v[0] == v[1]);
  EXPECT_FALSE(v[0] == v[2]);
  EXPECT_EQ(v[0] - v[1], 0);
  EXPECT_EQ(v[0] - v[2], 1);
  EXPECT_TRUE(v[3] == v[0]);  // agrees with 001/110 at slots 0 and 2
}

// Focal individual 0 = 01/10 at loci 0 and 1, locus 2 homozygous 0; the
// window is all three sites, focal site 0 (a1 = 0, a2 = 1).
// Sub-haplotypes: A = 0 1 0, B = 1 0 0, C = 1 1 0, D = 0 0 0.
TEST(GibbsCounts, ByHandWithoutMissingData) {
  Data d(3);
  d.add("010", "100");
  d.add("010", "000");  // A exact; D exact (x=1 from A too: mismatch at locus 1 -> mA)
  d.add("110", "122");  // C exact; 122 carries a2: vs C two mismatches, vs B (100) 2 -> nothing
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  prepare(g, 5);
  const auto& I = g.individuals[0];
  ASSERT_EQ(I.numSites, 3);
  g.computeSubHaplFreqsHetAndHom(0, I.siteLoci.data(), 0, 3, 0);
  // 010: x=0 -> nA; vs gamete 2 (100) y over loci 1,2: 1 vs 0 -> y=1 -> mD.
  // 000: x=1 (locus 1) -> mA; y=0 -> nD.
  // 110: a2: x vs 010 over loci 1,2: 0 -> nC; y vs 100: 1 -> mB.
  // 122: a2: x: loci 1 (2 vs 1), 2 (2 vs 0) -> 2 -> none; y: 2 vs 0, 2 vs 0 -> none.
  EXPECT_DOUBLE_EQ(g.nA, 1);
  EXPECT_DOUBLE_EQ(g.mA, 1);
  EXPECT_DOUBLE_EQ(g.nD, 1);
  EXPECT_DOUBLE_EQ(g.mD, 1);
  EXPECT_DOUBLE_EQ(g.nC, 1);
  EXPECT_DOUBLE_EQ(g.mB, 1);
  EXPECT_DOUBLE_EQ(g.nB, 0);
  EXPECT_DOUBLE_EQ(g.mC, 0);
}

// The counts follow another individual's phase switch. Same sample as above;
// individual 2 (110/122) switches at locus 1 to 120/112.
// 120 (a2): x vs 010 over loci 1,2: 2 != 1 -> 1 -> mC; y vs 100: 2 != 0 -> 1 -> mB.
// 112 (a2): x: 1 = 1, 2 != 0 -> 1 -> mC; y: 1 != 0, 2 != 0 -> 2 -> none.
// Individual 1 adds as before: nA, mA, nD, mD one each. Without missing data
// both count variants give these integers.
TEST(GibbsCounts, FollowAPhaseSwitchOfAnotherIndividual) {
  Data d(3);
  d.add("010", "100");
  d.add("010", "000");
  d.add("110", "122");
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  prepare(g, 5);
  const auto& I = g.individuals[0];
  g.computeSubHaplFreqsHetAndHom(0, I.siteLoci.data(), 0, 3, 0);
  ASSERT_DOUBLE_EQ(g.nC, 1);
  g.individuals[2].exchange(1, 2);
  g.reindexIndividual(2);
  for (bool missingVariant : {false, true}) {
    SCOPED_TRACE(missingVariant);
    if (missingVariant)
      g.computeSubHaplFreqsNoHetMissData(0, I.siteLoci.data(), 0, 3, 0);
    else
      g.computeSubHaplFreqsHetAndHom(0, I.siteLoci.data(), 0, 3, 0);
    const double got[] = {g.nA, g.mA, g.nD, g.mD, g.nC, g.mC, g.nB, g.mB};
    const double want[] = {1, 1, 1, 1, 0, 2, 0, 1};
    for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(got[k], want[k]) << "count " << k;
  }
}

// The counts with missing data of individual 0 at its first site, over a
// window of its three sites.
void count_three_site_window(TGenotSample& g) {
  prepare(g, 5);
  ASSERT_TRUE(g.anyMissing);
  const auto& I = g.individuals[0];
  ASSERT_EQ(I.numSites, 3);
  g.computeSubHaplFreqsNoHetMissData(0, I.siteLoci.data(), 0, 3, 0);
}

TEST(GibbsCounts, ByHandWithMissingData) {
  Data d(3);
  d.add("01?", "100");  // focal: missing at locus 2 in gamete 1
  d.add("?10", "000");  // gamete missing at the focal locus
  d.add("11?", "102");
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  ASSERT_NO_FATAL_FAILURE(count_three_site_window(g));
  // len = 3. Focal values1 = 0 1 ?, values2 = 1 0 0.
  // ?10 (v missing): locus 1: 1 = v1 ; 1 != v2(0) -> y=1, fD=1. locus 2: 0 vs v1 ? -> wA=2;
  //   0 = v2. x=0: qA=(2-1)/3 -> nA, nC += 1/3; y=1: qD=(3-1)/3 -> mD, mB += 2/3.
  // 000 (a1): locus 1: 0 != 1 -> x=1; 0 = v2. locus 2: wA=2; 0 = v2.
  //   x=1: mA += 2/3; y=0: nD += 3/3.
  // 11? (a2): locus 1: 1 = v1, 1 != 0 -> y=1; locus 2 missing: wA=wD=2.
  //   x=0: nC += 2/3; y=1: mB += 2/3.
  // 102 (a2): locus 1: 0 != 1 -> x=1; 0 = v2. locus 2: 2 vs ? -> wA=2; 2 != 0 -> y=1.
  //   x=1: mC += 2/3; y=1: mB += 3/3.
  EXPECT_DOUBLE_EQ(g.nA, 1.0 / 3);
  EXPECT_DOUBLE_EQ(g.nC, 1.0 / 3 + 2.0 / 3);
  EXPECT_DOUBLE_EQ(g.mD, 2.0 / 3);
  EXPECT_DOUBLE_EQ(g.mB, 2.0 / 3 + 2.0 / 3 + 1.0);
  EXPECT_DOUBLE_EQ(g.mA, 2.0 / 3);
  EXPECT_DOUBLE_EQ(g.nD, 1.0);
  EXPECT_DOUBLE_EQ(g.mC, 2.0 / 3);
  EXPECT_DOUBLE_EQ(g.nB, 0.0);
}

// The eight counts with missing data from their definition, one other
// gamete and one site after the other: a gamete adds where it has no or one
// mismatch with a focal gamete (one: times the weight of that site), by its
// value at the focal site (a missing one counts for both), in the share of
// the window where neither it nor the focal gamete is missing (one site less
// when its focal value is missing). Beside each sum in gamete order, the
// integer sum of the shares' numerators, counted without weights.
struct DefinedCounts {
  std::vector<double> ordered = std::vector<double>(8, 0.0);  // nA mA nD mD nC mC nB mB
  std::vector<long> numerators = std::vector<long>(8, 0);
};

DefinedCounts counts_by_definition(const TGenotSample& g, int i, const int* siteLoci, int start, int len, int pos) {
  const TGenotIndividual& I = g.individuals[static_cast<std::size_t>(i)];
  const int F = siteLoci[pos];
  DefinedCounts c;
  for (int k = 0; k < g.numIndividuals; ++k) {
    if (k == i) continue;
    for (const int* other : {g.individuals[static_cast<std::size_t>(k)].values1,
                             g.individuals[static_cast<std::size_t>(k)].values2}) {
      const int v = other[F];
      const bool first = v == I.values1[F] || v == -1, second = v == I.values2[F] || v == -1;
      if (!first && !second) continue;
      for (int focal = 0; focal < 2; ++focal) {
        const int* own = focal == 0 ? I.values1 : I.values2;
        int share = len, mismatches = 0, at = -1;
        for (int s = start; s < start + len; ++s) {
          const int L = siteLoci[s];
          if (L == F) continue;
          if (other[L] == -1 || own[L] == -1) {
            --share;
          } else if (other[L] != own[L] && ++mismatches == 1) {
            at = L;
          }
        }
        if (mismatches > 1) continue;
        const int numerator = share - (v == -1 ? 1 : 0);
        const double q = static_cast<double>(numerator) / len;
        const double add = mismatches == 0 ? q : q * TGenotIndividual::siteWeight[static_cast<std::size_t>(at)];
        // Focal gamete 1 adds to A (value a1) and C (a2), gamete 2 to D and B.
        const auto slot = static_cast<std::size_t>((focal == 0 ? 0 : 2) + (mismatches == 0 ? 0 : 1));
        if (first) c.ordered[slot] += add, c.numerators[slot] += numerator;
        if (second) c.ordered[slot + 4] += add, c.numerators[slot + 4] += numerator;
      }
    }
  }
  return c;
}

// A small fixed stream of pseudo-random numbers for generated samples.
struct Xorshift {
  std::uint64_t state;
  std::uint64_t operator()() {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  }
};

// Distance of two finite doubles of one sign in units in the last place.
std::int64_t ulps_apart(double a, double b) {
  const auto ia = std::bit_cast<std::int64_t>(a), ib = std::bit_cast<std::int64_t>(b);
  return ia > ib ? ia - ib : ib - ia;
}

TEST(GibbsCounts, MissingDataCountsMatchTheirDefinitionOverManyGametes) {
  // 90 individuals (three words of gametes), 14 loci, about 12% missing:
  // every window of every site of a few focal individuals, up to 13 other
  // sites. With unit site weights a count is the sum of the shares' integer
  // numerators divided once by the window's length: the exact quotient
  // rounded once, to the bit, and within 8 ulps of the sum of the shares
  // in gamete order. Uneven weights make every gamete with one mismatch
  // add its own weighted share: the sum in gamete order, to the bit.
  const int L = 14;
  Data d(L);
  Xorshift next{88172645463325252ULL};
  for (int k = 0; k < 90; ++k) {
    std::string g1, g2;
    for (int l = 0; l < L; ++l) {
      g1 += next() % 8 == 0 ? '?' : static_cast<char>('0' + next() % 3);
      g2 += next() % 8 == 0 ? '?' : static_cast<char>('0' + next() % 2);
    }
    d.add(g1, g2);
  }
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  prepare(g, 5);
  ASSERT_TRUE(g.anyMissing);
  std::vector<double> uneven(static_cast<std::size_t>(g.numPolyLoci));
  for (std::size_t l = 0; l < uneven.size(); ++l) uneven[l] = 0.5 + 0.125 * static_cast<double>(l);
  std::vector<double> unit(static_cast<std::size_t>(g.numPolyLoci), 1.0);
  // Each window under both weights in turn, windows of one focal site one
  // after the other: the planes kept from one count serve the next. By
  // vector registers where the processor has them, and word by word.
  int compared = 0, differing = 0;
  for (const bool vector : {true, false}) {
    TGenotSample::vectorCounts = vector;
    for (int i : {0, 31, 32, 89}) {
      const TGenotIndividual& I = g.individuals[static_cast<std::size_t>(i)];
      for (int pos = 0; pos < I.numSites; ++pos)
        for (int start = 0; start <= pos; ++start)
          for (int len = pos - start + 1; start + len <= I.numSites; len += 3)
            for (const auto* weights : {&unit, &uneven}) {
              TGenotIndividual::createAndFillSiteWeight(weights->data(), g.numPolyLoci);
              g.computeSubHaplFreqsNoHetMissData(start, I.siteLoci.data(), i, len, pos);
              const DefinedCounts want = counts_by_definition(g, i, I.siteLoci.data(), start, len, pos);
              const double got[] = {g.nA, g.mA, g.nD, g.mD, g.nC, g.mC, g.nB, g.mB};
              for (std::size_t k = 0; k < 8; ++k) {
                SCOPED_TRACE(::testing::Message() << (vector ? "vector registers, " : "word by word, ")
                                                  << (weights == &unit ? "unit" : "uneven") << " weights, " << i << " "
                                                  << pos << " " << start << " " << len << " count " << k);
                if (weights == &unit) {
                  ASSERT_EQ(got[k], static_cast<double>(want.numerators[k]) / len);
                  ASSERT_LE(ulps_apart(got[k], want.ordered[k]), 8);
                  differing += got[k] != want.ordered[k] ? 1 : 0;
                } else {
                  ASSERT_EQ(got[k], want.ordered[k]);
                }
              }
              ++compared;
            }
    }
  }
  TGenotSample::vectorCounts = true;
  EXPECT_GT(compared, 400);
  EXPECT_GT(differing, 0);  // the sample does reach sums that round
}

// Adds n individuals over the data's loci from `next`: gamete 1 of three
// alleles, gamete 2 of two, one allele in missingOneIn missing (none: 0).
void add_generated(Data& d, int L, int n, Xorshift& next, int missingOneIn) {
  auto allele = [&](int alleles) {
    return missingOneIn > 0 && next() % static_cast<std::uint64_t>(missingOneIn) == 0
               ? '?'
               : static_cast<char>('0' + next() % static_cast<std::uint64_t>(alleles));
  };
  for (int k = 0; k < n; ++k) {
    std::string g1, g2;
    for (int l = 0; l < L; ++l) g1 += allele(3), g2 += allele(2);
    d.add(g1, g2);
  }
}

// The last count of g (focal individual i, a window of len sites from
// start, focal site pos) against its definition: with missing data the
// numerators' sum over the length, without the integer counts themselves.
void expect_counts_as_defined(const TGenotSample& g, int i, int start, int len, int pos, bool missing) {
  const int* siteLoci = g.individuals[static_cast<std::size_t>(i)].siteLoci.data();
  const DefinedCounts want = counts_by_definition(g, i, siteLoci, start, len, pos);
  const double got[] = {g.nA, g.mA, g.nD, g.mD, g.nC, g.mC, g.nB, g.mB};
  for (std::size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(::testing::Message() << "count " << k);
    ASSERT_EQ(got[k], missing ? static_cast<double>(want.numerators[k]) / len
                              : static_cast<double>(want.numerators[k] / len));
  }
}

// Runs body(missingOneIn) with the counts by vector registers (where the
// processor has them) and word by word, for data missing a value one in
// `missingOneIn` and for complete data (0); the vector path is switched
// back on after, even when the body stops at a failure.
template <class Body>
void on_both_paths(int missingOneIn, Body body) {
  for (const bool vector : {true, false})
    for (const int missing : {missingOneIn, 0}) {
      SCOPED_TRACE(::testing::Message() << (missing == 0 ? "complete data" : "missing data")
                                        << (vector ? ", vector registers" : ", word by word"));
      TGenotSample::vectorCounts = vector;
      body(missing);
    }
  TGenotSample::vectorCounts = true;
}

// A walk of windows around one focal site, each one site longer or shorter
// than the last, as the visits of a site propose them: a window one site
// longer adds that site to the planes of the last one. Halfway the focal
// individual's phase is switched at a site of the window, as a
// recombination proposal does between two counts of one window; the next
// longer window must see it. Every count against its definition: with unit
// weights the numerators' sum over the length (without missing data the
// integer counts themselves).
TEST(GibbsCounts, WindowsGrownAndShrunkSiteBySiteMatchTheirDefinition) {
  on_both_paths(8, [&](int missingOneIn) {
    const int L = 12;
    Data d(L);
    Xorshift next{2463534242ULL};
    d.add("010101010101", "101010101010");  // the focal individual: heterozygous everywhere
    add_generated(d, L, 70, next, missingOneIn);
    TGenotSample g(d.genotypes, &d.db, d.s, '?');
    prepare(g, 5);
    ASSERT_EQ(g.anyMissing, missingOneIn > 0);
    TGenotIndividual& I = g.individuals[0];
    ASSERT_EQ(I.numSites, L);
    const int pos = 5;
    int start = 4, end = 7, grown = 0, steps = 0;
    bool switched = false;
    for (; steps < 60; ++steps) {
      // From halfway, once: a switch at the window's first site (not the
      // focal one), then a longer window.
      const bool halfway = steps >= 30 && !switched && start < pos && (start > 0 || end < L);
      if (halfway) I.exchange(start, start + 1), switched = true;
      const bool longer = halfway || next() % 2 == 0;
      const bool left = halfway ? start > 0 : next() % 2 == 0;
      if (longer && left && start > 0) {
        --start, ++grown;
      } else if (longer && !left && end < L) {
        ++end, ++grown;
      } else if (!longer && left && start < pos) {
        ++start;
      } else if (!longer && !left && end > pos + 1) {
        --end;
      }
      const int len = end - start;
      if (missingOneIn > 0)
        g.computeSubHaplFreqsNoHetMissData(start, I.siteLoci.data(), 0, len, pos);
      else
        g.computeSubHaplFreqsHetAndHom(start, I.siteLoci.data(), 0, len, pos);
      SCOPED_TRACE(::testing::Message() << "step " << steps << ", window " << start << " .. " << end - 1);
      ASSERT_NO_FATAL_FAILURE(expect_counts_as_defined(g, 0, start, len, pos, missingOneIn > 0));
    }
    EXPECT_GT(grown, 10);
    EXPECT_TRUE(switched);
  });
}

// The windows of one visit of a heterozygous site: the first one, then
// that window one site longer at either end, one site shorter at either
// end, one longer at one end and shorter at the other, as a visit proposes
// them, and last a window two sites shorter (counted afresh); in half the
// visits one of the longer windows is named at the opening. With and without missing data,
// by vector registers where the processor has them and word by word: every
// count against its definition.
TEST(GibbsCounts, CountsOfOneVisitMatchTheirDefinition) {
  on_both_paths(9, [&](int missingOneIn) {
    const int L = 16;
    Data d(L);
    Xorshift next{1181783497276652981ULL};
    add_generated(d, L, 100, next, missingOneIn);
    TGenotSample g(d.genotypes, &d.db, d.s, '?');
    prepare(g, 5);
    ASSERT_EQ(g.anyMissing, missingOneIn > 0);
    int compared = 0;
    for (int i : {0, 37, 99}) {
      const TGenotIndividual& I = g.individuals[static_cast<std::size_t>(i)];
      const int n = I.numSites;
      for (int pos = 0; pos < n; ++pos)
        for (int first = 0; first < 6 && I.hetFlag[static_cast<std::size_t>(pos)]; ++first) {
          // The visit's first window: at least two sites, around pos.
          const int start = std::max(0, pos - static_cast<int>(next() % 6));
          const int end = std::min(n, std::max(start + 2, pos + 1 + static_cast<int>(next() % 6)));
          if (end - start < 2) continue;
          const std::pair<int, int> windows[] = {{start, end},         {start - 1, end},     {start, end + 1},
                                                 {start + 1, end},     {start, end - 1},     {start - 1, end - 1},
                                                 {start + 1, end + 1}, {start + 2, end},     {start, end - 2}};
          // Half the visits name a window one site longer beforehand,
          // as a visit does its growth proposal, to be counted along.
          const int announced = static_cast<int>(next() % 4);
          if (announced == 1 && start > 0)
            g.openVisit(start - 1, end - start + 1);
          else if (announced == 2 && end < n)
            g.openVisit(start, end - start + 1);
          else
            g.openVisit();
          for (const auto& [from, to] : windows) {
            if (from < 0 || to > n || from > pos || to <= pos) continue;
            const int len = to - from;
            g.visitCount(from, I.siteLoci.data(), i, len, pos);
            SCOPED_TRACE(::testing::Message() << "individual " << i << ", site " << pos << ", first window "
                                              << start << " .. " << end - 1 << ", window " << from << " .. "
                                              << to - 1);
            ASSERT_NO_FATAL_FAILURE(expect_counts_as_defined(g, i, from, len, pos, missingOneIn > 0));
            ++compared;
          }
        }
    }
    EXPECT_GT(compared, 500);
  });
}

// Two shares of a window of three sites, 2/3 then 3/3, add to 5/3: in
// that order the double sum rounds down to 1.6666666666666665, while the
// quotient 5 / 3 rounds to 1.6666666666666667, the double nearest 5/3.
TEST(GibbsCounts, UnitWeightCountIsTheExactQuotientRoundedOnce) {
  Data d(3);
  d.add("000", "111");  // focal, heterozygous at all three sites
  d.add("00?", "000");  // gamete 2 misses locus 2 (share 2/3), gamete 3 none (3/3)
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  ASSERT_NO_FATAL_FAILURE(count_three_site_window(g));
  const double ordered = 2.0 / 3 + 3.0 / 3;
  ASSERT_EQ(ordered, 1.6666666666666665);
  EXPECT_EQ(g.nA, 1.6666666666666667);
  EXPECT_EQ(g.nA, 5.0 / 3);
  EXPECT_NE(g.nA, ordered);
  // 00? has one mismatch (locus 1) with 111, 000 has two: mD = 2/3 alone.
  EXPECT_EQ(g.mD, 2.0 / 3);
  EXPECT_EQ(g.mA, 0.0);
  EXPECT_EQ(g.nD, 0.0);
  EXPECT_EQ(g.nC + g.mC + g.nB + g.mB, 0.0);
}

// Others carry only 0000 and 1111: the phase of 0101/1010 is forced.
TEST(GibbsRun, DeterminedPhasesGiveTheModalPhaseAndHaplotypeTable) {
  Data d(4);
  d.add("0101", "1010", "amb");
  for (int k = 0; k < 3; ++k) d.add("0000", "0000", "z");
  for (int k = 0; k < 3; ++k) d.add("1111", "1111", "o");
  d.s.GibbsAlphaInitValue = 0;
  d.s.GibbsEpsilonValue = 0;
  d.s.GibbsBurnIn = 200;
  d.s.GibbsNumSamples = 10;
  const TempDir tmp;
  std::fstream doc(tmp.file("gibbs_determined.txt"), std::ios::in | std::ios::out | std::ios::trunc);
  d.s.result_stream = &doc;
  initialize_ran3(-5);
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  g.performGibbs();
  EXPECT_EQ(g.numAmbiguous, 1);
  const TGenotIndividual& m = g.modalPhases[0];
  EXPECT_EQ(m.count, 10);
  const std::string a = codes(m.gamete1), b = codes(m.gamete2);
  EXPECT_TRUE((a == "0000" && b == "1111") || (a == "1111" && b == "0000")) << a << "/" << b;
  g.writeResults(&doc);
  doc.seekg(0);
  std::stringstream all;
  all << doc.rdbuf();
  const std::string text = all.str();
  EXPECT_NE(text.find("Num. ambiguous individuals : 1"), std::string::npos);
  EXPECT_NE(text.find("Ave. post alpha          : 0.0000"), std::string::npos);
  // Seven individuals: 0000 and 1111 counted seven times each.
  ASSERT_EQ(g.estimatedHaplotypes.count(), 2);
  EXPECT_EQ(g.estimatedHaplotypes[0].count + g.estimatedHaplotypes[1].count, 14);
  EXPECT_EQ(g.estimatedHaplotypes[0].count, 7);
  EXPECT_NE(text.find("1.000"), std::string::npos);
  EXPECT_NE(text.find("[     1]\t           7\t"), std::string::npos);
}

TEST(GibbsRun, NoAmbiguousIndividualWritesTheSampleIntoEveryPhaseFile) {
  Data d(3);
  d.add("010", "000", "first");
  d.add("111", "111", "second");
  d.s.GibbsOutputGamPhase = 1;
  d.s.GibbsNumSamples = 2;
  const TempDir tmp;
  const std::string dir = tmp.path().string() + "/";
  for (const char* f : {"gibbs_p0.vlp", "gibbs_p1.vlp", "gibbs_p2.vlp"})
    d.s.phase_file_names.push_back(my_string(std::string_view(dir + f)));
  for (const auto& n : d.s.phase_file_names) std::ofstream(n.str(), std::ios::trunc);
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  g.performGibbs();
  EXPECT_EQ(g.numAmbiguous, 0);
  for (const auto& n : d.s.phase_file_names) {
    std::ifstream in(n.str());
    std::stringstream all;
    all << in.rdbuf();
    const std::string t = all.str();
    EXPECT_EQ(t.rfind("#No ambiguous individuals\n", 0), 0u) << t;
    EXPECT_NE(t.find("\t\t\tfirst\t1 \t"), std::string::npos) << t;
    EXPECT_NE(t.find("\t\t\tsecond\t1 \t1 1 1 \n\t\t\t\t           \t1 1 1 \n"), std::string::npos) << t;
  }
}

// Individuals drawn from three haplotypes by a fixed list of pairs: the
// modal phases recover the true phases of most ambiguous individuals.
TEST(GibbsRun, ModalPhasesRecoverSimulatedPhases) {
  const std::string haps[3] = {"001122", "110011", "012210"};
  Data d(6);
  std::vector<std::pair<int, int>> pairs;
  for (int k = 0; k < 30; ++k) pairs.emplace_back(k % 3, (k * 7 + k / 3) % 3);
  for (const auto& pr : pairs) d.add(haps[pr.first], haps[pr.second]);
  d.s.GibbsBurnIn = 3000;
  d.s.GibbsSamplingInterval = 10;
  d.s.GibbsNumSamples = 100;
  initialize_ran3(-11);
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  g.performGibbs();
  int ambiguous = 0, right = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!g.individuals[i].ambiguous) continue;
    ++ambiguous;
    const std::string a = codes(g.modalPhases[i].gamete1), b = codes(g.modalPhases[i].gamete2);
    const std::string& t1 = haps[pairs[i].first];
    const std::string& t2 = haps[pairs[i].second];
    if ((a == t1 && b == t2) || (a == t2 && b == t1)) ++right;
  }
  ASSERT_GT(ambiguous, 10);
  EXPECT_GE(right * 10, ambiguous * 8) << right << " of " << ambiguous;
}

// 40 individuals from five haplotypes of unequal frequency (16, 10, 8, 4 and
// 2 of 40): the haplotype frequencies of the modal phases come close to the
// EM estimates of haplo.stats. The R matrix has one row per individual,
// columns L1.a L1.b .. L4.a L4.b, allele code + 1, built from `pairs`:
//   library(haplo.stats); set.seed(1)
//   r <- haplo.em(g, locus.label = paste0("L", 1:4), control = haplo.em.control(n.try = 20))
//   cbind(r$haplotype, p = r$hap.prob)
//     1 1 1 1 0.10 | 1 2 3 1 0.40 | 2 1 3 2 0.05 | 2 3 1 2 0.25 | 3 1 2 3 0.20
TEST(GibbsRun, HaplotypeFrequenciesCloseToTheEmEstimates) {
  const std::string haps[5] = {"0120", "1201", "2012", "0000", "1021"};
  const int pairs[40][2] = {{0, 3}, {0, 0}, {1, 2}, {0, 0}, {2, 0}, {2, 3}, {0, 1}, {1, 1}, {3, 1}, {1, 3},
                            {0, 4}, {0, 2}, {0, 1}, {2, 2}, {0, 1}, {0, 1}, {2, 4}, {2, 0}, {0, 1}, {0, 0},
                            {1, 4}, {0, 0}, {3, 1}, {2, 2}, {1, 0}, {0, 3}, {3, 1}, {2, 0}, {0, 1}, {0, 1},
                            {2, 0}, {0, 1}, {0, 0}, {2, 1}, {3, 2}, {0, 0}, {1, 1}, {2, 4}, {0, 0}, {2, 0}};
  const double em[5] = {0.40, 0.25, 0.20, 0.10, 0.05};
  Data d(4);
  for (const auto& pr : pairs) d.add(haps[pr[0]], haps[pr[1]]);
  d.s.GibbsBurnIn = 2000;
  d.s.GibbsSamplingInterval = 10;
  d.s.GibbsNumSamples = 100;
  initialize_ran3(-23);
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  g.performGibbs();
  ASSERT_GT(g.numAmbiguous, 0);
  g.constructEstimatedHaploDB();
  double total = 0;
  for (long k = 0; k < g.estimatedHaplotypes.count(); ++k) total += g.estimatedHaplotypes[k].count;
  ASSERT_EQ(total, 80.0);
  for (int h = 0; h < 5; ++h) {
    double found = 0;
    for (long k = 0; k < g.estimatedHaplotypes.count(); ++k)
      if (codes(g.estimatedHaplotypes[k]) == haps[h]) found = g.estimatedHaplotypes[k].count / total;
    // Within two gene copies of 80.
    EXPECT_NEAR(found, em[h], 0.025) << haps[h];
  }
}

// The window decisions on ratios of 1 (no information), infinite (one phase
// weight 0 with gamma 0) and not a number (both 0). A grown or shrunk window
// is adopted when u >= q for u in [0, 1): q = 1 or NaN never adopts, q = 0
// always does.
TEST(GibbsWindows, DecisionsOnRatiosOfOneInfiniteAndNotANumber) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double R, other, q;  // q NaN: not a number
  };
  auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  // First visit: window 1 when p > u.
  for (const Case& c : std::vector<Case>{{1, 1, 0.5}, {3, 1, 1.0}, {1, 3, 0.0}, {2, 3, 1.0 / 3.0},
                                         {inf, 2, nan}, {2, inf, 0.0}, {nan, 2, 0.5}, {2, nan, 0.5}})
    EXPECT_TRUE(same(first_window_probability(c.R, c.other), c.q)) << c.R << " " << c.other;
  // Growth: both at R = 1 is never adopted; an infinite grown ratio always.
  for (const Case& c : std::vector<Case>{{1, 1, 1.0}, {1, 3, 0.0}, {3, 1, 1.0}, {2, 3, 1.0 / 3.0},
                                         {inf, 2, nan}, {2, inf, 0.0}, {nan, 2, 1.0}, {2, nan, 1.0}})
    EXPECT_TRUE(same(growth_threshold(c.R, c.other), c.q)) << c.R << " " << c.other;
  // Shrink: to R'' = 1 from R = 1 always adopted; a shrunk ratio that is not
  // positive or not a number is no proposal.
  for (const Case& c : std::vector<Case>{{1, 1, 0.0}, {3, 2, 2.0 / 3.0}, {2, inf, 0.0}, {inf, 2, nan}, {inf, inf, nan}})
    EXPECT_TRUE(same(shrink_threshold(c.R, c.other).value_or(-1), c.q)) << c.R << " " << c.other;
  for (const double none : {nan, 0.0, -1.0}) EXPECT_FALSE(shrink_threshold(2, none).has_value()) << none;
}

// One individual alone, heterozygous at three loci: every count is 0, so
// every ratio is 1 and every phase weight alpha squared (q = 1/2). The first
// update draws, in order: three draws shuffling the visiting order, then at
// each site in that order the window draw (inner site only) and the phase
// draw, which switches the site when u > 1/2. Replayed from the same stream.
TEST(GibbsWindows, FirstUpdateDrawsInTheTracedOrder) {
  Data d(3);
  d.add("000", "111");
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  prepare(g, 5);
  TGenotIndividual& ind = g.individuals[0];
  ASSERT_EQ(ind.numHet, 3);

  long one = 1;
  initialize_ran3(-7);
  std::vector<double> u;
  for (int k = 0; k < 8; ++k) u.push_back(ran3(&one));
  std::vector<int> order = {0, 1, 2};
  std::size_t next = 0;
  for (int m = 3; m >= 1; --m) std::swap(order[static_cast<std::size_t>(u[next++] * m)], order[m - 1]);
  std::string first = "000", second = "111";
  for (const int h : order) {
    if (h == 1) ++next;  // window 1 or 2: both equal here
    if (u[next++] > 0.5) std::swap(first[h], second[h]);
  }
  ASSERT_EQ(next, 7u);

  initialize_ran3(-7);
  ind.buildLocalGenotype_Kestrel_simple_around_het_loci(&g, 0);
  EXPECT_EQ(codes(ind.gamete1), first);
  EXPECT_EQ(codes(ind.gamete2), second);
  EXPECT_EQ(std::vector<int>(ind.visitOrder.begin(), ind.visitOrder.begin() + 3), order);
  // Seven draws made: the next one is the stream's eighth.
  EXPECT_EQ(ran3(&one), u[7]);
  // First-visit windows: site 0 runs to site 1, site 2 from site 1; the
  // inner site has both.
  EXPECT_EQ(ind.win1Start[0], 0);
  EXPECT_EQ(ind.win1Len[0], 2);
  EXPECT_EQ(ind.win2Weight[0], 0.0);
  EXPECT_EQ(ind.win1Start[1], 0);
  EXPECT_EQ(ind.win2Start[1], 1);
  EXPECT_EQ(ind.win2Len[1], 2);
  EXPECT_EQ(ind.win1Start[2], 1);
  EXPECT_EQ(ind.win1Len[2], 2);
  // W = sqrt(4 alpha).
  EXPECT_NEAR(ind.win1Weight[1], std::sqrt(0.04), 1e-15);
}

// With alpha and epsilon 0 and no other gamete, both phase weights are 0:
// q is not a number and no site is switched, whatever is drawn.
TEST(GibbsWindows, PhaseStepWithoutEvidenceChangesNothing) {
  Data d(3);
  d.add("000", "111");
  TGenotSample g(d.genotypes, &d.db, d.s, '?');
  prepare(g, 5);
  TGenotIndividual::alpha = 0;
  TGenotIndividual::epsilon = 0;
  TGenotIndividual& ind = g.individuals[0];
  for (const long seed : {-1L, -2L, -3L, -4L, -5L}) {
    initialize_ran3(seed);
    ind.buildLocalGenotype_Kestrel_simple_around_het_loci(&g, 0);
    EXPECT_EQ(codes(ind.gamete1), "000") << seed;
    EXPECT_EQ(codes(ind.gamete2), "111") << seed;
  }
  TGenotIndividual::alpha = 0.01;
  TGenotIndividual::epsilon = 0.01;
}

// Later visits of the recombination update propose to exchange the tails of
// the two gametes beyond the focal site; the exchange stays with probability
// P1' / (P1' + P1), and never when P1 does not change.
TEST(GibbsWindows, RecombinationUpdateFollowsTheEvidenceOfTheOtherGametes) {
  struct Case {
    const char* others;       // every other individual carries this twice, 10 of each
    const char* othersToo;
    bool coupled;             // expected phase of the focal individual afterwards
  };
  // 00 and 11 around: 00/11 has P1 of about 20 x 20, 01/10 only alpha and
  // epsilon terms, so the exchange into coupling stays and the one back out
  // is refused but for a share of about 1e-6. Gametes 22 carry neither focal
  // allele: P1 is the same for both phases and nothing may change.
  for (const Case& c : {Case{"00", "11", true}, Case{"22", "22", false}}) {
    Data d(2);
    for (int k = 0; k < 10; ++k) {
      d.add(c.others, c.others);
      d.add(c.othersToo, c.othersToo);
    }
    d.add("01", "10", "focal");
    TGenotSample g(d.genotypes, &d.db, d.s, '?');
    prepare(g, 5);
    TGenotIndividual& ind = g.individuals.back();
    ASSERT_EQ(ind.numHet, 2);
    for (const long seed : {-11L, -12L, -13L, -14L, -15L}) {
      initialize_ran3(seed);
      // First visits: windows built and a phase step at each site.
      ind.buildLocalGenotype_Kestrel_simple_around_het_loci_with_rec_step(&g, 20);
      ASSERT_NE(ind.win1Start[0], -1);
      // Repulsion before the later visits.
      if (codes(ind.gamete1)[0] == codes(ind.gamete1)[1]) ind.exchange(1, 2);
      ASSERT_EQ(codes(ind.gamete1)[0] == codes(ind.gamete1)[1], false);
      ind.buildLocalGenotype_Kestrel_simple_around_het_loci_with_rec_step(&g, 20);
      const std::string first = codes(ind.gamete1), second = codes(ind.gamete2);
      if (c.coupled) {
        EXPECT_TRUE((first == "00" && second == "11") || (first == "11" && second == "00")) << first << "/" << second;
      } else {
        EXPECT_TRUE((first == "01" && second == "10") || (first == "10" && second == "01")) << first << "/" << second;
      }
    }
  }
}

}  // namespace
