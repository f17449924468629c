// The parts of the run of a project: the structure check of the AMOVA, the
// fitting of the tasks to the data, the classes of identical haplotype
// definitions, the pooling of the group pass, the per-sample loop with its
// phase-distribution files, and the durations of the result document.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/html_out.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "driver/project.h"
#include "driver/project_fit.h"
#include "driver/result_document.h"
#include "population/haplclasses.h"
#include "population/popdna.h"
#include "population/popsta.h"
#include "support/log_fixture.h"
#include "support/project_reading.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

// The profile is put in front of blocks of one, two or three samples; the tests expect the reading
// to succeed with each, although it declares three.
const char* const kHaploidProfile =
    "[Profile]\n NbSamples=3\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n MissingData='?'\n";

// One sample of two unphased genotypes at two loci.
const char* const kUnphasedGenotypes =
    "[Profile]\n NbSamples=1\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=0\n"
    " LocusSeparator=WHITESPACE\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=2\n SampleData={\n"
    " i1 1 A B\n A A\n i2 1 A A\n B A\n }\n";

// "SampleName=..." blocks of one haplotype each, named and sized as given.
std::string samples_block(const std::vector<std::pair<std::string, int>>& samples) {
  // The last base of a haplotype is "ACGT"[(id + 1) mod 4]: the first four samples get ACGC, ACGG,
  // ACGT and ACGA, and the fifth gets ACGC again under another name. Two samples therefore differ
  // at one site of four, and each sample holds a single haplotype whose count is the sample size.
  std::string s = "[Data]\n [[Samples]]\n";
  int id = 0;
  for (const auto& [name, size] : samples) {
    s += " SampleName=\"" + name + "\"\n SampleSize=" + std::to_string(size) + "\n SampleData={\n h" +
         std::to_string(id) + " " + std::to_string(size) + " ACG" + std::string(1, "ACGT"[(id + 1) % 4]) + "\n }\n";
    ++id;
  }
  return s;
}

// Fixture for the parts of a run that can be called on their own. A test reads a project from
// text, sets the fields of runSettings it is about, calls the part, and looks at the settings and
// at the log.
class ProjectParts : public vs_test::ProjectReadingTest {
protected:
  int read(const std::string& text) { return read_text(text); }

  // Position of numbered message `msgNo` from `where` in the log.
  std::size_t position_of(const std::string& where, int msgNo) const {
    // Gives npos when the message is absent, so a caller can test for absence as well as compare
    // the order of two messages.
    return log_text().find("from function \"" + where + "\" : " + E.message_text(msgNo).str());
  }
};

// ---------------------------------------------------------------- AMOVA structure

TEST_F(ProjectParts, StructureCheckOfTheAmova) {
  ASSERT_EQ(read(kHaploidProfile + samples_block({{"a", 2}, {"b", 2}, {"c", 2}})), 1) << log_text();
  struct Case {
    std::vector<std::vector<int>> groups;  // sample positions per group
    std::vector<int> warnings;             // in the order logged
    bool possible;
  };
  // No group at all raises the three warnings together, and an empty group raises 123 alone. Three
  // groups of one sample each raise 125, while one group of one sample, or two groups of which one
  // has two samples, can be used.
  const std::vector<Case> cases = {
      {{}, {123, 124, 125}, false},
      {{{0}}, {}, true},
      {{{0}, {1}, {2}}, {125}, false},
      {{{0, 1}, {2}}, {}, true},
      {{{}}, {123}, false},
  };
  const char* where = "Project::IsAmovaStructure()";
  for (const Case& c : cases) {
    E.error(ERROR, "reset", -1);
    // The log is emptied and opened again for each case, as a warning of an earlier case would
    // satisfy the search for this one.
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    // The project is read once and its structure rebuilt in place for each case; the groups refer
    // to the samples the project already has.
    Structure& s = *project().structure;
    s.reset();
    for (const std::vector<int>& members : c.groups) {
      Structure::GroupList& g = s.add_group();
      for (int m : members) g.Add((*project().samples)[m]);
    }
    // The number of groups is a field of its own that the test sets to match the lists, 0 for the
    // case without groups.
    s.nbGroups = static_cast<int>(c.groups.size());
    EXPECT_EQ(project().IsAmovaStructure(), c.possible) << c.groups.size();
    // Each warning must stand at or after the one before it, which checks the order in which they
    // were logged and not only their presence.
    std::size_t last = 0;
    for (int w : c.warnings) {
      const std::size_t at = position_of(where, w);
      ASSERT_NE(at, std::string::npos) << w;
      EXPECT_GE(at, last) << w;
      last = at;
    }
    // Of the three warnings, those the case does not list must be absent from the log.
    for (int w : {123, 124, 125}) {
      if (std::find(c.warnings.begin(), c.warnings.end(), w) == c.warnings.end()) {
        EXPECT_EQ(position_of(where, w), std::string::npos) << w;
      }
    }
  }
}

// ---------------------------------------------------------------- fitting the tasks

TEST_F(ProjectParts, FittingDropsAndAddsTasksForTheData) {
  // The tasks are bits of one number. Fitting clears the bits that the data cannot serve and may
  // set others: 0x21 on haploid data loses 0x20 and leaves 0x1, while 0x10000 with the FST as Y
  // gains 0x400 and becomes 0x10400.
  struct Case {
    const char* what;
    std::string project;
    long tasks;
    std::string mantelType;
    long expected;
    const char* logged;  // a line the change writes, or empty
  };
  const std::string haploid = kHaploidProfile + samples_block({{"a", 2}, {"b", 3}});
  const std::string microsat =
      "[Profile]\n NbSamples=1\n DataType=MICROSAT\n GenotypicData=0\n LocusSeparator=WHITESPACE\n"
      "[Data]\n [[Samples]]\n SampleName=\"m\"\n SampleSize=2\n SampleData={\n x1 1 102 98\n x2 1 104 98\n }\n";
  // The bit 0x1 stands beside the task under test in several cases to show that only the
  // unsuitable task goes. The AMOVA case keeps its bit: a missing matrix is computed from the data
  // and is no reason to drop the task.
  const std::vector<Case> cases = {
      {"Hardy-Weinberg on haploid data", haploid, 0x21, "fst", 0x1,
       "     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
       "        this task will be skipped.\n"},
      {"assignment test on haploid data", haploid, 0x8001, "fst", 0x1,
       "   !!!The computation of the likelihood of all individuals in each\n"},
      {"Ewens-Watterson and Chakraborty on microsatellites", microsat, 0x181, "fst", 0x1, ""},
      {"Mantel test with FST as Y", haploid, 0x10000, "fst", 0x10400, ""},
      {"Mantel test with a custom Y", haploid, 0x10000, "custom", 0x10000, ""},
      {"AMOVA without structure, no AMOVA variant asked", haploid, 0x200, "fst", 0x200,
       "    !!!No matrix was specified in input file, Velmora will compute it from the data\n"},
  };
  for (const Case& c : cases) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(c.project), 1) << c.what << log_text();
    settings& s = project().runSettings;
    s.TaskNumber = c.tasks;
    // Settings that could cause changes of their own are switched off, and 1000 dememorisation
    // steps are enough not to be raised, so the difference in TaskNumber comes from the case
    // alone.
    s.HaplAMOVA = 0;
    s.LocByLocAMOVA = 0;
    s.ComputeConventionalFST = 0;
    s.ComputeDistanceMatrixAMOVA = 0;
    s.EliminateRedondHaplodefs = 0;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    s.MarkovChainDememorisationStepsLD = s.MarkovChainDememorisationStepsHW = 1000;
    project().mantel.yMatrixType = my_string(c.mantelType.c_str());
    EXPECT_EQ(project().make_run_possible(), 1) << c.what;
    EXPECT_EQ(s.TaskNumber, c.expected) << c.what;
    // Fitting also connects the settings with the allele database of this project, whichever tasks
    // remain.
    EXPECT_EQ(s.allele_db, &project().alleleDB) << c.what;
    if (*c.logged) {
      EXPECT_TRUE(log_has(c.logged)) << c.what;
    }
  }
}

TEST_F(ProjectParts, MantelOnFstSwitchesTheFstComputationOn) {
  // Without ComputePairwiseFST or PrintMissIntermatchs the pair loop would
  // compute nothing and hand the Mantel test a matrix of zeros.
  for (const char* type : {"fst", "custom"}) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(kHaploidProfile + samples_block({{"a", 2}, {"b", 3}})), 1);
    settings& s = project().runSettings;
    // The bit for pairwise FST is already set, so only the switch ComputePairwiseFST can show what
    // the fitting does. With a custom Y matrix no FST is needed, and both the switch and the log
    // must stay as they were.
    s.TaskNumber = settings::TASK_MANTEL | settings::TASK_PAIRWISE_FST;
    s.ComputePairwiseFST = 0;
    s.PrintMissIntermatchs = 0;
    s.MarkovChainDememorisationStepsLD = s.MarkovChainDememorisationStepsHW = 1000;
    project().mantel.yMatrixType = my_string(type);
    ASSERT_EQ(project().make_run_possible(), 1);
    const bool fst = std::string(type) == "fst";
    EXPECT_EQ(s.ComputePairwiseFST, fst ? 1 : 0) << type;
    EXPECT_EQ(log_has("   !!!The Mantel test needs the pairwise FSTs, computing them...\n"), fst) << type;
  }
}

TEST_F(ProjectParts, FittingRaisesTooFewDememorisationSteps) {
  struct Case {
    long ld, hw, ldAfter, hwAfter;
  };
  // The two rows stand on either side of the limit: 499 and 100 are raised to 1000, while 500 is
  // left as it is. A raised value goes to 1000 and not to the limit.
  for (const Case& c : std::vector<Case>{{499, 100, 1000, 1000}, {500, 500, 500, 500}}) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(kHaploidProfile + samples_block({{"a", 2}})), 1);
    settings& s = project().runSettings;
    s.TaskNumber = 1;
    s.MarkovChainDememorisationStepsLD = c.ld;
    s.MarkovChainDememorisationStepsHW = c.hw;
    ASSERT_EQ(project().make_run_possible(), 1);
    EXPECT_EQ(s.MarkovChainDememorisationStepsLD, c.ldAfter);
    EXPECT_EQ(s.MarkovChainDememorisationStepsHW, c.hwAfter);
    // Both messages are searched as one text, so they must follow each other directly, linkage
    // before Hardy-Weinberg. In the second case neither value changes and the text must be absent.
    EXPECT_EQ(log_has(" Too few steps for dememorization (499 ) in linkage disequilibrium test, setting it to "
                      "1000...\n Too few steps for dememorization (100 ) in Hardy-Weinberg disequilibrium test, "
                      "setting it to 1000...\n"),
              c.ld == 499);
  }
}

TEST_F(ProjectParts, FittingRefusesChainsWithoutSteps) {
  const std::string genotypic = kUnphasedGenotypes;
  // Hardy-Weinberg chain, and for unphased genotypes the permutations of the
  // likelihood-ratio linkage test: fewer than one step forms no batch.
  struct Case {
    // A pointer to member lets one table drive different settings. In s.*c.steps the dot binds
    // first, so the expression reads s.*(c.steps).
    long settings::*steps;
    const char* key;
    const char* skipped;
    long tasks;
    long value;
    long tasksAfter;
  };
  const char* hw = "the Hardy-Weinberg test is skipped...\n";
  const char* ld = "the linkage disequilibrium test is skipped...\n";
  // The values 0 and below are refused and 1 is accepted, which fixes the limit exactly. A refusal
  // clears the bit of its test, 0x20 for Hardy-Weinberg and 0x10 for linkage, and leaves 0x1.
  for (const Case& c : std::vector<Case>{{&settings::MarkovChainStepsHW, "MarkovChainStepsHW", hw, 0x21, 0, 0x1},
                                         {&settings::MarkovChainStepsHW, "MarkovChainStepsHW", hw, 0x21, -3, 0x1},
                                         {&settings::MarkovChainStepsHW, "MarkovChainStepsHW", hw, 0x21, 1, 0x21},
                                         {&settings::MarkovChainStepsLD, "MarkovChainStepsLD", ld, 0x11, 0, 0x1},
                                         {&settings::MarkovChainStepsLD, "MarkovChainStepsLD", ld, 0x11, -2, 0x1},
                                         {&settings::MarkovChainStepsLD, "MarkovChainStepsLD", ld, 0x11, 1, 0x11}}) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(genotypic), 1) << log_text();
    settings& s = project().runSettings;
    s.TaskNumber = c.tasks;
    s.*c.steps = c.value;
    ASSERT_EQ(project().make_run_possible(), 1);
    EXPECT_EQ(s.TaskNumber, c.tasksAfter) << c.key << " " << c.value;
    // The line and the numbered warning 55 are both tied to the value, so an accepted count must
    // leave neither in the log.
    EXPECT_EQ(log_has(std::string(" ") + c.key + " (" + std::to_string(c.value) + ") must be at least 1, " + c.skipped),
              c.value < 1);
    EXPECT_EQ(logged("Project::make_run_possible()", 55), c.value < 1);
  }
  // Haplotypic data: a negative linkage chain means no exact test.
  write_file("Velmora_log.txt", "");
  E.init_log_file(my_string(log_.string().c_str()), false);
  ASSERT_EQ(read(kHaploidProfile + samples_block({{"a", 2}})), 1);
  // With haplotypic data the task stays and the negative count becomes 0: the linkage task has
  // results to write without the exact test, so dropping its bit would lose them.
  settings& s = project().runSettings;
  s.TaskNumber = 0x10;
  s.MarkovChainStepsLD = -10;
  ASSERT_EQ(project().make_run_possible(), 1);
  EXPECT_EQ(s.MarkovChainStepsLD, 0);
  EXPECT_EQ(s.TaskNumber, 0x10);
  EXPECT_TRUE(log_has(" MarkovChainStepsLD (-10) is negative, no exact test of linkage disequilibrium...\n"));
}

TEST_F(ProjectParts, FittingRefusesCountsBeyondTheirBatches) {
  const std::string genotypic = kUnphasedGenotypes;
  struct Case {
    // Both fields of this kind, steps of a chain and permutations, are of type long, so one
    // pointer to member serves the whole table.
    long settings::*count;
    const char* key;
    long tasks;
    long value;
    long tasksAfter;
    const char* line;
  };
  // 2^62 still fits a 64-bit long, so it arrives unchanged and has to be caught by the check
  // itself. The limit is 2^40 = 1099511627776, and the rows with 1L << 40 show that the limit
  // itself is accepted.
  const long near62 = 1L << 62;
  for (const Case& c : std::vector<Case>{
           {&settings::MarkovChainStepsHW, "MarkovChainStepsHW", 0x21, near62, 0x1,
            "   !!!MarkovChainStepsHW = 4611686018427387904: beyond the 1099511627776 steps a chain may take, the "
            "Hardy-Weinberg test is skipped...\n"},
           {&settings::MarkovChainStepsHW, "MarkovChainStepsHW", 0x21, 1L << 40, 0x21, ""},
           {&settings::MarkovChainDememorisationStepsLD, "MarkovChainDememorisationStepsLD", 0x11, near62, 0x1,
            "   !!!MarkovChainDememorisationStepsLD = 4611686018427387904: beyond the 1099511627776 steps a chain may "
            "take, the linkage disequilibrium test is skipped...\n"},
           {&settings::NumPermutPopDiff, "NumPermutPopDiff", 0x2001, near62, 0x1, ""},
           {&settings::NumDememoPopDiff, "NumDememoPopDiff", 0x2001, near62, 0x1, ""},
           {&settings::NumDememoPopDiff, "NumDememoPopDiff", 0x2001, 1L << 40, 0x2001, ""}}) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(genotypic), 1) << log_text();
    settings& s = project().runSettings;
    s.TaskNumber = c.tasks;
    s.*c.count = c.value;
    ASSERT_EQ(project().make_run_possible(), 1);
    EXPECT_EQ(s.TaskNumber, c.tasksAfter) << c.key << " " << c.value;
    // An empty line means that the text of the message is not checked in that case; the task bits
    // and the numbered warning still are.
    if (*c.line) {
      EXPECT_TRUE(log_has(c.line)) << log_text();
    }
    // The expression is true when the case loses one of its bits: for 0x21 and 0x1 the common bits
    // are 0x1, which differs from 0x21, so warning 211 is expected. When all bits remain it must
    // be absent.
    EXPECT_EQ(logged("Project::make_run_possible()", 211), (c.tasksAfter & c.tasks) != c.tasks) << c.key;
  }
}

TEST_F(ProjectParts, FittingRefusesEmCountsBelowOne) {
  const std::string genotypic = kUnphasedGenotypes;
  const char* em = "the EM estimation of haplotype frequencies is skipped...\n";
  const char* ld = "the linkage disequilibrium test is skipped...\n";
  const char* assign = "the assignment test is skipped...\n";
  const char* boot = "the bootstrap of the EM standard deviations is skipped...\n";
  // Haplotype frequencies 0x8, linkage 0x10, assignment 0x8000.
  struct Case {
    int settings::*count;
    const char* key;
    int value;
    // One setting can serve several tasks, and each of them gets its own line in the log.
    std::vector<const char*> skipped;
    long tasksAfter;
    int emAfter;
    int bootstrapsAfter;
  };
  // The three tasks together, 0x8000 + 0x10 + 0x8, so each case shows which of them a count takes
  // away and which it leaves.
  const long all = 0x8018;
  // The haplotype task keeps its bit 0x8 in all five cases. When the EM itself is refused,
  // ComputeAllHaplotypesEM goes to 0 instead. The number of iterations serves all three tasks and
  // leaves only 0x8, the starts of the linkage EM serve one and leave 0x8008, and the bootstrap
  // starts take away nothing but the replicates.
  for (const Case& c : std::vector<Case>{
           {&settings::InitialConditionsEM, "InitialConditionsEM", 0, {em, assign}, 0x18, 0, 10},
           {&settings::InitialConditionsEM, "InitialConditionsEM", 1, {}, all, 1, 10},
           {&settings::MaximumNumOfIterationsEM, "MaximumNumOfIterationsEM", -1, {em, assign, ld}, 0x8, 0, 10},
           {&settings::InitialCondEMLD, "InitialCondEMLD", 0, {ld}, 0x8008, 1, 10},
           {&settings::NumInitCondBootstrapEM, "NumInitCondBootstrapEM", 0, {boot}, all, 1, 0}}) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(genotypic), 1) << log_text();
    settings& s = project().runSettings;
    s.TaskNumber = all;
    s.ComputeAllHaplotypesEM = 1;
    // Switches and counts that let all three tasks run, so that the refused count is the only
    // obstacle.
    s.NumBootstrapReplicatesEM = 10;
    s.MarkovChainStepsLD = 100;
    s.*c.count = c.value;
    ASSERT_EQ(project().make_run_possible(), 1);
    EXPECT_EQ(s.TaskNumber, c.tasksAfter) << c.key;
    EXPECT_EQ(s.ComputeAllHaplotypesEM, c.emAfter) << c.key;
    EXPECT_EQ(s.NumBootstrapReplicatesEM, c.bootstrapsAfter) << c.key;
    for (const char* what : c.skipped)
      EXPECT_TRUE(log_has(std::string("   !!!") + c.key + " = " + std::to_string(c.value) +
                          ": an EM needs at least 1 start and 1 iteration, " + what))
          << c.key << " " << what;
    EXPECT_EQ(logged("Project::make_run_possible()", 211), !c.skipped.empty()) << c.key;
    // The next pass reads the settings file again: the fitted values stay.
    const FittedSettings fitted = FittedSettings::of(s);
    s.ComputeAllHaplotypesEM = 1;
    s.NumBootstrapReplicatesEM = 10;
    fitted.apply_to(s);
    EXPECT_EQ(s.ComputeAllHaplotypesEM, c.emAfter) << c.key;
    EXPECT_EQ(s.NumBootstrapReplicatesEM, c.bootstrapsAfter) << c.key;
  }
}

TEST_F(ProjectParts, FittingRefusesValuesBelowTheirMinimumOrOutsideTheirCodes) {
  // One group of two samples that differ at one site, which gives the AMOVA and the pairwise FST
  // both a structure and a polymorphic locus to work on.
  const std::string dna = "[Profile]\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
                          " MissingData='?'\n" +
                          samples_block({{"a", 2}, {"b", 3}}) +
                          "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"a\" \"b\"}\n";
  const std::string genotypes = kUnphasedGenotypes;
  using Set = std::function<void(settings&)>;
  using Check = std::function<bool(const settings&)>;
  struct Case {
    // A pointer, so the many cases share the two texts instead of copying them. Both texts are
    // declared before the table and outlive it.
    const std::string* project;
    long tasks;
    // The case is a function and not a value because some cases need a switch set together with
    // the value under test. It is called twice, first to prepare the run and later to stand for a
    // second reading of the settings.
    Set set;
    long tasksAfter;
    Check after;  // the value or switch the refusal leaves behind
    std::string line;  // the !!! line without its leading blanks and "!!!"; empty: nothing refused
  };
  const char* negative = ": cannot be negative, ";
  // For cases in which the task bits alone show the outcome, or in which nothing is refused.
  const Check none = [](const settings&) { return true; };
  // Refusals come in three forms. A bad count of permutations or replicates becomes 0 and its task
  // goes on, a bad switch or code turns off the analysis that uses it, and a value that a whole
  // task depends on clears the bit of that task. Cases with an empty line lie just inside the
  // permitted range or do not use the odd value at all.
  const std::vector<Case> cases = {
      // Permutation, simulation and bootstrap counts: only their test goes.
      {&dna, 0x400, [](settings& s) { s.NumPermutationsFST = -1; }, 0x400,
       [](const settings& s) { return s.NumPermutationsFST == 0; },
       std::string("NumPermutationsFST = -1") + negative + "the permutation test of pairwise FST is skipped"},
      {&dna, 0x200, [](settings& s) { s.HaplAMOVA = 1; s.NumPermutationsAMOVA = -5; }, 0x200,
       [](const settings& s) { return s.NumPermutationsAMOVA == 0; },
       std::string("NumPermutationsAMOVA = -5") + negative + "the permutation test of the AMOVA is skipped"},
      // A locus-by-locus AMOVA keeps the stores of every polymorphic locus:
      // one site of four here, so one record, with the working lists 2
      // copies of 4 components of 8 bytes, 64 bytes a permutation. 67108862
      // asks for 8191 x 8193 = 67108863 permutations, 4294967232 bytes,
      // within 4 GiB; 67108863 for 8191 x 8194 = 67117054, 4295491456
      // bytes, above.
      {&dna, 0x200, [](settings& s) { s.LocByLocAMOVA = 1; s.NumPermutationsAMOVA = 67108862; }, 0x200,
       [](const settings& s) { return s.NumPermutationsAMOVA == 67108862; }, ""},
      {&dna, 0x200, [](settings& s) { s.LocByLocAMOVA = 1; s.NumPermutationsAMOVA = 67108863; }, 0x200,
       [](const settings& s) { return s.NumPermutationsAMOVA == 0; },
       "NumPermutationsAMOVA = 67108863: its null distributions would take 4097 MB, more than the 4096 MB they may "
       "take, the permutation test of the AMOVA is skipped"},
      {&dna, 0x200, [](settings&) {}, 0x200, none,
       "HaplAMOVA and LocByLocAMOVA = 0 and 0: neither form of the AMOVA is asked for, the AMOVA is skipped"},
      {&dna, 0x4040, [](settings& s) { s.NumSimulFuTest = -3; }, 0x4040,
       [](const settings& s) { return s.NumSimulFuTest == 0; },
       std::string("NumSimulFuTest = -3") + negative +
           "the simulation of the p-values of Tajima's D and Fu's Fs is skipped"},
      {&dna, 0x4, [](settings& s) { s.MismatchDemogExp = true; s.NumBootExpDem = -20; }, 0x4,
       [](const settings& s) { return s.NumBootExpDem == 0; },
       std::string("NumBootExpDem = -20") + negative + "the bootstrap of the expansion fits is skipped"},
      // 7 values of 8 bytes a replicate: 2000000000 replicates and one
      // observed, 112000000056 bytes.
      {&dna, 0x4,
       [](settings& s) {
         // The megabytes in the messages are rounded up: 112000000056 bytes are 106811.5 MB and
         // are written as 106812, and the 4295491456 bytes of the AMOVA case, just under 4096.5
         // MB, as 4097.
         s.MismatchSpatialExp = true;
         s.MismatchSpatialExpNumParams = 3;
         s.NumBootExpDem = 2000000000;
       },
       0x4,
       [](const settings& s) { return s.NumBootExpDem == 0; },
       "NumBootExpDem = 2000000000: its bootstrap replicates would take 106812 MB, more than the 4096 MB they may "
       "take, the bootstrap of the expansion fits is skipped"},
      // A missing key reads 0, which names no spatial fit.
      {&dna, 0x4, [](settings& s) { s.MismatchSpatialExp = true; s.MismatchSpatialExpNumParams = 0; }, 0x4,
       [](const settings& s) { return !s.MismatchSpatialExp; },
       "MismatchSpatialExpNumParams = 0: not 2, 3 or 4 (both fits, the 3-parameter fit, the 4-parameter fit), the "
       "spatial expansion fit is skipped"},
      {&dna, 0x4, [](settings& s) { s.MismatchSpatialExp = true; s.MismatchSpatialExpNumParams = 5; }, 0x4,
       [](const settings& s) { return !s.MismatchSpatialExp; },
       "MismatchSpatialExpNumParams = 5: not 2, 3 or 4 (both fits, the 3-parameter fit, the 4-parameter fit), the "
       "spatial expansion fit is skipped"},
      {&dna, 0x4, [](settings& s) { s.MismatchSpatialExp = true; s.MismatchSpatialExpNumParams = 2; }, 0x4,
       [](const settings& s) { return s.MismatchSpatialExp; }, ""},
      {&dna, 0x1, [](settings& s) { s.ComputePopSFS = 1; s.NumBootSFS = -2; }, 0x1,
       [](const settings& s) { return s.NumBootSFS == 0; },
       std::string("NumBootSFS = -2") + negative + "the bootstrap of the site-frequency spectra is skipped"},
      {&dna, 0x2001, [](settings& s) { s.NumDememoPopDiff = -1; }, 0x1, none,
       std::string("NumDememoPopDiff = -1") + negative + "the exact test of population differentiation is skipped"},
      // A level that leaves no site: every analysis on sites goes.
      {&dna, 0x603, [](settings& s) { s.AllowedLevelOfMissingData = -0.5; }, 0x0, none,
       "AllowedLevelOfMissingData = -0.5: no site or locus can be used with a level below 0, the AMOVA, pairwise FST "
       "and Mantel test are skipped"},
      // A level is a fraction: 5 meant as 5 % would let every site in.
      {&dna, 0x603, [](settings& s) { s.AllowedLevelOfMissingData = 5; }, 0x0, none,
       "AllowedLevelOfMissingData = 5: a level is a fraction of the gene copies, at most 1, the AMOVA, pairwise FST "
       "and Mantel test are skipped"},
      {&dna, 0x3, [](settings& s) { s.AllowedLevelOfMissingData = 1; }, 0x3, none, ""},
      // A weight below 0 takes its kind of difference out of S, pi and the
      // distances; 0 is a choice.
      {&dna, 0x3, [](settings& s) { s.TransitionWeight = -1; }, 0x0, none,
       "TransitionWeight = -1: a weight cannot be negative, the molecular diversity is skipped"},
      {&dna, 0x3, [](settings& s) { s.TransitionWeight = 0; }, 0x3, none, ""},
      // Distance codes and gamma shapes.
      {&dna, 0x3, [](settings& s) { s.DistanceMethod = 7; }, 0x1, none,
       "DistanceMethod = 7: not a distance method of these data, the molecular diversity is skipped"},
      {&dna, 0x3, [](settings& s) { s.DistanceMethod = 1; s.GammaAValue = -1; }, 0x1, none,
       "GammaAValue = -1: a gamma shape cannot be negative, the molecular diversity is skipped"},
      {&dna, 0x3, [](settings& s) { s.DistanceMethod = 0; s.GammaAValue = -1; }, 0x3, none, ""},
      {&dna, 0x401, [](settings& s) { s.ComputePairwiseFST = 1; s.DistanceMethodAMOVA = 9; }, 0x1, none,
       "DistanceMethodAMOVA = 9: not a distance method of these data, the AMOVA, pairwise FST and Mantel test on "
       "computed distances are skipped"},
      // The outlier scan.
      {&dna, 0x1, [](settings& s) { s.DetectSelectedLoci = 1; s.TargetHetHighBound = 0; }, 0x1,
       [](const settings& s) { return s.DetectSelectedLoci == 0; },
       "TargetHetHighBound = 0: not above TargetHetLowBound (0), the detection of loci under selection is skipped"},
      {&dna, 0x1, [](settings& s) { s.DetectSelectedLoci = 1; s.NumberOfSimsForFDist2 = 2000000000; }, 0x1,
       [](const settings& s) { return s.DetectSelectedLoci == 0; },
       "NumberOfSimsForFDist2 = 2000000000: its null distributions would take 61036 MB, more than the 4096 MB they "
       "may take, the detection of loci under selection is skipped"},
      {&dna, 0x1, [](settings& s) { s.DetectSelectedLoci = 1; s.TargetHetHighBound = 0.5; s.MinDafFreq = 5; }, 0x1,
       [](const settings& s) { return s.DetectSelectedLoci == 0; },
       "MinDafFreq = 5: a frequency is within [0, 1], the detection of loci under selection is skipped"},
      // EM settings of unphased genotypes.
      {&genotypes, 0x18, [](settings& s) { s.EpsilonValue = -1; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 0; },
       std::string("EpsilonValue = -1") + negative + "the linkage disequilibrium test is skipped"},
      {&genotypes, 0x8, [](settings& s) { s.NumBootstrapReplicatesEM = -1; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 1 && s.NumBootstrapReplicatesEM == 0; },
       std::string("NumBootstrapReplicatesEM = -1") + negative + "the bootstrap of the EM standard deviations is skipped"},
      {&genotypes, 0x8, [](settings& s) { s.EMEstimateInbreedingCoeff = 1; s.EMInbreedingFixedVal = 1.5; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 0; },
       "EMInbreedingFixedVal = 1.5: a fixed inbreeding coefficient must lie within ]0, 1[, the EM estimation of "
       "haplotype frequencies is skipped"},
      {&genotypes, 0x8, [](settings& s) { s.EMEstimateInbreedingCoeff = 1; s.EMInbreedingFixedVal = 0.5; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 1; }, ""},
      {&genotypes, 0x8, [](settings& s) { s.EMUseZipper = 1; s.EMNumZipRandOrders = -1; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 0; },
       std::string("EMNumZipRandOrders = -1") + negative + "the zipper EM estimation of haplotype frequencies is skipped"},
      // With the one-locus pass, the conventional pass still runs.
      {&genotypes, 0x8, [](settings& s) { s.EMUseZipper = 1; s.EMWinSize = 0; s.ComputeAllAllelesEM = 1; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 1 && s.EMUseZipper == 0; },
       "EMWinSize = 0: a window needs at least 1 locus, the zipper EM estimation of haplotype frequencies is skipped"},
      {&genotypes, 0x8, [](settings& s) { s.EMUseZipper = 1; s.EMNumZipRandOrders = 0; }, 0x8,
       [](const settings& s) { return s.ComputeAllHaplotypesEM == 1 && s.EMUseZipper == 1; }, ""},
      {&genotypes, 0x8, [](settings& s) { s.GibbsInferGamPhase = 1; s.GibbsBurnIn = -1; }, 0x8,
       [](const settings& s) { return s.GibbsInferGamPhase == 0; },
       std::string("GibbsBurnIn = -1") + negative + "the estimation of the gametic phase by Gibbs sampling is skipped"},
      // Prior counts added to the haplotype counts, and a share of the steps.
      {&genotypes, 0x8, [](settings& s) { s.GibbsInferGamPhase = 1; s.GibbsAlphaInitValue = -0.01; }, 0x8,
       [](const settings& s) { return s.GibbsInferGamPhase == 0; },
       std::string("GibbsAlphaInitValue = -0.01") + negative +
           "the estimation of the gametic phase by Gibbs sampling is skipped"},
      {&genotypes, 0x8, [](settings& s) { s.GibbsInferGamPhase = 1; s.GibbsPercentageOfRecSteps = 60; }, 0x8,
       [](const settings& s) { return s.GibbsInferGamPhase == 0; },
       "GibbsPercentageOfRecSteps = 60: a share of the steps is within [0, 1], the estimation of the gametic phase "
       "by Gibbs sampling is skipped"},
      {&genotypes, 0x8, [](settings& s) { s.GibbsInferGamPhase = 1; s.GibbsPercentageOfRecSteps = 1; }, 0x8,
       [](const settings& s) { return s.GibbsInferGamPhase == 1; }, ""},
  };
  for (const Case& c : cases) {
    // Names the case in each failure below, by its expected line or, when nothing is refused, by
    // its task bits.
    SCOPED_TRACE(c.line.empty() ? std::to_string(c.tasks) : c.line);
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(*c.project), 1) << log_text();
    settings& s = project().runSettings;
    s.TaskNumber = c.tasks;
    // Values that the checks accept, so that the case makes the only refusal. Both forms of the
    // AMOVA start at 0, which is itself refused when the AMOVA is asked for alone; the cases on
    // its permutations switch one form on.
    s.HaplAMOVA = s.LocByLocAMOVA = 0;
    s.ComputeAllHaplotypesEM = 1;
    s.NumPermutPopDiff = 1000;
    s.SignLevelPopDiff = 0.05;
    s.SignificanceLevelLD = 0.05;
    s.MarkovChainStepsLD = 100;
    // Comes after the common values, because a case may replace one of them, such as HaplAMOVA or
    // ComputeAllHaplotypesEM.
    c.set(s);
    ASSERT_EQ(project().make_run_possible(), 1);
    EXPECT_EQ(s.TaskNumber, c.tasksAfter);
    EXPECT_TRUE(c.after(s));
    if (c.line.empty()) {
      // An accepted case must not leave any line with the refusal mark, not even for another
      // setting.
      EXPECT_FALSE(log_has("!!!"));
    } else {
      EXPECT_TRUE(log_has("   !!!" + c.line + "...\n")) << log_text();
      // Written once, however many tasks the value served.
      EXPECT_EQ(vs_test::count_of(log_text(), "   !!!" + c.line), 1);
    }
    EXPECT_EQ(logged("Project::make_run_possible()", 211), !c.line.empty());
    // The population pass reads the settings file again: the fitted values stay.
    const FittedSettings fitted = FittedSettings::of(s);
    // The case is applied again to bring the refused value back, as a second reading would. The
    // same check then has to hold after apply_to(), so a fitted value that FittedSettings failed
    // to carry would show here.
    c.set(s);
    fitted.apply_to(s);
    EXPECT_TRUE(c.after(s));
  }
}

TEST_F(ProjectParts, FittingSaysWhatATaskWithoutItsTestWrites) {
  const std::string genotypes = kUnphasedGenotypes;
  const char* hw = "   MakeHWExactTest = 0: the Hardy-Weinberg task writes its table without rows, no Hardy-Weinberg "
                   "test is computed\n";
  const char* ld = "   MakeExactTestLD = 0: the linkage disequilibrium task writes the chi-square value of each pair "
                   "of loci, no permutation test of the pairs is computed\n";
  // With 0 each of the two tasks announces that its test is left out, and with 1 neither line may
  // appear. The task bits stay in both runs, because the tasks still write their tables.
  for (const int flags : {0, 1}) {
    write_file("Velmora_log.txt", "");
    E.init_log_file(my_string(log_.string().c_str()), false);
    ASSERT_EQ(read(genotypes), 1) << log_text();
    settings& s = project().runSettings;
    // 0x20 for Hardy-Weinberg and 0x10 for linkage disequilibrium, asked for together.
    s.TaskNumber = 0x30;
    s.MakeHWExactTest = s.MakeExactTestLD = flags;
    s.MarkovChainStepsLD = s.MarkovChainStepsHW = 100;
    s.SignificanceLevelLD = 0.05;
    ASSERT_EQ(project().make_run_possible(), 1);
    EXPECT_EQ(s.TaskNumber, 0x30);
    EXPECT_EQ(log_has(hw), flags == 0) << log_text();
    EXPECT_EQ(log_has(ld), flags == 0);
  }
  // Haplotypic data: the pair tables without the exact test.
  write_file("Velmora_log.txt", "");
  E.init_log_file(my_string(log_.string().c_str()), false);
  ASSERT_EQ(read(kHaploidProfile + samples_block({{"a", 2}})), 1);
  // The sentence differs from the one for genotypes: haplotypic data get the tables of each pair
  // of loci, where unphased genotypes get a chi-square value.
  project().runSettings.TaskNumber = 0x10;
  project().runSettings.MakeExactTestLD = 0;
  ASSERT_EQ(project().make_run_possible(), 1);
  EXPECT_TRUE(log_has("   MakeExactTestLD = 0: the linkage disequilibrium task writes the tables of each pair of "
                      "loci, no exact test of linkage disequilibrium is computed\n"));
}

TEST_F(ProjectParts, FittingStopsOnDataItCannotUse) {
  // Known phase and recessive alleles with the exact test of differentiation.
  ASSERT_EQ(read("[Profile]\n NbSamples=1\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=1\n"
                 " RecessiveData=1\n RecessiveAllele=\"xx\"\n LocusSeparator=WHITESPACE\n"
                 "[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=1\n SampleData={\n i1 1 A B\n A A\n }\n"),
            1)
      << log_text();
  // The differentiation test is the only task, and here the whole run is refused:
  // make_run_possible() returns 0 instead of clearing a bit and going on.
  project().runSettings.TaskNumber = settings::TASK_EXACT_DIFFERENTIATION;
  EXPECT_EQ(project().make_run_possible(), 0);
  EXPECT_TRUE(logged("Project::make_run_possible()", 138));
}

TEST(HaplotypeClasses, ZeroDistancesJoinAndIntransitivePairsSplit) {
  // Distances between definitions by position (a symmetric table).
  struct Case {
    std::vector<std::vector<double>> d;
    std::vector<int> expected;
  };
  // A class is numbered by the position of its first member, so the result {0, 0, 2} means that
  // the first two definitions form class 0 and the third stands alone as class 2.
  const std::vector<Case> cases = {
      // d(H1,H2) = 0, d(H2,H3) = 0, d(H1,H3) = 1 (missing data): H1 and H3
      // are split again, H2 stays with H1.
      {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}}, {0, 0, 2}},
      // All distinct.
      {{{0, 1, 2}, {1, 0, 1}, {2, 1, 0}}, {0, 1, 2}},
      // H1 = H3, H2 apart.
      {{{0, 1, 0}, {1, 0, 1}, {0, 1, 0}}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    // Definition i has row i of the matrix in these cases. The test on the matrix rows covers the
    // case where the two orders differ.
    const std::vector<int> rows = {0, 1, 2};
    // Only the lower triangle is filled, j up to i, which is all a symmetric table needs.
    TriMat m(3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) m(i, j) = c.d[i][j];
    EXPECT_EQ(zero_distance_classes(ZeroDistances::among(m, rows), rows), c.expected);
  }
}

// Haplotype frequencies with a matrix whose labels follow another order than
// the list: the classes come from the definitions' rows (f1 and f3 at
// distance 0), not from their places in the list.
TEST_F(ProjectParts, ClassesOfRedundantDefinitionsFollowTheMatrixRows) {
  // The labels run f2, f3, f1 while the list runs f1, f2, f3. By its labels the matrix has f1 and
  // f3 at distance 0 and f2 at distance 1 from both. Read by places in the list, the same 0 in the
  // last row would join f2 and f3 instead.
  const std::string text =
      "[Profile]\n NbSamples=2\n DataType=FREQUENCY\n GenotypicData=0\n Frequency=ABS\n"
      "[Data]\n [[HaplotypeDefinition]]\n HaplListName=\"f\"\n HaplList={\n f1\n f2\n f3\n }\n"
      " [[DistanceMatrix]]\n MatrixName=\"d\"\n MatrixSize=3\n LabelPosition=LINE\n MatrixData={\n f2 f3 f1\n"
      " 0\n 1 0\n 1 0 0\n }\n"
      " [[Samples]]\n SampleName=\"a\"\n SampleSize=5\n SampleData={\n f1 2\n f3 3\n }\n"
      " SampleName=\"b\"\n SampleSize=2\n SampleData={\n f2 2\n }\n";
  ASSERT_EQ(read(text), 1) << log_text();
  ASSERT_EQ(prepare(), 1) << log_text();
  settings& s = project().runSettings;
  const fs::path docPath = dir_ / "doc.txt";
  std::fstream doc(docPath, std::ios::in | std::ios::out | std::ios::trunc);
  s.result_stream = &doc;
  // The user matrix is kept as the source of the classes by leaving ComputeDistanceMatrixAMOVA at
  // 0.
  s.EliminateRedondHaplodefs = 1;
  s.ComputeDistanceMatrixAMOVA = 0;
  ASSERT_EQ(project().eliminate_redond_haplodef(), 1) << log_text();
  // The project outlives this local stream, so its pointer is cleared before the stream is closed
  // and the file is read.
  s.result_stream = nullptr;
  doc.close();
  const std::string report = ::read_text(docPath.string());
  EXPECT_EQ(project().samples->numClasses, 2);
  // Classes {f1, f3} and {f2}; a counts 5 of the first, b 2 of the second
  // (N = 1, I = 2: the counts in fields of 3).
  EXPECT_NE(report.find("   f1\n   f3" + std::string(25, ' ') + "\n\n   f2"), std::string::npos) << report;
  // Sample a has 2 copies of f1 and 3 of f3, which add up to 5 once the two are one class.
  EXPECT_NE(report.find("f1          \nf3            5     0   \n"), std::string::npos) << report;
  EXPECT_NE(report.find("f2            0     2   \n"), std::string::npos) << report;
  // The user matrix is the project's again.
  EXPECT_EQ(project().userDistMat.matrix(2, 0), 1.0);
}

// ---------------------------------------------------------------- pooling

TEST_F(ProjectParts, PoolingMakesOneSamplePerGroup) {
  // Groups of two, one and three samples, so that neither the number of samples nor the order of
  // the sizes can hide a mistake in the grouping.
  const std::string structure =
      "[[Structure]]\n StructureName=\"three\"\n NbGroups=3\n Group={\"a\" \"b\"}\n Group={\"c\"}\n"
      " Group={\"d\" \"e\" \"f\"}\n";
  ASSERT_EQ(read("[Profile]\n NbSamples=6\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n" +
                 samples_block({{"a", 2}, {"b", 3}, {"c", 4}, {"d", 1}, {"e", 5}, {"f", 6}}) + structure),
            1)
      << log_text();
  ASSERT_EQ(prepare(), 1);
  Project& p = project();
  // The pooled samples take the profile of the originals before the call. The flat structure is
  // declared after them and so is destroyed first, which matters because its group refers to these
  // same samples.
  Samples pooled;
  pooled.profile = p.samples->profile;
  Structure flat(p.structure->profile);
  p.poolSamplesInGroups(*p.samples, *p.structure, pooled, flat);

  ASSERT_EQ(pooled.count(), 3);
  // Sums of the sample sizes per group: 2 + 3 = 5, then 4 alone, then 1 + 5 + 6 = 12.
  const std::vector<double> sizes = {5, 4, 12};
  for (int g = 0; g < 3; ++g) {
    const Population& s = *pooled[g];
    EXPECT_EQ(s.name, ("Group" + std::to_string(g + 1)).c_str());
    EXPECT_EQ(s.sampleIndex, g);
    EXPECT_TRUE(s.isPooledGroup);
    EXPECT_EQ(s.sampleSize, sizes[static_cast<std::size_t>(g)]);
    // The pooled sample has to be of the class for DNA data and not a plain Population, as the
    // data type decides which class is built.
    EXPECT_NE(dynamic_cast<const PopulDNA*>(&s), nullptr);
  }
  // Samples d, e and f carry ACGA, ACGC and ACGG, three different haplotypes, so pooling merges
  // none of them.
  EXPECT_EQ(pooled[2]->numHaplotypes, 3);
  EXPECT_EQ(flat.name, "Pooled flat structure");
  EXPECT_EQ(flat.nbGroups, 1);
  EXPECT_EQ(flat.nbPopulations, 3);
  ASSERT_EQ(flat.groupSizes, std::vector<int>{3});
  ASSERT_EQ(flat.group(0)->count(), 3);
  // The addresses are equal: the group of the flat structure refers to the pooled samples
  // themselves and not to copies.
  for (int g = 0; g < 3; ++g) EXPECT_EQ((*flat.group(0))[g], pooled[g]);
  // The project's own samples are as they were.
  EXPECT_EQ((*p.samples)[0]->sampleSize, 2);
}

TEST_F(ProjectParts, PoolingWithoutGroupsAndOfFrequencies) {
  ASSERT_EQ(read("[Profile]\n NbSamples=2\n DataType=FREQUENCY\n GenotypicData=0\n Frequency=REL\n"
                 "[Data]\n [[Samples]]\n SampleName=\"first\"\n SampleSize=20\n SampleData={\n f1 0.25\n f2 0.75\n }\n"
                 " SampleName=\"second\"\n SampleSize=10\n SampleData={\n f2 0.5\n f3 0.5\n }\n"
                 "[[Structure]]\n StructureName=\"one\"\n NbGroups=1\n Group={\"first\" \"second\"}\n"),
            1)
      << log_text();
  ASSERT_EQ(prepare(), 1);
  Project& p = project();
  {
    // A block of its own, so the pooled samples of the first part are gone before the second part
    // makes new ones under the same names.
    Samples pooled;
    Structure flat(p.structure->profile);
    p.poolSamplesInGroups(*p.samples, *p.structure, pooled, flat);
    ASSERT_EQ(pooled.count(), 1);
    EXPECT_NE(dynamic_cast<PopulStandard*>(pooled[0]), nullptr);
  }
  // A structure without groups gives no pooled sample, yet the flat structure still has its one
  // group, with size 0. A caller can therefore use group(0) without first asking whether it
  // exists.
  Structure none;
  Samples pooled;
  Structure flat;
  p.poolSamplesInGroups(*p.samples, none, pooled, flat);
  EXPECT_EQ(pooled.count(), 0);
  EXPECT_EQ(flat.nbGroups, 1);
  ASSERT_EQ(flat.groupSizes, std::vector<int>{0});
  EXPECT_EQ(flat.group(0)->count(), 0);
}

// ---------------------------------------------------------------- per-sample loop

class SampleLoop : public ProjectParts {
protected:
  // Reads three haploid samples and runs the loop over them with the phase output switched on. The
  // result file name lies in dir_, and the folder PhaseDistribution is expected beside it. ASSERT
  // leaves only this helper, so a failed reading does not stop the test that called it.
  void run_loop(long tasks, int phaseSets) {
    ASSERT_EQ(read(kHaploidProfile + samples_block({{"Alpha", 2}, {"Beta", 1}, {"Gamma", 3}})), 1) << log_text();
    ASSERT_EQ(prepare(), 1);
    settings& s = project().runSettings;
    s.TaskNumber = tasks;
    s.GibbsOutputGamPhase = 1;
    s.GibbsNumSamples = phaseSets;
    s.result_file_name = my_string((dir_ / "r.xml").string().c_str());
    s.ld_histogram_file = my_string((dir_ / "ld_dis.xl").string().c_str());
    EXPECT_EQ(project().samples->compute_stuff(&project(), s), 1);
  }
  std::string phase_file(const std::string& name) { return ::read_text((dir_ / "PhaseDistribution" / name).string()); }
};

TEST_F(SampleLoop, PhaseProjectsEndWithOneGroupOfAllSamples) {
  // The histogram of an earlier run is put in place first. The run has to leave the file empty,
  // which shows that it starts the file again rather than adding to it.
  write_file("ld_dis.xl", "an earlier histogram\n");
  run_loop(settings::TASK_LINKAGE, 2);
  // The list names the modal phases first and then one project per phase set, numbered from 0, so
  // two sets give #0 and #1.
  EXPECT_EQ(phase_file("ELB_PhaseDistribution.vlb"),
            "ELB_Best_Phases.vlp\nELB_EstimatedPhase#0.vlp\nELB_EstimatedPhase#1.vlp\n");
  const std::string structure =
      "[[Structure]]\nStructureName=\"Simulated data\"\nNbGroups=1\nGroup={\n    \"Alpha\"\n    \"Beta\"\n"
      "    \"Gamma\"\n\t}\n";
  for (const char* name : {"ELB_Best_Phases.vlp", "ELB_EstimatedPhase#0.vlp", "ELB_EstimatedPhase#1.vlp"}) {
    const std::string text = phase_file(name);
    // Tested at the end of the text: the structure block must come after the last sample and
    // nothing may follow it.
    EXPECT_TRUE(text.ends_with(structure)) << name;
    // Each sample's block is opened and closed in sample order.
    const std::size_t alpha = text.find("\"Alpha\"");
    const std::size_t gamma = text.find("\"Gamma\"");
    EXPECT_LT(alpha, gamma) << name;
    EXPECT_NE(text.find("\n\t\t}\n"), std::string::npos) << name;
  }
  EXPECT_NE(phase_file("ELB_Best_Phases.vlp").find("Modal phase estimated with the ELB algorithm"),
            std::string::npos);
  EXPECT_NE(phase_file("ELB_EstimatedPhase#1.vlp").find("Genotypic data with phase estimated with the ELB algorithm"),
            std::string::npos);
  EXPECT_EQ(::read_text((dir_ / "ld_dis.xl").string()), "");
  for (const char* name : {"Alpha", "Beta", "Gamma"})
    EXPECT_TRUE(log_has("\nPopulation '" + std::string(name) + "' : \n")) << name;
}

TEST_F(SampleLoop, PhaseSetsCountedFromZeroAndNeverNegative) {
  run_loop(0, 0);
  EXPECT_EQ(phase_file("ELB_PhaseDistribution.vlb"), "ELB_Best_Phases.vlp\n");
  EXPECT_FALSE(fs::exists(dir_ / "PhaseDistribution" / "ELB_EstimatedPhase#0.vlp"));

  // The folder of the first run is removed, since it would otherwise make the check for its
  // absence fail after the second.
  fs::remove_all(dir_ / "PhaseDistribution");
  // A negative count differs from 0: 0 still writes the project of the modal phases and the list,
  // while -3 writes no phase file at all and logs warning 55.
  run_loop(0, -3);
  EXPECT_FALSE(fs::exists(dir_ / "PhaseDistribution"));
  EXPECT_TRUE(logged("Samples::compute_stuff()", 55));
  EXPECT_TRUE(log_has("\tGibbsNumSamples (-3) cannot be negative: no phase distribution is written\n"));
  EXPECT_TRUE(log_has("\nPopulation 'Gamma' : \n"));
}

TEST_F(SampleLoop, PhaseFileThatWillNotOpenIsNamedInTheLog) {
  // A folder in the place of the first sampled-phase project.
  const fs::path blocked = dir_ / "PhaseDistribution" / "ELB_EstimatedPhase#0.vlp";
  // create_directories() makes a folder with the name of the file, so each attempt to open that
  // file for writing fails.
  fs::create_directories(blocked);
  run_loop(0, 1);
  // Tried for the head, each sample's header and footer and the structure
  // block: named once, with a numbered warning.
  const std::string warning = "\tThe file \"" + blocked.string() +
                              "\" cannot be opened for writing (a folder stands at its name): nothing is written to "
                              "it\n   1 #[WARNING # 1] from function \"open_plain_file()\" : invalid stream\n";
  const std::string log = log_text();
  EXPECT_NE(log.find(warning), std::string::npos) << log;
  // The first and the last place of the name in the log are the same, so it occurs once although
  // the file is tried several times.
  EXPECT_EQ(log.find(blocked.string()), log.rfind(blocked.string())) << log;
  EXPECT_TRUE(fs::is_directory(blocked));
  // One blocked file does not hold up the others: the project of the modal phases goes through to
  // the last sample.
  EXPECT_NE(phase_file("ELB_Best_Phases.vlp").find("\"Gamma\""), std::string::npos);
}

// The phase projects of a genotypic sample, with and without ambiguous
// individuals, read back by the project reader as the sample they hold.
TEST_F(SampleLoop, PhaseProjectsReadBackAsTheSample) {
  struct Case {
    const char* individuals;  // two data lines each
    int ambiguous;
  };
  // A genotype is ambiguous when at least two of its loci are heterozygous, as only then can the
  // alleles be joined in more than one way. In the first case i1, i2 and i3 differ at all three
  // loci. In the second i1 and i3 differ at one locus and i2 and i4 at none, so nobody is
  // ambiguous.
  const std::vector<Case> cases = {
      {" i1 1 0 1 2\n 1 2 0\n i2 1 0 0 1\n 1 1 2\n i3 1 2 2 2\n 0 1 0\n i4 1 1 1 1\n 1 1 1\n", 3},
      {" i1 1 0 1 2\n 0 1 0\n i2 1 0 0 1\n 0 0 1\n i3 1 2 2 2\n 0 2 2\n i4 1 1 1 1\n 1 1 1\n", 0},
  };
  for (const Case& c : cases) {
    const std::string text =
        "[Profile]\n NbSamples=1\n DataType=STANDARD\n GenotypicData=1\n GameticPhase=0\n LocusSeparator=WHITESPACE\n"
        " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"g\"\n SampleSize=4\n SampleData={\n" +
        std::string(c.individuals) + " }\n";
    ASSERT_EQ(read(text), 1) << log_text();
    ASSERT_EQ(prepare(), 1) << log_text();
    settings& s = project().runSettings;
    s.TaskNumber = settings::TASK_HAPLOTYPE_FREQUENCIES;
    s.infer_phase = 1;
    s.GibbsInferGamPhase = 1;
    s.GibbsOutputGamPhase = 1;
    s.GibbsNumSamples = 2;
    // A short chain is enough, as the test looks at the form of the written projects and not at
    // the quality of the phases. The EM passes are switched off so that only the Gibbs sampler
    // runs.
    s.GibbsBurnIn = 50;
    s.GibbsSamplingInterval = 2;
    s.ComputeAllHaplotypesEM = s.ComputeAllAllelesEM = 0;
    s.result_file_name = my_string((dir_ / "r.xml").string().c_str());
    // The modal phases go to their project with the result section.
    std::fstream document(dir_ / "r.htm", std::ios::in | std::ios::out | std::ios::trunc);
    s.result_stream = &document;
    // A fixed seed makes the sampled phases the same in each run of the test.
    initialize_ran3(-3);
    ASSERT_EQ(project().samples->compute_stuff(&project(), s), 1);
    // Cleared while the document still exists: the stream is local to this turn of the loop, and
    // the readings below replace the project.
    s.result_stream = nullptr;
    for (const char* name : {"ELB_Best_Phases.vlp", "ELB_EstimatedPhase#0.vlp", "ELB_EstimatedPhase#1.vlp"}) {
      const std::string written = phase_file(name);
      // The remark must be there exactly when the case has no ambiguous individual, so both its
      // absence and its presence are checked.
      EXPECT_EQ(written.find("#No ambiguous individuals\n") != std::string::npos, c.ambiguous == 0) << written;
      const std::string copy = write_file(std::string("back/") + name, written).string();
      // From here project() is the written file read back, so the checks below are on the copy and
      // no longer on the sample that was analysed.
      ASSERT_EQ(read_path(copy), 1) << name << "\n" << written << log_text();
      ASSERT_EQ(project().samples->count(), 1) << name;
      const Population& back = *(*project().samples)[0];
      EXPECT_EQ(back.name.view(), "g") << name;
      EXPECT_EQ(back.phenotypes.nb_individuals(), 4) << name << "\n" << written;
      // The declared size is the number of individuals read.
      EXPECT_NE(written.find("SampleSize=4\n"), std::string::npos) << written;
      // The log is searched for the reader's complaint about a wrong sample size, which would show
      // that the declared size and the written individuals disagree.
      EXPECT_EQ(log_text().find("do not match specified sample size"), std::string::npos) << log_text();
    }
    fs::remove_all(dir_ / "PhaseDistribution");
  }
}

// ---------------------------------------------------------------- result document

TEST(RunDurations, SplitIntoHoursMinutesSecondsAndMilliseconds) {
  // 3725004 ms = 1 x 3600000 + 2 x 60000 + 5 x 1000 + 4.
  const Duration d = split_duration(3725004);
  EXPECT_EQ(d.hours, 1);
  EXPECT_EQ(d.minutes, 2);
  EXPECT_EQ(d.seconds, 5);
  EXPECT_EQ(d.milliseconds, 4);
  EXPECT_EQ(total_time_text(3725004), "\nTotal computing time for this run : 1h 2m 5s 4 ms");
  // Below one second the larger units are written as 0 and not left out.
  EXPECT_EQ(total_time_text(999), "\nTotal computing time for this run : 0h 0m 0s 999 ms");
}

TEST(RunDocumentFoot, ContinuationLandsRightAfterTheLastDataElement) {
  std::ostringstream doc;
  doc << "<Velmora>\n<data>\nfirst run\n";
  write_results_footer(doc, true);
  const std::string text = doc.str();
  // The offset is a distance from the end of the document, so it is taken from the length to get a
  // position from the start. The text before that position must end with the closing data tag,
  // which is where the data of a further run can be added.
  const std::size_t at = text.size() - static_cast<std::size_t>(xml_continuation_offset());
  EXPECT_TRUE(text.substr(0, at).ends_with("first run\n\n</data>"));
}

TEST(RunTimeStamp, DayMonthYearAtTime) {
  std::tm t{};
  // A std::tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026,
  // written as 12/26. With tm_isdst at -1, mktime() works out for itself whether daylight saving
  // applies, so the clock time stays 09:05:07 in the local zone.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  EXPECT_EQ(run_time_stamp(std::mktime(&t)), "14/12/26 at 09:05:07");
}

}  // namespace
