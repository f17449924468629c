// Runs of the program that a pipeline relies on: settings that would make
// an analysis meaningless are refused with a reason in the log, and lines of
// data sets of one layout line up under one header.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "examples";

using vs_test::by_name;
using vs_test::fields;
using vs_test::lines_of;

double number(const std::string& text) { return std::stod(text); }

// A bundled example run in a folder of its own with `settings` in place of
// its settings file.
struct ExampleRun {
  TempDir dir;
  Outcome outcome;
  std::string log;
  std::string line;

  ExampleRun(const fs::path& folder, const std::string& project, const std::string& settings,
             const std::string& ssdefs) {
    fs::copy_file(folder / (project + ".vlp"), dir.path() / (project + ".vlp"));
    write_text(dir.file("vel_run.vls"), settings);
    write_text(dir.file("ssdefs.txt"), ssdefs);
    outcome = run_velsumstat(dir.path(), {project + ".vlp", "out.txt", "0", "1"});
    log = read_text((dir.path() / (project + ".res") / "Velmora_log.txt").string());
    line = read_text(dir.file("out.txt"));
  }
};

// Each setting that makes a selected analysis meaningless (a missing key
// reads as 0) is named in the log with the analysis skipped, under a
// numbered warning, and the run goes on; when it leaves no analysis to run,
// the run fails with that reason on standard error.
TEST(SettingsChecks, MeaninglessSettingsSkipTheirAnalysisWithAReason) {
  const std::string dnaSettings = read_text((kExamples / "vel_run.vls").string());
  const std::string genotypeSettings = read_text((kExamples / "genotypes" / "vel_run.vls").string());
  struct Case {
    bool genotypes;
    std::string removed;  // lines that hold this text are dropped
    std::string added;
    std::string named;    // the log line's key and value
    std::string skipped;  // the analysis named as skipped
    int status = 0;       // 1: no analysis left
  };
  const Case cases[] = {
      // Every task of the bundled file counts sites.
      {false, "Weight=1", "DeletionWeight=1\n", "TransitionWeight and TranversionWeight = 0.000000 and 0.000000",
       "Tajima's test is skipped", 1},
      {false, "TaskNumber", "TaskNumber=129\nNumIterationsNeutralityTests=0\n", "NumIterationsNeutralityTests = 0",
       "the Ewens-Watterson test is skipped"},
      {false, "TaskNumber", "TaskNumber=8192\nNumPermutPopDiff=0\nSignLevelPopDiff=0.05\n", "NumPermutPopDiff = 0",
       "the exact test of population differentiation is skipped", 1},
      {false, "TaskNumber", "TaskNumber=8193\nNumPermutPopDiff=1000\n", "SignLevelPopDiff = 0",
       "the exact test of population differentiation is skipped"},
      {true, "SignificanceLevelLD", "", "SignificanceLevelLD = 0", "the linkage disequilibrium test is skipped"},
      {true, "FSTSignifLevel", "FSTSignifLevel=1\n", "FSTSignifLevel = 1",
       "the permutation test of pairwise FST is skipped"},
      {true, "TaskNumber", "TaskNumber=66560\nNumPermMantel=0\n", "NumPermMantel = 0", "the Mantel test is skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named + " / " + c.skipped);
    std::string settings;
    for (const std::string& l : lines_of(c.genotypes ? genotypeSettings : dnaSettings))
      if (l.find(c.removed) == std::string::npos) settings += l + "\n";
    settings += c.added;
    const ExampleRun run(c.genotypes ? kExamples / "genotypes" : kExamples, c.genotypes ? "genotypes" : "example",
                         settings, "POP_LEVEL\nALL_K\n");
    EXPECT_EQ(run.outcome.status, c.status) << run.outcome.err;
    if (c.status) {
      EXPECT_NE(run.outcome.err.find(" can run on project \"" + std::string(c.genotypes ? "genotypes" : "example") +
                                     ".vlp\": " + c.named + ": "),
                std::string::npos)
          << run.outcome.err;
      EXPECT_EQ(run.line, "");
    }
    EXPECT_NE(run.log.find("!!!" + c.named + ": "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(c.skipped), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("a setting makes a selected analysis meaningless: analysis skipped"), std::string::npos);
  }
}

// Both bundled examples run with their own settings: nothing refused, and
// the HTML result document that any browser shows.
TEST(SettingsChecks, BundledExamplesRunWithNothingRefused) {
  struct Example {
    fs::path folder;
    std::string project;
  };
  for (const Example& e : {Example{kExamples, "example"}, Example{kExamples / "genotypes", "genotypes"}}) {
    SCOPED_TRACE(e.project);
    const ExampleRun run(e.folder, e.project, read_text((e.folder / "vel_run.vls").string()),
                         read_text((e.folder / "ssdefs.txt").string()));
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
    EXPECT_EQ(run.log.find("WARNING"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("!!!"), std::string::npos) << run.log;
    EXPECT_TRUE(fs::exists(run.dir.path() / (e.project + ".res") / (e.project + ".htm")));
    EXPECT_EQ(lines_of(run.line).size(), 2u) << run.line;
  }
}

// The bundled settings give no such warning, and without substitution
// weights the DNA statistics that depend on them are undefined, not 0 (an
// analysis without sites, Chakraborty's test, keeps the run going).
TEST(SettingsChecks, ValuesOfSkippedAnalysesAreUndefinedNotZero) {
  const std::string ssdefs = "POP_LEVEL\nALL_S\nALL_PI\nMEAN_TAJIMAD\n";
  const std::string settings = read_text((kExamples / "vel_run.vls").string());
  const ExampleRun bundled(kExamples, "example", settings, ssdefs);
  EXPECT_EQ(bundled.log.find("meaningless"), std::string::npos) << bundled.log;
  std::string noWeights = "TaskNumber=16711\n";
  for (const std::string& l : lines_of(settings))
    if (l.find("TransitionWeight") == std::string::npos && l.find("TranversionWeight") == std::string::npos)
      noWeights += l + "\n";
  // A level of missing data below 0 would leave no site to count.
  std::string noSites = "TaskNumber=16711\n";
  for (const std::string& l : lines_of(settings))
    if (l.find("AllowedLevelOfMissingData") == std::string::npos) noSites += l + "\n";
  noSites += "AllowedLevelOfMissingData=-1\n";
  for (const std::string& refusedSettings : {noWeights, noSites}) {
    const ExampleRun refused(kExamples, "example", refusedSettings, ssdefs);
    const std::vector<std::string> out = lines_of(refused.line);
    ASSERT_EQ(out.size(), 2u) << refused.line;
    EXPECT_EQ(out[0], "S_1\tS_2\tS_3\tmean_D\tPi_1\tPi_2\tPi_3\t");
    EXPECT_EQ(out[1], "nan\tnan\tnan\tnan\tnan\tnan\tnan\t");
    EXPECT_EQ(lines_of(bundled.line)[0], out[0]);
  }
}

// A refused count is named once for the project, and the population pass,
// which reads the settings file again, keeps it refused: neither pass's
// mismatch table shows a bootstrap p-value.
TEST(SettingsChecks, ARefusalIsWrittenOnceAndHoldsInBothPasses) {
  std::string settings;
  for (const std::string& l : lines_of(read_text((kExamples / "vel_run.vls").string())))
    if (l.find("NumBootExpDem") == std::string::npos) settings += l + "\n";
  settings += "NumBootExpDem=-20\n";
  const ExampleRun run(kExamples, "example", settings, "GROUP_LEVEL\nPOP_LEVEL\nALL_K\n");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  EXPECT_EQ(vs_test::count_of(run.log, "   !!!NumBootExpDem = -20: cannot be negative, the bootstrap of the "
                                       "expansion fits is skipped...\n"),
            1)
      << run.log;
  EXPECT_EQ(vs_test::count_of(run.log, "a setting makes a selected analysis meaningless"), 1);
  const std::string doc = read_text((run.dir.path() / "example.res" / "example.htm").string());
  EXPECT_EQ(vs_test::count_of(doc, "Raggedness index"), 2) << doc;
  EXPECT_FALSE(vs_test::has(doc, "Model (SSD) p-value"));
  EXPECT_FALSE(vs_test::has(doc, "Raggedness p-value"));
}

// Two DNA projects of one layout (two samples of four sites in one group):
// the second has a monomorphic sample and a sample of one gene copy, where
// no linkage value, no AMOVA and no pairwise FST can be computed.
const char* const kLayoutProject = R"([Profile]
	Title="layout"
	NbSamples=2
	DataType=DNA
	GenotypicData=0
	LocusSeparator=NONE
	MissingData='?'
[Data]
	[[Samples]]
		SampleName="a"
		SampleSize=%A%
		SampleData={
%ADATA%
		}
		SampleName="b"
		SampleSize=%B%
		SampleData={
%BDATA%
		}
	[[Structure]]
		StructureName="one group"
		NbGroups=1
		Group={"a" "b"}
)";

std::string layout_project(const std::string& a, int na, const std::string& b, int nb) {
  std::string text = kLayoutProject;
  auto put = [&text](const std::string& key, const std::string& value) { text.replace(text.find(key), key.size(), value); };
  put("%A%", std::to_string(na));
  put("%ADATA%", a);
  put("%B%", std::to_string(nb));
  put("%BDATA%", b);
  return text;
}

TEST(SummaryLayout, DataSetsOfOneLayoutGiveLinesOfOneWidth) {
  TempDir dir;
  // Four copies in each sample of the first project; sites 1, 2 and 4
  // polymorphic in "a", sites 1 and 3 in "b".
  write_text(dir.file("first.vlp"), layout_project("h1 2 ACGT\nh2 2 TGGA", 4, "g1 2 ACGT\ng2 2 GCAT", 4));
  // The second: "a" monomorphic, "b" one gene copy.
  write_text(dir.file("second.vlp"),
             layout_project("h1 3 ACGT", 3, "g1 1 TGCA", 1));
  write_text(dir.file("vel_run.vls"),
             "TaskNumber=18001\nXMLOutput=0\nTransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\n"
             "ComputeDvalues=1\nMakeExactTestLD=0\nMarkovChainStepsLD=0\nSignificanceLevelLD=0.05\n"
             "HaplAMOVA=1\nNumPermutationsAMOVA=0\nComputeDistanceMatrixAMOVA=1\nComputePairwiseFST=1\n"
             "NumPermutationsFST=0\nNumSimulFuTest=0\nAllowedLevelOfMissingData=0.05\n");
  write_text(dir.file("ssdefs.txt"),
             "POP_LEVEL\nALL_K\nALL_TAJIMAD\nMEAN_TAJIMAD\nALL_FUFS\nMEAN_FUFS\nMEAN_ALL_R2\nALL_ADJ_R2\n"
             "FLANK_DPRIME\nGLOBAL_FSTAT\nPAIRWISE_FST\n");
  ASSERT_EQ(run_velsumstat(dir.path(), {"first.vlp", "lines.txt", "0", "1"}).status, 0);
  ASSERT_EQ(run_velsumstat(dir.path(), {"second.vlp", "lines.txt", "1", "0"}).status, 0);

  const std::vector<std::string> out = lines_of(read_text(dir.file("lines.txt")));
  ASSERT_EQ(out.size(), 3u);
  // Per sample: K, D, Fs, mean r2, flank D'; three adjacent pairs per
  // sample; the five F-statistics; one pair of samples.
  EXPECT_EQ(out[0],
            "K_1\tK_2\tD_1\tD_2\tmean_D\tFS_1\tFS_2\tmean_FS\tmean_R2_1\tmean_R2_2\t"
            "adj_R2_1\tadj_R2_2\tadj_R2_3\tadj_R2_4\tadj_R2_5\tadj_R2_6\tflank_D'_1\tflank_D'_2\t"
            "FIS\tFST\tFCT\tFSC\tFIT\tFST_2_1\t");
  EXPECT_EQ(fields(out[1]).size(), fields(out[0]).size());
  EXPECT_EQ(fields(out[2]).size(), fields(out[0]).size());

  // The same two lines read back in R 4 (Debian's r-base-core) by
  //   x <- read.delim("lines.txt", quote = "", check.names = FALSE, na.strings = c("nan", "-nan"))
  //   x <- x[, names(x) != ""]
  // gave a 2 x 24 frame with K_1 2 and 1, mean_D 1.95246 and NA, adj_R2_1 1
  // and NA, flank_D'_2 1 and NA, FST_2_1 0.259259 and 1: every value in its
  // own column. The checks below read the lines by the header names likewise.
  const auto first = by_name(out[0], out[1]);
  EXPECT_EQ(first.at("K_1"), "2");
  EXPECT_EQ(first.at("K_2"), "2");
  // Two haplotypes in equal numbers at fully linked sites: r2 = 1 for every
  // pair, adjacent or not; in "a" sites 1-2 are adjacent, site 3 is
  // monomorphic, so only the first adjacent pair has a value.
  EXPECT_EQ(first.at("mean_R2_1"), "1");
  EXPECT_EQ(first.at("adj_R2_1"), "1");
  EXPECT_EQ(first.at("adj_R2_2"), "nan");
  EXPECT_EQ(first.at("adj_R2_3"), "nan");
  // In "b" the polymorphic sites 1 and 3 are not adjacent.
  EXPECT_EQ(first.at("adj_R2_4"), "nan");
  EXPECT_EQ(first.at("flank_D'_1"), "1");
  EXPECT_EQ(first.at("flank_D'_2"), "1");
  // One group: the design gives FST only.
  EXPECT_EQ(first.at("FIS"), "nan");
  EXPECT_NE(first.at("FST"), "nan");
  EXPECT_EQ(first.at("FIT"), "nan");

  const auto second = by_name(out[0], out[2]);
  EXPECT_EQ(second.at("K_1"), "1");
  EXPECT_EQ(second.at("K_2"), "1");
  // D and Fs are not defined for a monomorphic sample or one gene copy:
  // each sample shows 0, and their means over no defined sample are nan.
  EXPECT_EQ(second.at("D_1"), "0");
  EXPECT_EQ(second.at("D_2"), "0");
  EXPECT_EQ(second.at("mean_D"), "nan");
  EXPECT_EQ(second.at("FS_1"), "0");
  EXPECT_EQ(second.at("FS_2"), "0");
  EXPECT_EQ(second.at("mean_FS"), "nan");
  for (const char* name : {"mean_R2_1", "mean_R2_2", "adj_R2_1", "adj_R2_6", "flank_D'_1", "flank_D'_2"})
    EXPECT_EQ(second.at(name), "nan") << name;
}

// Means over samples are taken over the samples where the statistic is
// defined: a sample of one haplotype shows Fs 0 but does not pull the mean.
TEST(SummaryLayout, MeansLeaveOutSamplesWhereTheStatisticIsUndefined) {
  TempDir dir;
  write_text(dir.file("p.vlp"),
             layout_project("h1 4 ACGT", 4, "g1 2 ACGT\ng2 1 ACGA\ng3 1 GCAT\ng4 1 GCTT", 5));
  write_text(dir.file("vel_run.vls"),
             "TaskNumber=16448\nXMLOutput=0\nTransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\n"
             "NumSimulFuTest=0\nAllowedLevelOfMissingData=0.05\n");
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_TAJIMAD\nMEAN_TAJIMAD\nALL_FUFS\nMEAN_FUFS\nSD_FUFS\n");
  ASSERT_EQ(run_velsumstat(dir.path(), {"p.vlp", "lines.txt", "0", "1"}).status, 0);
  const std::vector<std::string> out = lines_of(read_text(dir.file("lines.txt")));
  ASSERT_EQ(out.size(), 2u);
  const auto row = by_name(out[0], out[1]);
  EXPECT_EQ(row.at("D_1"), "0");
  EXPECT_EQ(row.at("FS_1"), "0");
  EXPECT_NE(row.at("FS_2"), "0");
  EXPECT_DOUBLE_EQ(number(row.at("mean_D")), number(row.at("D_2")));
  EXPECT_DOUBLE_EQ(number(row.at("mean_FS")), number(row.at("FS_2")));
  // One defined value: its s.d. over samples is 0, as for any single sample.
  EXPECT_EQ(row.at("sd_FS"), "0");
}

// Every keyword of the definition file, both passes.
const char* const kEveryKeyword =
    "GROUP_LEVEL\nPOP_LEVEL\nALL_K ALLSD_K MEAN_K SD_K TOT_K\nALL_H ALLSD_H MEAN_H SD_H TOT_H\n"
    "ALL_S PRIVATE_S MEAN_S SD_S TOT_S\nALL_TAJIMAD MEAN_TAJIMAD SD_TAJIMAD\nALL_FUFS MEAN_FUFS SD_FUFS\n"
    "ALL_PI MEAN_PI SD_PI\nALL_GW ALLSD_GW MEAN_GW SD_GW TOT_GW\nALL_NGW ALLSD_NGW MEAN_NGW SD_NGW\n"
    "ALL_RANGE ALLSD_RANGE MEAN_RANGE SD_RANGE TOT_RANGE\n"
    "MEAN_ALL_DPRIME MEAN_ALL_R2 ALL_ADJ_DPRIME ALL_ADJ_R2 MEAN_ADJ_DPRIME MEAN_ADJ_R2 FLANK_DPRIME FLANK_R2\n"
    "GLOBAL_FSTAT\nPAIRWISE_FST PAIRWISE_PI PAIRWISE_DMUSQR\n";

// AMOVA and pairwise comparisons without permutations, and the DNA
// substitution weights.
const std::string kAmovaAndPairs =
    "XMLOutput=0\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nComputeDistanceMatrixAMOVA=1\nComputePairwiseFST=1\n"
    "PrintFstVals=1\nPrintMissIntermatchs=1\nNumPermutationsFST=0\n";
const std::string kWeights = "TransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\n";

// Three samples A, B, C (in this order in the file) in the groups {A, C}
// and {B}; `data` holds each sample's data block, `sizes` its size.
std::string three_samples(const char* dataType, bool genotypic, const std::vector<std::string>& data,
                          const std::vector<int>& sizes) {
  std::string text = std::string("[Profile]\n\tTitle=\"three\"\n\tNbSamples=3\n\tDataType=") + dataType +
                     "\n\tGenotypicData=" + (genotypic ? "1\n\tGameticPhase=0\n\tLocusSeparator=WHITESPACE\n"
                                                       : "0\n\tLocusSeparator=NONE\n") +
                     "\tMissingData='?'\n[Data]\n\t[[Samples]]\n";
  const char* names[] = {"A", "B", "C"};
  for (std::size_t i = 0; i < 3; ++i)
    text += std::string("\t\tSampleName=\"") + names[i] + "\"\n\t\tSampleSize=" + std::to_string(sizes[i]) +
            "\n\t\tSampleData={\n" + data[i] + "\t\t}\n";
  return text + "\t[[Structure]]\n\t\tStructureName=\"two\"\n\t\tNbGroups=2\n\t\tGroup={\"A\" \"C\"}\n"
                "\t\tGroup={\"B\"}\n";
}

// A data set whose data are all missing is analysed with nothing to compute:
// its line keeps the width of the layout (3 samples, 2 groups and the loci)
// under the header of a data set of that layout, and every value is nan.
TEST(SummaryLayout, DataAllMissingKeepTheWidthOfTheLayoutAndReadNan) {
  struct Case {
    const char* type;
    bool genotypic;
    std::vector<std::string> data, missing;
    std::string settings;
    const char* lastAdjacent;  // the last adjacent-loci column: 3 samples x (loci - 1)
  };
  auto dnaMissing = [](const char* id) { return std::string("\t\t\t") + id + " 2 ????\n"; };
  auto micMissing = [](const char* a, const char* b) {
    return std::string("\t\t\t") + a + " 1 ? ? ?\n\t\t\t     ? ? ?\n\t\t\t" + b + " 1 ? ? ?\n\t\t\t     ? ? ?\n";
  };
  const Case cases[] = {
      {"DNA", false,
       {"\t\t\th1 1 ACGT\n\t\t\th2 1 ACGA\n", "\t\t\th3 2 TCGA\n", "\t\t\th4 1 ACGT\n\t\t\th5 1 GCTT\n"},
       {dnaMissing("h1"), dnaMissing("h3"), dnaMissing("h4")},
       "TaskNumber=18003\nComputeDvalues=1\nMakeExactTestLD=0\nSignificanceLevelLD=0.05\nNumSimulFuTest=0\n"
       "AllowedLevelOfMissingData=0.05\n" + kWeights + kAmovaAndPairs,
       "adj_R2_9"},
      {"MICROSAT", true,
       {"\t\t\ti1 1 100 102 104\n\t\t\t     100 104 104\n\t\t\ti2 1 102 102 106\n\t\t\t     100 102 104\n",
        "\t\t\ti3 1 100 102 104\n\t\t\t     104 102 106\n\t\t\ti4 1 100 106 104\n\t\t\t     100 102 104\n",
        "\t\t\ti5 1 102 104 104\n\t\t\t     100 102 108\n\t\t\ti6 1 100 102 104\n\t\t\t     102 102 104\n"},
       {micMissing("i1", "i2"), micMissing("i3", "i4"), micMissing("i5", "i6")},
       "TaskNumber=1537\nComputeDeltaMuSqr=1\nIncludeIndividualLevel=1\nAllowedLevelOfMissingData=0.05\n" +
           kAmovaAndPairs,
       "adj_R2_6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TempDir dir;
    write_text(dir.file("data.vlp"), three_samples(c.type, c.genotypic, c.data, {2, 2, 2}));
    write_text(dir.file("missing.vlp"), three_samples(c.type, c.genotypic, c.missing, {2, 2, 2}));
    write_text(dir.file("vel_run.vls"), c.settings);
    write_text(dir.file("ssdefs.txt"), kEveryKeyword);
    ASSERT_EQ(run_velsumstat(dir.path(), {"data.vlp", "lines.txt", "0", "1"}).status, 0);
    const Outcome missing = run_velsumstat(dir.path(), {"missing.vlp", "lines.txt", "1", "0"});
    EXPECT_EQ(missing.status, 0) << missing.err;

    const std::vector<std::string> out = lines_of(read_text(dir.file("lines.txt")));
    ASSERT_EQ(out.size(), 3u);
    const std::vector<std::string> names = fields(out[0]);
    EXPECT_EQ(fields(out[1]).size(), names.size());
    ASSERT_EQ(fields(out[2]).size(), names.size());
    const auto row = by_name(out[0], out[2]);
    // Among them the counts and F-statistics that fell back on 0 or -1.
    for (const char* name : {"gr_K_1", "gr_H_1", "gr_FST", "K_1", "H_1", "tot_K", "FST", "FCT", "FST_2_1",
                             "gr_adj_R2_1", c.lastAdjacent})
      EXPECT_EQ(row.at(name), "nan") << name;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fields(out[2])[i], "nan") << names[i];

    const std::string log = read_text((dir.path() / "missing.res" / "Velmora_log.txt").string());
    EXPECT_TRUE(vs_test::has(log, "Sample \"C\": every "));
    EXPECT_TRUE(vs_test::has(log, "#[WARNING # 1] from function \"Samples::verify_data()\" : "
                                  "a population has no defined data"))
        << log;
  }
}

// One sample whose data are all missing among samples with data: the
// project is refused for that reason, with the sample named.
TEST(SummaryLayout, SampleWhoseDataAreAllMissingIsRefusedForThatReason) {
  TempDir dir;
  write_text(dir.file("p.vlp"), three_samples("DNA", false,
                                              {"\t\t\th1 2 ACGT\n", "\t\t\th2 2 ????\n", "\t\t\th3 2 ACGA\n"},
                                              {2, 2, 2}));
  write_text(dir.file("vel_run.vls"), "TaskNumber=1\nXMLOutput=0\n");
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_K\n");
  const Outcome o = run_velsumstat(dir.path(), {"p.vlp", "lines.txt", "0", "1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(read_text(dir.file("lines.txt")), "");
  const std::string log = read_text((dir.path() / "p.res" / "Velmora_log.txt").string());
  EXPECT_TRUE(vs_test::has(log, "Sample \"B\": every haplotype has missing data at every locus")) << log;
  EXPECT_TRUE(vs_test::has(log, "#[ERROR # 1] from function \"Samples::verify_data()\" : "
                                "a population has no defined data"))
      << log;
  EXPECT_FALSE(vs_test::has(log, "samples do not have the same number of loci")) << log;
}

// Per-sample columns number the samples in the order of the file, pairwise
// columns in the order of the structure, group by group, as the result
// document's list of labels does. With A, B, C in the file and the groups
// {A, C}, {B}: K_2 is B while FST_2_1 is C against A.
TEST(SummaryLayout, PerSampleColumnsFollowTheFilePairwiseColumnsTheStructure) {
  TempDir dir;
  // A = {AA, AA}, B = {CC, CA}, C = {AA, AC, AG}; K is 1, 2 and 3.
  write_text(dir.file("p.vlp"), three_samples("DNA", false,
                                              {"\t\t\ta1 2 AA\n", "\t\t\tb1 1 CC\n\t\t\tb2 1 CA\n",
                                               "\t\t\tc1 1 AA\n\t\t\tc2 1 AC\n\t\t\tc3 1 AG\n"},
                                              {2, 2, 3}));
  write_text(dir.file("vel_run.vls"), "TaskNumber=1537\n" + kWeights + kAmovaAndPairs);
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_K\nPAIRWISE_FST\nPAIRWISE_PI\n");
  ASSERT_EQ(run_velsumstat(dir.path(), {"p.vlp", "lines.txt", "0", "1"}).status, 0);
  const std::vector<std::string> out = lines_of(read_text(dir.file("lines.txt")));
  ASSERT_EQ(out.size(), 2u);
  // By hand, with d the number of differing sites, PiXY the mean d between
  // the copies of X and Y: A-C 2/3, A-B 6/4, C-B 10/6. FST of two samples
  // = Va / (Va + Vw), Vw = (SSW_X + SSW_Y) / (N - 2), SSW the sum of d over
  // the pairs within a sample over its size, Va = (SSA - Vw) / nc with SSA
  // the sum of d over all pairs of the two over N, less SSW_X + SSW_Y, and
  // nc = N - (nX^2 + nY^2) / N: A-C 1/13, A-B 2/3, C-B 2/5.
  // Structure order A = 1, C = 2, B = 3.
  EXPECT_EQ(out[0], "K_1\tK_2\tK_3\tFST_2_1\tFST_3_1\tFST_3_2\tPI_2_1\tPI_3_1\tPI_3_2\t");
  EXPECT_EQ(out[1], "1\t2\t3\t0.0769231\t0.666667\t0.4\t0.666667\t1.5\t1.66667\t");
  const std::string document = read_text((dir.path() / "p.res" / "p.htm").string());
  EXPECT_TRUE(vs_test::has(document, "  1:\tA\n  2:\tC\n  3:\tB\n")) << document;
}

}  // namespace
