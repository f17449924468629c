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

}  // namespace
