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

TEST_F(EmRun, ZipperLeavesOutAnIndividualOfTooManyPhasings) {
  // One individual heterozygous at 33 loci among 19 homozygotes, 10 of
  // A...A and 9 of a...a: the zipper would walk 2^31 phasings of it at
  // its last windows. Without it the estimate is 20/38 and 18/38, and
  // lnL = 20 ln(10/19) + 18 ln(9/19) = -26.28693696.
  const std::string A(33, 'A');
  const std::string a(33, 'a');
  std::vector<std::pair<std::string, std::string>> individuals = {{A, a}};
  for (int k = 0; k < 19; ++k) individuals.emplace_back(k < 10 ? A : a, k < 10 ? A : a);
  const std::string zipper = "TaskNumber=8\nComputeAllHaplotypesEM=1\nEMUseZipper=1\nEMWinSize=1\n"
                             "InitialConditionsEM=2\nMaximumNumOfIterationsEM=100\nEpsilonValue=1e-9\n";
  const Outcome o = run(project(individuals), zipper);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string l = log();
  EXPECT_TRUE(has(l, "\t\t1 individual(s) of more than 65536 phasings left out of the zipper EM\n")) << l;
  EXPECT_TRUE(has(l, "from function \"PopGenetics::comp_gam_phase_EM()\" : too many heterozygous loci")) << l;
  const std::string d = doc();
  EXPECT_TRUE(has(d, "Zipper version of the EM algorithm")) << d;
  EXPECT_TRUE(has(d, "Individuals left out (too many loci to phase): 1\n")) << d;
  EXPECT_TRUE(has(d, "LogLhood  : -26.28693696")) << d;
  EXPECT_TRUE(has(d, "0.526316")) << d;
  EXPECT_TRUE(has(d, "0.473684")) << d;

  // That individual alone: the zipper has nothing to estimate from.
  const Outcome none = run(project({{A, a}}), zipper);
  EXPECT_EQ(none.status, 0) << none.err;
  const std::string why =
      "No individual has few enough heterozygous loci (at most 65536 phasings each): the zipper EM is skipped";
  EXPECT_TRUE(has(log(), why)) << log();
  EXPECT_TRUE(has(doc(), why + ".")) << doc();
  EXPECT_FALSE(has(doc(), "LogLhood"));
}

TEST_F(EmRun, RecessiveDataOverTooManyLociSayWhy) {
  // 33 loci, every individual heterozygous at two: the enumeration of the
  // hidden recessive alleles takes at most 32 loci.
  std::vector<std::pair<std::string, std::string>> individuals;
  for (int k = 0; k < 4; ++k) {
    std::string a(33, 'A');
    a[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(k + 5)] = 'B';
    individuals.emplace_back(a, std::string(33, 'A'));
  }
  std::string recessive = project(individuals);
  recessive.replace(recessive.find(" LocusSeparator"), 0, " RecessiveData=1\n RecessiveAllele=\"xx\"\n");
  for (const auto& [zipper, pass] : {std::pair{"EMUseZipper=1\nEMWinSize=4\n", "zipper EM"},
                                     std::pair{"EMUseZipper=0\n", "conventional EM"}}) {
    const Outcome o = run(recessive, std::string("TaskNumber=8\nComputeAllHaplotypesEM=1\nRecessiveAllelesEM=1\n") +
                                         zipper + "InitialConditionsEM=2\nMaximumNumOfIterationsEM=10\n");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string why = std::string("With recessive data an individual is phased over at most 32 loci, and the "
                                        "data have 33: the ") + pass + " is skipped";
    EXPECT_TRUE(has(log(), why)) << log();
    EXPECT_TRUE(has(doc(), why + ".")) << doc();
    EXPECT_FALSE(has(doc(), "few enough heterozygous")) << pass;
  }
}

TEST_F(EmRun, MonomorphicFirstSiteThroughTheEmAndThePairs) {
  // Locus 1 is A in every copy. Haplotypes AC (3 copies) and AT (1):
  // lnL = ln(2 3/4 1/4) + ln(9/16) = -1.5561933979, shown to ten digits.
  const Outcome o = run(project({{"AC", "AT"}, {"AC", "AC"}}),
                        "TaskNumber=8\nComputeAllHaplotypesEM=1\nComputeAllSubHaplotypesEM=1\nInitialConditionsEM=3\n"
                        "MaximumNumOfIterationsEM=100\nEpsilonValue=1e-9\n");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string d = doc();
  EXPECT_TRUE(has(d, "LogLHood  : -1.556193398")) << d;
  EXPECT_TRUE(has(d, "the pair of loci( 1 , 2 )")) << d;
  EXPECT_TRUE(has(d, "Logarithm of the sample maximum-likelihood  : -1.556193")) << d;
}

TEST_F(EmRun, GibbsKeepsTheAlleleOfAMonomorphicLocusMissingInTheFirstIndividual) {
  // Locus 2 is A in every copy but those of the first individual, which
  // are missing: the allele database meets "?" there before "A".
  const Outcome o = run(project({{"a?c", "b?d"}, {"aAc", "bAd"}, {"bAc", "cAd"}, {"aAd", "cAc"}, {"bAc", "aAd"}}),
                        "TaskNumber=8\nComputeAllHaplotypesEM=0\nGibbsInferGamPhase=1\nGibbsOutputGamPhase=1\n"
                        "GibbsNumSamples=2\nGibbsBurnIn=20\nGibbsSamplingInterval=2\nGibbsAlphaInitValue=0.01\n"
                        "GibbsEpsilonValue=0.01\nGibbsHetSiteInfluenceZone=5\n");
  ASSERT_EQ(o.status, 0) << o.err;
  // The allele of locus 2 on every line between `from` and `to` that ends
  // in a haplotype "x y z ".
  auto second_alleles = [](const std::string& text, const std::string& from, const std::string& to) {
    std::vector<std::string> found;
    const std::size_t begin = text.find(from);
    const std::size_t end = text.find(to, begin);
    for (const std::string& line : vs_test::lines_of(text.substr(begin, end - begin))) {
      const std::string h = line.substr(line.rfind('\t') + 1);
      if (h.size() == 6 && h[1] == ' ' && h[3] == ' ' && h[5] == ' ') found.push_back(h.substr(2, 1));
    }
    return found;
  };
  for (const char* name : {"ELB_Best_Phases.vlp", "ELB_EstimatedPhase#0.vlp", "ELB_EstimatedPhase#1.vlp"}) {
    const std::string phases = read_text(dir_.file(std::string("p.res/PhaseDistribution/") + name));
    const std::vector<std::string> alleles = second_alleles(phases, "SampleData=", "}");
    ASSERT_EQ(alleles.size(), 10u) << name << phases;
    // Individuals 2 to 5: the lines after the first two.
    for (std::size_t k = 2; k < alleles.size(); ++k) EXPECT_EQ(alleles[k], "A") << name << " line " << k;
  }
  // Every estimated haplotype carries the locus's allele.
  const std::string d = doc();
  const std::vector<std::string> listed =
      second_alleles(d, "List of estimated haplotype frequencies", "Estimated gametic phase of all individuals");
  ASSERT_GE(listed.size(), 2u) << d;
  for (const std::string& a : listed) EXPECT_EQ(a, "A") << d;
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
