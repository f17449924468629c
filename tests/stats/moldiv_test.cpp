#include "stats/moldiv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/haplotypes.h"

namespace {

using vs_test::HaplotypeList;

std::string reference_of(const HaplotypeList& h, char missing = '?', char separator = 0) {
  const std::vector<std::string_view> seqs = sequences_of(h.list());
  return reference_sequence(seqs, missing, separator);
}

SiteCensus census_of(const HaplotypeList& h, double missingLevel = 0.0, SubstitutionWeights w = {}) {
  double n = 0;
  for (const PHaploDef& e : h.list()) n += e.count;
  return dna_site_census(reference_of(h), h.list(), '?', 0, n, missingLevel, w);
}

TEST(ReferenceSequence, FirstUnambiguousSymbolInListOrder) {
  // Site 0: R, G, T gives G; site 1: N, ?, C gives the last sequence's C;
  // site 2: only ambiguity codes before the last, whose Y is taken as it is.
  EXPECT_EQ(reference_of({{"RNR", 1}, {"G?R", 1}, {"TCY", 1}}), "GCY");
  // One sequence stays as it is; so does a separator in the first one.
  EXPECT_EQ(reference_of({{"RN?", 1}}), "RN?");
  EXPECT_EQ(reference_of({{"A;R", 1}, {"C;G", 1}}, '?', ';'), "A;G");
  EXPECT_EQ(reference_of({}), "");
}

TEST(SiteCensus, TwoTransversionStatesImplyATransition) {
  // Reference A; the others carry C and T at site 0. Site 1 has a transition.
  const SiteCensus c = census_of({{"AA", 2}, {"CG", 1}, {"TA", 1}});
  EXPECT_EQ(c.transversionFlags[0], 2);
  EXPECT_EQ(c.numTransversions, 1);
  EXPECT_EQ(c.numTransitions, 2);  // the implied one and site 1
  EXPECT_EQ(c.numSubstitutions, 3);
  EXPECT_EQ(c.numTransversionSites, 1);
  EXPECT_EQ(c.numTransitionSites, 1);
  EXPECT_EQ(c.numSubstitutionSites, 2);
  EXPECT_EQ(c.numPolymorphicSites, 2);
  EXPECT_EQ(c.numUsableSites, 2);
  EXPECT_EQ(c.numObservedSites, 2);
  EXPECT_EQ(c.polymorphic, (std::vector<int>{1, 1}));
  EXPECT_EQ(c.substitutionSites, (std::vector<char>{1, 1}));

  // Without transitions the second state adds nothing and site 1 is monomorphic.
  const SiteCensus noTs = census_of({{"AA", 2}, {"CG", 1}, {"TA", 1}}, 0.0, {0.0, 1.0, 1.0});
  EXPECT_EQ(noTs.numTransitions, 0);
  EXPECT_EQ(noTs.numSubstitutions, 1);
  EXPECT_EQ(noTs.numPolymorphicSites, 1);
}

TEST(SiteCensus, AmbiguousStatesDoNotMakeASecondTransversion) {
  // A against Y and C: a transversion of one known state.
  const SiteCensus c = census_of({{"A", 1}, {"Y", 1}, {"C", 1}});
  EXPECT_EQ(c.transversionFlags[0], 1);
  EXPECT_EQ(c.numSubstitutions, 1);
}

TEST(SiteCensus, UndeterminedAndIndelSites) {
  // Site 0: A against S (undetermined); site 1: C against a gap.
  const SiteCensus c = census_of({{"AC", 1}, {"S-", 1}});
  EXPECT_EQ(c.undeterminedFlags[0], 1);
  EXPECT_EQ(c.indelFlags[1], 1);
  EXPECT_EQ(c.numSubstitutionSites, 1);
  EXPECT_EQ(c.numSubstitutions, 1);
  EXPECT_EQ(c.numIndelSites, 1);
  EXPECT_EQ(c.numIndels, 1);
  EXPECT_EQ(c.numPolymorphicSites, 2);
  EXPECT_EQ(c.substitutionSites, (std::vector<char>{1, 0}));
  // Indels excluded by a zero weight leave the site usable and monomorphic.
  const SiteCensus noDel = census_of({{"AC", 1}, {"S-", 1}}, 0.0, {1.0, 1.0, 0.0});
  EXPECT_EQ(noDel.numIndels, 0);
  EXPECT_EQ(noDel.numPolymorphicSites, 1);
  EXPECT_EQ(noDel.numUsableSites, 2);
}

TEST(SiteCensus, MissingDataShareAgainstTheAllowedLevel) {
  // 20 gene copies; site 0 misses 2 copies (10 %), site 1 misses 1 (5 %).
  const HaplotypeList h{{"AC", 18}, {"?G", 1}, {"??", 1}};
  const SiteCensus c = census_of(h, 0.05);
  EXPECT_DOUBLE_EQ(c.missingFraction[0], 0.1);
  EXPECT_DOUBLE_EQ(c.missingFraction[1], 0.05);
  EXPECT_EQ(c.usable, (std::vector<int>{0, 1}));
  EXPECT_EQ(c.numUsableSites, 1);
  EXPECT_EQ(c.numPolymorphicSites, 1);  // C against G at the usable site
}

TEST(SiteCensus, ReferenceGapsAndSeparators) {
  // Site 1: a gap everywhere is no site; site 3: a gap against A is an indel site.
  const SiteCensus c = census_of({{"A-C-", 1}, {"A-CA", 1}});
  EXPECT_EQ(c.usable, (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(c.numObservedSites, 3);
  EXPECT_EQ(c.numUsableSites, 3);
  EXPECT_EQ(c.numIndelSites, 1);
  // Separator and missing reference sites are unusable; only separators leave the observed sites.
  HaplotypeList s{{"A;?", 1}, {"A;?", 1}};
  const SiteCensus d = dna_site_census("A;?", s.list(), '?', ';', 2, 0.0, {});
  EXPECT_EQ(d.usable, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(d.missingFraction[1], 1.0);
  EXPECT_EQ(d.numObservedSites, 2);
}

TEST(SiteCensus, OneSequenceIsMonomorphic) {
  const SiteCensus c = census_of({{"ACGT", 7}});
  EXPECT_EQ(c.numPolymorphicSites, 0);
  EXPECT_EQ(c.numUsableSites, 4);
}

TEST(MolecularDiversity, WorkedExample) {
  // ACGT, ACGA (2 copies), ACCA: differences 1, 2 and 1.
  HaplotypeList h{{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}};
  RectMat d(3, 3);
  d(1, 0) = 1;
  d(2, 0) = 2;
  d(2, 1) = 1;
  const MolecularDiversity m = molecular_diversity(h.list(), d, 0, 4, 4);
  EXPECT_DOUBLE_EQ(m.meanPairwiseDiff, 1.0);  // (2 + 2 + 2) / 6
  // Tajima (1993): (3 n (n + 1) pi + 2 (n^2 + n + 3) pi^2) / (11 n^2 - 7 n + 6) = 106 / 154.
  EXPECT_DOUBLE_EQ(m.meanPairwiseDiffSd, std::sqrt(106.0 / 154.0));
  EXPECT_DOUBLE_EQ(m.nucleotideDiversity, 0.25);
  // Nei (1987), eq. 10.7: 5 (0.25) / 36 + 46 (0.0625) / 108.
  EXPECT_NEAR(m.nucleotideDiversitySd, std::sqrt(1.25 / 36 + 2.875 / 108), 1e-15);

  // Per-site distances are brought back to differences over the usable sites.
  RectMat perSite(3, 3);
  perSite(1, 0) = 0.25;
  perSite(2, 0) = 0.5;
  perSite(2, 1) = 0.25;
  EXPECT_DOUBLE_EQ(molecular_diversity(h.list(), perSite, 1, 4, 4).meanPairwiseDiff, 1.0);
}

TEST(MolecularDiversity, DegenerateSamples) {
  HaplotypeList one{{"ACGT", 5}};
  RectMat d1(1, 1);
  const MolecularDiversity a = molecular_diversity(one.list(), d1, 0, 4, 5);
  EXPECT_EQ(a.meanPairwiseDiff, 0.0);
  EXPECT_EQ(a.meanPairwiseDiffSd, 0.0);
  EXPECT_EQ(a.nucleotideDiversity, 0.0);

  HaplotypeList two{{"A", 1}, {"C", 1}};
  RectMat d2(2, 2);
  d2(1, 0) = 1;
  EXPECT_EQ(molecular_diversity(two.list(), d2, 0, 0, 2).meanPairwiseDiff, 0.0);  // no usable site
  EXPECT_EQ(molecular_diversity(two.list(), d2, 0, 1, 1).meanPairwiseDiff, 0.0);  // one gene copy
}

}  // namespace
