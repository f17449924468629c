#include "population/popdna.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "pop_support.h"
#include "support/log_fixture.h"

namespace {

using vs_test::add_genotype;
using vs_test::DataKind;
using vs_test::LogFixture;
using vs_test::ProjectData;

using DnaSample = vs_test::SampleOf<PopulDNA>;

using vs_test::census_settings;

class DnaSampleTest : public LogFixture {
protected:
  DataKind kind_{DNA, '\0'};
  std::string file(const char* name) const { return (dir_ / name).string(); }
};

// Nei (1987) worked on the smallest example: haplotypes ACGT, ACGA and ACCA
// carried by 1, 2 and 1 gene copies, all four sites usable.
TEST_F(DnaSampleTest, WorkedExampleMatrixListingAndDiversity) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  PopulDNA& p = d.p;
  settings s = census_settings(0.05);
  ASSERT_EQ(p.check_data(), 1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.arbitraryHaplotype.content, "ACGT");
  EXPECT_EQ(p.numUsableSites, 4);
  EXPECT_EQ(p.numPolymorphicSites, 2);

  std::fstream out(file("matrix.txt"), std::ios::out | std::ios::trunc);
  ASSERT_EQ(p.compute_distance_matrix(&out, &s, 0), 1);
  out.close();
  EXPECT_EQ(p.maxDistance, 2);
  EXPECT_EQ(p.numHaplotypes, 3);
  EXPECT_EQ(p.distanceFunction, &PopulDNA::diff_dist);
  // Differences D below the diagonal, sqrt(D (1 - D / T)) above, T = 4 sites.
  EXPECT_EQ(read_text(file("matrix.txt")),
            "\nInter-haplotypic distance matrix:\n\n"
            "          0.8660  1.0000\n"
            "  1.0000          0.8660\n"
            "  2.0000  1.0000        \n");
  EXPECT_TRUE(log_has("\t\t\tBeginning distance computations ...\n\t\t\tdone ! ("));
  EXPECT_TRUE(log_has(" ms)\n\t\t\tWriting matrix to file ...\n\t\t\tdone ! ("));

  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  // pi = (1x2x1 + 1x1x2 + 2x1x1) / (4x3/2) = 1; Var = (3x20x1 + 2x23x1) / 154.
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 1.0);
  EXPECT_NEAR(p.meanPairwiseDiffSd, 0.8296455196719189, 1e-12);
  EXPECT_DOUBLE_EQ(p.nucleotideDiversity, 0.25);
  // Var = 5 x 0.25 / (3 x 3 x 4) + 2 x 23 x 0.0625 / (9 x 12).
  EXPECT_NEAR(p.nucleotideDiversitySd, 0.24767436805731954, 1e-12);
}

// The sums over pairs are the same whether the distances are kept in a
// matrix or summed pair by pair (over rows of entries alike, without one).
// Sites 2 and 4 tell the sequences apart (site 3 holds G wherever known):
// ATGA x2 and AT?A x1 are alike at every distance that counts differences;
// ACGT x2, A?GT x1 and ACG? x1 each miss a telling site or not. Pairs at 0:
// 1 + 1 + 2 within ATGA / AT?A and ACGT, 2 + 2 + 1 among ACGT, A?GT and
// ACG?; at 1: A?GT and ACG? against the 3 copies of ATGA / AT?A, 6; at 2:
// ACGT against them, 6. pi = (6 + 12) / 21 = 6/7.
TEST_F(DnaSampleTest, SumsOverPairsWithOrWithoutAMatrix) {
  DnaSample d({{"ACGT", 2}, {"A?GT", 1}, {"ATGA", 2}, {"ACG?", 1}, {"AT?A", 1}});
  PopulDNA& p = d.p;
  settings s = census_settings(0.5);
  ASSERT_EQ(p.check_data(), 1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  ASSERT_EQ(p.numUsableSites, 4);
  std::fstream none;
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "matrix" : "pair by pair");
    ASSERT_EQ(keep ? p.compute_distance_matrix(nullptr, &s, 0) : p.compute_pair_distances(&s, 0), 1);
    EXPECT_EQ(p.distMatrix != nullptr, keep);
    EXPECT_EQ(p.numHaplotypes, 5);
    EXPECT_EQ(p.maxDistance, 2);
    ASSERT_EQ(p.compute_molecular_diversity(s), 1);
    EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 6.0 / 7);
    ASSERT_EQ(p.compute_mm_distr(none, s), 1);
    EXPECT_EQ(p.observedMismatch, (std::vector<int>{9, 6, 6, 0, 0}));
  }
}

TEST_F(DnaSampleTest, PerSiteDistancesScaledToUsableSites) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 1}});
  PopulDNA& p = d.p;
  settings s = census_settings(0.05);
  p.evaluate_polymorphism(s);
  // Jukes and Cantor, p = 1/4: d = -3/4 ln(2/3), Var = p (1 - p) / (L w^2).
  const double jc = -0.75 * std::log(2.0 / 3.0);
  const double sd = std::sqrt(0.1875 / (4 * (4.0 / 9.0)));
  p.distanceMethod = dist_jukes_cantor;
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  EXPECT_NEAR((*p.distMatrix)(1, 0), jc, 1e-12);
  EXPECT_NEAR((*p.distMatrix)(0, 1), sd, 1e-12);
  EXPECT_EQ(p.maxDistance, 0);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 1), 1);
  EXPECT_NEAR((*p.distMatrix)(1, 0), 4 * jc, 1e-12);
  EXPECT_NEAR((*p.distMatrix)(0, 1), 4 * sd, 1e-12);
  EXPECT_EQ(p.maxDistance, 1);
  // Differences are counts already.
  p.distanceMethod = dist_differences;
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 1), 1);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(1, 0), 1.0);
}

// Two sequences of 20 sites differing by an A-G and a C-T transition, an A-C
// and a T-A transversion; the sample's composition is A 0.225, C 0.25,
// G 0.275, T 0.25. Values from the published formulas worked by hand.
const char* const kSeq1 = "ACGTACGTACGTACGTACGT";
const char* const kSeq2 = "GCGTATGTACGTCCGTACGA";

struct DistanceCase {
  int method;
  double gamma;
  double distance;
  double variance;
};

const std::vector<DistanceCase> kDistanceCases = {
    {dist_differences, 0, 4.0, 4 * (1 - 4.0 / 20)},
    {dist_proportion, 0, 0.2, 0.2 * 0.8 / 20},
    {dist_jukes_cantor, 0, 0.2326161962278796, 0.014876033057851241},
    {dist_jukes_cantor, 0.5, 0.3223140495867768, 0.051437686876150454},
    {dist_kimura_2p, 0, 0.23412335979791854, 0.015341996173469385},
    {dist_tajima_nei, 0, 0.24229518481394022, 0.017690079073831053},
    {dist_tamura, 0, 0.23417425162648278, 0.015356844932348849},
    {dist_tamura_nei, 0, 0.23422592029421727, 0.015371978981091678},
    {dist_tamura_nei, 0.5, 0.3310311845446895, 0.0581956230246969},
};

TEST_F(DnaSampleTest, DistanceMembersFillThePairFields) {
  DnaSample d({{kSeq1, 1}, {kSeq2, 1}});
  PopulDNA& p = d.p;
  settings s = census_settings(0.05);
  p.evaluate_polymorphism(s);
  ASSERT_EQ(p.comp_nucl_freq(), 1);
  for (const DistanceCase& c : kDistanceCases) {
    p.gammaA = c.gamma;
    const PopulDNA::DistanceFunction f = PopulDNA::distance_function_of(c.method);
    ASSERT_EQ((p.*f)(kSeq2, kSeq1), 1) << c.method;
    EXPECT_NEAR(p.pairDistance, c.distance, 1e-12) << c.method << " " << c.gamma;
    EXPECT_NEAR(p.pairVariance, c.variance, 1e-12) << c.method << " " << c.gamma;
  }
  EXPECT_EQ(log_text(), "");
  p.gammaA = 0;
  p.kim2p_dist(kSeq2, kSeq1);
  EXPECT_EQ(p.pairSites, 20);
  EXPECT_EQ(p.pairTransitions, 2);
  EXPECT_EQ(p.pairTransversions, 2);
  p.jk_dist(kSeq2, kSeq1);
  EXPECT_EQ(p.pairDifferences, 4);
  // Shares of each pair of nucleotides, rows and columns in the order C, T, A, G.
  p.tajnei_dist(kSeq2, kSeq1);
  EXPECT_DOUBLE_EQ(p.pairCounts[1][0], 0.05);  // T-C
  EXPECT_DOUBLE_EQ(p.pairCounts[2][0], 0.05);  // A-C
  EXPECT_DOUBLE_EQ(p.pairCounts[2][1], 0.05);  // A-T
  EXPECT_DOUBLE_EQ(p.pairCounts[3][2], 0.05);  // G-A
  EXPECT_DOUBLE_EQ(p.pairCounts[3][0], 0.0);
  EXPECT_EQ(PopulDNA::distance_function_of(9), &PopulDNA::diff_dist);
  EXPECT_EQ(PopulDNA::distance_function_of(dist_proportion), &PopulDNA::p_dist);
}

TEST_F(DnaSampleTest, CorrectedDistancesOfTheMatrixUseTheSampleComposition) {
  for (const DistanceCase& c : kDistanceCases) {
    DnaSample d({{kSeq1, 1}, {kSeq2, 1}});
    PopulDNA& p = d.p;
    settings s = census_settings(0.05);
    p.evaluate_polymorphism(s);
    p.distanceMethod = c.method;
    p.gammaA = c.gamma;
    ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1) << c.method;
    EXPECT_NEAR((*p.distMatrix)(1, 0), c.distance, 1e-12) << c.method << " " << c.gamma;
    EXPECT_NEAR((*p.distMatrix)(0, 1), std::sqrt(c.variance), 1e-12) << c.method << " " << c.gamma;
  }
  // The composition of C, T, A, G over all positions.
  DnaSample d({{kSeq1, 1}, {kSeq2, 1}});
  d.p.comp_nucl_freq();
  EXPECT_DOUBLE_EQ(d.p.nucleotideFrequencies[0], 0.25);
  EXPECT_DOUBLE_EQ(d.p.nucleotideFrequencies[1], 0.25);
  EXPECT_DOUBLE_EQ(d.p.nucleotideFrequencies[2], 0.225);
  EXPECT_DOUBLE_EQ(d.p.nucleotideFrequencies[3], 0.275);
  EXPECT_DOUBLE_EQ(d.p.gcFraction, 0.525);
}

TEST_F(DnaSampleTest, CompositionIsFormedOnce) {
  DnaSample d({{"AACG", 1}});
  ASSERT_EQ(d.p.comp_nucl_freq(), 1);
  EXPECT_DOUBLE_EQ(d.p.nucleotideFrequencies[2], 0.5);
  d.p.haplotypes[0]->def->content = "TTTT";
  d.p.comp_nucl_freq();
  EXPECT_DOUBLE_EQ(d.p.nucleotideFrequencies[2], 0.5);
}

TEST_F(DnaSampleTest, PairCompositionLeavesTheSampleCompositionAlone) {
  DnaSample d({{"AACG", 1}, {"ACGT", 1}});
  ASSERT_EQ(d.p.comp_nucl_freq(), 1);
  const std::array<double, 4> sample = d.p.nucleotideFrequencies;
  // Usable sites 0, 1, 3 of ACGT and AGNT: A 2, C 1, G 1, T 2 of 6 letters.
  d.p.usableSites = {1, 1, 0, 1};
  const std::array<double, 4> f = d.p.compute_pairwise_nucl_freq("ACGT", "AGNT");
  EXPECT_DOUBLE_EQ(f[comp_C], 1.0 / 6);
  EXPECT_DOUBLE_EQ(f[comp_T], 2.0 / 6);
  EXPECT_DOUBLE_EQ(f[comp_A], 2.0 / 6);
  EXPECT_DOUBLE_EQ(f[comp_G], 1.0 / 6);
  EXPECT_EQ(d.p.nucleotideFrequencies, sample);
  // No usable site: no letter, all four 0.
  d.p.usableSites = {0, 0, 0, 0};
  EXPECT_EQ(d.p.compute_pairwise_nucl_freq("ACGT", "ACGT"), (std::array<double, 4>{}));
}

TEST_F(DnaSampleTest, UndefinedDistanceAbandonsTheMatrix) {
  // Three differences over four sites: p = 0.75, beyond Jukes and Cantor.
  DnaSample d({{"ACGT", 1}, {"AGTA", 1}});
  PopulDNA& p = d.p;
  settings s = census_settings(0.05);
  p.evaluate_polymorphism(s);
  EXPECT_EQ(p.jk_dist("AGTA", "ACGT"), 0);
  EXPECT_TRUE(logged("PopulDNA::jk_dist()", 162));
  p.distanceMethod = dist_jukes_cantor;
  p.transitionWeight = s.TransitionWeight;
  EXPECT_EQ(p.compute_molecular_diversity(s), 0);
  EXPECT_TRUE(logged("PopulDNA::compute_distance_matrix(ofstream)", 136));
  EXPECT_TRUE(logged("PopulDNA::compute_molecular_diversity()", 136));
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);

  // A sample without G: Tajima-Nei has no correction, Tamura-Nei neither.
  DnaSample noG({{"ACTA", 1}, {"ATTA", 1}});
  noG.p.evaluate_polymorphism(s);
  noG.p.comp_nucl_freq();
  EXPECT_EQ(noG.p.tajnei_dist("ATTA", "ACTA"), 0);
  EXPECT_TRUE(logged("PopulDNA::tajnei_dist(s1, s2)", 164));
  EXPECT_EQ(noG.p.tamnei_dist("ATTA", "ACTA"), 0);
  EXPECT_TRUE(logged("PopulDNA::tamnei_dist(s1,s2)", 176));
  // Identical sequences still have their distance 0.
  EXPECT_EQ(noG.p.tamnei_dist("ACTA", "ACTA"), 1);
  EXPECT_EQ(noG.p.pairDistance, 0.0);
}

// A matrix or sums of half the pairs would pass for the sample's distances.
TEST_F(DnaSampleTest, StopRequestLeavesNoDistances) {
  DnaSample d({{"ACGT", 1}, {"ACGA", 1}, {"ACCA", 1}});
  settings s = census_settings(0.05);
  d.p.evaluate_polymorphism(s);
  s.stop_requested = 1;
  EXPECT_EQ(d.p.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_EQ(d.p.distMatrix, nullptr);
  EXPECT_EQ(d.p.compute_pair_distances(&s, 0), 0);
  EXPECT_FALSE(d.p.current_pair_sums());
}

TEST_F(DnaSampleTest, EmptySample) {
  PopulDNA p;
  settings s = census_settings(0.05);
  EXPECT_EQ(p.check_data(), 1);
  EXPECT_EQ(p.build_arbitrary_haplotype(), 0);
  EXPECT_EQ(p.compare_DNA_sequences(), 0);
  EXPECT_EQ(p.evaluate_polymorphism(s), 0);
  EXPECT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_TRUE(logged("PopulDNA::compute_distance_matrix()", 108));
  EXPECT_EQ(p.comp_nucl_freq(), 0);
  EXPECT_TRUE(logged("PopulDNA::comp_nucl_freq()", 108));
  EXPECT_EQ(p.compute_molecular_diversity(s), 0);
  EXPECT_TRUE(logged("PopulDNA::compute_molecular_diversity()", 136));
}

TEST_F(DnaSampleTest, CheckDataCorrectsSizesAndRefusesUnequalLengths) {
  {
    DnaSample d({{"ACGT", 2}, {"ACGA", 1}});
    d.p.sampleSize = 0;
    d.p.numHaplotypes = 0;
    EXPECT_EQ(d.p.check_data(), 1);
    EXPECT_EQ(d.p.sampleSize, 3);
    EXPECT_EQ(d.p.numHaplotypes, 2);
  }
  {
    DnaSample d({{"ACGT", 2}, {"ACGA", 1}});
    d.p.sampleSize = 5;
    EXPECT_EQ(d.p.check_data(), 0);
    EXPECT_EQ(d.p.sampleSize, 3);
    EXPECT_TRUE(logged("PopulDNA::check_data()", 110));
  }
  {
    DnaSample d({{"ACGT", 2}, {"ACGA", 1}});
    d.p.numHaplotypes = 4;
    EXPECT_EQ(d.p.check_data(), 0);
    EXPECT_EQ(d.p.numHaplotypes, 4);
    EXPECT_TRUE(logged("PopulDNA::check_data()", 111));
    // Known-phase genotypes: silently the number of entries.
    d.p.profile.GenotypicData = 1;
    d.p.profile.GameticPhase = 1;
    EXPECT_EQ(d.p.check_data(), 1);
    EXPECT_EQ(d.p.numHaplotypes, 2);
  }
  {
    DnaSample d({{"ACGT", 1}, {"ACG", 1}});
    EXPECT_EQ(d.p.check_data(), 0);
    EXPECT_TRUE(logged("PopulDNA::check_data()", 161));
  }
}

// Site 0 holds R, G and T (reference G: a transversion); site 2 a gap against
// an A (an indel); site 4 misses one gene copy in four; site 6 is a gap in
// every sequence (no site at all).
TEST_F(DnaSampleTest, CensusWithAmbiguityGapsAndMissingData) {
  DnaSample d({{"RC-T?A-", 1}, {"GC-TAA-", 2}, {"TCATAA-", 1}});
  PopulDNA& p = d.p;
  PopGenetics::globalSubstPolymSites.Reallocate(2);
  PopGenetics::globalSubstPolymSites.Add(false);
  PopGenetics::globalSubstPolymSites.Add(true);
  settings s = census_settings(0.05);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.missingLevel, 0.05);
  EXPECT_EQ(p.arbitraryHaplotype.id, "Arbitrary reference haplotype");
  EXPECT_EQ(p.arbitraryHaplotype.content, "GC-TAA-");
  EXPECT_EQ(p.usableSites, (std::vector<int>{1, 1, 1, 1, 0, 1, 0}));
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{1, 0, 1, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(p.missingFraction[4], 0.25);
  EXPECT_EQ(p.numUsableSites, 5);
  EXPECT_EQ(p.numObservedSites, 6);
  EXPECT_EQ(p.numPolymorphicSites, 2);
  EXPECT_EQ(p.numTransversions, 1);
  EXPECT_EQ(p.numTransversionSites, 1);
  EXPECT_EQ(p.numTransitions, 0);
  EXPECT_EQ(p.numSubstitutions, 1);
  EXPECT_EQ(p.numSubstitutionSites, 1);
  EXPECT_EQ(p.numIndels, 1);
  EXPECT_EQ(p.numIndelSites, 1);
  EXPECT_EQ(p.transversionFlags[0], 1);
  EXPECT_EQ(p.indelFlags[2], 1);
  // The pass-wide mask, shorter than the sequence, starts again at its length.
  ASSERT_EQ(PopGenetics::globalSubstPolymSites.count(), 7);
  EXPECT_TRUE(PopGenetics::globalSubstPolymSites[0]);
  for (long k = 1; k < 7; ++k) EXPECT_FALSE(PopGenetics::globalSubstPolymSites[k]) << k;

  // Differences over the usable sites: G against R is none, a gap against a
  // gap counts as a compared site.
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(1, 0), 0.0);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(2, 0), 2.0);
  EXPECT_DOUBLE_EQ((*p.distMatrix)(0, 2), std::sqrt(2 * (1 - 2.0 / 5)));
  EXPECT_DOUBLE_EQ((*p.distMatrix)(2, 1), 2.0);
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, (1 * 1 * 2 + 1 * 2 * 2) / 6.0);
  EXPECT_DOUBLE_EQ(p.nucleotideDiversity, 1.0 / 5);

  // A share of missing copies equal to the allowed level keeps the site.
  DnaSample again({{"RC-T?A-", 1}, {"GC-TAA-", 2}, {"TCATAA-", 1}});
  settings quarter = census_settings(0.25);
  again.p.evaluate_polymorphism(quarter);
  EXPECT_EQ(again.p.usableSites[4], 1);
  EXPECT_EQ(again.p.numUsableSites, 6);
  PopGenetics::globalSubstPolymSites.Reallocate(0);
}

TEST_F(DnaSampleTest, OneSequence) {
  DnaSample d({{"AC?T", 3}});
  PopulDNA& p = d.p;
  settings s = census_settings(0.05);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.arbitraryHaplotype.content, "AC?T");
  EXPECT_EQ(p.numPolymorphicSites, 0);
  EXPECT_EQ(p.numUsableSites, 3);
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  EXPECT_EQ(p.maxDistance, 0);
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);
  EXPECT_EQ(p.meanPairwiseDiffSd, 0.0);
  EXPECT_EQ(p.nucleotideDiversity, 0.0);
  PopGenetics::globalSubstPolymSites.Reallocate(0);
}

// Sequences longer than the string type's limit for names and messages:
// the reference and the census cover every site.
TEST_F(DnaSampleTest, SequencesPastTheTextLimitKeepEverySite) {
  const std::size_t L = static_cast<std::size_t>(my_string::max_len) + 1000;
  std::string first(L, 'A');
  std::string second = first;
  second[5] = 'C';
  std::string third = first;
  third[L - 2] = 'G';
  ProjectData data;
  PopulDNA p;
  p.name = "long";
  for (const std::string* seq : {&first, &second, &third}) {
    auto* d = new HaploDef;
    d->id = my_string::whole("h" + std::to_string(p.haplotypes.count() + 1));
    d->content = my_string::whole(*seq);
    data.list.add(d);
    vs_test::add_entry(p, d, 1);
  }
  p.sampleSize = 3;
  p.numHaplotypes = 3;
  settings s = census_settings(0.05);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.arbitraryHaplotype.content.len(), static_cast<int>(L));
  EXPECT_EQ(p.numUsableSites, static_cast<int>(L));
  EXPECT_EQ(p.numPolymorphicSites, 2);
  ASSERT_EQ(p.compute_distance_matrix(nullptr, &s, 0), 1);
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  // Differences 1, 1 and 2 over the three pairs.
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 4.0 / 3.0);
  PopGenetics::globalSubstPolymSites.Reallocate(0);
}

TEST_F(DnaSampleTest, GenotypesOfUnknownPhaseUseTheGenotypeCensus) {
  ProjectData data;
  PopulDNA p;
  p.alleleDB = &data.db;
  p.profile.GenotypicData = 1;
  p.profile.GameticPhase = 0;
  add_genotype(p, "i1", 1, "ACG", "ACG");
  add_genotype(p, "i2", 1, "ACG", "ATG");
  p.build_allele_vectors('\0');
  settings s = census_settings(0.1);
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.missingLevel, 0.1);
  EXPECT_TRUE(p.arbitraryHaplotype.content.is_null());
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(p.numPolymorphicSites, 1);
}

TEST_F(DnaSampleTest, ComparisonCodesAndAmbiguity) {
  PopulDNA p;
  EXPECT_EQ(p.compare_nucleotides('A', 'G'), 1);
  EXPECT_EQ(p.compare_nucleotides('A', 'Y'), 2);
  EXPECT_EQ(p.compare_nucleotides('-', 'B'), 3);
  EXPECT_EQ(p.compare_nucleotides('A', 'S'), 4);
  EXPECT_EQ(p.compare_nucleotides('A', 'R'), 0);
  EXPECT_TRUE(PopulDNA::isAmbiguous(my_string("N")));
  for (const char* text : {"A", "-", "?", "NN", ""}) EXPECT_FALSE(PopulDNA::isAmbiguous(my_string(text))) << text;
}

}  // namespace
