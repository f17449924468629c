// Runs of DNA projects whose missing data drop sites: haplotypes merged by
// distance rest on the sites their merge compared, and a sample without any
// usable site gives no value for what needs one, in a line of the same width.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;


using vs_test::by_name;
using vs_test::fields;
using vs_test::has;
using vs_test::lines_of;

// Runs `project` (a fixture, or the text given) in `dir` with `settings`
// before the fixtures' own and `ssdefs`; header and values line.
Outcome run_in(const TempDir& dir, const std::string& project, const std::string& text, const std::string& ssdefs,
               const std::string& settings) {
  write_text(dir.file(project), text.empty() ? read_text((kRuns / project).string()) : text);
  write_text(dir.file("vel_run.vls"), settings + read_text((kRuns / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"), ssdefs);
  return run_velsumstat(dir.path(), {project, "out.txt", "0", "1"});
}

// h3 misses site 1 in a quarter of the copies, above the 5 % allowed: the
// merge compares sites 2 to 4, where h1 = h4 (AAA) and h2 = h3 (AAT). The
// sample rests on those 3 sites, not on the 4 that its merged sequences
// (AAAA and AAAT, 2 copies each) would show: K 2, H 4/3 (1 - 1/2) = 2/3,
// S 1, pi = 2 x 2 x 1 / 6 = 2/3, nucleotide diversity (2/3) / 3 = 0.222222
// with variance 5 (2/9) / (3 x 3 x 3) + 2 x 23 (2/9)^2 / (9 x 12), s.d.
// 0.249370.
TEST(DroppedSitesRun, MergedHaplotypesRestOnTheSitesOfTheirMerge) {
  TempDir dir;
  const Outcome o = run_in(dir, "merged_missing.vlp", "", "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n",
                           "InferHaplotypeDefinitionFromDistanceMatrix=1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")), "K_1\tH_1\tS_1\tPi_1\t\n2\t0.666667\t1\t0.666667\t\n");
  const std::string doc = read_text(dir.file("merged_missing.res/merged_missing.xml"));
  for (const char* part : {"No. of usable loci       : 3 loci with less than  5.00 % missing data\n",
                           "Number of observed nucleotide sites          : 4\n"
                           "Number of usable nucleotide sites            : 3\n",
                           "Nucleotide diversity (average over loci)     :     0.222222 +/-     0.249370\n",
                           "  No. of usable loci           3       3.000       0.000\n"})
    EXPECT_TRUE(has(doc, part)) << part;
}

// Site 7 misses in 4 of the 8 copies: ACGTACGTAC = ACGTAC?TAC (class X) and
// TCGTACGTAC = TCGTAC?TAC (class Y) in the samples and in the groups pooled
// from them. Samples A and B: X 2, Y 1, K 2, H 3/2 (1 - 5/9) = 2/3, S 1,
// pi 2 x 1 x 1 / 3 = 2/3. Group {A, B}: X 4, Y 2, K 2 (not the 4 labels'
// sequences), H 6/5 (1 - 20/36) = 8/15 = 0.533333, S 1,
// pi 4 x 2 x 1 / 15 = 8/15. Group {C}, one sample: as C, K 1 and H 0.
TEST(DroppedSitesRun, GroupsCountMergedHaplotypesOnce) {
  TempDir dir;
  const Outcome o = run_in(dir, "merged_groups.vlp", "", "GROUP_LEVEL\nPOP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n",
                           "InferHaplotypeDefinitionFromDistanceMatrix=1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")),
            "gr_K_1\tgr_K_2\tgr_H_1\tgr_H_2\tgr_S_1\tgr_S_2\tgr_Pi_1\tgr_Pi_2\t"
            "K_1\tK_2\tK_3\tH_1\tH_2\tH_3\tS_1\tS_2\tS_3\tPi_1\tPi_2\tPi_3\t\n"
            "2\t1\t0.533333\t0\t1\t0\t0.533333\t0\t"
            "2\t2\t1\t0.666667\t0.666667\t0\t1\t1\t0\t0.666667\t0.666667\t0\t\n");
}

// Genotypes of known phase: the group's gametes are made again from the
// pooled genotypes, and merged again. Site 7 misses in 2 of the 4 copies.
// A: X X (K 1, H 0); B: Y X (K 2, H 1); the group: X 3, Y 1, K 2,
// H 4/3 (1 - 10/16) = 0.5.
TEST(DroppedSitesRun, GroupsOfGenotypesCountMergedGametesOnce) {
  TempDir dir;
  const std::string project =
      "[Profile]\nTitle=\"Merged gametes\"\nNbSamples=2\nDataType=DNA\nGenotypicData=1\nGameticPhase=1\n"
      "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
      "SampleName=\"A\"\nSampleSize=1\nSampleData={\na1 1 ACGTACGTAC\n     ACGTAC?TAC\n}\n"
      "SampleName=\"B\"\nSampleSize=1\nSampleData={\nb1 1 TCGTACGTAC\n     ACGTAC?TAC\n}\n"
      "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"A\"\n\"B\"\n}\n";
  const Outcome o = run_in(dir, "gametes.vlp", project, "GROUP_LEVEL\nPOP_LEVEL\nALL_K\nALL_H\n",
                           "InferHaplotypeDefinitionFromDistanceMatrix=1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")), "gr_K_1\tgr_H_1\tK_1\tK_2\tH_1\tH_2\t\n2\t0.5\t1\t2\t0\t1\t\n");
}

// Conventional F-statistics and the exact test of differentiation tell
// haplotypes apart; a class of sequences merged by distance is one
// haplotype between samples and groups, whatever label each sample holds
// it under. Both projects hold classes X (ACGTACGTAC, with or without site
// 7) and Y (TCGTACGTAC likewise). AMOVA on gene copies with distance 0
// within a class and 1 between classes: SSD = different pairs / N,
// s2 within = SSDw / (N - P), then the usual n coefficients.
//   merged_labels: samples A to D each X 2, Y 1 under labels of their own,
//   groups {A, B} and {C, D} each X 4, Y 2. Samples: SSDt 32/12, SSDw
//   4 x 2/3, nothing among samples or groups: s2c 1/3, s2b -1/9, s2a 0,
//   FST = FSC = -1/2, FCT 0; every pair -1/2. Groups: SSDw 2 x 16/12 =
//   SSDt, s2w 4/15, n0 6, s2a -2/45: FST -1/5.
//   merged_groups: A X 2 Y 1, B X 2 Y 1, C X 2; groups {A, B}, {C}.
//   Samples: SSDt 12/8, SSDw 4/3, SSD among groups 1/6, n 3, n' 9/4,
//   n'' 3: s2c 4/15, s2b -4/45, s2a 1/30, FST -5/19, FCT 3/19, FSC -1/2;
//   A-B -1/2, A-C and B-C (s2w 2/9, n0 12/5, s2a -1/27) -1/5. Groups X 4
//   Y 2 against X 2: s2w 2/9, n0 3, s2a -1/54, FST -1/11.
// The observed table of classes is the most probable with its margins in
// every test (merged_groups, all samples: Y in A, B, C at (1, 1, 0) has
// weight C(3,1) C(3,1) = 9, any other placing of the two Y at most 6), so
// that every table of the chain counts and each p-value is 1.
TEST(DroppedSitesRun, OneSequenceUnderManyLabelsIsOneHaplotypeBetweenSamplesAndGroups) {
  struct Case {
    const char* project;
    std::map<std::string, double> values;
    int pairs;  // pairwise exact tests of both passes
  };
  const Case cases[] = {
      {"merged_labels.vlp",
       {{"gr_FST", -0.2}, {"FST", -0.5}, {"FCT", 0.0}, {"FSC", -0.5}, {"gr_FST_2_1", -0.2}, {"FST_2_1", -0.5},
        {"FST_3_1", -0.5}, {"FST_3_2", -0.5}, {"FST_4_1", -0.5}, {"FST_4_2", -0.5}, {"FST_4_3", -0.5}},
       1 + 6},
      {"merged_groups.vlp",
       {{"gr_FST", -1.0 / 11}, {"FST", -5.0 / 19}, {"FCT", 3.0 / 19}, {"FSC", -0.5}, {"gr_FST_2_1", -1.0 / 11},
        {"FST_2_1", -0.5}, {"FST_3_1", -0.2}, {"FST_3_2", -0.2}},
       1 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    TempDir dir;
    const Outcome o = run_in(dir, c.project, "", "GROUP_LEVEL\nPOP_LEVEL\nGLOBAL_FSTAT\nPAIRWISE_FST\n",
                             "InferHaplotypeDefinitionFromDistanceMatrix=1\nTaskNumber=9728\nHaplAMOVA=1\n"
                             "ComputeConventionalFST=1\nNumPermutationsAMOVA=0\nComputePairwiseFST=1\n"
                             "NumPermutationsFST=0\nNumPermutPopDiff=10000\nNumDememoPopDiff=1000\n"
                             "SignLevelPopDiff=0.05\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> out = lines_of(read_text(dir.file("out.txt")));
    ASSERT_EQ(out.size(), 2u);
    const std::map<std::string, std::string> line = by_name(out[0], out[1]);
    for (const auto& [name, value] : c.values) {
      ASSERT_TRUE(line.count(name)) << name;
      EXPECT_NEAR(std::stod(line.at(name)), value, 1e-6) << name;
    }
    const std::string stem = std::string(c.project).substr(0, std::string(c.project).size() - 4);
    const std::string doc = read_text(dir.file(stem + ".res/" + stem + ".xml"));
    EXPECT_EQ(vs_test::count_of(doc, "Non-differentiation: Exact P value = 1.00000 +- 0.00000"), 2) << doc;
    EXPECT_EQ(vs_test::count_of(doc, "1.00000+-0.0000"), c.pairs) << doc;
  }
}

const char* const kSiteStats =
    "GROUP_LEVEL\nPOP_LEVEL\nALL_K MEAN_K TOT_K\nALL_H MEAN_H TOT_H\nALL_S PRIVATE_S MEAN_S TOT_S\n"
    "ALL_TAJIMAD MEAN_TAJIMAD\nALL_FUFS MEAN_FUFS\nALL_PI MEAN_PI\nGLOBAL_FSTAT\nPAIRWISE_FST PAIRWISE_PI\n";

// Standard indices, molecular diversity, Tajima's D, Fu's Fs, AMOVA and
// pairwise FST on distances between sequences, without permutations.
const char* const kSiteTasks =
    "TaskNumber=17987\nNumSimulFuTest=0\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nComputeDistanceMatrixAMOVA=1\n"
    "ComputeConventionalFST=0\nComputePairwiseFST=1\nPrintMissIntermatchs=1\nNumPermutationsFST=0\n";

// Both sites of every sample miss in half its copies, more than the 5 %
// allowed, and so in every group and in the project: no site is usable.
// What rests on sites is nan: S and its private sites and total, Pi,
// Tajima's D, Fu's Fs, and the AMOVA and pairwise comparisons on the
// distances between sequences, which are skipped with the reason in the
// log. Counted by label, the haplotypes need no site: 2 labels of one copy
// per sample, K 2 and H 2 (1 - 1/2) = 1; 4 per group, K 4 and
// H 4/3 (1 - 4/16) = 1. Defined by the distances, they would all be one
// haplotype: nan as well. tot_K and tot_H are computed on the pooled
// definitions and sites whatever their use and are not looked at.
TEST(DroppedSitesRun, NoUsableSiteGivesNanWhereASiteIsNeeded) {
  for (const bool byDistance : {false, true}) {
    SCOPED_TRACE(byDistance ? "haplotypes by distance" : "haplotypes by label");
    TempDir dir;
    const Outcome o =
        run_in(dir, "no_usable_site.vlp", "", kSiteStats,
               std::string(kSiteTasks) + "InferHaplotypeDefinitionFromDistanceMatrix=" + (byDistance ? "1\n" : "0\n"));
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> out = lines_of(read_text(dir.file("out.txt")));
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(fields(out[1]).size(), fields(out[0]).size());
    std::map<std::string, std::string> byLabel;
    if (!byDistance) {
      byLabel = {{"gr_K_1", "4"}, {"gr_K_2", "4"}, {"gr_mean_K", "4"}, {"gr_H_1", "1"},
                 {"gr_H_2", "1"}, {"gr_mean_H", "1"}, {"mean_K", "2"},  {"mean_H", "1"}};
      for (const char* i : {"1", "2", "3", "4"}) {
        byLabel[std::string("K_") + i] = "2";
        byLabel[std::string("H_") + i] = "1";
      }
    }
    for (const auto& [name, value] : by_name(out[0], out[1])) {
      if (name.find("tot_K") != std::string::npos || name.find("tot_H") != std::string::npos) continue;
      const auto kept = byLabel.find(name);
      EXPECT_EQ(value, kept == byLabel.end() ? "nan" : kept->second) << name;
    }
    const std::string log = read_text(dir.file("no_usable_site.res/Velmora_log.txt"));
    EXPECT_EQ(vs_test::count_of(log, "No site is usable for the distances between sequences"), 2) << log;
    EXPECT_TRUE(has(log, "from function \"Project::GenStructCalculations()\" : distance matrix could not be computed"))
        << log;
  }
}

// Sample A without missing data beside three without usable site: A keeps
// its values (S 1, pi 1 x 1 x 1 / 1 = 1), the others are nan and stay out
// of the means.
TEST(DroppedSitesRun, SamplesWithoutUsableSiteStayOutOfTheMeans) {
  TempDir dir;
  std::string project = read_text((kRuns / "no_usable_site.vlp").string());
  const std::string a = "a1 1 A?\n\t\t\ta2 1 ?C\n";
  ASSERT_NE(project.find(a), std::string::npos);
  project.replace(project.find(a), a.size(), "a1 1 AC\n\t\t\ta2 1 TC\n");
  const Outcome o = run_in(dir, "mixed.vlp", project, "POP_LEVEL\nALL_S MEAN_S\nALL_PI MEAN_PI\n", kSiteTasks);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_text(dir.file("out.txt")),
            "S_1\tS_2\tS_3\tS_4\tmean_S\tPi_1\tPi_2\tPi_3\tPi_4\tmean_Pi\t\n"
            "1\tnan\tnan\tnan\t1\t1\tnan\tnan\tnan\t1\t\n");
}

}  // namespace
