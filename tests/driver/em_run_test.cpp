// Unphased genotypes run from the command line through the EM tasks: counts
// that cannot give an estimate, enumerations too large to build, individuals
// the enumeration refuses, and a run that runs out of memory.
#include <gtest/gtest.h>

#include <string>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

using vs_test::has;

// A one-sample project of unphased STANDARD genotypes, each individual given
// as its two chromosomes of one letter per locus.
std::string project(const std::vector<std::pair<std::string, std::string>>& individuals) {
  std::string text =
      "[Profile]\n Title=\"Unphased\"\n NbSamples=1\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=0\n"
      " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"pop\"\n SampleSize=" +
      std::to_string(individuals.size()) + "\n SampleData={\n";
  auto spaced = [](const std::string& s) {
    std::string out;
    for (char c : s) (out += ' ') += c;
    return out;
  };
  int id = 0;
  for (const auto& [a, b] : individuals)
    text += "  i" + std::to_string(++id) + " 1" + spaced(a) + "\n     " + spaced(b) + "\n";
  return text + " }\n";
}

class EmRun : public ::testing::Test {
protected:
  // Writes the project, the settings (every other key reads as 0) and the
  // statistics file, then runs the program on them.
  Outcome run(const std::string& projectText, const std::string& settings, const ChildSetup& setup = {}) {
    write_text(dir_.file("p.vlp"), projectText);
    write_text(dir_.file("vel_run.vls"), "XMLOutput=0\n" + settings);
    write_text(dir_.file("ssdefs.txt"), "POP_LEVEL\nMEAN_K\n");
    return run_velsumstat(dir_.path(), {"p.vlp", "out.txt"}, setup);
  }
  std::string log() const { return read_text(dir_.file("p.res/Velmora_log.txt")); }
  std::string doc() const { return read_text(dir_.file("p.res/p.htm")); }

  TempDir dir_;
};

const std::vector<std::pair<std::string, std::string>> kSix = {{"AB", "AB"}, {"AB", "ab"}, {"ab", "ab"},
                                                               {"Ab", "aB"}, {"AB", "Ab"}, {"aB", "ab"}};

TEST_F(EmRun, ZeroEmCountsSkipWhatTheyCannotEstimate) {
  // Haplotype frequencies and the linkage test; the EM counts are not given.
  const Outcome o = run(project(kSix),
                        "TaskNumber=24\nComputeAllHaplotypesEM=1\nNumBootstrapReplicatesEM=5\n"
                        "MarkovChainStepsLD=20\nMarkovChainDememorisationStepsLD=1000\nMakeExactTestLD=1\n"
                        "EpsilonValue=1e-7\n");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string l = log();
  const std::string why = " = 0: an EM needs at least 1 start and 1 iteration, ";
  EXPECT_TRUE(has(l, "!!!InitialConditionsEM" + why + "the EM estimation of haplotype frequencies is skipped")) << l;
  EXPECT_TRUE(has(l, "!!!InitialCondEMLD" + why + "the linkage disequilibrium test is skipped"));
  EXPECT_TRUE(has(l, "from function \"Project::make_run_possible()\" : a setting makes a selected analysis"));
  EXPECT_FALSE(has(l, "numerical error"));
  const std::string d = doc();
  for (const char* never : {"LogLHood", "e+38", "Maximum-likelihood haplotype frequencies", "permutations done", "nan"})
    EXPECT_FALSE(has(d, never)) << never;

  // Starts given, no iteration: both tasks still skipped, by that key.
  const Outcome again = run(project(kSix), "TaskNumber=24\nComputeAllHaplotypesEM=1\nInitialConditionsEM=5\n"
                                           "InitialCondEMLD=2\nMarkovChainStepsLD=20\nMakeExactTestLD=1\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(has(log(), "!!!MaximumNumOfIterationsEM = 0: an EM needs at least 1 start and 1 iteration, the linkage"));
  EXPECT_FALSE(has(doc(), "LogLHood"));
}

TEST_F(EmRun, EnumerationBeyondTheBoundIsSkippedWithItsCount) {
  // 26 heterozygous loci: 2^25 phasings.
  const std::string a(26, 'A');
  const std::string b(26, 'a');
  const Outcome o = run(project({{a, b}, {a, a}}),
                        "TaskNumber=8\nComputeAllHaplotypesEM=1\nInitialConditionsEM=2\nMaximumNumOfIterationsEM=10\n"
                        "EpsilonValue=1e-7\n");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string l = log();
  EXPECT_TRUE(has(l, "The data have 33554433 genotypes to enumerate (more than 16777216)")) << l;
  EXPECT_TRUE(has(l, "EMUseZipper = 1"));
  EXPECT_TRUE(has(l, "from function \"PopGenetics::comp_gam_phase_EM()\" : too many heterozygous loci"));
  const std::string d = doc();
  EXPECT_TRUE(has(d, "the conventional EM is skipped"));
  EXPECT_FALSE(has(d, "LogLHood"));
}

TEST_F(EmRun, RefusedIndividualsLeaveTheDivisor) {
  // One individual of 33 heterozygous loci, two homozygotes of one haplotype.
  const std::string a(33, 'A');
  const std::string b(33, 'a');
  const Outcome o = run(project({{a, b}, {a, a}, {a, a}}),
                        "TaskNumber=8\nComputeAllHaplotypesEM=1\nInitialConditionsEM=2\nMaximumNumOfIterationsEM=10\n"
                        "EpsilonValue=1e-7\n");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string d = doc();
  EXPECT_TRUE(has(d, "Individuals left out (too many loci to phase): 1")) << d;
  EXPECT_TRUE(has(d, "LogLHood  : 0.00000")) << d;
  EXPECT_TRUE(has(d, "haplotype frequencies : 1.000000")) << d;

  // Every individual refused: nothing is estimated.
  const Outcome none = run(project({{a, b}}), "TaskNumber=8\nComputeAllHaplotypesEM=1\nInitialConditionsEM=2\n"
                                              "MaximumNumOfIterationsEM=10\n");
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(has(doc(), "No individual has few enough heterozygous loci: the conventional EM is skipped"));
  EXPECT_FALSE(has(doc(), "LogLHood"));
}

// AddressSanitizer reserves terabytes of address space at start, so a
// program built with it cannot run under an address-space limit at all.
TEST_F(EmRun, RunOutOfMemorySaysSoInTheLog) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot hold a sanitized program";
  // 24 heterozygous loci: 2^23 phasings, within the bound but not within
  // an address space of 256 MB.
  ChildSetup small;
  small.memoryLimit = 256L << 20;
  const Outcome o = run(project({{std::string(24, 'A'), std::string(24, 'a')}}),
                        "TaskNumber=8\nComputeAllHaplotypesEM=1\nInitialConditionsEM=2\nMaximumNumOfIterationsEM=10\n",
                        small);
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(has(o.err, "out of memory")) << o.err;
  EXPECT_TRUE(has(log(), "Out of memory: run abandoned")) << log();
}

}  // namespace
