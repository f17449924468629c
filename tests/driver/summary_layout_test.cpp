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

using vs_test::fields;
using vs_test::lines_of;

// One line of the output file read back by the names of the header.
std::map<std::string, std::string> by_name(const std::string& header, const std::string& line) {
  const std::vector<std::string> names = fields(header);
  const std::vector<std::string> values = fields(line);
  std::map<std::string, std::string> row;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) row[names[i]] = values[i];
  return row;
}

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
// numbered warning, and the run goes on.
TEST(SettingsChecks, MeaninglessSettingsSkipTheirAnalysisWithAReason) {
  const std::string dnaSettings = read_text((kExamples / "vel_run.vls").string());
  const std::string genotypeSettings = read_text((kExamples / "genotypes" / "vel_run.vls").string());
  struct Case {
    bool genotypes;
    std::string removed;  // lines that hold this text are dropped
    std::string added;
    std::string named;    // the log line's key and value
    std::string skipped;  // the analysis named as skipped
  };
  const Case cases[] = {
      {false, "Weight=1", "DeletionWeight=1\n", "TransitionWeight and TranversionWeight = 0.000000 and 0.000000",
       "Tajima's test is skipped"},
      {false, "TaskNumber", "TaskNumber=129\nNumIterationsNeutralityTests=0\n", "NumIterationsNeutralityTests = 0",
       "the Ewens-Watterson test is skipped"},
      {false, "TaskNumber", "TaskNumber=8192\nNumPermutPopDiff=0\nSignLevelPopDiff=0.05\n", "NumPermutPopDiff = 0",
       "the exact test of population differentiation is skipped"},
      {false, "TaskNumber", "TaskNumber=8192\nNumPermutPopDiff=1000\n", "SignLevelPopDiff = 0",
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
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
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
// weights the DNA statistics that depend on them are undefined, not 0.
TEST(SettingsChecks, ValuesOfSkippedAnalysesAreUndefinedNotZero) {
  const std::string ssdefs = "POP_LEVEL\nALL_S\nALL_PI\nMEAN_TAJIMAD\n";
  const std::string settings = read_text((kExamples / "vel_run.vls").string());
  const ExampleRun bundled(kExamples, "example", settings, ssdefs);
  EXPECT_EQ(bundled.log.find("meaningless"), std::string::npos) << bundled.log;
  std::string noWeights;
  for (const std::string& l : lines_of(settings))
    if (l.find("TransitionWeight") == std::string::npos && l.find("TranversionWeight") == std::string::npos)
      noWeights += l + "\n";
  const ExampleRun refused(kExamples, "example", noWeights, ssdefs);
  const std::vector<std::string> out = lines_of(refused.line);
  ASSERT_EQ(out.size(), 2u) << refused.line;
  EXPECT_EQ(out[0], "S_1\tS_2\tS_3\tmean_D\tPi_1\tPi_2\tPi_3\t");
  EXPECT_EQ(out[1], "nan\tnan\tnan\tnan\tnan\tnan\tnan\t");
  EXPECT_EQ(lines_of(bundled.line)[0], out[0]);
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

}  // namespace
