// Diploid allelic projects with missing data, read and prepared as a run
// prepares them, each sample through its per-sample driver, then the
// summary tables over the samples: per-locus diversity, allele numbers,
// theta(H), size ranges and Garza-Williamson indices against hand
// computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "driver/sample.h"
#include "population/popgen.h"
#include "population/popmic.h"
#include "population/popsta.h"
#include "project_pass.h"

namespace {

// Two samples of unphased genotypes (one line per gene copy of an
// individual), '?' for a missing allele:
//   pop1  locus 1: 100/102, 100/100, 104/102, 102/100
//         locus 2: 200/200, ?/208,   202/200, 208/?
//   pop2  locus 1: 100/100, 106/?
//         locus 2: 200/204, 200/200
std::string project_text(const char* dataType) {
  return std::string(
             "[Profile]\n"
             "\tTitle=\"Diploid allelic data with missing alleles\"\n"
             "\tNbSamples=2\n"
             "\tDataType=") +
         dataType +
         "\n"
         "\tGenotypicData=1\n"
         "\tGameticPhase=0\n"
         "\tLocusSeparator=WHITESPACE\n"
         "\tMissingData='?'\n"
         "[Data]\n"
         "\t[[Samples]]\n"
         "\t\tSampleName=\"pop1\"\n"
         "\t\tSampleSize=4\n"
         "\t\tSampleData={\n"
         "\t\t\ti1 1 100 200\n"
         "\t\t\t     102 200\n"
         "\t\t\ti2 1 100 ?\n"
         "\t\t\t     100 208\n"
         "\t\t\ti3 1 104 202\n"
         "\t\t\t     102 200\n"
         "\t\t\ti4 1 102 208\n"
         "\t\t\t     100 ?\n"
         "\t\t}\n"
         "\t\tSampleName=\"pop2\"\n"
         "\t\tSampleSize=2\n"
         "\t\tSampleData={\n"
         "\t\t\tj1 1 100 200\n"
         "\t\t\t     100 204\n"
         "\t\t\tj2 1 106 200\n"
         "\t\t\t     ? 200\n"
         "\t\t}\n";
}

std::vector<double> values(const TSumStat::ValueList& list) {
  std::vector<double> v;
  for (long i = 0; i < list.count(); ++i) v.push_back(list[i]);
  return v;
}

void expect_values(const TSumStat::ValueList& list, const std::vector<double>& expected, const char* what) {
  const std::vector<double> v = values(list);
  ASSERT_EQ(v.size(), expected.size()) << what;
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-9) << what << " " << i;
}

class AllelicProject : public ProjectPass {
protected:
  void SetUp() override {
    ProjectPass::SetUp();
    options_.AllowedLevelOfMissingData = 0.3;
    options_.ComputeTheta = 1;
  }

  // The project of the data type with the standard and molecular indices.
  std::string run(const char* dataType, long tasks = settings::TASK_STANDARD_INDICES |
                                                    settings::TASK_MOLECULAR_DIVERSITY) {
    return run_project(write_file("p/p.vlp", project_text(dataType)), tasks);
  }
};

// Per locus (Nei 1987), gene copies n, alleles k, expected heterozygosity
// He = n/(n-1) (1 - sum of squared counts / n^2), observed heterozygosity
// among the individuals typed at both copies:
//   pop1 locus 1: 100 x4, 102 x3, 104: n 8, k 3, He 8/7 (1 - 26/64) = 19/28,
//        Ho 3/4, sizes 100-104; locus 2: 200 x3, 208 x2, 202: n 6, k 3,
//        He 6/5 (1 - 14/36) = 11/15, Ho 1/2 (two typed), sizes 200-208;
//   pop2 locus 1: 100 x2, 106: n 3, k 2, He 3/2 (1 - 5/9) = 2/3, Ho 0,
//        sizes 100-106; locus 2: 200 x3, 204: n 4, k 2, He 1/2, Ho 1/2,
//        sizes 200-204.
// Garza-Williamson index k / (range + 1) (Garza and Williamson 2001):
//   pop1 3/5 and 3/9, pop2 2/7 and 2/5.
// Pooled: locus 1 has 100 x6, 102 x3, 104, 106 (K 4, range 6), locus 2
//   200 x6, 208 x2, 202, 204 (K 4, range 8); the missing allele adds no
//   copy. Pooled heterozygosity 11/10 (1 - 47/121) and 10/9 (1 - 0.42).
// Modified index gw (range + 1) / (pooled range + 1): pop1 3/7 and 1/3,
//   pop2 2/7 and 2/9.
TEST_F(AllelicProject, DiploidMicrosatellitesWithMissingData) {
  sumStat_.wantMeanH = sumStat_.wantSdH = sumStat_.wantTotH = true;
  sumStat_.wantMeanK = sumStat_.wantTotK = true;
  sumStat_.wantMeanGW = sumStat_.wantMeanNGW = true;
  const std::string doc = run("MICROSAT");
  ASSERT_EQ(pass_.samples.size(), 2u);
  ASSERT_NE(dynamic_cast<PopulMicrosat*>(&sample(0)), nullptr);

  PopGenetics& pop1 = sample(0);
  PopGenetics& pop2 = sample(1);
  EXPECT_EQ(pop1.sampleSize, 8.0);
  EXPECT_EQ(pop2.sampleSize, 4.0);
  ASSERT_EQ(pop1.locusExpHet.count(), 2);
  ASSERT_EQ(pop2.locusExpHet.count(), 2);
  EXPECT_NEAR(pop1.locusExpHet[0], 19.0 / 28, 1e-12);
  EXPECT_NEAR(pop1.locusExpHet[1], 11.0 / 15, 1e-12);
  EXPECT_NEAR(pop2.locusExpHet[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(pop2.locusExpHet[1], 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(pop1.locusObsHet[0], 0.75);
  EXPECT_DOUBLE_EQ(pop1.locusObsHet[1], 0.5);
  EXPECT_DOUBLE_EQ(pop2.locusObsHet[0], 0.0);
  EXPECT_DOUBLE_EQ(pop2.locusObsHet[1], 0.5);
  EXPECT_EQ(pop1.locusGeneCopies[0], 8);
  EXPECT_EQ(pop1.locusGeneCopies[1], 6);
  EXPECT_EQ(pop2.locusGeneCopies[0], 3);
  EXPECT_EQ(pop1.locusNumAlleles[1], 3);
  EXPECT_EQ(pop2.locusNumAlleles[0], 2);
  EXPECT_EQ(pop1.locusSizeRange[1], 8);
  EXPECT_EQ(pop2.locusSizeRange[0], 6);
  EXPECT_NEAR(pop1.sdExpHet, (11.0 / 15 - 19.0 / 28) / std::sqrt(2.0), 1e-12);

  // Unphased genotypes: each sample's means over loci.
  expect_values(sumStat_.allH, {(19.0 / 28 + 11.0 / 15) / 2, 7.0 / 12}, "allH");
  expect_values(sumStat_.allSdH, {(11.0 / 15 - 19.0 / 28) / std::sqrt(2.0), (1.0 / 6) / std::sqrt(2.0)}, "allSdH");
  EXPECT_NEAR(sumStat_.meanH, ((19.0 / 28 + 11.0 / 15) / 2 + 7.0 / 12) / 2, 1e-9);
  EXPECT_NEAR(sumStat_.totH, (1.1 * (1 - 47.0 / 121) + 10.0 / 9 * 0.58) / 2, 1e-9);
  expect_values(sumStat_.allK, {3, 2}, "allK");
  expect_values(sumStat_.allSdK, {0, 0}, "allSdK");
  EXPECT_DOUBLE_EQ(sumStat_.meanK, 2.5);
  EXPECT_DOUBLE_EQ(sumStat_.totK, 4.0);
  expect_values(sumStat_.allRange, {6, 5}, "allRange");
  expect_values(sumStat_.allSdRange, {4 / std::sqrt(2.0), 2 / std::sqrt(2.0)}, "allSdRange");
  EXPECT_DOUBLE_EQ(sumStat_.totRange, 7.0);
  expect_values(sumStat_.allGW, {(0.6 + 1.0 / 3) / 2, (2.0 / 7 + 0.4) / 2}, "allGW");
  expect_values(sumStat_.allSdGW, {(0.6 - 1.0 / 3) / std::sqrt(2.0), (0.4 - 2.0 / 7) / std::sqrt(2.0)}, "allSdGW");
  EXPECT_NEAR(sumStat_.totGW, (4.0 / 7 + 4.0 / 9) / 2, 1e-12);
  expect_values(sumStat_.allNGW, {(3.0 / 7 + 1.0 / 3) / 2, (2.0 / 7 + 2.0 / 9) / 2}, "allNGW");
  expect_values(sumStat_.allSdNGW, {(3.0 / 7 - 1.0 / 3) / std::sqrt(2.0), (2.0 / 7 - 2.0 / 9) / std::sqrt(2.0)},
                "allSdNGW");

  // Theta(H) under the stepwise model, ((1 / (1 - h))^2 - 1) / 2 (Ohta and
  // Kimura 1973): locus 1 703/162 and 4, locus 2 6.53125 and 1.5.
  EXPECT_NE(doc.find("\nTheta(H) under the stepwise mutation model\n"), std::string::npos);
  EXPECT_NE(doc.find("     1     4.33951     4.00000     4.16975     0.24007\n"), std::string::npos) << doc;
  // The mean 4.015625 sits on a rounding tie: its last digit is not checked.
  EXPECT_NE(doc.find("     2     6.53125     1.50000     4.0156"), std::string::npos) << doc;
  EXPECT_NE(doc.find("     3.55763\n"), std::string::npos) << doc;
  // The pooled ranges in "Tot. range".
  EXPECT_NE(doc.find("     1           4           6       5.000       1.414           6\n"), std::string::npos)
      << doc;
  // No table of the sequence data.
  EXPECT_EQ(doc.find("Molecular diversity indexes"), std::string::npos);
}

// The same genotypes as standard data: theta(H) under the infinite-allele
// model, 1 / (1 - h) - 1 (Kimura and Crow 1964), and no size tables.
TEST_F(AllelicProject, DiploidStandardDataWithMissingData) {
  const std::string doc = run("STANDARD");
  ASSERT_EQ(pass_.samples.size(), 2u);
  ASSERT_NE(dynamic_cast<PopulStandard*>(&sample(0)), nullptr);
  EXPECT_NEAR(sample(0).locusExpHet[0], 19.0 / 28, 1e-12);
  EXPECT_EQ(sample(0).locusSizeRange.count(), 0);
  EXPECT_NE(doc.find("\nTheta(H) under the infinite-allele model\n"), std::string::npos);
  // 19/9 and 2; 11/4 and 1.
  EXPECT_NE(doc.find("     1     2.11111     2.00000     2.05556     0.07857\n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("     2     2.75000     1.00000     1.87500     1.23744\n"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("Allelic size range"), std::string::npos);
  EXPECT_EQ(doc.find("Garza-Williamson"), std::string::npos);
  EXPECT_EQ(values(sumStat_.allRange).size(), 0u);
}

// Which summary tables each kind of allelic data gets, every within-sample
// task selected.
TEST_F(AllelicProject, SummaryTablesOfEachAllelicDataType) {
  struct Case {
    const char* type;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const char* const basic[] = {"\nBasic properties\n", "\nExpected heterozygosity", "\nNumber of alleles"};
  const std::vector<Case> cases{
      {"MICROSAT",
       {"\nTheta(H) under the stepwise mutation model", "\nAllelic size range", "\nGarza-Williamson index",
        "\nGarza-Williamson modified index"},
       {"Molecular diversity indexes", "\nNeutrality tests", "\nMismatch analysis"}},
      // Unphased genotypes: no neutrality table either.
      {"STANDARD",
       {"\nTheta(H) under the infinite-allele model"},
       {"Molecular diversity indexes", "Allelic size range", "\nNeutrality tests", "Mismatch analysis"}},
      {"FREQUENCY",
       {"\nMolecular diversity indexes", "Theta_H", "\nNeutrality tests\n", "Ewens-Watterson test\n",
        "Chakraborty's test\n"},
       {"Theta(H) under", "Allelic size range", "Theta_S", "Tajima's D test", "Mismatch analysis"}}};
  const long tasks = 0x1 | 0x2 | 0x4 | 0x40 | 0x80 | 0x100 | 0x4000;
  for (const Case& c : cases) {
    std::string doc;
    if (std::string(c.type) == "FREQUENCY") {
      const std::filesystem::path to = dir_ / "f" / "frequency.vlp";
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::copy_file(std::filesystem::path(VS_TEST_DATA_DIR) / "driver" / "projects" / "frequency.vlp",
                                 to);
      doc = run_project(to, tasks);
    } else {
      doc = run(c.type, tasks);
    }
    const std::string summary = doc.substr(std::min(doc.find("== Summary of computations"), doc.size()));
    ASSERT_FALSE(summary.empty()) << c.type;
    for (const char* t : basic) EXPECT_NE(summary.find(t), std::string::npos) << c.type << ": " << t;
    for (const char* t : c.present) EXPECT_NE(summary.find(t), std::string::npos) << c.type << ": " << t;
    for (const char* t : c.absent) EXPECT_EQ(summary.find(t), std::string::npos) << c.type << ": " << t;
    PopGenetics::globalAllelicDB.destroy();
  }
}

}  // namespace

namespace {

// Unphased genotypes get the likelihood-ratio linkage test of every pair of loci.
TEST_F(AllelicProject, LinkageTestOfUnphasedGenotypes) {
  options_.MarkovChainStepsLD = 10;
  const std::string doc = run("STANDARD", settings::TASK_LINKAGE);
  auto times = [&doc](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = doc.find(what); at != std::string::npos; at = doc.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times("Permutation test using the EM algorithm\nNumber of permutations               : 10\n"), 2u) << doc;
  EXPECT_EQ(times("\nHistogram of the number of linked loci per locus\n"), 2u);
}

}  // namespace
