// A project of unphased genotypes run with the haplotype-frequency task:
// the sample's driver estimates the haplotype frequencies by EM.
#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "population/popgen.h"
#include "project_pass.h"

namespace {

// Two loci: AB/AB twice, ab/ab once and one double heterozygote. The
// likelihood 2 ln pAB^2 + ln pab^2 + ln(2 pAB pab + 2 pAb paB) is largest
// with the heterozygote phased AB/ab: pAB = 5/8, pab = 3/8.
const char* const kProject =
    "[Profile]\n"
    "\tTitle=\"Unphased genotypes\"\n"
    "\tNbSamples=1\n"
    "\tDataType=STANDARD\n"
    "\tGenotypicData=1\n"
    "\tGameticPhase=0\n"
    "\tLocusSeparator=WHITESPACE\n"
    "\tMissingData='?'\n"
    "[Data]\n"
    "\t[[Samples]]\n"
    "\t\tSampleName=\"pop\"\n"
    "\t\tSampleSize=4\n"
    "\t\tSampleData={\n"
    "\t\t\ti1 1 A B\n"
    "\t\t\t     A B\n"
    "\t\t\ti2 1 A B\n"
    "\t\t\t     A B\n"
    "\t\t\ti3 1 a b\n"
    "\t\t\t     a b\n"
    "\t\t\ti4 1 A b\n"
    "\t\t\t     a B\n"
    "\t\t}\n";

class EmProject : public ProjectPass {};

TEST_F(EmProject, HaplotypeFrequencyTaskPrintsTheEmEstimates) {
  options_.infer_phase = 1;
  options_.ComputeAllHaplotypesEM = 1;
  options_.InitialConditionsEM = 10;
  options_.EpsilonValue = 1e-12;
  options_.MaximumNumOfIterationsEM = 5000;
  const std::string doc =
      run_project(write_file("p/p.vlp", kProject), settings::TASK_HAPLOTYPE_FREQUENCIES);
  EXPECT_NE(doc.find("Conventional EM algorithm  (one pass)"), std::string::npos) << doc;
  EXPECT_NE(doc.find("Maximum-likelihood haplotype frequencies :"), std::string::npos);
  EXPECT_NE(doc.find("Maximum-likelihood frequencies of genotypes"), std::string::npos);
  EXPECT_NE(doc.find("  0.625000"), std::string::npos);
  EXPECT_NE(doc.find("  0.375000"), std::string::npos);
  EXPECT_NE(doc.find("Total number of possible haplotypes      :              4\n"), std::string::npos);
  // Once reported, the estimate is released: no later task reads it.
  ASSERT_EQ(pass_.samples.size(), 1u);
  EXPECT_EQ(sample(0).haploDB.count(), 0);
  for (int r = 0; r < sample(0).phenotypes.count(); ++r)
    EXPECT_EQ(sample(0).phenotypes.items[r]->genotypes.count(), 0);
}

}  // namespace
