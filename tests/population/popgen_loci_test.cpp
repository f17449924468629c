// Per-locus allele numbers and heterozygosities of a sample, and the census
// of its polymorphic loci.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "pop_support.h"
#include "population/popgen.h"
#include "support/log_fixture.h"

namespace {

using vs_test::add_entry;
using vs_test::add_genotype;
using vs_test::DataKind;
using vs_test::LogFixture;
using vs_test::ProjectData;

class LocusMembersTest : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    PopGenetics::globalAllelicDB.destroy();
  }
  void TearDown() override {
    PopGenetics::globalAllelicDB.destroy();
    LogFixture::TearDown();
  }
};

template <class T>
std::vector<T> values_of(const MY_TArrayAsVector<T>& a) {
  std::vector<T> v;
  for (long i = 0; i < a.count(); ++i) v.push_back(a[i]);
  return v;
}

// Four sites of three haplotypes carried by 2, 1 and 1 gene copies: an N
// (not counted) at site 2 and a gap (counted) at site 3; site 4 alike.
TEST_F(LocusMembersTest, HaplotypesOfDnaWithAmbiguityAndGaps) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  PopGenetics p;
  p.sampleIndex = 1;
  p.sampleSize = 4;
  add_entry(p, data.def("h1", "ANCT"), 2);
  add_entry(p, data.def("h2", "GACT"), 1);
  add_entry(p, data.def("h3", "AA-T"), 1);
  data.db.create_pop_freq_vector(2);
  ASSERT_EQ(p.compare_haplotypes(), 1);
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(p.numPolymorphicSites, 3);
  EXPECT_EQ(p.numUsableSites, 4);

  std::ostringstream out;
  settings s;
  p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
  // He = (1 - sum n_i^2 / n^2) n / (n - 1): 3 and 1 of 4 copies give 0.5.
  EXPECT_EQ(values_of(p.locusGeneCopies), (std::vector<int>{4, 2, 4, 4}));
  EXPECT_EQ(values_of(p.locusNumAlleles), (std::vector<int>{2, 1, 2, 1}));
  EXPECT_EQ(values_of(p.locusExpHet), (std::vector<double>{0.5, 0.0, 0.5, 0.0}));
  EXPECT_EQ(p.locusObsHet.count(), 0);
  // Rows of the polymorphic loci only, then the means and s.d. over them:
  // copies 4, 2, 4; alleles 2, 1, 2; He 0.5, 0, 0.5.
  const std::string text = out.str();
  EXPECT_NE(text.find("     1         4         2   0.50000\n"
                      "     2         2         1   0.00000\n"
                      "     3         4         2   0.50000\n"
                      "-------------------------------------------------\n"
                      "  Mean     3.333     1.667   0.33333\n"
                      "  s.d.     1.155     0.577   0.28868\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("     4         4"), std::string::npos);
  // Stored over all four loci in the haplotype form.
  EXPECT_DOUBLE_EQ(p.meanGeneCopies, 3.5);
  EXPECT_NEAR(p.sdGeneCopies, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(p.meanNumAlleles, 1.5);
  EXPECT_NEAR(p.sdNumAlleles, std::sqrt(1.0 / 3), 1e-12);
  EXPECT_DOUBLE_EQ(p.meanExpHet, 0.25);
  EXPECT_NEAR(p.sdExpHet, std::sqrt(1.0 / 12), 1e-12);

  // The pooled database holds N without copies; the sample's frequencies
  // go to the project's alleles.
  TAlleleDB& pooled = PopGenetics::globalAllelicDB;
  ASSERT_EQ(pooled.num_loci(), 4);
  ASSERT_NE(pooled(1, my_string("N")), nullptr);
  EXPECT_EQ(pooled(1, my_string("N"))->count, 0.0);
  EXPECT_EQ(pooled(1, my_string("A"))->count, 2.0);
  EXPECT_EQ(pooled(0, my_string("A"))->count, 3.0);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("A"))->popFreq[1], 0.75);
  EXPECT_DOUBLE_EQ(data.db(0, my_string("G"))->popFreq[1], 0.25);
  EXPECT_DOUBLE_EQ(data.db(1, my_string("A"))->popFreq[1], 1.0);
  EXPECT_EQ(data.db(1, my_string("N"))->popFreq[1], 0.0);
}

// Two microsatellite loci of genotypes 10/12 (x2, second locus 20/missing)
// and 14/14 (second locus 20/20).
TEST_F(LocusMembersTest, GenotypesOfMicrosatellitesWithSizes) {
  DataKind kind(MICROSAT, ';');
  ProjectData data;
  PopGenetics p;
  p.alleleDB = &data.db;
  add_genotype(p, "i1", 2, "10;20", "12;?");
  add_genotype(p, "i2", 1, "14;20", "14;20");
  p.build_allele_vectors(';');
  p.numLoci = 2;
  ASSERT_EQ(p.compare_phenotypes(), 1);
  EXPECT_EQ(p.polymorphicLoci, (std::vector<int>{1, 0}));

  std::ostringstream out;
  settings s;
  p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, out, s, true, true, true);
  // Locus 1: 6 copies of 10, 12, 14 (2 each), 2 of 3 individuals
  // heterozygous; locus 2: the missing allele adds no copy and no typed individual.
  EXPECT_EQ(values_of(p.locusGeneCopies), (std::vector<int>{6, 4}));
  EXPECT_EQ(values_of(p.locusNumAlleles), (std::vector<int>{3, 1}));
  ASSERT_EQ(p.locusObsHet.count(), 2);
  EXPECT_NEAR(p.locusObsHet[0], 2.0 / 3, 1e-15);
  EXPECT_EQ(p.locusObsHet[1], 0.0);
  EXPECT_NEAR(p.locusExpHet[0], 0.8, 1e-15);
  EXPECT_EQ(values_of(p.locusMinSize), (std::vector<int>{10, 20}));
  EXPECT_EQ(values_of(p.locusMaxSize), (std::vector<int>{14, 20}));
  EXPECT_EQ(values_of(p.locusSizeRange), (std::vector<int>{4, 0}));
  EXPECT_DOUBLE_EQ(p.locusMeanSize[0], 12.0);
  EXPECT_DOUBLE_EQ(p.locusGarzaWilliamson[0], 3.0 / 5);
  // One polymorphic locus among two: the Mean row repeats it, the s.d. row is 0.
  const std::string text = out.str();
  EXPECT_NE(text.find("     1         6         3   0.66667   0.80000         4     0.60000\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  Mean     6.000     3.000   0.66667   0.80000     4.000     0.60000\n"
                      "  s.d.     0.000     0.000   0.00000   0.00000     0.000     0.00000\n"),
            std::string::npos)
      << text;
  EXPECT_DOUBLE_EQ(p.meanGeneCopies, 5.0);
  EXPECT_NEAR(p.sdGeneCopies, std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(p.meanExpHet, 0.4);
  EXPECT_DOUBLE_EQ(p.meanSizeRange, 4.0);
  EXPECT_DOUBLE_EQ(p.meanGarzaWilliamson, 0.6);
  EXPECT_EQ(p.sdGarzaWilliamson, 0.0);

  // All flags clear: nothing printed, no sizes.
  std::ostringstream silent;
  PopGenetics::globalAllelicDB.destroy();
  p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, silent, s, false, false, false);
  EXPECT_EQ(silent.str(), "");
  EXPECT_EQ(p.locusSizeRange.count(), 0);
  EXPECT_EQ(p.locusMinSize.count(), 0);
  EXPECT_EQ(p.meanSizeRange, 0.0);
  EXPECT_EQ(p.locusGeneCopies.count(), 2);
}

TEST_F(LocusMembersTest, FrequencyDataAndEmptySamples) {
  {
    DataKind kind(FREQUENCY, '\0');
    PopGenetics p;
    p.locusNumAlleles.Add(9);
    std::ostringstream out;
    settings s;
    p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(p.locusNumAlleles.count(), 1);
  }
  PopGenetics empty;
  EXPECT_EQ(empty.compare_haplotypes(), 0);
  EXPECT_TRUE(logged("PopGenetics::compare_haplotypes()", 108));
}

}  // namespace
