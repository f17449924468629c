// A DNA project run from the command line to the summary line: the result
// folder, the log, the result document, the header modes and the output
// file, the group pass, rejected projects, and the statistics themselves on
// hand-checked projects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;


// The summary statistics of the hand-checked projects, in line order.
const char* const kAllStats =
    "ALL_K\nMEAN_K\nSD_K\nTOT_K\nALL_H\nMEAN_H\nSD_H\nTOT_H\n"
    "ALL_S\nPRIVATE_S\nMEAN_S\nSD_S\nTOT_S\nALL_PI\nMEAN_PI\nSD_PI\n";

using vs_test::has;
using vs_test::lines_of;

// A folder with a fixture project, the settings file and ssdefs.txt.
class ProjectRun : public ::testing::Test {
protected:
  // `settings` come first, so they win over the fixture's own values.
  void prepare(const std::string& project, const std::string& ssdefs, const std::string& settings = "") {
    fs::copy_file(kRuns / project, dir_ / project);
    write_text(dir_.file("vel_run.vls"), settings + read_text((kRuns / "vel_run.vls").string()));
    write_text(dir_.file("ssdefs.txt"), ssdefs);
  }
  Outcome run(const std::vector<std::string>& args) { return run_velsumstat(dir_.path(), args); }
  std::string file(const std::string& name) const { return read_text(dir_.file(name)); }

  TempDir dir_;
};

// Header names of the statistics of kAllStats over n samples, with a prefix.
std::string header_of(const std::string& prefix, int n) {
  auto list = [&](const std::string& stem) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += prefix + stem + std::to_string(i) + "\t";
    return s;
  };
  return list("K_") + prefix + "mean_K\t" + prefix + "sd_K\t" + prefix + "tot_K\t" + list("H_") + prefix +
         "mean_H\t" + prefix + "sd_H\t" + prefix + "tot_H\t" + list("S_") + list("prS_") + prefix + "mean_S\t" +
         prefix + "sd_S\t" + prefix + "tot_S\t" + list("Pi_") + prefix + "mean_Pi\t" + prefix + "sd_Pi\t";
}

TEST_F(ProjectRun, ThreeSamplesInTwoGroupsHandComputed) {
  // north: h1 x2, h2, h3 (n = 4); south: h1, h4 x2 (n = 3); east: h1 x2.
  // Sites differ at 1 (h3), 3 (h4) and 5 (h2). Group1 = north + south
  // (h1 x3, h2, h3, h4 x2), Group2 = east.
  prepare("coves.vlp", std::string("GROUP_LEVEL\nPOP_LEVEL\n") + kAllStats);
  const Outcome o = run({"coves.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string groups =
      // K 4, 1; tot_K: 4 definitions
      "4\t1\t2.5\t2.12132\t4\t"
      // H: 7/6 (1 - 15/49) = 17/21, 0; tot_H: mean of the pooled 2/9, 7/18, 2/9 = 5/18
      "0.809524\t0\t0.404762\t0.57242\t0.277778\t"
      // S 3, 0; private 3, 0; T = 3 sites with two states
      "3\t0\t3\t0\t1.5\t2.12132\t3\t"
      // Pi: 22 differences over 21 pairs, 0
      "1.04762\t0\t0.52381\t0.740779\t";
  const std::string samples =
      "3\t2\t1\t2\t1\t4\t"
      // H: 4/3 (1 - 3/8) = 5/6, 3/2 (1 - 5/9) = 2/3, 0
      "0.833333\t0.666667\t0\t0.5\t0.440959\t0.277778\t"
      "2\t1\t0\t2\t1\t0\t1\t1\t3\t"
      // Pi: 6/6, 2/3, 0
      "1\t0.666667\t0\t0.555556\t0.509175\t";
  EXPECT_EQ(file("out.txt"), header_of("gr_", 2) + header_of("", 3) + "\n" + groups + samples + "\n");
}

TEST_F(ProjectRun, PairwiseFstAndPiHandComputed) {
  // Differences h1-h2, h1-h3, h1-h4 = 1, the others 2. Per pair of samples,
  // one-level AMOVA on gene copies: SSD within = sum of within pairs / n,
  // SSD total = all pairs / N, n0 = N - sum n^2 / N, s2w = SSDw / (N - 2),
  // s2a = (SSDa - s2w) / n0, FST = s2a / (s2a + s2w).
  //   north-south: SSDw 6/4 + 2/3, SSDt 22/7, s2w 13/30, s2a 19/120: 19/71
  //   north-east:  SSDw 6/4, SSDt 10/6, s2w 3/8, s2a -5/64: -5/19
  //   south-east:  SSDw 2/3, SSDt 6/5, s2w 2/9, s2a 7/54: 7/19
  // PiXY, the mean difference over the pairs of copies across two samples:
  //   north-south 14/12, north-east 4/8, south-east 4/6.
  prepare("coves.vlp", "POP_LEVEL\nPAIRWISE_FST\nPAIRWISE_PI\n",
          "TaskNumber=1024\nComputePairwiseFST=1\nPrintMissIntermatchs=1\nNumPermutationsFST=0\n");
  const Outcome o = run({"coves.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(file("out.txt"),
            "FST_2_1\tFST_3_1\tFST_3_2\tPI_2_1\tPI_3_1\tPI_3_2\t\n"
            "0.267606\t-0.263158\t0.368421\t1.16667\t0.5\t0.666667\t\n");
}

// The scan for loci under selection runs an AMOVA on the merged structure
// and on every simulated data set (with ComputeDeltaMuSqr, the pairwise
// comparisons too); the line keeps the values of the samples, the same in
// both island models as without the scan.
TEST_F(ProjectRun, SelectionScanLeavesTheSummaryLineToTheSamples) {
  // Pairs of differences within A, B, C: 20 each; across A-B 82, A-C 106,
  // B-C 144 (36 pairs each). With groups {A, B}, {C} (N 18, n 6, n1 6, n2 8):
  // SSD within samples 3 x 20/6 = 10, within groups 122/12 + 20/6 = 27/2,
  // total 392/18 = 196/9; s2c = 10/15 = 2/3, s2b = (7/2 - 2/3)/6 = 17/36,
  // s2a = (149/18 - 2/3 - 6 x 17/36)/8 = 43/72, total 125/72:
  // FST 77/125, FCT 43/125, FSC 17/41. Per pair (s2w 2/3, n0 6):
  // A-B s2a (7/2 - 2/3)/6 = 17/36: 17/41; A-C (11/2 - 2/3)/6 = 29/36: 29/53;
  // B-C (26/3 - 2/3)/6 = 4/3: 2/3. PI 82/36, 106/36, 144/36.
  const std::string line =
      "nan\t0.616\t0.344\t0.414634\tnan\t0.414634\t0.54717\t0.666667\t2.27778\t2.94444\t4\t\n";
  fs::copy_file(kRuns / "bays.vlp", dir_ / "bays.vlp");
  write_text(dir_.file("ssdefs.txt"), "POP_LEVEL\nGLOBAL_FSTAT\nPAIRWISE_FST\nPAIRWISE_PI\n");
  for (const int hierarchical : {0, 1})
    for (const int scan : {0, 1}) {
      SCOPED_TRACE(std::to_string(hierarchical) + std::to_string(scan));
      fs::remove_all(dir_ / "bays.res");
      write_text(dir_.file("vel_run.vls"),
                 "TaskNumber=1537\nXMLOutput=1\nDistanceMethod=0\nAllowedLevelOfMissingData=0.05\n"
                 "TransitionWeight=1\nTranversionWeight=1\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=1\n"
                 "ComputePairwiseFST=1\nComputeDeltaMuSqr=1\nNumberOfDemesForFDist2=10\n"
                 "NumberOfGroupsForFDist2=2\nNumberOfSimsForFDist2=200\nTargetHetHighBound=1\n"
                 "DetectSelectedLoci=" + std::to_string(scan) +
                 "\nUseHierarchicalIslandModel=" + std::to_string(hierarchical) + "\n");
      const Outcome o = run({"bays.vlp", "out.txt", "0", "0"});
      ASSERT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(file("out.txt"), line);
      EXPECT_EQ(fs::exists(dir_ / "bays.res" / "fdist2_ObsOut.txt"), scan == 1);
      EXPECT_EQ(has(file("bays.res/bays.xml"), "Tested Genetic Structure:"), scan == 1);
    }
}

// Permutation counts beyond what the null distributions can hold are
// refused when the tasks are fitted: the log and the document name the key,
// why and what is skipped, the settings summary shows no count for the
// test, and the analysis is computed untested.
TEST_F(ProjectRun, PermutationCountsBeyondTheNullStoresAreRefused) {
  struct Case {
    std::string settings;
    std::string refusal;  // the !!! line without its "   !!!" and "...\n"
    const char* count;    // the summary's count line, up to its value
    std::string asked;    // the count as asked, which the summary must not show
  };
  const std::string beyond =
      ": above 2147441939, the most permutations that can be asked for (their null distributions hold at most "
      "2147483647 values), ";
  const char* amovaCount = "        No. of Permutations = ";
  const char* fstCount = "        No. of permutations for significance = ";
  const std::string fst = "TaskNumber=1024\nComputePairwiseFST=1\nFSTSignifLevel=0.05\nNumPermutationsFST=";
  const std::string amova = "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=";
  const std::string fstSkipped = "the permutation test of pairwise FST is skipped";
  const std::string amovaSkipped = "the permutation test of the AMOVA is skipped";
  // 2147441939 asks for 46340 batches of 46341, within the stores' int
  // index; one more asks for 46340 x 46342 = 2147488280 permutations.
  const std::vector<Case> cases = {
      {fst + "2147483647\n", "NumPermutationsFST = 2147483647" + beyond + fstSkipped, fstCount, "2147483647"},
      {fst + "4611686018427387904\n", "NumPermutationsFST = 4611686018427387904" + beyond + fstSkipped, fstCount,
       "4611686018427387904"},
      {amova + "2147441940\n", "NumPermutationsAMOVA = 2147441940" + beyond + amovaSkipped, amovaCount,
       "2147441940"},
      {amova + "4611686018427387904\n", "NumPermutationsAMOVA = 4611686018427387904" + beyond + amovaSkipped,
       amovaCount, "4611686018427387904"},
      // Within the count, beyond the memory: four components of 2147441940
      // values, each in the record's store and in the sorted list, 8 bytes
      // a value.
      {amova + "2147441939\n",
       "NumPermutationsAMOVA = 2147441939: its null distributions would take 131070 MB, more than the 4096 MB they "
       "may take, " + amovaSkipped,
       amovaCount, "2147441939"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    prepare("coves.vlp", "POP_LEVEL\nMEAN_K\n", c.settings);
    const Outcome o = run({"coves.vlp", "out.txt", "0", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string log = file("coves.res/Velmora_log.txt");
    EXPECT_TRUE(has(log, "   !!!" + c.refusal + "...\n")) << log;
    EXPECT_EQ(vs_test::count_of(log, c.refusal), 1) << log;
    const std::string doc = file("coves.res/coves.xml");
    EXPECT_TRUE(has(doc, "] : a setting makes a selected analysis meaningless: analysis skipped: " + c.refusal + "\n"))
        << doc;
    EXPECT_TRUE(has(doc, std::string(c.count) + "none, the test is skipped\n")) << doc;
    EXPECT_FALSE(has(doc, c.count + c.asked));
    const char* computed =
        c.count == fstCount ? "== Comparisons of pairs of population samples" : "AMOVA design and results";
    EXPECT_TRUE(has(doc, computed));
    EXPECT_FALSE(has(doc, "Significance tests"));
  }
}

TEST_F(ProjectRun, NullStoresThatCannotBeHadSkipTheTestsOnly) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit cannot hold a sanitized program";
  // Two groups: Va, Vb and Vc tested. 40000000 asks for 6324 x 6326 =
  // 40005624 permutations, within the bound of 4096 MB: 4 components x 2
  // stores x 8 bytes x 40005624 = 2560359936 bytes (2442 MB), more than an
  // address space of 512 MB holds. Refused when the tasks are fitted, before
  // the settings summary names the count.
  prepare("coves.vlp", "POP_LEVEL\nMEAN_K\n", "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=40000000\n");
  ChildSetup small;
  small.memoryLimit = 512L << 20;
  const Outcome o = run_velsumstat(dir_.path(), {"coves.vlp", "out.txt", "0", "1"}, small);
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string refusal = "NumPermutationsAMOVA = 40000000: its null distributions would take 2442 MB, which "
                              "cannot be had, the permutation test of the AMOVA is skipped";
  const std::string log = file("coves.res/Velmora_log.txt");
  EXPECT_TRUE(has(log, "   !!!" + refusal + "...\n")) << log;
  const std::string doc = file("coves.res/coves.xml");
  EXPECT_TRUE(has(doc, "] : a setting makes a selected analysis meaningless: analysis skipped: " + refusal + "\n"))
      << doc;
  EXPECT_TRUE(has(doc, "        No. of Permutations = none, the test is skipped\n"));
  EXPECT_FALSE(has(doc, "No. of Permutations = 40000000"));
  EXPECT_TRUE(has(doc, "AMOVA design and results"));
  EXPECT_FALSE(has(doc, "Significance tests"));
  EXPECT_EQ(lines_of(file("out.txt")).size(), 2u);
}

TEST_F(ProjectRun, GibbsCountsThatCannotSampleAreRefused) {
  // Unphased genotypes, the phase estimated by the Gibbs sampler only.
  const std::string project =
      "[Profile]\n Title=\"g\"\n NbSamples=1\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=0\n"
      " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"pop\"\n SampleSize=3\n"
      " SampleData={\n  i1 1 A B C\n     a b c\n  i2 1 A b C\n     a B c\n  i3 1 A B c\n     A b C\n }\n";
  struct Case {
    const char* settings;
    const char* line;
  };
  for (const Case& c : {Case{"GibbsNumSamples=-1\n", "   !!!GibbsNumSamples = -1: cannot be negative"},
                        Case{"GibbsSamplingInterval=0\n", "   !!!GibbsSamplingInterval = 0: must be at least 1"}}) {
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    write_text(dir_.file("g.vlp"), project);
    write_text(dir_.file("vel_run.vls"), std::string("TaskNumber=8\nGibbsInferGamPhase=1\nGibbsOutputGamPhase=0\n"
                                                     "ComputeAllHaplotypesEM=0\nComputeAllAllelesEM=0\n") +
                                             c.settings + read_text((kRuns / "vel_run.vls").string()));
    write_text(dir_.file("ssdefs.txt"), "POP_LEVEL\nMEAN_K\n");
    const Outcome o = run({"g.vlp", "out.txt", "0", "0"});
    EXPECT_EQ(o.status, 0) << c.settings << o.err;
    const std::string log = file("g.res/Velmora_log.txt");
    EXPECT_TRUE(has(log, std::string(c.line) + ", the estimation of the gametic phase by Gibbs sampling is skipped"))
        << log;
    EXPECT_TRUE(has(log, "Successful run of g.vlp")) << log;
    // The document's warning names the key and its value as the log does.
    EXPECT_TRUE(has(file("g.res/g.xml"), "] : a setting makes a selected analysis meaningless: analysis skipped: " +
                                             std::string(c.line + 6) +
                                             ", the estimation of the gametic phase by Gibbs sampling is skipped\n"));
  }
}

// What the settings and statistics files hold amiss is warned of once per
// project, although the group pass has the settings read twice: in the log,
// and in the result document naming the key and its value.
TEST_F(ProjectRun, SettingsWarningsOnceInTheLogAndNamedInTheDocument) {
  prepare("coves.vlp", "GROUP_LEVEL\nPOP_LEVEL\nMEAN_K\nPAIRWISE_FTS\n", "IncludeIndividualLvl=1\nGammaAValue=0,5\n");
  const Outcome o = run({"coves.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const std::vector<std::string> notes = {
      "\"ssdefs.txt\", line 4: \"PAIRWISE_FTS\" is no statistics keyword, it selects nothing",
      "Settings file, key \"GammaAValue\" : the value \"0,5\" is not a plain decimal number, the key keeps its value",
      "Settings file, line 1: \"IncludeIndividualLvl\" is no settings key, the line is ignored",
  };
  const std::string log = file("coves.res/Velmora_log.txt");
  const std::string doc = file("coves.res/coves.xml");
  EXPECT_EQ(count(log, "invalid value assigned to keyword"), 3) << log;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(notes[i]);
    EXPECT_EQ(count(log, "\t" + notes[i] + "\n"), 1);
    const std::string numbered = " #[WARNING # " + std::to_string(i + 1) + "] : invalid value assigned to keyword: ";
    EXPECT_EQ(count(doc, numbered + notes[i] + "\n"), 1);
    EXPECT_LT(doc.find(notes[i]), doc.find("Project information:"));
  }
}

TEST_F(ProjectRun, MonomorphicSingleAndMissingDataHandComputed) {
  // mono: m1 x3; single: s1 x1; gappy: g1 x2, g2 (site 3 missing), g3.
  // Site 3 misses in 1 of 4 copies of gappy, more than the 5 % allowed: not
  // usable there. Group1 = mono + single, Group2 = gappy.
  prepare("edges.vlp", std::string("GROUP_LEVEL\nPOP_LEVEL\n") + kAllStats);
  const Outcome o = run({"edges.vlp", "out.txt", "0", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string groups =
      "2\t3\t2.5\t0.707107\t5\t"
      // H: 4/3 (1 - 10/16) = 1/2, 5/6; tot_H: pooled sites 1 (7 A, 1 T) and
      // 5 (6 A, 2 T): (1/4 + 3/7) / 2
      "0.5\t0.833333\t0.666667\t0.235702\t0.339286\t"
      // site 5 varies in both groups, site 1 in Group2 only
      "1\t2\t0\t1\t1.5\t0.707107\t2\t"
      // Pi: 3 of 6 pairs differ once; gappy 6 differences over 6 pairs
      "0.5\t1\t0.75\t0.353553\t";
  const std::string samples =
      // a single copy shows no diversity, 0, which stays out of the mean and
      // s.d.: those of 0 (mono) and 5/6 (gappy) are 5/12 and 5/6 / sqrt(2)
      "1\t1\t3\t1.66667\t1.1547\t5\t"
      "0\t0\t0.833333\t0.416667\t0.589256\t0.339286\t"
      "0\t0\t2\t0\t0\t2\t0.666667\t1.1547\t2\t"
      "0\t0\t1\t0.333333\t0.57735\t";
  EXPECT_EQ(file("out.txt"), groups + samples + "\n");

  // The summary tables show the census that the line reads.
  const std::string doc = file("edges.res/edges.xml");
  EXPECT_TRUE(has(doc, "  No. of gene copies           3           1           4       2.667       1.528\n"));
  EXPECT_TRUE(has(doc, "  No. of usable loci           5           5           4       4.667       0.577\n"));
  EXPECT_TRUE(has(doc, "  No. of polym. loci           0           0           2       0.667       1.155\n"));
}

TEST_F(ProjectRun, ResultFolderLogAndDocument) {
  prepare("coves.vlp", "GROUP_LEVEL\nPOP_LEVEL\nMEAN_K\n");
  ASSERT_EQ(run({"coves.vlp", "out.txt", "0", "1"}).status, 0);
  // The cleaned copy of the project is gone once the run is over.
  // The pages' scripts and style sheets lie beside them.
  EXPECT_EQ(entries(dir_ / "coves.res"),
            (std::vector<std::string>{"VelmoraStyleSheet.xsl", "Velmora_log.txt", "coves.js", "coves.xml",
                                      "coves_main.htm", "coves_tree.htm", "ftie4style.css", "ftiens4.js", "ua.js"}));
  EXPECT_EQ(file("coves.vlp"), read_text((kRuns / "coves.vlp").string()));

  const std::string log = file("coves.res/Velmora_log.txt");
  for (const char* part : {"RUN NUMBER 1 (", "\nReading Project: coves.vlp\n", "  Checking all selected options...\n",
                           "\nPopulation 'Group1' : \n", "\nPopulation 'east' : \n", "END OF RUN NUMBER 1 (",
                           "\nTotal computing time for this run : 0h 0m ", "Successful run of coves.vlp\n"})
    EXPECT_TRUE(has(log, part)) << part;

  const std::string doc = file("coves.res/coves.xml");
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
  EXPECT_TRUE(doc.ends_with("</data>\n\n</Velmora>\n\n"));
  const std::vector<std::string> inOrder = {
      "RUN NUMBER 1 (",
      "\nProject information:\n--------------------\n\tNbSamples      =  3\n\tDataType       =  DNA\n"
      "\tGenotypicData  =  0\n\n",
      "Settings used for Calculations",
      "\n== ANALYSES AT THE INTRA-GROUP LEVEL\n",
      "StructureName = \"coasts\"",
      "== Sample : \tGroup1\n",
      "== Summary of computations done within groups\n",
      "\n== ANALYSES AT THE INTRA-POPULATION LEVEL\n",
      "== Sample : \tnorth\n",
      "== Summary of computations done within populations\n",
      "          Statistics       north       south        east        Mean        s.d.\n",
      "  No. of gene copies           4           3           2       3.000       1.000\n",
      "  No. of polym. loci           2           1           0       1.000       1.000\n",
      // Mean heterozygosity over the 6 sites: 1/6, 1/9, 0; pooled: 5/18.
      "\nExpected heterozygosity",
      "  Mean     0.16667     0.11111     0.00000     0.09259     0.08486     0.27778\n",
      "\nNumber of alleles",
      "     3           1           2           1       1.333       0.577           2\n",
      "\nMolecular diversity indexes",
      "      No. of subst. sites           2           1           0       1.000       1.000  Total:           3\n",
      " No. private subst. sites           2           1           0       1.000       1.000\n",
      "                       Pi       1.000       0.667       0.000     0.55556     0.50918\n",
      "END OF RUN NUMBER 1 (",
  };
  std::size_t at = 0;
  for (const std::string& part : inOrder) {
    const std::size_t found = doc.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found + part.size();
  }
  const std::string tree = file("coves.res/coves.js");
  for (const char* part : {"VELMORA RESULTS (coves.vlp)", "gFld(\"Groups\", \"\")", "gFld(\"Samples\", \"\")",
                           "Within-groups summary", "Within-samples summary", "_gr_comp_sum_Basic"})
    EXPECT_TRUE(has(tree, part)) << part;
}

TEST_F(ProjectRun, HtmlDocumentWhenXmlIsOff) {
  prepare("coves.vlp", "POP_LEVEL\nMEAN_K\n", "XMLOutput=0\n");
  ASSERT_EQ(run({"coves.vlp", "out.txt", "0", "0"}).status, 0);
  const std::string doc = file("coves.res/coves.htm");
  EXPECT_EQ(doc.rfind("\n<html>\n<!--Velmora results file-->\n", 0), 0u);
  EXPECT_TRUE(doc.ends_with("\n</body>\n</PRE>\n</html>\n\n"));
  EXPECT_TRUE(has(doc, "== Summary of computations done within populations\n"));
  EXPECT_FALSE(fs::exists(dir_ / "coves.res" / "coves.xml"));
}

TEST_F(ProjectRun, HeaderModesAppendAndOverwrite) {
  prepare("coves.vlp", "POP_LEVEL\nMEAN_K\n");
  struct Case {
    std::string append, mode, expected;
  };
  const std::vector<Case> cases = {
      {"1", "0", "earlier\n2\t\n"},
      {"1", "1", "earlier\nmean_K\t\n2\t\n"},
      {"1", "2", "earlier\nmean_K\t\n"},
      {"0", "0", "2\t\n"},
      {"0", "1", "mean_K\t\n2\t\n"},
      {"0", "2", "mean_K\t\n"},
  };
  for (const Case& c : cases) {
    write_text(dir_.file("out.txt"), "earlier\n");
    ASSERT_EQ(run({"coves.vlp", "out.txt", c.append, c.mode}).status, 0);
    EXPECT_EQ(file("out.txt"), c.expected) << c.append << " " << c.mode;
  }
  // Runs one after the other gather their rows.
  write_text(dir_.file("out.txt"), "");
  run({"coves.vlp", "out.txt", "1", "1"});
  run({"coves.vlp", "out.txt"});
  EXPECT_EQ(file("out.txt"), "mean_K\t\n2\t\n2\t\n");
}

TEST_F(ProjectRun, GroupPassAloneClosesTheLine) {
  prepare("coves.vlp", "GROUP_LEVEL\nMEAN_K\nALL_S\n");
  ASSERT_EQ(run({"coves.vlp", "out.txt", "0", "1"}).status, 0);
  EXPECT_EQ(file("out.txt"), "gr_mean_K\tgr_S_1\tgr_S_2\t\n2.5\t3\t0\t\n");
}


TEST_F(ProjectRun, RejectedProjectsLeaveTheOutputAlone) {
  struct Case {
    std::string name, text, inDocument;
  };
  const std::string profile =
      "[Profile]\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n";
  const std::vector<Case> cases = {
      // No [Data] section: the project cannot be read.
      {"unread.vlp", profile, ""},
      // Sequences of different lengths: the data fail their check.
      {"uneven.vlp",
       profile + "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=1\n SampleData={\n a1 1 ACGT\n }\n"
                 " SampleName=\"b\"\n SampleSize=1\n SampleData={\n b1 1 ACG\n }\n",
       "\nOne of the scheduled task is not possible with these data,\n"
       "for more details look into 'Velmora_log.txt'\n"},
  };
  prepare("coves.vlp", "POP_LEVEL\nMEAN_K\n");
  for (const Case& c : cases) {
    write_text(dir_.file(c.name), c.text);
    const std::string stem = c.name.substr(0, c.name.size() - 4);
    write_text(dir_.file("out.txt"), "earlier\n");
    Outcome o = run({c.name, "out.txt", "1", "1"});
    EXPECT_NE(o.status, 0) << c.name;
    EXPECT_EQ(o.err, "velsumstat: project \"" + c.name + "\" could not be analysed (see " + stem +
                         ".res/Velmora_log.txt)\n");
    EXPECT_EQ(file("out.txt"), "earlier\n") << c.name;
    // Nor does one that would have replaced it.
    o = run({c.name, "out.txt", "0", "1"});
    EXPECT_NE(o.status, 0) << c.name;
    EXPECT_EQ(file("out.txt"), "earlier\n") << c.name;

    const std::string doc = file(stem + ".res/" + stem + ".xml");
    EXPECT_TRUE(has(doc, c.inDocument)) << c.name;
    EXPECT_TRUE(doc.ends_with("</data>\n\n</Velmora>\n\n")) << c.name;
    EXPECT_FALSE(has(doc, "END OF RUN NUMBER")) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / (stem + ".res") / c.name)) << c.name;
  }
  EXPECT_TRUE(has(file("unread.res/Velmora_log.txt"), "Error opening project... "));
  EXPECT_EQ(file("vel_pro.txt"), "error\n");
}

TEST_F(ProjectRun, FilesThisRunDidNotMakeStay) {
  prepare("coves.vlp", "POP_LEVEL\nMEAN_K\n");
  write_text(dir_.file("trans_out.txt"), "someone's translation\n");
  write_text(dir_.file("dum_vel.vlp"), "someone's project\n");
  ASSERT_EQ(run({"coves.vlp", "out.txt", "0", "0"}).status, 0);
  EXPECT_EQ(file("trans_out.txt"), "someone's translation\n");
  EXPECT_EQ(file("dum_vel.vlp"), "someone's project\n");
}

TEST_F(ProjectRun, ExportsOfThePassNameItsSamples) {
  struct Case {
    const char* level;
    const char* names;
  };
  for (const Case& c : {Case{"GROUP_LEVEL\n", "Pop_1\tGroup1\nPop_2\tGroup2\n"},
                        Case{"POP_LEVEL\n", "Pop_1\tnorth\nPop_2\tsouth\nPop_3\teast\n"}}) {
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    prepare("coves.vlp", std::string(c.level) + "MEAN_K\n", "ComputeAllAlleleFreqs=1\nComputePopSFS=1\n");
    ASSERT_EQ(run({"coves.vlp", "out.txt", "0", "0"}).status, 0);
    EXPECT_EQ(file("coves.res/PopNames.txt"), c.names) << c.level;
    EXPECT_TRUE(fs::exists(dir_ / "coves.res" / "AllFreqLocus_6.txt")) << c.level;
    EXPECT_TRUE(fs::exists(dir_ / "coves.res" / "coves_DAFpop1.obs")) << c.level;
    EXPECT_TRUE(fs::exists(dir_ / "AllAlleleFreqs.txt")) << c.level;
  }
}

TEST_F(ProjectRun, TheBundledExampleRuns) {
  const fs::path examples = fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "examples";
  for (const char* name : {"example.vlp", "vel_run.vls", "ssdefs.txt"}) fs::copy_file(examples / name, dir_ / name);
  const Outcome o = run({"example.vlp", "example_stats.txt", "0", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string lines = file("example_stats.txt");
  EXPECT_EQ(lines.rfind("gr_K_1\tgr_K_2\t", 0), 0u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
  EXPECT_TRUE(fs::exists(dir_ / "example.res" / "example_main.htm"));
}

}  // namespace
