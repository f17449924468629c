// Runs of DNA projects whose haplotypes are defined by distance where
// missing data meet: which sequences make one haplotype, and what the merge
// leaves to the values computed over sites.
#include <gtest/gtest.h>

#include <string>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

// Runs `text` as p.vlp in `dir` with `settings` before the test runs' own.
Outcome run_project(const TempDir& dir, const std::string& text, const std::string& ssdefs,
                    const std::string& settings) {
  write_text(dir.file("p.vlp"), text);
  write_text(dir.file("vel_run.vls"), settings + read_text((kRuns / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"), ssdefs);
  return run_velsumstat(dir.path(), {"p.vlp", "out.txt", "0", "1"});
}

// h1 to h4 agree wherever two of them hold a base: one haplotype in sample
// A (K 1, H 0). x, in the list between them, differs from h1, h2 and h4 at
// site 6 (C for G) and lies at 0 from h3 only, which misses site 6; it does
// not part the four. Sites 1 to 21 miss data in at most 2 of the 5 copies,
// at most the half allowed; site 22 misses everywhere.
TEST(ClassesRun, SequencesPairwiseAtZeroAreOneHaplotype) {
  const std::string project =
      "[Profile]\nTitle=\"four\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
      "MissingData='?'\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n"
      "h1 CCTTTGTGTGAGCATCATCAT?\nh2 ?CTTTGT?T?AGCATCAT?AT?\nx  CCTTTCTGTGAGCATCATCAT?\n"
      "h3 CC?TT?TGTGAGCA?CAT?AT?\nh4 CCTTTGTGTGAGCA?CATCAT?\n}\n[[Samples]]\n"
      "SampleName=\"A\"\nSampleSize=4\nSampleData={\nh1 1\nh2 1\nh3 1\nh4 1\n}\n"
      "SampleName=\"B\"\nSampleSize=1\nSampleData={\nx 1\n}\n";
  TempDir dir;
  const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_K\nALL_H\n",
                                "InferHaplotypeDefinitionFromDistanceMatrix=1\nAllowedLevelOfMissingData=0.5\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")), "K_1\tK_2\tH_1\tH_2\t\n1\t1\t0\t0\t\n");
}

// Sample A: AC?TACGTAC x1, ACGTACGTAC x16, ACTTAGGTAC x8; B: ACGTACGTAC
// x20. Site 3 misses in 1 of 25 copies of A, below the 5 % allowed; the
// first two sequences are at distance 0 and one haplotype with the key, yet
// the sites rest on the sequences as read, with the key or without: 10
// usable loci, S_1 2 (sites 3 and 6), pi_1 = (16 x 0 + 8 x 1 + 128 x 2) /
// 300 = 0.88. Between the samples (pairs of A and B, B all ACGTACGTAC): 16 x
// 20 at 0, 8 x 20 at 2, the one with ? at 0: PI_2_1 = 320 / 500 = 0.64.
// Two-level AMOVA on those differences: SSD within A 528/50, within B 0,
// total 1168/90, n0 = 200/9: FST_2_1 = 0.2847079. K and H follow the classes:
// with the key K_1 2 (17 and 8 copies), H_1 = 25/24 (1 - (289 + 64) / 625)
// = 0.453333; without, K_1 3 and H_1 0.506667.
TEST(ClassesRun, MergingAtMissingDataLeavesTheSitesAsRead) {
  const std::string project =
      "[Profile]\nTitle=\"two\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
      "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"A\"\nSampleSize=25\nSampleData={\n"
      "a1 1 AC?TACGTAC\na2 16 ACGTACGTAC\na3 8 ACTTAGGTAC\n}\n"
      "SampleName=\"B\"\nSampleSize=20\nSampleData={\nb1 20 ACGTACGTAC\n}\n";
  const std::string tasks =
      "TaskNumber=1027\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nComputeDistanceMatrixAMOVA=1\n"
      "ComputeConventionalFST=0\nComputePairwiseFST=1\nPrintMissIntermatchs=1\nNumPermutationsFST=0\n";
  std::string lines[2];
  for (const int key : {0, 1}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const Outcome o = run_project(dir, project, "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\nPAIRWISE_FST PAIRWISE_PI\n",
                                  tasks + "InferHaplotypeDefinitionFromDistanceMatrix=" + std::to_string(key) + "\n");
    ASSERT_EQ(o.status, 0) << o.err;
    lines[key] = read_text(dir.file("out.txt"));
    const std::string doc = read_text(dir.file("p.res/p.xml"));
    EXPECT_EQ(vs_test::count_of(doc, "No. of usable loci       : 10 loci with less than  5.00 % missing data"), 2)
        << doc;
  }
  const std::string header = "K_1\tK_2\tH_1\tH_2\tS_1\tS_2\tPi_1\tPi_2\tFST_2_1\tPI_2_1\t\n";
  EXPECT_EQ(lines[0], header + "3\t1\t0.506667\t0\t2\t0\t0.88\t0\t0.284708\t0.64\t\n");
  EXPECT_EQ(lines[1], header + "2\t1\t0.453333\t0\t2\t0\t0.88\t0\t0.284708\t0.64\t\n");
}

}  // namespace
