// The bundled settings files as a newcomer uses them: copied to vel_run.vls
// and run as they stand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using vs_test::fields;
using vs_test::has;
using vs_test::lines_of;

const fs::path kBundledExamples = fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "examples";

// A project run in a folder of its own with the given settings and columns;
// the summary line read back by the names of its header.
struct SettingsRun {
  TempDir dir;
  Outcome outcome;
  std::string log;
  std::map<std::string, std::string> values;

  SettingsRun(const std::string& projectName, const std::string& project, const fs::path& settings,
      const std::string& ssdefs) {
    write_text(dir.file(projectName + ".vlp"), project);
    fs::copy_file(settings, dir.path() / "vel_run.vls");
    write_text(dir.file("ssdefs.txt"), ssdefs);
    outcome = run_velsumstat(dir.path(), {projectName + ".vlp", "out.txt", "0", "1"});
    log = read_text((dir.path() / (projectName + ".res") / "Velmora_log.txt").string());
    const std::vector<std::string> lines = lines_of(read_text(dir.file("out.txt")));
    if (lines.size() != 2) return;
    const std::vector<std::string> names = fields(lines[0]);
    const std::vector<std::string> cells = fields(lines[1]);
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) values[names[i]] = cells[i];
  }

  double value(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? std::nan("") : std::stod(it->second);
  }
};

// Sequences written one line per sequence, each under a label of its own,
// as the format translator writes them: with the bundled settings the
// sample counts its sequences, not its labels. Four copies of one sequence
// and two of another: K = 2, H = 6/5 (1 - (4/6)^2 - (2/6)^2) = 8/15.
TEST(BundledSettings, CountHaplotypesBySequence) {
  const std::string project = R"([Profile]
	Title="one line per sequence"
	NbSamples=1
	DataType=DNA
	GenotypicData=0
	LocusSeparator=NONE
	MissingData='?'
[Data]
	[[Samples]]
		SampleName="pond"
		SampleSize=6
		SampleData={
			s1 1 ACGTACGT
			s2 1 ACGTACGT
			s3 1 ACGTACGT
			s4 1 ACGTACGT
			s5 1 ACTTACGA
			s6 1 ACTTACGA
		}
)";
  for (const fs::path& settings : {kBundledExamples / "vel_run.vls", kBundledExamples / "vel_run_all.vls"}) {
    SCOPED_TRACE(settings.filename().string());
    const SettingsRun run("pond", project, settings, "POP_LEVEL\nALL_K\nALL_H\n");
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
    EXPECT_EQ(run.value("K_1"), 2.0);
    EXPECT_NEAR(run.value("H_1"), 8.0 / 15.0, 5e-6);
  }
}

// Each difference between sequences counts by the weight of its kind: a
// weight below 0 is refused and the analyses on sites are skipped, rather
// than run with that kind left out. Upper lake: A1 x4, A2 x2, A3, B1 differ
// at four sites, all transitions (A1-A2 1, A1-A3 1, A1-B1 2, A2-A3 2, A2-B1
// 3, A3-B1 3 differences): S = 4, pi = (8 + 4 + 8 + 4 + 6 + 3) / 28 = 33/28,
// and Tajima's D = (pi - S/a1) / sqrt(e1 S + e2 S (S - 1)) for n = 8 =
// -1.02972 (a1 = 1 + 1/2 + ... + 1/7; e1, e2 as Tajima 1989; exact
// fractions up to the square root).
TEST(BundledSettings, NegativeWeightsAreRefused) {
  struct Case {
    const char* line;     // put first, so that it wins over the file's own
    const char* refused;  // the refusal's line in the log, or null
  };
  const std::string example = read_text((kBundledExamples / "vel_run.vls").string());
  for (const Case& c : {Case{"", nullptr},
                        Case{"TransitionWeight=-1\n", "   !!!TransitionWeight = -1: a weight cannot be negative, "},
                        Case{"TranversionWeight=-0.5\n",
                             "   !!!TranversionWeight = -0.5: a weight cannot be negative, "},
                        Case{"DeletionWeight=-2\n", "   !!!DeletionWeight = -2: a weight cannot be negative, "}}) {
    SCOPED_TRACE(c.line);
    TempDir settingsDir;
    write_text(settingsDir.file("vel_run.vls"), c.line + example);
    const SettingsRun run("example", read_text((kBundledExamples / "example.vlp").string()),
                          settingsDir.path() / "vel_run.vls", "POP_LEVEL\nALL_S\nALL_PI\nALL_TAJIMAD\n");
    if (!c.refused) {
      EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
      EXPECT_EQ(run.value("S_1"), 4.0);
      EXPECT_NEAR(run.value("Pi_1"), 33.0 / 28.0, 5e-6);
      EXPECT_NEAR(run.value("D_1"), -1.02972, 5e-6);
      EXPECT_FALSE(has(run.log, "!!!")) << run.log;
      continue;
    }
    for (const char* skipped : {"the standard diversity indices are", "the molecular diversity is",
                                "Tajima's test is"}) {
      EXPECT_TRUE(has(run.log, std::string(c.refused) + skipped + " skipped...\n")) << run.log;
    }
    EXPECT_TRUE(has(run.log, "a setting makes a selected analysis meaningless: analysis skipped"));
    // Every analysis of the bundled settings is refused: the run fails with
    // the refusals rather than add a line of values not computed.
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_TRUE(run.outcome.err.starts_with("velsumstat: no analysis of settings file ")) << run.outcome.err;
    EXPECT_TRUE(has(run.outcome.err, std::string(" can run on project \"example.vlp\": ") + (c.refused + 6) +
                                         "the standard diversity indices are skipped; "))
        << run.outcome.err;
    EXPECT_TRUE(run.values.empty());
  }
}

// The class list of the shared haplotypes leaves the document at 3 digits,
// and the haplotype frequency tables after it print in that format: the DNA
// example under the genotypes example's settings (haplotypes by sequence).
// Group 1 pools Upper and Middle lake, 14 copies: A1 6, B1 4. Freq. p = k/14,
// s.d. = sqrt(p (1 - p) / 13): A1 3/7 = 0.428571 and sqrt(12/637) = 0.137253,
// B1 2/7 = 0.285714 and sqrt(10/637) = 0.125294.
TEST(BundledSettings, FrequencyTablesInTheFormatTheClassListLeaves) {
  const SettingsRun run("example", read_text((kBundledExamples / "example.vlp").string()),
                        kBundledExamples / "genotypes" / "vel_run.vls", "GROUP_LEVEL\nALL_K\n");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  const std::string doc = read_text((run.dir.path() / "example.res" / "example.htm").string());
  const std::size_t table = doc.find("== Haplotypes frequency estimation : (Group1)");
  ASSERT_NE(table, std::string::npos);
  EXPECT_LT(doc.find("Checking for haplotypes shared among populations"), table);
  const std::string rows = doc.substr(table, 2000);
  EXPECT_TRUE(has(rows, "\n    1     0.429     0.137    ACGTTAGCCTGA\n")) << rows;
  EXPECT_TRUE(has(rows, "\n    4     0.286     0.125    ATGTTAGCTTGA\n")) << rows;
  // These settings give no weights (0 each): refused, they do not make
  // every sequence one haplotype.
  EXPECT_TRUE(has(run.log, "(0, 0, 0) cannot be used:\n      the haplotypes are told apart by every kind of difference\n"))
      << run.log;
}

// Copied as it stands, the complete settings file runs the standard indices
// on both bundled examples, with nothing refused, into an HTML document.
TEST(CompleteSettingsFile, RunsAsItStands) {
  const fs::path all = kBundledExamples / "vel_run_all.vls";

  // DNA: Upper lake A1 x4, A2 x2, A3, B1 (8 copies); Middle lake A1 x2,
  // B1 x3, B2 (6); Lower lake A1, C1 x3 and C2, which differs from C1 only
  // at a missing site (5). H = n/(n-1) (1 - sum p^2).
  const SettingsRun dna("example", read_text((kBundledExamples / "example.vlp").string()), all, "POP_LEVEL\nALL_K\nALL_H\n");
  EXPECT_EQ(dna.outcome.status, 0) << dna.outcome.err;
  EXPECT_EQ(dna.value("K_1"), 4.0);
  EXPECT_EQ(dna.value("K_2"), 3.0);
  EXPECT_EQ(dna.value("K_3"), 2.0);
  EXPECT_NEAR(dna.value("H_1"), 8.0 / 7.0 * (1 - 22.0 / 64.0), 5e-6);  // 0.75
  EXPECT_NEAR(dna.value("H_2"), 6.0 / 5.0 * (1 - 14.0 / 36.0), 5e-6);  // 0.733333
  EXPECT_NEAR(dna.value("H_3"), 5.0 / 4.0 * (1 - 17.0 / 25.0), 5e-6);  // 0.4

  const SettingsRun genotypes("genotypes", read_text((kBundledExamples / "genotypes" / "genotypes.vlp").string()), all,
                      "POP_LEVEL\nALL_H\n");
  EXPECT_EQ(genotypes.outcome.status, 0) << genotypes.outcome.err;
  for (const char* name : {"H_1", "H_2", "H_3", "H_4"}) {
    const double h = genotypes.value(name);
    EXPECT_TRUE(h > 0 && h < 1) << name << " = " << h;
  }

  for (const SettingsRun* run : {&dna, &genotypes}) {
    EXPECT_FALSE(has(run->log, "WARNING")) << run->log;
    EXPECT_FALSE(has(run->log, "!!!")) << run->log;
  }
  EXPECT_TRUE(fs::exists(dna.dir.path() / "example.res" / "example.htm"));
  EXPECT_FALSE(fs::exists(dna.dir.path() / "example.res" / "example.xml"));
}

}  // namespace
