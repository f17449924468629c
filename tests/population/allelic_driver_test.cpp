// The per-sample drivers of microsatellite and standard samples run on
// samples built as objects: stored results against hand computation, the
// printed sections and batch lines, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "driver_support.h"
#include "pop_support.h"
#include "population/popmic.h"
#include "population/popsta.h"
#include "support/log_fixture.h"

namespace {

using vs_test::banner;
using vs_test::BatchFile;
using vs_test::count_of;
using vs_test::right;
using vs_test::DataKind;
using MicrosatSample = vs_test::SampleOf<PopulMicrosat>;
using StandardSample = vs_test::SampleOf<PopulStandard>;

using namespace vs_test::tasks;

// g(theta) = theta (1 + 2 (theta + 1) / ((theta + 2) (theta + 3))), whose
// value 1/F - 1 defines theta(Hom) from the homozygosity F.
double g_of_theta(double t) { return t * (1.0 + 2.0 * (t + 1.0) / ((t + 2.0) * (t + 3.0))); }

// The s.d. of theta(Hom) from the s.d. of the gene diversity sH.
double theta_hom_sd(double t, double F, double sH) {
  return sH * (t + 2) * (t + 2) * (t + 3) * (t + 3) /
         (F * F * (t + 1) * ((t + 2) * (t + 3) * (t + 4) + 10 * (t + 2) + 4));
}

class AllelicDriver : public vs_test::DriverFixture {
protected:
  void SetUp() override {
    DriverFixture::SetUp();
    options_.AllowedLevelOfMissingData = 0.25;
    options_.ComputeTheta = 0;
    options_.MismatchDistanceMethod = 0;
    PopGenetics::globalAllelicDB.destroy();
  }
  void TearDown() override {
    PopGenetics::globalAllelicDB.destroy();
    DriverFixture::TearDown();
  }
};

// Five haploid gene copies, one allele missing at the second locus:
//   h1 100;200 x2, h2 102;200, h3 102;?, h4 104;206.
const std::initializer_list<std::pair<const char*, int>> kMicrosat = {
    {"100;200", 2}, {"102;200", 1}, {"102;?", 1}, {"104;206", 1}};

// Per locus (Nei 1987): locus 1 has 100 x2, 102 x2, 104 among 5 copies,
//   He = 5/4 (1 - 9/25) = 0.8, range 4, Garza-Williamson 3 / 5;
// locus 2 has 200 x3, 206 among 4 copies (one missing),
//   He = 4/3 (1 - 10/16) = 0.5, range 6, Garza-Williamson 2 / 7.
// Haplotypes 2, 1, 1, 1 of 5: sum of squares 7/25, gene diversity
//   5/4 (1 - 7/25) = 0.9, variance 2/20 (6 (11/125 - 0.0784) + 0.28 - 0.0784)
//   = 0.02592; homozygosity 0.1, so theta(Hom) solves g(theta) = 9.
// Differences in alleles between copies, over both loci (missing skipped):
//   h1-h2 1, h1-h3 1, h1-h4 2, h2-h3 0, h2-h4 2, h3-h4 1, so the 10 pairs
//   fall 2, 5, 3 into 0, 1, 2 differences: mean 11/10, 0.55 per locus,
//   variance (17 - 12.1) / 9 = 0.5444, below the mean.
TEST_F(AllelicDriver, MicrosatelliteSampleResultsAndSections) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d(kMicrosat, ';');
  PopulMicrosat& p = d.p;
  options_.ComputeTheta = 1;
  const std::string doc = run(p, kStandard | kMolecular | kMismatch);

  EXPECT_EQ(p.numUsableSites, 2);
  EXPECT_EQ(p.numPolymorphicSites, 2);
  ASSERT_EQ(p.locusExpHet.count(), 2);
  EXPECT_DOUBLE_EQ(p.locusExpHet[0], 0.8);
  EXPECT_DOUBLE_EQ(p.locusExpHet[1], 0.5);
  EXPECT_EQ(p.locusNumAlleles[0], 3);
  EXPECT_EQ(p.locusNumAlleles[1], 2);
  EXPECT_EQ(p.locusGeneCopies[0], 5);
  EXPECT_EQ(p.locusGeneCopies[1], 4);
  EXPECT_EQ(p.locusSizeRange[0], 4);
  EXPECT_EQ(p.locusSizeRange[1], 6);
  EXPECT_DOUBLE_EQ(p.locusGarzaWilliamson[0], 0.6);
  EXPECT_DOUBLE_EQ(p.locusGarzaWilliamson[1], 2.0 / 7);
  EXPECT_DOUBLE_EQ(p.meanExpHet, 0.65);
  EXPECT_NEAR(p.sdExpHet, 0.3 / std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(p.meanNumAlleles, 2.5);
  EXPECT_DOUBLE_EQ(p.meanSizeRange, 5.0);
  EXPECT_NEAR(p.sdSizeRange, std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p.meanGarzaWilliamson, (0.6 + 2.0 / 7) / 2, 1e-12);
  EXPECT_NEAR(p.sdGarzaWilliamson, (0.6 - 2.0 / 7) / std::sqrt(2.0), 1e-12);

  EXPECT_NEAR(p.geneDiversity, 0.9, 1e-12);
  EXPECT_NEAR(p.geneDiversitySd, std::sqrt(0.02592), 1e-12);
  EXPECT_NEAR(g_of_theta(p.thetaH), 9.0, 1e-6);
  EXPECT_NEAR(p.thetaHSd, theta_hom_sd(p.thetaH, 0.1, std::sqrt(0.02592)), 1e-6);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 1.1);
  EXPECT_DOUBLE_EQ(p.geneDiversityOverLoci, 0.55);
  EXPECT_NEAR(p.mismatchMean, 1.1, 1e-12);
  EXPECT_NEAR(p.mismatchVariance, 4.9 / 9, 1e-12);
  EXPECT_EQ(p.useSquaredSizeDifference, 0);  // the mismatch distance was the last one set

  // The sections in the order of the tasks, each with its citations.
  const std::vector<std::string> banners{banner("Standard diversity indices", 31),
                                         banner("Molecular diversity indices", 32),
                                         banner("Mismatch distribution", 26)};
  std::vector<std::size_t> at;
  for (const std::string& b : banners) {
    at.push_back(doc.find(b));
    ASSERT_NE(at.back(), std::string::npos) << b;
  }
  at.push_back(doc.size());
  const std::size_t citations[] = {2, 5, 5};
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    ASSERT_LT(at[i], at[i + 1]);
    EXPECT_EQ(count_of(doc.substr(at[i], at[i + 1] - at[i]), "<Reference>"), citations[i]) << banners[i];
  }

  const std::vector<std::string> lines{
      "No. of gene copies       : 5\nNo. haplotypes           : 4\nNo. of loci              : 2"
      "\nNo. of usable loci       : 2 loci with less than 25.00 % missing data"
      "\nNo. of polymorphic loci  : 2\n",
      "\nSum of square freqs.     :  0.2800\nGene diversity           :  0.9000 +/-  0.1610\n\n",
      // Locus 1 of the per-locus table: copies, alleles, He, range, index.
      "\n     1         5         3   0.80000         4     0.60000\n",
      "\nDistance method                     : No. of different alleles",
      "\nMean number of pairwise differences : " + right("1.100000", 12) + " +/- ",
      "\nAverage gene diversity over loci    : " + right("0.550000", 12) + " +/- ",
      "\n\n(Standard deviations are for both the sampling and the stochastic processes)\n",
      "\nUnable to compute some theta values for microsatellite data type\n"
      "\nInfinite allele model:\n\n" +
          right("Theta(Hom) : ", 20),
      "  #Diff.   Count  Exp. Count\n  ------   -----  ----------\n       0       2",
      "\n       1       5",
      "\n       2       3",
      "\n\nMismatch observed mean              :        1.100"
      "\nMismatch observed variance          :        0.544"
      "\n\nImposible to estimate the parameters of the sudden expansion model of Rogers 1995\n"
      "using the current observed mismatch distribution\n"};
  for (const std::string& line : lines) EXPECT_NE(doc.find(line), std::string::npos) << line;
  // The per-locus table has the size columns of microsatellites.
  EXPECT_NE(doc.find(right("range", 10) + right("stat.", 12)), std::string::npos);
}

// The mean number of differences is the same whether a printed matrix
// gives it or the allele counts of each locus do; only a printed matrix is
// kept. Sizes 0100 and 100 are one allele.
TEST_F(AllelicDriver, MolecularDiversityWithAndWithoutAPrintedMatrix) {
  DataKind kind(MICROSAT, ';');
  for (const bool printed : {false, true}) {
    MicrosatSample d({{"100;200", 2}, {"0102;200", 1}, {"102;?", 1}, {"104;206", 1}}, ';');
    options_.PrintHaplDistMat = printed ? 1 : 0;
    const std::string doc = run(d.p, kMolecular);
    EXPECT_NE(doc.find("\nMean number of pairwise differences : " + right("1.100000", 12) + " +/- "),
              std::string::npos)
        << printed;
    EXPECT_NE(doc.find("\nAverage gene diversity over loci    : " + right("0.550000", 12) + " +/- "),
              std::string::npos)
        << printed;
    EXPECT_EQ(doc.find("Inter-haplotypic distance matrix") != std::string::npos, printed);
    EXPECT_EQ(d.p.distMatrix != nullptr, printed);
    EXPECT_EQ(d.p.numHaplotypes, 4);
    EXPECT_TRUE(log_has("\tComputing molecular diversity...\n\t\tBeginning distance computations ...\n\t\tdone ! ("))
        << printed;
  }
}

// Sizes compared by squared differences: 4, 4, 52, 0, 40, 4 between the
// haplotypes, so the pairs fall 2, 5, 1, 2 into 0, 4, 40, 52: mean 16.4,
// variance (7088 - 164^2 / 10) / 9 = 488.711, theta0 = sqrt(488.711 - 16.4)
// = 21.733 above the mean (tau 0), raggedness 64 / 10^2 (Rogers 1995).
TEST_F(AllelicDriver, MicrosatelliteMismatchOnSquaredSizeDifferences) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d(kMicrosat, ';');
  options_.MismatchDistanceMethod = 1;
  const std::string doc = run(d.p, kMismatch);
  EXPECT_EQ(d.p.useSquaredSizeDifference, 1);
  for (const std::string& line :
       {std::string("\n       4       5"), std::string("\n      40       1"), std::string("\n      52       2"),
        std::string("\nMismatch observed mean              :       16.400"
                    "\nMismatch observed variance          :      488.711"
                    "\n\nParameters estimated under the sudden expansion model of Rogers 1995\n"
                    "\nTheta_0                             :       21.733"
                    "\nTau                                 :        0.000"
                    "\nHarpending's Raggedness index       :        0.640")})
    EXPECT_NE(doc.find(line), std::string::npos) << line;
  EXPECT_EQ(doc.find("Imposible"), std::string::npos);
}

TEST_F(AllelicDriver, MicrosatelliteBatchLines) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d(kMicrosat, ';');
  options_.ComputeTheta = 1;
  BatchFile genDiv(_GENE_DIVERSITY_, ofs_gen_div, file("gen_div.sum"));
  BatchFile molDiv(_MOLECULAR_DIVERSITY_, ofs_mol_div, file("mold_div.sum"));
  BatchFile theta(_THETA_, ofs_theta, file("theta.sum"));
  BatchFile mismatch(_MISMATCH_, ofs_mismatch, file("mismatch.sum"));
  run(d.p, kStandard | kMolecular | kMismatch);
  const std::string prefix = "\"proj.vlp\"\t\"s\"\t";
  EXPECT_EQ(genDiv.text(), prefix + "5\t4\t2\t2\t2\t0.900000\n");
  // Every column under its heading: the sequence columns hold "none".
  EXPECT_EQ(molDiv.text(),
            prefix + "none\tnone\tnone\t0.25\tnone\tnone\tnone\tnone\t2\tnone\t2\tnone\tnone\t1.100000\t0.550000\n");
  const std::string t = theta.text();
  EXPECT_EQ(t.rfind(prefix + "7.7", 0), 0u) << t;
  EXPECT_EQ(t.substr(t.size() - 8), "\t(Hom)\t\n");
  EXPECT_EQ(mismatch.text(), "");
}

// Genotypes of unknown phase, recessive data, tests that allelic data do not
// allow, a sample of distinct copies: what each driver prints instead.
TEST_F(AllelicDriver, RefusalsAndTestsNotPossible) {
  DataKind kind(MICROSAT, ';');
  const std::string tail =
      "in case of genotypic data with unknown gametic phase\n\nWe hope to change it in a future release...\n\n";
  {
    MicrosatSample d(kMicrosat, ';');
    d.p.profile.GenotypicData = 1;
    d.p.profile.GameticPhase = 0;
    const std::string doc = run(d.p, kMismatch | kEwens | kChakraborty);
    EXPECT_NE(doc.find("Mismatch distribution cannot be computed \n" + tail), std::string::npos);
    EXPECT_NE(doc.find("Ewens-Watterson test cannot be computed \n" + tail), std::string::npos);
    EXPECT_NE(doc.find("Chakraborty's test cannot be computed \n" + tail), std::string::npos);
    EXPECT_EQ(doc.find("== Mismatch distribution"), std::string::npos);
  }
  {
    MicrosatSample d(kMicrosat, ';');
    options_.RecessiveAllelesEM = 1;
    const std::string doc = run(d.p, kStandard | kMolecular | kMismatch);
    options_.RecessiveAllelesEM = 0;
    EXPECT_EQ(doc.find("Standard diversity indices"), std::string::npos);
    EXPECT_NE(doc.find("Molecular diversity indices cannot be computed \nfor recessive data\n\n"), std::string::npos);
    EXPECT_EQ(doc.find("== Molecular diversity indices"), std::string::npos);
    EXPECT_NE(doc.find(banner("Mismatch distribution", 26)), std::string::npos);
  }
  {
    MicrosatSample d(kMicrosat, ';');
    const std::string doc = run(d.p, kTajima | kFu);
    EXPECT_NE(doc.find(banner("Tajima's test of selective neutrality", 42)), std::string::npos);
    EXPECT_NE(doc.find("\n\n Tajima's test is not possible for Microsatellite data\n\n\n"), std::string::npos);
    EXPECT_NE(doc.find(banner("Fu's Fs test of selective neutrality", 42)), std::string::npos);
    EXPECT_NE(doc.find("\n\n Fu's Fs test is not possible for Microsatellite data\n\n\n"), std::string::npos);
    EXPECT_EQ(d.p.tajimaDPValue, -1.0);  // never computed
  }
  {
    // Every copy distinct: theta(Hom) cannot be had and keeps -1.
    MicrosatSample d({{"100;200", 1}, {"102;200", 1}, {"104;206", 1}}, ';');
    options_.ComputeTheta = 1;
    BatchFile theta(_THETA_, ofs_theta, file("theta.sum"));
    const std::string doc = run(d.p, kMolecular);
    EXPECT_NE(doc.find("\nUnable to compute some theta values for microsatellite data type\n"
                       "\nUnable to compute theta(Hom) when all gene copies are different\n"),
              std::string::npos);
    EXPECT_EQ(theta.text(), "\"proj.vlp\"\t\"s\"\t-1\t(Hom)\t\n");
  }
  {
    // A single haplotype: the Ewens-Watterson warning, and no test.
    MicrosatSample d({{"100;200", 3}}, ';');
    const std::string doc = run(d.p, kEwens);
    EXPECT_NE(doc.find("Warning: Ewens-Watterson's test of selective neutrality cannot be performed \n"
                       "when there is a single haplotype in the sample. Skipping task...\n"),
              std::string::npos);
    EXPECT_TRUE(log_has("\t\tFile 500k100.bnb not found... skipping task !\n"));
    EXPECT_EQ(d.p.ewPValue, -1.0);
  }
  {
    // The translator's mask alone: no banner, no section.
    MicrosatSample d(kMicrosat, ';');
    EXPECT_EQ(run(d.p, settings::TASK_PREPARE_AMOVA_PERMUTATIONS), "");
  }
}

// The stop flag ends the driver at the first task that tests it.
TEST_F(AllelicDriver, StopFlagEndsTheDriver) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d(kMicrosat, ';');
  options_.stop_requested = 1;
  const std::string doc = run(d.p, kStandard | kMolecular);
  options_.stop_requested = 0;
  EXPECT_NE(doc.find("== Sample : \ts\n"), std::string::npos);
  EXPECT_EQ(doc.find("== Standard diversity indices"), std::string::npos);
  EXPECT_EQ(doc.find("== Molecular diversity indices"), std::string::npos);
}

// An allele size that is not a number: the distances cannot be had, so
// neither the diversity nor the mismatch distribution is shown.
TEST_F(AllelicDriver, SizeThatIsNoNumberLeavesNoDistances) {
  DataKind kind(MICROSAT, ';');
  MicrosatSample d({{"100;200", 2}, {"nan;200", 1}}, ';');
  BatchFile molDiv(_MOLECULAR_DIVERSITY_, ofs_mol_div, file("mold_div.sum"));
  const std::string doc = run(d.p, kMolecular | kMismatch);
  EXPECT_TRUE(logged("PopulMicrosat::compute_distance_matrix()", 121));
  EXPECT_EQ(d.p.distMatrix, nullptr);
  EXPECT_EQ(doc.find("Average gene diversity"), std::string::npos);
  EXPECT_EQ(doc.find("#Diff."), std::string::npos);
  const std::string line = molDiv.text();
  EXPECT_EQ(line.substr(line.size() - 10), "N.A.\tN.A.\n");
}

// Three copies in two haplotypes, A;X x2 and B;X: theta(k) solves
// 1 + theta / (theta + 1) + theta / (theta + 2) = 2, so theta(k) = sqrt(2)
// (Ewens 1972); homozygosity 1 - 3/2 (1 - 5/9) = 1/3, so theta(Hom) solves
// g(theta) = 2. Pairs: 1 of 3 differs at one of two loci.
TEST_F(AllelicDriver, StandardSampleThetaEstimators) {
  DataKind kind(STANDARD, ';');
  StandardSample d({{"A;X", 2}, {"B;X", 1}}, ';');
  PopulStandard& p = d.p;
  options_.ComputeTheta = 1 | 2 | 4 | 8;
  BatchFile theta(_THETA_, ofs_theta, file("theta.sum"));
  const std::string doc = run(p, kStandard | kMolecular | kTajima | kFu);

  EXPECT_NEAR(p.thetaK, std::sqrt(2.0), 1e-6);
  EXPECT_LT(p.thetaKLow, p.thetaK);
  EXPECT_GT(p.thetaKHigh, p.thetaK);
  EXPECT_NEAR(g_of_theta(p.thetaH), 2.0, 1e-6);
  EXPECT_NEAR(p.meanLocusDifferences, 2.0 / 3, 1e-12);
  EXPECT_NEAR(p.geneDiversityOverLoci, 1.0 / 3, 1e-12);
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);

  const std::vector<std::string> lines{
      banner("Standard diversity indices", 31) + "Reference: </data>\n<Reference>",  // one citation
      "\nNo. of polymorphic loci  : 1\n",
      "Sample size                                  : 3",
      "\nNumber of polymorphic loci                   : 1\nNumber of usable loci                        : 2\n\n",
      "\nMean number of pairwise differences           : " + right("0.666667", 12),
      "\n\n(Standard deviations are for both sampling and stochastic processes)\n",
      "\n" + right("Theta(Hom) : ", 20),
      "\n" + right("Theta(k) : ", 20) + right("1.414214", 12) + "\n95 % confidence interval limits for theta(k) : [ ",
      "\nUnable to compute theta(S) for standard data type \n\nUnable to compute theta(Pi) for standard data type \n",
      "\n\nTajima's test is not possible for standard data type\n\n\n",
      "\n Fu's Fs test is not possible for standard data type\n\n\n"};
  for (const std::string& line : lines) EXPECT_NE(doc.find(line), std::string::npos) << line;
  EXPECT_EQ(doc.find("Distance method"), std::string::npos);
  EXPECT_EQ(doc.find("Infinite allele model"), std::string::npos);
  EXPECT_EQ(theta.text(), "");  // no theta line for standard data
  EXPECT_TRUE(log_has("\tComputing standard diversity indices ...\n\tdone ! ("));
}

TEST_F(AllelicDriver, StandardSampleRecessiveAndDistinctCopies) {
  DataKind kind(STANDARD, ';');
  {
    StandardSample d({{"A;X", 2}, {"B;X", 1}}, ';');
    options_.RecessiveAllelesEM = 1;
    const std::string doc = run(d.p, kStandard);
    options_.RecessiveAllelesEM = 0;
    EXPECT_NE(doc.find(banner("Standard diversity indices", 31)), std::string::npos);
    EXPECT_NE(doc.find("Most standard diversity indices cannot be computed \nfor recessive data\n\n"
                       "No. of gene copies in sample       : 3\n"),
              std::string::npos);
    EXPECT_EQ(d.p.numUsableSites, 0);  // nothing prepared
  }
  {
    StandardSample d({{"A;X", 1}, {"B;X", 1}}, ';');
    options_.ComputeTheta = 2;
    const std::string doc = run(d.p, kMolecular);
    EXPECT_NE(doc.find("\nUnable to compute theta(Hom) and theta(k) when all gene copies are different\n"
                       "\nUnable to compute theta(S) for standard data type \n"),
              std::string::npos);
  }
}

// Haplotype frequencies: no distances, hence no diversity and no mismatch.
TEST_F(AllelicDriver, FrequencyDataSkipDistances) {
  DataKind kind(FREQUENCY, ';');
  StandardSample d({{"A;X", 2}, {"B;X", 1}}, ';');
  BatchFile molDiv(_MOLECULAR_DIVERSITY_, ofs_mol_div, file("mold_div.sum"));
  options_.InferHaplotypeDefinitionFromDistanceMatrix = 1;
  const std::string doc = run(d.p, kStandard | kMolecular | kMismatch);
  EXPECT_EQ(doc.find("original"), std::string::npos);
  EXPECT_EQ(doc.find("Mean number of pairwise"), std::string::npos);
  EXPECT_EQ(doc.find("Average gene diversity"), std::string::npos);
  EXPECT_NE(doc.find("\nNumber of polymorphic loci                   : 1"), std::string::npos);
  EXPECT_NE(doc.find(banner("Mismatch distribution", 26)), std::string::npos);
  EXPECT_NE(doc.find("Mismatch distribution cannot be computed \nin case of FREQUENCY data type.\n"),
            std::string::npos);
  EXPECT_EQ(d.p.distMatrix, nullptr);
  const std::string line = molDiv.text();
  EXPECT_EQ(line.substr(line.size() - 11), "\tnone\tnone\n");
}

}  // namespace
