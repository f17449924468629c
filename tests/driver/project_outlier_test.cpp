// The scan for loci under selection on read projects: a planted outlier
// locus found, the tables and side files, the parameter-file mode with its
// simulated projects read back, the refusals, and the project given back
// as it was on every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "driver/project.h"
#include "input/alldb.h"
#include "population/popgen.h"
#include "support/project_reading.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

using vs_test::has;

using vs_test::lines_of;

// Haploid microsatellite samples "<group letter><n>", `perGroup` samples per
// group of `copies` gene copies, `loci` loci. Allele of a copy: 100 + 2k.
// Neutral loci: the group's own allele with probability 0.2, the sample's
// own with probability 0.2, otherwise one of six alleles at random. The planted locus (the last, when
// `planted`): allele 100 with probability 0.95 in the first group, 102 with
// probability 0.95 in the others.
std::string microsat_project(int groups, int perGroup, int copies, int loci, bool planted, long seed) {
  // The generator keeps its state between calls: the negative seed restarts the sequence and the
  // positive `next` continues it, so the same arguments build the same project text whatever was
  // drawn before.
  ran3(&seed);
  long next = 1;
  auto u = [&] { return ran3(&next); };
  std::ostringstream text, structure;
  text << "[Profile]\n Title=\"scan\"\n NbSamples=" << groups * perGroup
       << "\n DataType=MICROSAT\n GenotypicData=0\n LocusSeparator=WHITESPACE\n MissingData='?'\n"
       << "[Data]\n [[Samples]]\n";
  // The groups are collected in a stream of their own because they are known in the same loop as
  // the samples, while their section comes after the whole data section.
  structure << "[[Structure]]\n StructureName=\"groups\"\n NbGroups=" << groups << "\n";
  int sample = 0;
  for (int g = 0; g < groups; ++g) {
    structure << " Group={";
    // `sample` counts on across the groups while k starts again at 0. Names therefore restart in
    // each group (a1, a2, a3, b1, ...), but a sample's own allele does not: at the first locus
    // sample 0 has 100 and sample 3 has 100 + 2 (15 mod 6) = 106.
    for (int k = 0; k < perGroup; ++k, ++sample) {
      const std::string name = std::string(1, static_cast<char>('a' + g)) + std::to_string(k + 1);
      structure << " \"" << name << "\"";
      text << " SampleName=\"" << name << "\"\n SampleSize=" << copies << "\n SampleData={\n";
      for (int c = 0; c < copies; ++c) {
        text << "  " << name << "_" << c << " 1";
        for (int l = 0; l < loci; ++l) {
          int allele;
          // Comparing the draw with (g == 0) covers both sides in one line: a draw of 0.3 gives
          // true == true, so 100, in group 0, and true == false, so 102, in group 1. At the other
          // loci x stays in scope down the else chain, so one draw picks the source of the allele:
          // with g = 1 and l = 5, x = 0.1 gives 100 + 2 (7 mod 6) = 102.
          if (planted && l == loci - 1)
            allele = (u() < 0.95) == (g == 0) ? 100 : 102;
          else if (const double x = u(); x < 0.2)
            allele = 100 + 2 * ((g * 2 + l) % 6);
          else if (x < 0.4)
            allele = 100 + 2 * ((sample * 5 + l) % 6);
          else
            allele = 100 + 2 * static_cast<int>(u() * 6);
          text << " " << allele;
        }
        text << "\n";
      }
      text << " }\n";
    }
    structure << " }\n";
  }
  return text.str() + structure.str();
}

// Fixture that gives each project it reads a results folder and an open result document, with
// settings under which the scan can run. The scan tests call open(), change what they want to try,
// take a Before, run the scan, and read what it wrote through document() and result_file().
class OutlierScan : public vs_test::ProjectReadingTest {
protected:
  void SetUp() override {
    ProjectReadingTest::SetUp();
    initialize_velmora_global_objects();
  }
  void TearDown() override {
    // The settings hold a bare pointer to doc_, so the pointer is cleared before the stream is
    // closed. The condition covers a test that ends without having read a project.
    if (reading_) project().runSettings.result_stream = nullptr;
    doc_.close();
    ProjectReadingTest::TearDown();
  }

  // The checks are EXPECT and not ASSERT, since ASSERT returns without a value and does not
  // compile in a function that returns a reference. The settings are filled in here, so a test has
  // to make its own changes after this call or they are overwritten.
  Project& open(const std::string& text) {
    EXPECT_EQ(read_text(text), 1) << log_text();
    EXPECT_EQ(prepare(), 1) << log_text();
    Project& p = project();
    settings& s = p.runSettings;
    // A folder per reading lets a test that loops over cases state that a file is absent without
    // meeting the file of an earlier case. For the same reading the number is cases_ here and
    // cases_ - 1 in project_dir().
    resDir_ = dir_ / ("res" + std::to_string(cases_));
    fs::create_directories(resDir_);
    // An fstream that is still open fails a second open(), so the document of the preceding case
    // is closed first. The trunc flag creates the file when it does not exist yet.
    doc_.close();
    doc_.open(resDir_ / "p.xml", std::ios::in | std::ios::out | std::ios::trunc);
    s.result_stream = &doc_;
    s.result_dir = my_string((resDir_.string() + "/").c_str());
    s.result_file_name = my_string((resDir_ / "p.xml").string().c_str());
    s.tree_script_name = my_string((resDir_ / "p.js").string().c_str());
    // This member is static: the path is shared by all settings objects and stays after the test.
    // The batch line of the scan is compared with it.
    settings::input_file = my_string((resDir_ / "p.vlp").string().c_str());
    s.genotypic_data = p.profile.GenotypicData;
    // The task, both forms of the AMOVA, the conventional FST and the number of permutations are
    // values that Before records: whatever the scan does with them while it runs, it has to leave
    // them as they are set here.
    s.TaskNumber = settings::TASK_AMOVA;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 0;
    s.ComputeConventionalFST = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = 0;
    s.NumPermutationsAMOVA = 0;
    s.PrintDistanceMatrix = s.PrintMinSpannNetworkGlob = 0;
    s.ComputePairwiseFST = s.UnequalPopSizeDiv = s.PrintMissIntermatchs = s.ComputeDeltaMuSqr = 0;
    s.PopSpecificFST = s.PopSpecificFIS = 0;
    s.AllowedLevelOfMissingData = 0.05;
    s.simulation_mode = false;
    s.stop_requested = 0;
    // Sizes that pass the checks of the scan: 20 demes cover the nine samples of the island model
    // as well as the three samples of the largest group, and 4 groups cover the three groups of
    // the structure. The refusal cases then break one condition at a time.
    s.NumberOfSimsForFDist2 = 300;
    s.NumberOfDemesForFDist2 = 20;
    s.NumberOfGroupsForFDist2 = 4;
    s.UseSimFileForFDist2 = 0;
    s.SimFileNameForFDist2 = "";
    s.TargetHetLowBound = 0.0;
    s.TargetHetHighBound = 1.0;
    s.UseHierarchicalIslandModel = 0;
    return p;
  }
  std::string document() {
    // The file is read back through a second stream, which would miss whatever is still in the
    // buffer of doc_.
    doc_.flush();
    return ::read_text((resDir_ / "p.xml").string());
  }
  std::string result_file(const std::string& name) const { return ::read_text((resDir_ / name).string()); }
  fs::path project_dir() const { return dir_ / ("case" + std::to_string(cases_ - 1)); }

  fs::path resDir_;
  std::fstream doc_;
};

// What the scan must give back, taken before it runs.
struct Before {
  // The pointers are kept to be compared and are not followed later. Comparing addresses is
  // stricter than comparing contents: an equal copy left in the place of the project's samples or
  // structure would fail.
  explicit Before(Project& p)
      : samples(p.samples.get()),
        structure(p.structure.get()),
        task(p.runSettings.TaskNumber),
        hapl(p.runSettings.HaplAMOVA),
        lbl(p.runSettings.LocByLocAMOVA),
        perms(p.runSettings.NumPermutationsAMOVA),
        conventional(p.runSettings.ComputeConventionalFST),
        high(p.runSettings.TargetHetHighBound),
        current(p.runSettings.current_samples),
        result(p.runSettings.result_stream),
        log(_AOS_),
        echo(E.resultEcho),
        genotypic(p.samples->profile.GenotypicData),
        listSize(p.haplotypeList.count()),
        firstDefinition(p.haplotypeList[0]) {
    // The alleles of all loci go into one flat list. expect_restored() walks it with a single
    // running index, so both loops must visit loci and alleles in the same order.
    for (int l = 0; l < p.alleleDB.num_loci(); ++l) {
      const TLocus& locus = *p.alleleDB.locus_at(l);
      fst.push_back(locus.fst);
      het.push_back(locus.hetWithin);
      for (long a = 0; a < locus.alleles.count(); ++a) alleles.push_back(locus.alleles[a]);
    }
  }
  // Compares the project with the snapshot, `where` naming the case in a failure. Doubles are
  // compared exactly, so a value computed anew and off in its last bit fails. simulation_mode,
  // htmlOutput and the global allele database are not in the snapshot: they must be off, on and
  // empty after each run.
  void expect_restored(Project& p, const std::string& where) const {
    const settings& s = p.runSettings;
    EXPECT_EQ(p.samples.get(), samples) << where;
    EXPECT_EQ(p.structure.get(), structure) << where;
    EXPECT_EQ(s.TaskNumber, task) << where;
    EXPECT_EQ(s.HaplAMOVA, hapl) << where;
    EXPECT_EQ(s.LocByLocAMOVA, lbl) << where;
    EXPECT_EQ(s.NumPermutationsAMOVA, perms) << where;
    EXPECT_EQ(s.ComputeConventionalFST, conventional) << where;
    EXPECT_EQ(s.TargetHetHighBound, high) << where;
    EXPECT_EQ(s.current_samples, current) << where;
    EXPECT_EQ(s.result_stream, result) << where;
    EXPECT_EQ(_AOS_, log) << where;
    EXPECT_EQ(E.resultEcho, echo) << where;
    EXPECT_FALSE(s.simulation_mode) << where;
    EXPECT_TRUE(htmlOutput) << where;
    EXPECT_EQ(p.samples->profile.GenotypicData, genotypic) << where;
    EXPECT_EQ(PopGenetics::globalAllelicDB.num_loci(), 0) << where;
    // The records the samples point at are the same, with their values.
    ASSERT_EQ(p.haplotypeList.count(), listSize) << where;
    EXPECT_EQ(p.haplotypeList[0], firstDefinition) << where;
    std::size_t next = 0;
    // A different number of loci ends this function before fst and het are indexed past their
    // ends. ASSERT returns only from here, so the calling test goes on with its own checks.
    ASSERT_EQ(p.alleleDB.num_loci(), static_cast<int>(fst.size())) << where;
    for (int l = 0; l < p.alleleDB.num_loci(); ++l) {
      const TLocus& locus = *p.alleleDB.locus_at(l);
      EXPECT_EQ(locus.fst, fst[static_cast<std::size_t>(l)]) << where;
      EXPECT_EQ(locus.hetWithin, het[static_cast<std::size_t>(l)]) << where;
      for (long a = 0; a < locus.alleles.count(); ++a) EXPECT_EQ(locus.alleles[a], alleles[next++]) << where;
    }
  }
  Samples* samples;
  Structure* structure;
  long task;
  int hapl, lbl;
  long perms;
  int conventional;
  double high;
  Samples* current;
  std::ostream* result;
  std::ostream* log;
  std::ostream* echo;
  int genotypic;
  int listSize;
  HaploDef* firstDefinition;
  std::vector<double> fst, het;
  std::vector<TAllele*> alleles;
};

TEST_F(OutlierScan, PlantedOutlierIsFoundWithTablesSideFilesAndBatchLine) {
  Project& p = open(microsat_project(3, 3, 14, 12, true, -41));
  const Before before(p);
  const fs::path batch = dir_ / "selectionDetection.sum";
  // The batch line goes through a global stream and a global switch. Both are put back before the
  // first check, so that later tests do not write to this file. The reset() also closes the
  // stream, without which its buffered line could be missing when the file is read below.
  ofs_selection_res = std::make_unique<std::ofstream>(batch);
  const int savedSwitch = _DETECT_SELECTION_;
  _DETECT_SELECTION_ = 1;
  // Restarts the sequence, so that the simulated loci do not depend on how many draws the project
  // text took. The statistical bounds below are thus checked on one fixed set of simulations.
  long seed = -43;
  ran3(&seed);
  p.detectSelectedLociFromFSTHetComparison(false);
  ofs_selection_res.reset();
  _DETECT_SELECTION_ = savedSwitch;
  before.expect_restored(p, "normal end");

  const std::string doc = document();
  // The groups merged into one: group a in order, b and c from last to first.
  EXPECT_TRUE(has(doc, "-------------------------\nTested Genetic Structure:\n-------------------------\n\n"
                       "No. of groups : 1\n\n"))
      << doc;
  EXPECT_TRUE(has(doc, "Group={\n\t\t\"a1\"\n\t\t\"a2\"\n\t\t\"a3\"\n\t\t\"b3\"\n\t\t\"b2\"\n\t\t\"b1\"\n\t\t\"c3\"\n\t\t\"c2\"\n"
                       "\t\t\"c1\"\n\t\t}\n"))
      << doc;
  // The merge stays in the project's own structure: the pointer is still the one Before took, but
  // the object now counts one group instead of three.
  EXPECT_EQ(p.structure->nbGroups, 1);
  EXPECT_TRUE(has(doc, "Finite island model:\n--------------------\nNo. of simulated demes:             20\n"
                       "No. of coalescent simulations performed:      300\n\n"));
  EXPECT_TRUE(has(doc, "FST null distribution quantiles"));
  EXPECT_TRUE(has(doc, "These files can be used to produce graphical representations of observed  vs. simulated data\n"));
  EXPECT_TRUE(has(doc, "<detSel_FStat_Pval")) << "XML elements";

  const std::vector<std::string> sims = lines_of(result_file("fdist2_simOut.txt"));
  // The header and at least 259 rows: the test does not ask for a row from each of the 300
  // simulations.
  ASSERT_GE(sims.size(), 260U);
  EXPECT_EQ(sims[0].rfind("FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = ", 0), 0U);
  // The target is the number after the last '=' of the header; std::stod skips the blank in front
  // of it.
  const double targetFst = std::stod(sims[0].substr(sims[0].rfind('=') + 1));
  // Low-heterozygosity loci (target below 0.3, polymorphic) centre on the
  // target FST, as the observed mean does: weighted by their heterozygosity.
  std::vector<std::pair<double, double>> low;  // FST, weight
  for (std::size_t i = 1; i < sims.size(); ++i) {
    double fst, target, hbp, hw;
    long mutations;
    std::istringstream row(sims[i]);
    ASSERT_TRUE(row >> fst >> target >> hbp >> hw >> mutations) << sims[i];
    EXPECT_GE(target, 0.0);
    EXPECT_LE(target, 1.0);
    if (target < 0.3 && hbp > 0.0) low.emplace_back(fst, hbp);
  }
  // Weighted mean and its standard error, sqrt(sum of w^2 (f - mean)^2) / sum of w. With FSTs 0.1
  // and 0.3 of weights 1 and 3 the mean is (0.1 + 0.9) / 4 = 0.25, the spread 0.0225 + 9 x 0.0025
  // = 0.045 and the standard error 0.212 / 4 = 0.053.
  double sw = 0.0, swf = 0.0;
  for (const auto& [f, w] : low) sw += w, swf += w * f;
  const double mean = swf / sw;
  double spread = 0.0;
  for (const auto& [f, w] : low) spread += w * w * (f - mean) * (f - mean);
  const double se = std::sqrt(spread) / sw;
  // An empty list would have made the mean 0/0, and a handful of loci gives a poor standard error,
  // so the test stops here before it uses either in the comparison.
  ASSERT_GE(low.size(), 30U);
  EXPECT_NEAR(mean, targetFst, 4 * se) << low.size() << " loci, s.e. " << se;

  const std::vector<std::string> obs = lines_of(result_file("fdist2_ObsOut.txt"));
  // The header and one row per locus, in the order of the loci, so row 12 is the planted one.
  ASSERT_EQ(obs.size(), 13U);
  EXPECT_EQ(obs[0],
            "Locus\tObs. Het. BP\tObs FST\tFST P-value\t1-FST quantile\t(if P-value=2 -> uncomputed value because "
            "Obs.Het.BP is out of simulated bounds)");
  std::istringstream last(obs[12]);
  int locus;
  double hbp, fst, pvalue, quantile;
  ASSERT_TRUE(last >> locus >> hbp >> fst >> pvalue >> quantile) << obs[12];
  EXPECT_EQ(locus, 12);
  EXPECT_GT(fst, 0.5);
  EXPECT_LT(pvalue, 0.01);
  // Upper tail: no simulated FST near the planted one.
  EXPECT_GE(quantile, 0.0);
  EXPECT_LT(quantile, 0.01);

  // Ordinary mode: a simulated project without samples, next to the copy.
  EXPECT_TRUE(fs::exists(resDir_ / "p_sim1.vlp"));
  EXPECT_FALSE(fs::exists(resDir_ / "sims.vlb"));

  const std::vector<std::string> line = lines_of(::read_text(batch.string()));
  ASSERT_EQ(line.size(), 1U);
  std::istringstream fields(line[0]);
  std::string path;
  long numSims, tested, counts[10];
  // The path is read up to its tab, since it may hold blanks; the numbers after it can then be
  // read with >>.
  std::getline(fields, path, '\t');
  EXPECT_EQ(path, settings::input_file.str());
  ASSERT_TRUE(fields >> numSims >> tested);
  for (long& c : counts) ASSERT_TRUE(fields >> c);
  EXPECT_EQ(numSims, 300);
  // One of the twelve loci may go untested. Of the ten counts that follow, the eighth is the one
  // that must include the planted locus.
  EXPECT_GE(tested, 11);
  EXPECT_GE(counts[7], 1) << "the planted locus among the high-FST loci at 0.01";
}

TEST_F(OutlierScan, MeanHeterozygositiesByHand) {
  // Locus 1: a (n 4) 100 100 102 104, b (n 2) 100 100, c (n 2) 100 102.
  // Expected heterozygosities 4/3 (1 - 6/16) = 5/6, 0, 2 (1 - 1/2) = 1;
  // weighted mean (4 x 5/6 + 0 + 2 x 1) / 8 = 2/3. Locus 2: a single allele.
  const std::string text =
      "[Profile]\n NbSamples=3\n DataType=MICROSAT\n GenotypicData=0\n LocusSeparator=WHITESPACE\n"
      " MissingData='?'\n[Data]\n [[Samples]]\n"
      " SampleName=\"a\"\n SampleSize=4\n SampleData={\n a1 2 100 7\n a2 1 102 7\n a3 1 104 7\n }\n"
      " SampleName=\"b\"\n SampleSize=2\n SampleData={\n b1 2 100 7\n }\n"
      " SampleName=\"c\"\n SampleSize=2\n SampleData={\n c1 1 100 7\n c2 1 102 7\n }\n"
      "[[Structure]]\n StructureName=\"two\"\n NbGroups=2\n Group={\"a\" \"b\"}\n Group={\"c\"}\n";
  Project& p = open(text);
  // The frequency vectors get their sizes here, three samples and two groups, because the test
  // calls the computation directly and not through the scan.
  p.alleleDB.create_pop_freq_vector(3);
  p.alleleDB.create_group_freq_vector(2);
  p.computeMeanHeterozygosityOverSamplesInStructure(*p.samples, *p.structure);
  ASSERT_EQ(p.alleleDB.num_loci(), 2);
  // 2/3 has no exact binary form, hence the tolerance. A locus with a single allele has to give
  // exactly 0.
  EXPECT_NEAR(p.alleleDB.locus_at(0)->hetWithin, 2.0 / 3, 1e-12);
  EXPECT_EQ(p.alleleDB.locus_at(1)->hetWithin, 0.0);
  // Allele 100 in group 1: (4 x 1/2 + 2 x 1) / 6 = 2/3; in group 2: 1/2.
  const TAllele* a100 = p.alleleDB(0, my_string("100"));
  ASSERT_NE(a100, nullptr);
  ASSERT_EQ(a100->groupFreq.size(), 2U);
  EXPECT_NEAR(a100->groupFreq[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(a100->groupFreq[1], 0.5, 1e-12);
  // The walk over pairs of samples changes nothing.
  p.computeAverageGeneDiversityBetweensamples();
  EXPECT_NEAR(p.alleleDB.locus_at(0)->hetWithin, 2.0 / 3, 1e-12);
}

TEST_F(OutlierScan, EveryEarlyWayOutWritesItsLinesAndGivesTheProjectBack) {
  struct Case {
    const char* what;
    // The number of loci goes up to 10 in the cases that have to get past the first refusal, which
    // turns away fewer than 10.
    int loci;
    bool hierarchical;
    std::string paramFile;
    void (*change)(settings&);
    const char* line;  // in the log and the document; empty: nothing expected
  };
  auto none = [](settings&) {};
  // Each case breaks one condition and leaves the others valid, so the expected line can only come
  // from its own check. The parameter texts hold a name and then the files, loci, groups, demes,
  // FSC and FCT, each after a line that is blank here.
  const Case cases[] = {
      {"nine loci", 9, false, "", none, "\tThe input file contains information on only 9 loci!\n"},
      {"stop flag", 10, false, "", [](settings& s) { s.stop_requested = 1; }, ""},
      {"no simulation", 10, false, "", [](settings& s) { s.NumberOfSimsForFDist2 = 0; },
       "\tThe number of coalescent simulations (0) must be at least 1\n"},
      {"demes below the largest group", 10, true, "", [](settings& s) { s.NumberOfDemesForFDist2 = 2; },
       "\tThe number of simulated demes per group (2) is below the number of samples of the largest group (3)\n"},
      {"island without demes", 10, false, "", [](settings& s) { s.NumberOfDemesForFDist2 = 0; },
       "\tThe number of simulated demes (0) is below the number of samples (9)\n"},
      {"target heterozygosity above 1", 10, false, "", [](settings& s) { s.TargetHetHighBound = 1.5; },
       "\tThe bounds of the target heterozygosity (0, 1.5) are not within [0..1]\n"},
      {"negative target heterozygosity", 10, true, "", [](settings& s) { s.TargetHetLowBound = -0.1; },
       "\tThe bounds of the target heterozygosity (-0.1, 1) are not within [0..1]\n"},
      {"demes of the parameter file beyond memory", 10, true, "s\n\n1\n\n5\n\n4\n\n99999999999\n\n0.1\n\n0.1\n",
       none, "\tThe number of simulated demes (99999999999 per group x 4 groups) exceeds the limit of 1048576 demes\n"},
      {"FSC outside ]0, 1[", 10, true, "s\n\n1\n\n5\n\n4\n\n5\n\n1.5\n\n0.1\n", none,
       "\tThe FSC of the scan parameters (1.5) is not within ]0..1[\n"},
      {"fewer groups than the structure", 10, true, "s\n\n1\n\n5\n\n2\n\n5\n\n0.1\n\n0.1\n", none,
       "\tThe number of simulated groups (2) is below the number of groups of the structure (3)\n"},
      {"negative loci per file", 10, true, "s\n\n1\n\n-3\n\n4\n\n5\n\n0.1\n\n0.1\n", none,
       "\tThe number of loci per simulated project file (-3) must be at least 1\n"},
      // Migration rates far above 1: no genealogy can be built.
      {"failed simulation", 10, true, "s\n\n2\n\n5\n\n4\n\n5\n\n0.000001\n\n0.0000001\n", none,
       "\tCoalescent simulation 1 failed: the detection of loci under selection is stopped, no p-value is "
       "computed\n"},
  };
  for (const Case& c : cases) {
    Project& p = open(microsat_project(3, 3, 6, c.loci, false, -51));
    // Written after open(), since the folder of the project depends on the reading just made. The
    // unnamed stream is closed at the end of the statement, so the file is complete before the
    // scan looks for it.
    if (!c.paramFile.empty()) {
      std::ofstream(project_dir() / "simParamFile.txt") << c.paramFile;
    }
    c.change(p.runSettings);
    // Taken after the change, as some cases alter a recorded value: with TargetHetHighBound = 1.5
    // the scan has to leave 1.5, not the 1.0 set by open().
    const Before before(p);
    p.detectSelectedLociFromFSTHetComparison(c.hierarchical);
    // The flag is an input of the stop case and would otherwise stay raised.
    p.runSettings.stop_requested = 0;
    before.expect_restored(p, c.what);
    const std::string doc = document();
    if (*c.line) {
      EXPECT_TRUE(has(doc, c.line)) << c.what << "\n" << doc;
      // The log is not emptied between cases, which does no harm here because each case expects a
      // line of its own.
      EXPECT_TRUE(log_has(c.line)) << c.what;
    }
    EXPECT_FALSE(has(doc, "Tested Genetic Structure")) << c.what;
    EXPECT_FALSE(fs::exists(resDir_ / "fdist2_ObsOut.txt")) << c.what;
    EXPECT_FALSE(fs::exists(resDir_ / "p_sim1.vlp")) << c.what;
  }
  // The nine-locus refusal holds its second line and nothing else.
  EXPECT_TRUE(log_has("\tDetecting outlier loci is not possible when fewer than 10 loci are available\n"));
}

// Four samples of 4 copies in two groups, 10 loci; a sample's copies carry
// allele base + 2 ((copy + locus) mod 2), base 100 or 104 by sample.
std::string four_samples(const int base[4]) {
  std::string text =
      "[Profile]\n NbSamples=4\n DataType=MICROSAT\n GenotypicData=0\n LocusSeparator=WHITESPACE\n"
      " MissingData='?'\n[Data]\n [[Samples]]\n";
  const char* names[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    text += std::string(" SampleName=\"") + names[i] + "\"\n SampleSize=4\n SampleData={\n";
    for (int c = 0; c < 4; ++c) {
      text += std::string("  ") + names[i] + std::to_string(c) + " 1";
      // At each locus two of the four copies get the base and two the base + 2: with base 100,
      // copies 0 to 3 carry 100, 102, 100, 102 at locus 0 and 102, 100, 102, 100 at locus 1.
      // Samples with the same base thus have identical allele frequencies at all ten loci.
      for (int l = 0; l < 10; ++l) text += " " + std::to_string(base[i] + 2 * ((c + l) % 2));
      text += "\n";
    }
    text += " }\n";
  }
  return text + "[[Structure]]\n StructureName=\"two\"\n NbGroups=2\n Group={\"a\" \"b\"}\n Group={\"c\" \"d\"}\n";
}

// Counts of the parameter file past what int holds (they wrapped to
// 1,215,752,191 files, to a negative count and to 1 locus): refused by their
// whole value with WARNING 202 before anything is simulated or written.
TEST_F(OutlierScan, ParameterFileCountsAreRefusedByTheirWholeValue) {
  struct Case {
    const char* files;
    const char* loci;
    const char* line;
  };
  const Case cases[] = {
      {"99999999999", "5", "\tThe number of simulated project files (99999999999) exceeds the limit of 10000\n"},
      {"3000000000", "5", "\tThe number of simulated project files (3000000000) exceeds the limit of 10000\n"},
      {"2", "4294967297",
       "\tThe number of loci per simulated project file (4294967297) exceeds the limit of 100000\n"},
  };
  const std::string warning = "from function \"Project::detectSelectedLociFromFSTHetComparison()\" : " +
                              E.message_text(202).str() + "\n";
  // The log grows over the cases, so the warning must stand in it once after the first case, twice
  // after the second and three times after the third. This catches a missing warning as well as a
  // repeated one.
  std::size_t reported = 0;
  for (const Case& c : cases) {
    Project& p = open(microsat_project(3, 3, 6, 10, false, -51));
    std::ofstream(project_dir() / "simParamFile.txt")
        << "s\n\n" << c.files << "\n\n" << c.loci << "\n\n4\n\n5\n\n0.1\n\n0.05\n";
    const Before before(p);
    p.detectSelectedLociFromFSTHetComparison(true);
    before.expect_restored(p, c.line);
    EXPECT_TRUE(has(document(), c.line)) << c.line;
    EXPECT_TRUE(log_has(std::string(c.line) + "\tCoalescent simulations cannot be performed\n")) << c.line;
    const std::string log = log_text();
    std::size_t count = 0;
    for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++count;
    EXPECT_EQ(count, ++reported) << c.line;
    // No simulated project, no list of them, no side file of the simulations.
    for (const auto& entry : fs::directory_iterator(resDir_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "p.xml" || name == "p.js") << name << ": " << c.line;
    }
  }
}

TEST_F(OutlierScan, InvalidMeanFStatisticsAreRefused) {
  const char* lines =
      "\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot be performed.\n"
      "Perform a simple AMOVA to check that all F-statistics are within the interval ]0..1[\n";
  struct Case {
    const char* what;
    int base[4];
    bool hierarchical;
  };
  // Identical samples: FST below 0. Groups that differ with identical
  // samples within them: FSC below 0, so FCT above FST, and no hierarchical
  // genealogy can be built.
  const Case cases[] = {{"no differentiation", {100, 100, 100, 100}, false},
                        {"FCT above FST", {100, 100, 104, 104}, true}};
  // The second case needs the hierarchical model: its samples are identical within groups and
  // share no allele between them, 100 and 102 against 104 and 106.
  for (const Case& c : cases) {
    Project& p = open(four_samples(c.base));
    const Before before(p);
    p.detectSelectedLociFromFSTHetComparison(c.hierarchical);
    before.expect_restored(p, c.what);
    EXPECT_TRUE(has(document(), lines)) << c.what << "\n" << document();
  }
  EXPECT_TRUE(log_has("\tObserved F-statistics lead to invalid migration rates."));
}

TEST_F(OutlierScan, ParameterFileModeWritesProjectsThatReadBack) {
  // Two files of 12 loci, 3 groups of 3 demes, FSC 0.1, FCT 0.05.
  Project& p = open(microsat_project(3, 3, 6, 10, false, -61));
  // Each value follows a line that only labels it; the labels here show the order that the other
  // parameter texts leave blank.
  std::ofstream(project_dir() / "simParamFile.txt") << "sim\n#files\n2\n#loci\n12\n#groups\n3\n#demes\n3\n#FSC\n0.1\n"
                                                       "#FCT\n0.05\n";
  const Before before(p);
  long seed = -63;
  ran3(&seed);
  p.detectSelectedLociFromFSTHetComparison(true);
  before.expect_restored(p, "parameter file");
  EXPECT_EQ(result_file("sims.vlb"), "_sim1.vlp\n_sim2.vlp\n");
  EXPECT_FALSE(fs::exists(resDir_ / "fdist2_ObsOut.txt"));
  EXPECT_FALSE(has(document(), "Tested Genetic Structure"));
  for (int file = 1; file <= 2; ++file) {
    const std::string written = result_file("p_sim" + std::to_string(file) + ".vlp");
    // A reading of its own, so that the project under test stays in place while the written files
    // are read.
    vs_test::ProjectReading back;
    ASSERT_EQ(back.read((resDir_ / ("p_sim" + std::to_string(file) + ".vlp")).string()), 1) << written;
    const Samples& read = *back.project->samples;
    // Three groups of three demes, one sample per deme.
    ASSERT_EQ(read.count(), 9) << written;
    EXPECT_EQ(back.project->structure->nbGroups, 3);
    // Haploid copies pair into individuals of two copies, 12 loci each.
    ASSERT_GT(read[0]->haplotypes.count() + read[0]->phenotypes.count(), 0);
  }
}

TEST_F(OutlierScan, EarlierSimulationsAndLociOutsideTheSimulatedRange) {
  // The neutral loci lie near Hbp 0.84, the planted one near 0.5. The
  // earlier simulations cover 0.45 to 0.55 only, with FSTs 0.48 or more
  // below the planted locus: its tail is exactly 0 with simulations in the
  // bandwidth (1e-7); the others have none within 0.04 (2, uncomputed).
  Project& p = open(microsat_project(3, 3, 20, 12, true, -41));
  std::ofstream earlier(dir_ / "earlier.txt");
  earlier << "FST\tTarget Het.\tMeanHetBP\n";
  // Rows j = 0 to 20 put the heterozygosity at 0.45, 0.455, ... 0.55, all with FST -0.3.
  for (int j = 0; j <= 20; ++j) earlier << -0.3 << "\t0.5\t" << 0.45 + 0.005 * j << "\t0.4\t3\n";
  earlier << "0.1\t0.5\n";  // incomplete: the reading stops
  // Closing writes out the buffer; the scan opens the file by its name and would otherwise read
  // only a part of it.
  earlier.close();
  settings& s = p.runSettings;
  s.UseSimFileForFDist2 = 1;
  s.SimFileNameForFDist2 = my_string((dir_ / "earlier.txt").string().c_str());
  const Before before(p);
  p.detectSelectedLociFromFSTHetComparison(false);
  before.expect_restored(p, "earlier simulations");
  const std::vector<std::string> obs = lines_of(result_file("fdist2_ObsOut.txt"));
  ASSERT_EQ(obs.size(), 13U);
  // The value 2 marks a locus outside the simulated range, as the header of the table says. The
  // eleven neutral loci must all end with it.
  for (int l = 1; l <= 11; ++l) EXPECT_EQ(obs[l].substr(obs[l].rfind('\t')), "\t2") << obs[l];
  std::istringstream last(obs[12]);
  int locus;
  double hbp, fst, pvalue;
  ASSERT_TRUE(last >> locus >> hbp >> fst >> pvalue);
  EXPECT_GT(hbp, 0.45);
  EXPECT_LT(hbp, 0.55);
  // An empty tail is written as exactly 1e-7 and not as 0, so the comparison needs no tolerance.
  EXPECT_EQ(pvalue, 1e-7);
  // Only the header: nothing was simulated.
  EXPECT_EQ(lines_of(result_file("fdist2_simOut.txt")).size(), 1U);
  EXPECT_TRUE(has(document(), "                   2")) << document();
}

}  // namespace
