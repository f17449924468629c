// The genetic-structure section of a pass: the distance matrix between the
// haplotype definitions with its report on usable loci, the global AMOVA's
// preparation and batch line, and the section's messages.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "driver/project.h"
#include "driver/project_structure.h"
#include "input/alldb.h"
#include "population/haplclasses.h"
#include "stats/nucdist.h"
#include "support/project_reading.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Three sequences of 10 sites: h2 differs from h1 by one transition (A-G),
// h3 from h1 by two transversions (A-C, A-T), h3 from h2 by two
// transversions (A-C, G-T).
const char* const kThreeSequences =
    "[Profile]\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n"
    "[Data]\n [[Samples]]\n SampleName=\"north\"\n SampleSize=3\n SampleData={\n h1 2 AAAAAAAAAA\n"
    " h2 1 AAAAAAAAAG\n }\n SampleName=\"south\"\n SampleSize=2\n SampleData={\n h3 2 AAAAAAAACT\n }\n"
    "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"north\" \"south\"}\n";

class ProjectStructure : public vs_test::ProjectReadingTest {
protected:
  void SetUp() override {
    ProjectReadingTest::SetUp();
    xmlOutput = false;
    // The method names of the reports.
    initialize_velmora_global_objects();
  }
  void TearDown() override {
    if (reading_) project().runSettings.result_stream = nullptr;
    doc_.close();
    xmlOutput = true;
    ProjectReadingTest::TearDown();
  }

  // Reads and prepares `text`; the result document and the run's names in
  // the temporary folder, every structure task off.
  Project& open(const std::string& text) {
    EXPECT_EQ(read_text(text), 1) << log_text();
    EXPECT_EQ(prepare(), 1) << log_text();
    settings& s = project().runSettings;
    docPath_ = dir_ / "res" / "proj.htm";
    fs::create_directories(docPath_.parent_path());
    doc_.open(docPath_, std::ios::in | std::ios::out | std::ios::trunc);
    s.result_stream = &doc_;
    s.result_file_name = my_string(docPath_.string().c_str());
    s.tree_script_name = my_string((dir_ / "res" / "proj.js").string().c_str());
    s.run_stamp = "13/12/26 at 14:25:40";
    s.TaskNumber = 0;
    s.HaplAMOVA = s.LocByLocAMOVA = 0;
    s.ComputeConventionalFST = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = 0;
    s.GammaAValueAMOVA = 0.0;
    s.PrintDistanceMatrix = s.PrintMinSpannNetworkGlob = 0;
    s.ComputePairwiseFST = s.UnequalPopSizeDiv = s.PrintMissIntermatchs = s.ComputeDeltaMuSqr = 0;
    s.AllowedLevelOfMissingData = 0.0;
    s.simulation_mode = false;
    return project();
  }
  std::string document() {
    doc_.flush();
    return ::read_text(docPath_.string());
  }

  fs::path docPath_;
  std::fstream doc_;
};

TEST_F(ProjectStructure, DistancesBetweenDefinitionsByMethod) {
  struct Case {
    int method;
    double d21, d31, d32;
  };
  // Per-site distances scaled to the 10 sites of the sequences.
  const Case cases[] = {
      {0, 1.0, 2.0, 2.0},
      // Jukes and Cantor: -3/4 ln(1 - 4p/3) x 10, p = 0.1 and 0.2
      {1, 1.0732563273050497, 2.326161962278796, 2.326161962278796},
      // Kimura 2P: (1/2 ln(1/(1-2P-Q)) + 1/4 ln(1/(1-2Q))) x 10; P = 0.1, Q = 0
      // for h1-h2, P = 0, Q = 0.2 for the others
      {2, 1.1157177565710488, 2.3927818159860257, 2.3927818159860257},
  };
  for (const Case& c : cases) {
    Project& p = open(kThreeSequences);
    ASSERT_EQ(p.calc_dist_matrix(c.method, 0.0), 1) << c.method << log_text();
    const TriMat& m = p.userDistMat.matrix;
    EXPECT_EQ(p.userDistMat.MatrixSize, 3);
    EXPECT_EQ(m.uniform, 0);
    EXPECT_NEAR(m(1, 0), c.d21, 1e-9) << c.method;
    EXPECT_NEAR(m(2, 0), c.d31, 1e-9) << c.method;
    EXPECT_NEAR(m(2, 1), c.d32, 1e-9) << c.method;
    EXPECT_EQ(m(1, 1), 0.0);
    EXPECT_EQ(p.distMatComputed, 1);
    // The settings the working sample used are the run's again.
    EXPECT_EQ(p.runSettings.DistanceMethodAMOVA, 0);
    EXPECT_EQ(p.runSettings.TaskNumber, 0);
    p.runSettings.result_stream = nullptr;
    doc_.close();
  }
}

TEST_F(ProjectStructure, UsableLociReportAndMissingDataFile) {
  // 20 sites; h3 misses sites 3, 8, 17 and 20, so with no missing data
  // allowed 16 sites are usable.
  const std::string text =
      "[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n"
      "[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=4\n SampleData={\n h1 2 ACGTACGTACGTACGTACGT\n"
      " h2 1 ACGTACGTACGTACGTACGA\n h3 1 AC?TACG?ACGTACGT?CG?\n }\n";
  Project& p = open(text);
  p.runSettings.TaskNumber = settings::TASK_PAIRWISE_FST;
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1) << log_text();
  const std::string report = document();
  EXPECT_NE(report.find("\nNumber of usable loci for distance computation : 16"
                        "\nAllowed level of missing data                  : 0"
                        "\n\nList of usable loci :\n---------------------\n"
                        "   1     2     4     5     6     7     9    10    11    12    13    14    15    16    18  \n"
                        "  19  "
                        "\n\nList of loci with too much missing data :\n-----------------------------------------\n\n"
                        "   3     8    17    20  \n\n"),
            std::string::npos)
      << report;
  std::string expected = "Locus#\tFreq. missing data\n";
  for (int l = 1; l <= 20; ++l)
    expected += std::to_string(l) + "\t" + (l == 3 || l == 8 || l == 17 || l == 20 ? "0.25" : "0") + "\n";
  EXPECT_EQ(::read_text((dir_ / "res" / "MissDataPerLocus.txt").string()), expected);

  // No unusable locus: "NONE"; and the list form of the call writes nothing.
  p.runSettings.result_stream = nullptr;
  doc_.close();
  Project& q = open(kThreeSequences);
  q.runSettings.TaskNumber = settings::TASK_PAIRWISE_FST;
  ASSERT_EQ(q.calc_dist_matrix(q.haplotypeList, 0, 0.0), 1);
  EXPECT_EQ(document(), "");
  ASSERT_EQ(q.calc_dist_matrix(0, 0.0), 1);
  EXPECT_NE(document().find("-----------------------------------------\n\nNONE\n\n"), std::string::npos) << document();
}

TEST_F(ProjectStructure, ConventionalMatrixStaysUniformWithoutReport) {
  // Frequency data: one 0/1 matrix of any size.
  const std::string text =
      "[Profile]\n NbSamples=2\n DataType=FREQUENCY\n GenotypicData=0\n Frequency=ABS\n"
      "[Data]\n [[HaplotypeDefinition]]\n HaplListName=\"f\"\n HaplList={\n f1\n f2\n f3\n }\n"
      " [[Samples]]\n SampleName=\"a\"\n SampleSize=5\n SampleData={\n f1 2\n f3 3\n }\n"
      " SampleName=\"b\"\n SampleSize=2\n SampleData={\n f2 2\n }\n";
  Project& p = open(text);
  p.runSettings.TaskNumber = settings::TASK_PAIRWISE_FST;
  p.runSettings.ComputeConventionalFST = 1;
  fs::remove(dir_ / "res" / "MissDataPerLocus.txt");
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1) << log_text();
  EXPECT_EQ(p.userDistMat.matrix.uniform, 1);
  EXPECT_EQ(p.userDistMat.MatrixSize, 3);
  EXPECT_EQ(p.userDistMat.matrix(0, 2), 1.0);
  EXPECT_EQ(p.userDistMat.matrix(2, 2), 0.0);
  EXPECT_EQ(document().find("usable loci"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "res" / "MissDataPerLocus.txt"));
}

TEST_F(ProjectStructure, FailedMatrixSkipsTheAnalysesThatWouldReadIt) {
  // Two sequences differing at 3 of 4 sites: too divergent for Jukes and
  // Cantor.
  const std::string text =
      "[Profile]\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
      "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=1\n SampleData={\n h1 1 ACGT\n }\n"
      " SampleName=\"b\"\n SampleSize=1\n SampleData={\n h2 1 CATT\n }\n"
      "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n";
  Project& p = open(text);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.HaplAMOVA = 1;
  s.DistanceMethodAMOVA = 1;
  p.userDistMat.matrix.create(1);
  p.userDistMat.MatrixSize = 1;
  p.GenStructCalculations(doc_);
  EXPECT_TRUE(logged("PopulDNA::jk_dist()", 162)) << log_text();
  EXPECT_TRUE(logged("Project::calc_dist_matrix()", 136));
  EXPECT_TRUE(log_has("No distance matrix between haplotypes: AMOVA and pairwise comparisons skipped"));
  EXPECT_FALSE(log_has("Computing F statistics"));
  EXPECT_EQ(p.userDistMat.MatrixSize, 1);
  EXPECT_NE(document().find("== GENETIC STRUCTURE ANALYSIS"), std::string::npos);
}

TEST_F(ProjectStructure, UnknownPhaseWithConventionalFst) {
  const std::string text =
      "[Profile]\n NbSamples=2\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=0\n LocusSeparator=WHITESPACE\n"
      "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n i1 1 1 2\n 2 2\n i2 1 1 1\n 2 1\n }\n"
      " SampleName=\"b\"\n SampleSize=1\n SampleData={\n i3 1 2 2\n 1 1\n }\n"
      "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n";
  Project& p = open(text);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA | settings::TASK_PAIRWISE_FST | settings::TASK_EXACT_DIFFERENTIATION;
  s.HaplAMOVA = 1;
  s.ComputeConventionalFST = 1;
  s.NumPermutPopDiff = 1000;
  s.NumDememoPopDiff = 100;
  s.PrecProbPopDiff = 0.0;
  s.PrintHistoPopDiff = 0;
  p.gametesBuilt = 0;
  p.GenStructCalculations(doc_);
  const char* const message =
      "\n\nThe computation of AMOVA with the option \"CONVENTIONAL FST\" is"
      "\nnot possible with unknown gametic phase data.\n"
      "SKIPPING COMPUTATION OF GENETIC STRUCTURE\n\n";
  EXPECT_NE(document().find(message), std::string::npos) << document();
  EXPECT_TRUE(log_has(message));
  EXPECT_TRUE(logged("GenStructCalculations()", 202));
  EXPECT_EQ(s.TaskNumber, settings::TASK_EXACT_DIFFERENTIATION);
  EXPECT_EQ(p.gametesBuilt, 1);
  EXPECT_EQ(p.allelesBuilt, 1);
  EXPECT_FALSE(log_has("Computing F statistics"));
  // Three distinct genotypes, one individual each: a (i1, i2) against b
  // (i3). Every table with these margins puts b's individual in one of the
  // three columns, each with probability 1/3, so p = 1; the equal batches of
  // the global test stop it after three batches of 2000.
  const std::string doc = document();
  EXPECT_NE(doc.find("\n== Exact Test of Sample Differentiation Based on Genotype Frequencies\n"), std::string::npos)
      << doc;
  EXPECT_NE(doc.find("Exact P value = 1.00000 +- 0.00000  (6000 Markov steps done)"), std::string::npos) << doc;
  EXPECT_NE(doc.find("           2   1.00000+-0.0000\n"), std::string::npos) << doc;
  // No AMOVA and no pairwise FST: no banner.
  EXPECT_EQ(document().find("GENETIC STRUCTURE ANALYSIS"), std::string::npos);
}

TEST_F(ProjectStructure, BatchLineOfAnAnalysisWithoutDesignIsEnded) {
  // One group holding one haploid sample: no design fits. The project path
  // carries a tab, which becomes a blank.
  const std::string text =
      "[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
      "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n h1 2 ACGT\n }\n"
      "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\"}\n";
  Project& p = open(text);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.HaplAMOVA = 1;
  const my_string savedInput = settings::input_file;
  settings::input_file = "/data/run\t1/p.vlp";
  const fs::path batch = dir_ / "amovares.sum";
  ofs_amova_res = std::make_unique<std::ofstream>(batch);
  const int savedSwitch = _AMOVA_RES_;
  _AMOVA_RES_ = 1;
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1);
  EXPECT_EQ(p.AMOVA(p.userDistMat, p.haplotypeList, *p.samples, *p.structure, p.alleleDB, &p.amovaResults), 1);
  EXPECT_EQ(p.AMOVA(p.userDistMat, p.haplotypeList, *p.samples, *p.structure, p.alleleDB, &p.amovaResults), 1);
  ofs_amova_res.reset();
  _AMOVA_RES_ = savedSwitch;
  settings::input_file = savedInput;
  EXPECT_EQ(::read_text(batch.string()), "/data/run 1/p.vlp\t\n/data/run 1/p.vlp\t\n");
  // The structure and the distance method were printed.
  EXPECT_NE(document().find("\nDistance method: Pairwise difference\n"), std::string::npos) << document();
  EXPECT_EQ((*p.samples)[0]->sampleIndex, 0);
  EXPECT_TRUE((*p.samples)[0]->permCounts.empty());
}

}  // namespace

namespace {

TEST_F(ProjectStructure, PrintedMatrixAndListOfHaplotypes) {
  Project& p = open(kThreeSequences);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.HaplAMOVA = 1;
  s.PrintDistanceMatrix = 1;
  s.DistanceMethodAMOVA = 2;
  ASSERT_EQ(p.calc_dist_matrix(2, 0.0), 1);
  p.print_distance_matrix();
  const std::string d = document();
  const std::string bar75(75, '-');
  EXPECT_NE(d.find(bar75 + "\nMatrix of Euclidian square distances used in the genetic structure section:\n" + bar75 +
                   "\n\n"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("\nEuclidean square distance matrix used for AMOVA computations: "), std::string::npos);
  EXPECT_NE(d.find("     Distance method: Kimura 2P\n\n"), std::string::npos) << d;
  EXPECT_NE(d.find("Ext_Id  \tFreq.\nh1\t2\tAAAAAAAAAA\nh2\t1\tAAAAAAAAAG\nh3\t2\tAAAAAAAACT\n" + std::string(66, '=')),
            std::string::npos)
      << d;
}

TEST_F(ProjectStructure, SpanningNetworkOfAllHaplotypes) {
  // Numbers of differences: d(h1,h2) = 1, d(h1,h3) = d(h2,h3) = 2. The tree
  // is h1-h2 then h1-h3; h3-h2 has the length of the link h1-h3 and stays
  // as an alternative link.
  Project& p = open(kThreeSequences);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.HaplAMOVA = 1;
  s.PrintMinSpannNetworkGlob = 1;
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1);
  p.print_distance_matrix();
  const std::string d = document();
  EXPECT_NE(d.find("MINIMUM SPANNING TREE between        3 OTUs\n"), std::string::npos) << d;
  EXPECT_NE(d.find("   OTU 1     OTU 2    Connection length\n   =====     =====    =================\n"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("      h1        h2             1.00000\n      h1        h3             2.00000\n"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("tree MST_AMOVA_MST = [&amp;U] ((h1:0, h3:2.00000):0, h2:1.00000);\nend;\n"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("\n      h3       h2 (2.00000) \n"), std::string::npos) << d;
  EXPECT_EQ(d.find("not available"), std::string::npos);
}

}  // namespace

namespace {

// Ids and counts of a sample's haplotypes, "id:count" each.
std::string entries_of(const Population& sample) {
  std::string out;
  for (long e = 0; e < sample.haplotypes.count(); ++e)
    out += std::string(sample.haplotypes[e]->def->id.view()) + ":" + std::to_string(sample.haplotypes[e]->count) + " ";
  return out;
}

// The sample's haplotypes as the key counts them: each class under the id
// of its first entry in the sample, with its copies, "id:count" each.
std::string classes_of(const Population& sample) {
  EXPECT_NE(sample.haplotypeClasses, nullptr);
  if (!sample.haplotypeClasses) return {};
  std::vector<const HaploDef*> first, cls;
  std::vector<int> counts;
  for (long e = 0; e < sample.haplotypes.count(); ++e) {
    const HaploDef* def = sample.haplotypes[e]->def;
    const HaploDef* c = sample.haplotypeClasses->class_of(def);
    const auto at = std::find(cls.begin(), cls.end(), c);
    if (at == cls.end()) {
      cls.push_back(c);
      first.push_back(def);
      counts.push_back(sample.haplotypes[e]->count);
    } else {
      counts[static_cast<std::size_t>(at - cls.begin())] += sample.haplotypes[e]->count;
    }
  }
  std::string out;
  for (std::size_t k = 0; k < cls.size(); ++k) out += std::string(first[k]->id.view()) + ":" + std::to_string(counts[k]) + " ";
  return out;
}

// Identical sequences under separate ids are one haplotype of the key.
TEST_F(ProjectStructure, RedundantDefinitionsMergedWhenTheTasksAreFitted) {
  const std::string text =
      "[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
      "[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=5\n SampleData={\n h1 1 ACGTA\n h2 2 ACGTA\n"
      " h3 1 ACGAA\n h4 1 ACGTA\n }\n";
  for (const int infer : {0, 1}) {
    Project& p = open(text);
    settings& s = p.runSettings;
    s.TaskNumber = settings::TASK_STANDARD_INDICES;
    s.EliminateRedondHaplodefs = 1;
    s.InferHaplotypeDefinitionFromDistanceMatrix = infer;
    s.MarkovChainDememorisationStepsLD = s.MarkovChainDememorisationStepsHW = 1000;
    ASSERT_EQ(p.make_run_possible(), 1) << log_text();
    EXPECT_TRUE(log_has("Checking haplotype redundancy from a computed distance matrix"));
    EXPECT_EQ(p.samples->numClasses, 2) << infer;
    if (infer) {
      const Population& sample = *(*p.samples)[0];
      ASSERT_EQ(sample.haplotypes.count(), 4);
      EXPECT_EQ(sample.haplotype_count(), 2);
      EXPECT_EQ(classes_of(sample), "h1:4 h3:1 ");
    }
    s.result_stream = nullptr;
    doc_.close();
  }
}

// Five definitions of five sites in list order X Y Z W V (N = 6): Y misses
// site 2, where X has C and Z has A; W differs from X at site 5; V is X
// again. With site 2 usable: d(X,Y) = d(Y,Z) = d(X,V) = d(Y,V) = 0,
// d(X,Z) = d(X,W) = d(Y,W) = d(Z,V) = d(W,V) = 1, d(Z,W) = 2. The first
// sweep puts Y, Z and V with X; X and Z differ, so Z goes back alone:
// classes {X, Y, V}, {Z}, {W}. With no missing data allowed site 2 (1/6
// missing) is not compared: Z joins X, d(Z,W) = 1, classes {X, Y, Z, V}, {W}.
const char* const kRedundantSequences =
    "[Profile]\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n"
    "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n X 1 ACGTA\n Y 1 A?GTA\n }\n"
    " SampleName=\"b\"\n SampleSize=4\n SampleData={\n Z 1 AAGTA\n W 2 ACGTC\n V 1 ACGTA\n }\n";

TEST_F(ProjectStructure, RedundantSequencesByLociThatDifferWithMissingData) {
  struct Case {
    double allowedMissing;
    std::vector<std::vector<double>> d;  // d[i][j], j < i
    int classes;
    std::string listed;  // the classes in the document
    std::string a, b;    // the samples' haplotypes by class
    bool yzShared;       // Y and Z in one class
  };
  const std::string pad(26, ' ');
  const std::vector<Case> cases = {
      {0.5,
       {{}, {0}, {1, 0}, {1, 1, 2}, {0, 0, 1, 1}},
       3,
       "   X\n   Y\n   V" + pad + "ACGTA\n\n   Z" + pad + "AAGTA\n\n   W" + pad + "ACGTC\n\n",
       "X:2 ",
       "Z:1 W:2 V:1 ",
       false},
      {0.0,
       {{}, {0}, {0, 0}, {1, 1, 1}, {0, 0, 0, 1}},
       2,
       "   X\n   Y\n   Z\n   V" + pad + "ACGTA\n\n   W" + pad + "ACGTC\n\n",
       "X:2 ",
       "Z:2 W:2 ",
       true},
  };
  for (const Case& c : cases) {
    Project& p = open(kRedundantSequences);
    settings& s = p.runSettings;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
    s.AllowedLevelOfMissingData = c.allowedMissing;
    ZeroDistances zero;
    ASSERT_EQ(p.haplotype_zero_distances(zero), 1) << log_text();
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < i; ++j)
        EXPECT_EQ(zero.rows_at_zero(i, j), c.d[i][j] == 0) << c.allowedMissing << " " << i << " " << j;
    ASSERT_EQ(p.eliminate_redond_haplodef(), 1) << log_text();
    EXPECT_EQ(p.samples->numClasses, c.classes) << c.allowedMissing;
    const std::string d = document();
    EXPECT_NE(d.find("--------------------\n" + c.listed + "\n"), std::string::npos) << d;
    // Y and Z lie at distance 0 through the missing site only: the key
    // reports them shared where it puts them in one class, which the two
    // samples share.
    const std::string shared = c.yzShared ? "class of 4: X = Y = Z = V" : "class of 3: X = Y = V";
    EXPECT_NE(d.find("\"a\" and \"b\":\n\n\t\t" + shared + "\n\n"), std::string::npos) << d;
    EXPECT_EQ(classes_of(*(*p.samples)[0]), c.a) << c.allowedMissing;
    EXPECT_EQ(classes_of(*(*p.samples)[1]), c.b) << c.allowedMissing;
    // The entries themselves stay as read.
    EXPECT_EQ(entries_of(*(*p.samples)[0]), "X:1 Y:1 ");
    EXPECT_EQ(entries_of(*(*p.samples)[1]), "Z:1 W:2 V:1 ");
    s.result_stream = nullptr;
    doc_.close();
  }
}

// One sample; each class "id:count" as the key counts it.
TEST_F(ProjectStructure, RedundantSequencesTiedAllAlikeOrAllDistinct) {
  struct Case {
    const char* sequences;
    double allowedMissing;
    int classes;  // in the document
    std::string merged;
  };
  const Case cases[] = {
      {" h1 1 ACGT\n h2 2 ACGT\n h3 1 ACGT\n", 0.0, 1, "h1:4 "},
      {" h1 1 ACGT\n h2 2 ACGA\n h3 1 TCGT\n", 0.0, 3, "h1:1 h2:2 h3:1 "},
      // Y is at distance 0 from all, X = V, d(X,Z) = d(V,Z) = 1. X and V
      // join the class Y opens, every member at 0 from them; Z differs from
      // X and opens its own: {Y, X, V}, {Z}, in the document as in the
      // merge.
      {" Y 1 A?GTA\n X 1 ACGTA\n V 1 ACGTA\n Z 1 AAGTA\n", 0.5, 2, "Y:3 Z:1 "},
  };
  for (const Case& c : cases) {
    Project& p = open(std::string("[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
                                  "[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=4\n SampleData={\n") +
                      c.sequences + " }\n");
    p.runSettings.InferHaplotypeDefinitionFromDistanceMatrix = 1;
    p.runSettings.AllowedLevelOfMissingData = c.allowedMissing;
    ASSERT_EQ(p.eliminate_redond_haplodef(), 1) << log_text();
    EXPECT_EQ(p.samples->numClasses, c.classes) << c.sequences;
    EXPECT_EQ(classes_of(*(*p.samples)[0]), c.merged) << c.sequences;
    p.runSettings.result_stream = nullptr;
    doc_.close();
  }
}

// With AMOVA or pairwise FST ahead, the loci usable for the matrix of
// definitions are reported as for the matrix of the analyses, and kept for
// the merge: here site 2, missing in 1 copy of 6, is not usable.
TEST_F(ProjectStructure, RedundantSequencesReportTheirUsableLoci) {
  Project& p = open(kRedundantSequences);
  p.runSettings.TaskNumber = settings::TASK_PAIRWISE_FST;
  p.runSettings.EliminateRedondHaplodefs = 1;
  ASSERT_EQ(p.eliminate_redond_haplodef(), 1) << log_text();
  EXPECT_NE(document().find("\nNumber of usable loci for distance computation : 4"
                            "\nAllowed level of missing data                  : 0"
                            "\n\nList of usable loci :\n---------------------\n"
                            "   1     3     4     5  "
                            "\n\nList of loci with too much missing data :\n-----------------------------------------\n\n"
                            "   2  \n\n"),
            std::string::npos)
      << document();
  EXPECT_EQ(::read_text((dir_ / "res" / "MissDataPerLocus.txt").string()),
            "Locus#\tFreq. missing data\n1\t0\n2\t0.166667\n3\t0\n4\t0\n5\t0\n");
  EXPECT_TRUE(log_has("\t\tBeginning distance computations ...\n\t\tdone ! ("));
  // The sites a merge would rest on.
  EXPECT_EQ(p.distanceUsableSites, (std::vector<int>{1, 0, 1, 1, 1}));
}

// A blank allele named "?x" is the record of '?' at every site: '?' is then
// an allele like any other, d(Y, X) = 1 and nothing is merged.
TEST_F(ProjectStructure, RedundantSequencesWhoseMissingCharacterIsAnAllele) {
  Project& p = open(
      "[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n"
      " RecessiveAllele=\"?x\"\n"
      "[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=2\n SampleData={\n X 1 ACGT\n Y 1 A?GT\n }\n");
  ASSERT_EQ(p.alleleDB.locus_at(1)->alleles[0]->name, "?x");
  p.runSettings.InferHaplotypeDefinitionFromDistanceMatrix = 1;
  ASSERT_EQ(p.eliminate_redond_haplodef(), 1) << log_text();
  // X and Y in classes of their own, neither shared with the other.
  EXPECT_NE(document().find("   X" + std::string(26, ' ') + "ACGT\n\n   Y" + std::string(26, ' ') + "A?GT\n"),
            std::string::npos)
      << document();
  EXPECT_EQ(document().find("X = Y"), std::string::npos);
  EXPECT_EQ(entries_of(*(*p.samples)[0]), "X:1 Y:1 ");
}

// Forty random sequences of 90 sites (missing data, gaps, ambiguity codes,
// repeated sequences with a site made missing), as one sample's data.
std::string random_redundant_sequences(std::vector<std::string>& made) {
  std::string data;
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fffu;
  };
  for (int i = 0; i < 40; ++i) {
    std::string seq;
    if (i > 0 && next() % 3 == 0) {
      seq = made[next() % made.size()];
      if (next() % 2 == 0) seq[next() % seq.size()] = '?';
    } else {
      for (int k = 0; k < 90; ++k) seq += k % 4 == 0 ? "ACGT?N-AGR"[next() % 10] : 'A';
    }
    made.push_back(seq);
    data += " s" + std::to_string(i) + " " + std::to_string(1 + next() % 3) + " " + seq + "\n";
  }
  return "[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
         " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleData={\n" +
         data + " }\n";
}

struct SequenceDistance {
  int method;
  SubstitutionWeights weights;
};
const SequenceDistance kSequenceDistances[] = {
    {dist_differences, {1, 1, 1}}, {dist_differences, {0, 1, 0}}, {dist_kimura_2p, {1, 1, 1}}};

// Without the key, the definitions at distance 0 found from the sequences
// as text are those of the matrix that the allele records of standard data
// give, missing data, gaps, ambiguity codes and repeated sequences
// included, whatever the distance and weights of the molecular diversity:
// R and A, G and A with transitions of weight 0, a gap and a base with
// indels of weight 0 are not redundant there. Under the key the classes are
// those of the project's distance between sequences (the molecular
// diversity's method and weights, over the sites usable in the project):
// in list order each definition joins the first class all of whose members
// lie at distance 0 from it.
TEST_F(ProjectStructure, RedundantSequencesAsTextOrByTheDistanceUnderTheKey) {
  std::vector<std::string> made;
  const std::string project = random_redundant_sequences(made);
  for (const SequenceDistance& d : kSequenceDistances)
    for (const double allowed : {0.0, 0.1, 1.0}) {
      SCOPED_TRACE(std::to_string(d.method) + " " + std::to_string(d.weights.transition) + " " +
                   std::to_string(allowed));
      for (const int key : {0, 1}) {
        Project& p = open(project);
        settings& s = p.runSettings;
        s.AllowedLevelOfMissingData = allowed;
        s.DistanceMethod = d.method;
        s.TransitionWeight = d.weights.transition;
        s.TranversionWeight = d.weights.transversion;
        s.DeletionWeight = d.weights.deletion;
        s.EliminateRedondHaplodefs = 1;
        s.InferHaplotypeDefinitionFromDistanceMatrix = key;
        int zeros = 0;
        if (key == 0) {
          ZeroDistances asText;
          ASSERT_EQ(p.haplotype_zero_distances(asText), 1) << log_text();
          ProfileSettings::DataType = STANDARD;
          const int computed = p.calc_dist_matrix(0, 0.0);
          ProfileSettings::DataType = DNA;
          ASSERT_EQ(computed, 1);
          const TriMat& records = p.userDistMat.matrix;
          ASSERT_EQ(records.dim, 40);
          for (int i = 0; i < 40; ++i)
            for (int j = 0; j < i; ++j) {
              EXPECT_EQ(asText.rows_at_zero(i, j), records(i, j) == 0.0) << i << " " << j;
              zeros += records(i, j) == 0.0;
            }
        } else {
          std::vector<int> classes;
          ASSERT_EQ(p.haplotype_classes(classes), 1) << log_text();
          DnaDistanceSettings distance;
          distance.method = d.method;
          distance.weights = d.weights;
          auto zero = [&](std::size_t i, std::size_t j) {
            const PairTally t = tally_pair(made[i], made[j], p.distanceUsableSites, '?');
            return dna_pair_distance(t, distance).distance == 0.0;
          };
          std::vector<std::vector<std::size_t>> members;
          std::vector<int> expected;
          for (std::size_t i = 0; i < made.size(); ++i) {
            std::size_t c = 0;
            while (c < members.size() &&
                   !std::all_of(members[c].begin(), members[c].end(), [&](std::size_t m) { return zero(i, m); }))
              ++c;
            if (c == members.size()) members.emplace_back();
            members[c].push_back(i);
            zeros += members[c].size() > 1;
            expected.push_back(static_cast<int>(members[c].front()));
          }
          EXPECT_EQ(classes, expected);
        }
        EXPECT_GT(zeros, 0);
        p.runSettings.result_stream = nullptr;
        doc_.close();
      }
    }
}

}  // namespace

namespace {

TEST_F(ProjectStructure, MinimalAmovaGivesTheOneGroupFst) {
  // north {h1, h1, h2}, south {h3, h3}; differences h1-h2 1, h1-h3 2, h2-h3 2.
  // Pair sums: within north 2, within south 0, between 12; N = 5.
  // SSD within = 2/3, among = 14/5 - 2/3 = 32/15; d.f. 1 and 3;
  // n = 5 - 13/5 = 2.4; Va = (32/15 - 2/9) / 2.4 = 86/108, Vb = 2/9 = 24/108;
  // FST = 86/110.
  Project& p = open(kThreeSequences);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.HaplAMOVA = 1;
  s.NumPermutationsAMOVA = 0;
  s.result_stream = nullptr;
  p.samples->profile.runSettings = &s;
  Haplo_DB* const link = &p.haplotypeList;
  s.current_haplo_db = link;
  EXPECT_NEAR(p.samples->minimalAMOVA(p.haplotypeList, p), 86.0 / 110.0, 1e-12) << log_text();
  EXPECT_EQ(s.current_haplo_db, link);
  EXPECT_EQ(s.current_dist_mat, nullptr);
}

}  // namespace

namespace {

// Three loci: the first and third polymorphic (the third missing in h3),
// the second monomorphic. By locus: a {1,1,2,2} | b {2,2,2,1}; a {1,1,2,2} |
// b {2}.
std::string three_loci(const char* h4ThirdAllele) {
  return std::string(
             "[Profile]\n NbSamples=2\n DataType=STANDARD\n GenotypicData=0\n LocusSeparator=WHITESPACE\n"
             " MissingData='?'\n"
             "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=4\n SampleData={\n h1 2 1 1 1\n h2 2 2 1 2\n }\n"
             " SampleName=\"b\"\n SampleSize=4\n SampleData={\n h3 3 2 1 ?\n h4 1 1 1 ") +
         h4ThirdAllele +
         "\n }\n"
         "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n";
}

TEST_F(ProjectStructure, LocusByLocusRecordsReportAndAverage) {
  Project& p = open(three_loci("2"));
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.LocByLocAMOVA = 1;
  s.NumPermutationsAMOVA = 0;
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1);
  const int size = p.userDistMat.MatrixSize;
  const double firstDistance = p.userDistMat.matrix(1, 0);
  Samples* const linked = s.current_samples;
  Haplo_DB* const list = s.current_haplo_db;
  p.LocusByLocusAMOVA(doc_);
  ASSERT_GE(p.alleleDB.num_loci(), 3);
  // Allele 1 / allele 2 at distance 1; R:
  //   library(ade4); h <- c("A1","A2")
  //   dd <- as.dist(matrix(c(0,1,1,0), 2, dimnames = list(h, h)))
  //   amova(data.frame(a = c(2,2), b = c(1,3), row.names = h), dd)
  //     Sum Sq 0.125, 1.750, 1.875; Sigma -0.04166667, 0.29166667, total 0.25
  //   amova(data.frame(a = c(2,2), b = c(0,1), row.names = h), dd)
  //     Sum Sq 0.2, 1.0, 1.2; Sigma -0.08333333, 0.33333333, total 0.25
  const TLocus& first = *p.alleleDB.locus_at(0);
  EXPECT_NEAR(first.sigmaA, -0.04166667, 1e-8);
  EXPECT_NEAR(first.sigmaB, 0.29166667, 1e-8);
  EXPECT_NEAR(first.sigmaTotal, 0.25, 1e-12);
  EXPECT_NEAR(first.fst, -1.0 / 6.0, 1e-12);
  const TLocus& third = *p.alleleDB.locus_at(2);
  EXPECT_NEAR(third.sigmaA, -0.08333333, 1e-8);
  EXPECT_NEAR(third.sigmaB, 0.33333333, 1e-8);
  EXPECT_NEAR(third.fst, -1.0 / 3.0, 1e-12);
  EXPECT_EQ(p.alleleDB.locus_at(1)->fst, 0.0);
  // The project's matrix and settings as they were.
  EXPECT_EQ(p.userDistMat.MatrixSize, size);
  EXPECT_EQ(p.userDistMat.matrix(1, 0), firstDistance);
  EXPECT_EQ(s.TaskNumber, settings::TASK_AMOVA);
  EXPECT_EQ(s.current_samples, linked);
  EXPECT_EQ(s.current_haplo_db, list);

  const std::string doc = document();
  EXPECT_NE(doc.find("List of loci with only one allele:\n----------------------------------\n\n2 \n"),
            std::string::npos)
      << doc;
  // Average: SSD 0.325, 2.75, 3.075; Va -0.125, Vb 0.625, total 0.5;
  // FST -0.125 / 0.5.
  EXPECT_NE(doc.find("(average over 2 loci):"), std::string::npos) << doc;
  EXPECT_NE(doc.find(" Total                     3.075             0.50000"), std::string::npos) << doc;
  EXPECT_NE(doc.find("       FST :     -0.25000"), std::string::npos) << doc;

  // In a simulation the average is left out.
  p.runSettings.result_stream = nullptr;
  doc_.close();
  Project& q = open(three_loci("2"));
  q.runSettings.TaskNumber = settings::TASK_AMOVA;
  q.runSettings.LocByLocAMOVA = 1;
  q.runSettings.NumPermutationsAMOVA = 0;
  q.runSettings.simulation_mode = true;
  ASSERT_EQ(q.calc_dist_matrix(0, 0.0), 1);
  q.LocusByLocusAMOVA(doc_);
  q.runSettings.simulation_mode = false;
  EXPECT_NE(document().find("AMOVA Results for polymorphic loci only:"), std::string::npos);
  EXPECT_EQ(document().find("average over"), std::string::npos);
}

TEST_F(ProjectStructure, LocusByLocusSampleWithoutDataAtALocus) {
  Project& p = open(three_loci("?"));
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.LocByLocAMOVA = 1;
  s.NumPermutationsAMOVA = 0;
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1);
  p.LocusByLocusAMOVA(doc_);
  EXPECT_TRUE(logged("Samples::build_one_loci_sample(..)", 208));
  EXPECT_TRUE(log_has("\t\tSamples::build_one_loci_sample(..): Population 'b' does not contain any data at locus #3"
                      ".\n\t\tIt is therefore impossible to make an AMOVA for this locus\n"));
  EXPECT_EQ(p.alleleDB.locus_at(2)->fst, -2.0);
  EXPECT_EQ(p.alleleDB.locus_at(2)->sigmaTotal, -2.0);
  EXPECT_NEAR(p.alleleDB.locus_at(0)->fst, -1.0 / 6.0, 1e-12);
}

TEST_F(ProjectStructure, AssignmentTestOfKnownPhaseRunsAsUnknownPhase) {
  const std::string text =
      "[Profile]\n NbSamples=2\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=1\n LocusSeparator=WHITESPACE\n"
      "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n i1 1 1 2\n 2 2\n i2 1 1 1\n 2 1\n }\n"
      " SampleName=\"b\"\n SampleSize=1\n SampleData={\n i3 1 2 2\n 1 1\n }\n"
      "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n";
  Project& p = open(text);
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_ASSIGNMENT;
  s.genotypic_data = 1;
  s.gametic_phase = 1;
  run_assignment_test(s, *p.samples);
  EXPECT_EQ(s.gametic_phase, 1);
  EXPECT_EQ(p.samples->profile.GameticPhase, 1);
  // Allele frequencies per locus: a has 1 and 2 at 1/2 each at both loci,
  // b too. i1 (1/2, 2/2): 2 (1/2)(1/2) (1/2)^2 = 1/8 in both, ln = -2.079;
  // i3 (2/1, 2/1): 1/4 in both, ln = -1.386.
  const std::string doc = document();
  EXPECT_NE(doc.find("        i1\t    -2.079    -2.079\n"), std::string::npos) << doc;
  EXPECT_NE(doc.find("Sample2\n----------\n"), std::string::npos);
  EXPECT_NE(doc.find("        i3\t    -1.386    -1.386\n"), std::string::npos) << doc;
}

}  // namespace

namespace {

// Two loci, no individual level. Locus 2: a {i1: 1 1, i2: 2 ?},
// b {i3: 2 2, i4: 1 2}.
std::string missing_copy(int gameticPhase) {
  return "[Profile]\n NbSamples=2\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=" +
         std::to_string(gameticPhase) +
         "\n LocusSeparator=WHITESPACE\n MissingData='?'\n"
         "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n SampleData={\n i1 1 1 1\n 1 1\n i2 1 2 2\n 2 ?\n }\n"
         " SampleName=\"b\"\n SampleSize=2\n SampleData={\n i3 1 2 2\n 1 2\n i4 1 1 1\n 2 2\n }\n"
         "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n";
}

TEST_F(ProjectStructure, LocusByLocusMissingCopyOfUnknownPhaseLeavesOutTheIndividual) {
  struct Case {
    int gameticPhase;
    double va, vb, fst;
  };
  // Unknown phase, i2 left out whole: a {1, 1}, b {2, 2, 1, 2}, N = 6. Nine
  // pairs differ: SSD total 9/6, within a 0, within b 3/4, among 3/4; d.f.
  // 1 and 4; n = 6 - 20/6 = 8/3; Vb = 3/16, Va = (3/4 - 3/16) / (8/3) =
  // 27/128, FST = 27/51.
  // Known phase, i2's other copy kept: a {1, 1, 2}, N = 7; SSD total 12/7,
  // within 2/3 + 3/4 = 17/12, among 25/84; d.f. 1 and 5; n = 24/7;
  // Vb = 17/60, Va = (25/84 - 17/60) / (24/7) = 1/240, FST = 1/69.
  for (const Case& c : std::vector<Case>{{0, 27.0 / 128.0, 3.0 / 16.0, 27.0 / 51.0},
                                         {1, 1.0 / 240.0, 17.0 / 60.0, 1.0 / 69.0}}) {
    Project& p = open(missing_copy(c.gameticPhase));
    // The gametes and their allele vectors, as the structure section has them.
    p.build_all_vectors(p.alleleDB);
    p.gametesBuilt = 1;
    settings& s = p.runSettings;
    s.TaskNumber = settings::TASK_AMOVA;
    s.LocByLocAMOVA = 1;
    s.IncludeIndividualLevel = 0;
    s.NumPermutationsAMOVA = 0;
    ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1) << log_text();
    p.LocusByLocusAMOVA(doc_);
    ASSERT_GE(p.alleleDB.num_loci(), 2);
    const TLocus& second = *p.alleleDB.locus_at(1);
    EXPECT_NEAR(second.sigmaA, c.va, 1e-12) << c.gameticPhase << log_text();
    EXPECT_NEAR(second.sigmaB, c.vb, 1e-12) << c.gameticPhase;
    EXPECT_NEAR(second.fst, c.fst, 1e-12) << c.gameticPhase;
    p.runSettings.result_stream = nullptr;
    doc_.close();
  }
}

TEST_F(ProjectStructure, LocusByLocusFailedLocusMatrixGivesMinusTwoAndTheNextLocusRuns) {
  // The second locus's 400-digit allele is too large for a size: its
  // distance matrix fails.
  const std::string huge = "1" + std::string(400, '0');
  Project& p = open(
      "[Profile]\n NbSamples=2\n DataType=MICROSAT\n GenotypicData=0\n LocusSeparator=WHITESPACE\n MissingData='?'\n"
      "[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=4\n SampleData={\n h1 2 100 10 7\n h2 2 102 " +
      huge +
      " 8\n }\n SampleName=\"b\"\n SampleSize=4\n SampleData={\n h3 3 102 10 8\n h4 1 100 10 7\n }\n"
      "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n");
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA;
  s.LocByLocAMOVA = 1;
  s.NumPermutationsAMOVA = 0;
  // A project matrix of the first locus's size pattern, to be given back.
  p.userDistMat.matrix.create(3);
  p.userDistMat.matrix(2, 1) = 7.0;
  p.userDistMat.MatrixSize = 3;
  p.userDistMat.labels = {my_string("x"), my_string("y"), my_string("z")};
  p.LocusByLocusAMOVA(doc_);
  ASSERT_GE(p.alleleDB.num_loci(), 3);
  EXPECT_TRUE(log_has("\t\tNo distance matrix at locus #2: no AMOVA for this locus\n")) << log_text();
  const TLocus& failed = *p.alleleDB.locus_at(1);
  for (const double v : {failed.sigmaA, failed.sigmaB, failed.sigmaTotal, failed.fst, failed.fis})
    EXPECT_EQ(v, -2.0);
  // Loci 1 and 3 both split a {x, x, y, y} | b {y, y, y, x}: as the first
  // locus of the three-locus project, Va = -1/24, Vb = 7/24.
  for (const int l : {0, 2}) {
    EXPECT_NEAR(p.alleleDB.locus_at(l)->sigmaA, -1.0 / 24.0, 1e-12) << l;
    EXPECT_NEAR(p.alleleDB.locus_at(l)->sigmaB, 7.0 / 24.0, 1e-12) << l;
  }
  EXPECT_EQ(p.userDistMat.MatrixSize, 3);
  EXPECT_EQ(p.userDistMat.matrix(2, 1), 7.0);
  ASSERT_EQ(p.userDistMat.labels.size(), 3u);
  EXPECT_EQ(p.userDistMat.labels[2].view(), "z");
}

TEST_F(ProjectStructure, LocusByLocusEarlyEndGivesBackTheSavedState) {
  // One sample per group is no design: the run ends at the first
  // polymorphic locus.
  Project& p = open(
      "[Profile]\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n"
      "[Data]\n [[Samples]]\n SampleName=\"north\"\n SampleSize=3\n SampleData={\n h1 2 AAAAAAAAAA\n"
      " h2 1 AAAAAAAAAG\n }\n SampleName=\"south\"\n SampleSize=2\n SampleData={\n h3 2 AAAAAAAACT\n }\n"
      "[[Structure]]\n StructureName=\"two\"\n NbGroups=2\n Group={\"north\"}\n Group={\"south\"}\n");
  settings& s = p.runSettings;
  s.TaskNumber = settings::TASK_AMOVA | 0x400L;
  s.LocByLocAMOVA = 1;
  s.NumPermutationsAMOVA = 0;
  s.KeepNullDistrib = 1;
  ASSERT_EQ(p.calc_dist_matrix(0, 0.0), 1) << log_text();
  s.DistanceMethodAMOVA = 2;
  const int size = p.userDistMat.MatrixSize;
  const double distance = p.userDistMat.matrix(2, 0);
  Samples* const linked = s.current_samples;
  p.LocusByLocusAMOVA(doc_);
  EXPECT_TRUE(logged("Project::AMOVA()", 134)) << log_text();
  EXPECT_EQ(s.DistanceMethodAMOVA, 2);
  EXPECT_EQ(s.TaskNumber, settings::TASK_AMOVA | 0x400L);
  EXPECT_EQ(s.KeepNullDistrib, 1);
  EXPECT_EQ(s.current_samples, linked);
  EXPECT_EQ(p.userDistMat.MatrixSize, size);
  EXPECT_EQ(p.userDistMat.matrix(2, 0), distance);
  EXPECT_EQ(document().find("AMOVA Results for polymorphic loci only:"), std::string::npos);
}

}  // namespace
