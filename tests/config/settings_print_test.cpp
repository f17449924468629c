/*
 * Pins down, character by character, the text that a settings object prints about itself, along
 * with the distance names, the linkage table and the progress lines. The fixture tests put the
 * globals and one settings object into a known state, change a few fields, and compare the printed
 * summary with the expected text in whole or in part. Output depends on the object and also on
 * process-wide values such as xmlOutput and ProjectDataKind::DataType, so those are saved before a
 * test and put back after it. The linkage table and progress tests use no fixture, because they
 * pass in what they need or swap a single global themselves.
 */
#include "config/settings_print.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/trimat.h"
#include "support/tempdir.h"

namespace {

// Settings with the distance names filled (no batch file switched on) and the
// run-wide switches restored afterwards.
class SettingsInWords : public ::testing::Test {
protected:
  // The globals are saved before the loading calls can touch them, and the two that matter here
  // are assigned after those calls, so whatever loading leaves in them is overridden. The numbers
  // given to s are the ones spelled out in kGeneral; changing one here means changing that text
  // too.
  void SetUp() override {
    savedXml_ = xmlOutput;
    savedType_ = ProjectDataKind::DataType;
    read_global_flags((dir_.path().string() + "/").c_str());
    initialize_velmora_global_objects();
    xmlOutput = false;
    ProjectDataKind::DataType = DNA;
    s.TaskNumber = 0;
    s.DeletionWeight = 1.0;
    s.TransitionWeight = 2.0;
    s.TranversionWeight = 0.5;
    s.EpsilonValue = 1e-7;
    // This threshold is printed as a digit count, not as itself: 1e-5 appears in kGeneral as 5
    // significant digits.
    s.FrequencyThreshold = 1e-5;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    s.AllowedLevelOfMissingData = 0.05;
    s.ComputePopSFS = s.ComputeJointSFS = s.ComputeMultiSFS = 0;
  }
  // Runs before the fixture's members are destroyed, so the global streams are closed while dir_
  // still exists.
  void TearDown() override {
    close_all_global_streams();
    xmlOutput = savedXml_;
    ProjectDataKind::DataType = savedType_;
  }
  // Each call prints into a new stream with default number formatting, so a test can change s or a
  // global and call it again without traces of the earlier text.
  std::string summary() {
    std::ostringstream out;
    s.print_pretty_settings(out);
    return out.str();
  }

  TempDir dir_;
  settings s;
  // The initial values here and for savedType_ are placeholders; SetUp replaces them before a test
  // body runs.
  bool savedXml_ = true;
  TDataType savedType_ = STANDARD;
};

// Expected text for the values assigned in SetUp, compared exactly, so its spelling and spacing
// have to match the printer's. Numbers are in default stream format, which is why 1e-7 reads
// 1e-07. It ends with the empty task list, so expected task blocks can simply be appended.
const std::string kGeneral =
    " General settings:\n"
    " -----------------\n"
    "        Deletion Weight                = 1\n"
    "        Transition Weight Weight       = 2\n"
    "        Tranversion Weight Weight      = 0.5\n"
    "        Epsilon Value                  = 1e-07\n"
    "        Significant digits for output  = 5\n"
    "        Use original haplotype definition\n"
    "        Alllowed level of missing data = 0.05\n"
    "\n"
    " Active Tasks:\n"
    " -------------\n"
    "\n";
// Kept apart from kGeneral because in XML mode a closing title tag and a reopened data tag come
// between the two.
const std::string kTitle =
    "==============================\n"
    "Settings used for Calculations\n"
    "==============================\n"
    "\n";

TEST_F(SettingsInWords, NoTaskEndsAfterTheTaskHeading) {
  EXPECT_EQ(summary(), kTitle + kGeneral);
  // The joint spectrum line appears although TaskNumber is still 0, so it depends on its own
  // switch and not on a task bit.
  s.ComputeJointSFS = 1;
  EXPECT_EQ(summary(),
            kTitle + kGeneral + "        Compute joint Site Frequency Spectrum between all pairs of populations\n");
  // In XML mode the heading is wrapped as a title: the open data element is closed, the title
  // carries the time held in TXmlTag::time, and data is reopened before the general settings.
  xmlOutput = true;
  s.ComputeJointSFS = 0;
  EXPECT_EQ(summary(), "</data> <title time=\"" + TXmlTag::time.str() + "\">\n\n" + kTitle + "</title> <data>\n\n" +
                           kGeneral);
}

TEST_F(SettingsInWords, SignificantDigits) {
  struct Case {
    double threshold;
    int digits;
  };
  // The thresholds below 1 follow the negative base-10 logarithm without its fraction: 0.05 gives
  // about 1.30, so 1 digit, and 0.5 gives about 0.30, so 0. For 100 the logarithm would lead to
  // -2, but the expected answer is 1.
  for (const Case& c : {Case{1e-5, 5}, Case{0.001, 3}, Case{0.05, 1}, Case{0.5, 0}, Case{100.0, 1}})
    EXPECT_EQ(significant_digits_for_output(c.threshold), c.digits) << c.threshold;
  // Zero has no logarithm, so the summary has to print a word in place of a number.
  s.FrequencyThreshold = 0;
  EXPECT_NE(summary().find("        Significant digits for output  = unspecified\n"), std::string::npos);
  s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
  EXPECT_NE(summary().find("\n        Infer haplotype definition from distance matrix\n"), std::string::npos);
}

// Genotypic data of unknown phase, every task chosen.
TEST_F(SettingsInWords, AllTasksGenotypicUnknownPhase) {
  s.genotypic_data = 1;
  s.gametic_phase = 0;
  // Fifteen bits are set and fifteen task headings are expected below. Blocks are not printed in
  // bit order: 0x200 alone governs the AMOVA block, yet Fu's test, which belongs to a higher bit,
  // comes before it.
  s.TaskNumber = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x2000 | 0x4000 |
                 0x8000 | 0x10000;
  s.DistanceMethod = 2;
  s.GammaAValue = 0;
  // A bit mask: the two bits set here produce the two estimator lines, Theta(S) and Theta(Pi).
  s.ComputeTheta = 2 | 8;
  s.PrintMinSpannNetworkPop = 1;
  s.PrintHaplDistMat = 0;
  // Of the three level switches only this one is on, so the estimation block lists the haplotypic
  // level alone.
  s.ComputeAllHaplotypesEM = 1;
  s.ComputeAllSubHaplotypesEM = 0;
  s.ComputeAllAllelesEM = 0;
  s.InitialConditionsEM = 50;
  s.MaximumNumOfIterationsEM = 1000;
  s.NumBootstrapReplicatesEM = 0;
  s.NumInitCondBootstrapEM = 10;
  s.RecessiveAllelesEM = 0;
  s.CompactHaplotypeDataBaseEM = 0;
  // Has no task bit of its own; its line lands between the frequency estimation and linkage
  // blocks.
  s.ComputePopSFS = 1;
  // With unknown phase this count is labelled as a number of permutations. For haploid data the
  // same field is printed as the steps of a Markov chain, as HaploidBranches shows.
  s.MarkovChainStepsLD = 1000;
  s.InitialCondEMLD = 2;
  s.PrintFlagHistogramLD = 0;
  s.MarkovChainStepsHW = 1000000;
  s.MarkovChainDememorisationStepsHW = 100000;
  s.PrecisionOnPValueHW = 0;
  s.TypeOfTestHW = 2;
  s.HaplAMOVA = 1;
  s.LocByLocAMOVA = 0;
  s.NumPermutationsAMOVA = 1000;
  s.IncludeIndividualLevel = 1;
  s.PrintMinSpannNetworkGlob = 0;
  s.PrintDistanceMatrix = 1;
  s.PrintMissIntermatchs = 1;
  s.UnequalPopSizeDiv = s.PrintConcestryCoeff = s.PrintSlatkinsDist = 0;
  s.NumPermutationsFST = 100;
  s.NumPermMantel = 1000;
  // With this off and ComputeDistanceMatrixAMOVA on, the distance matrix section takes its
  // computing branch and adds the method name and gamma value. The other two branches are covered
  // in AmovaBlockNeedsAnAmovaKind.
  s.ComputeConventionalFST = 0;
  s.ComputeDistanceMatrixAMOVA = 1;
  s.DistanceMethodAMOVA = 0;
  s.GammaAValueAMOVA = 0;
  s.NumPermutPopDiff = 100000;
  s.NumDememoPopDiff = 10000;
  s.PrecProbPopDiff = 0;
  s.PrintHistoPopDiff = 1;
  s.SignLevelPopDiff = 0.05;
  // The whole summary is compared, so an added, missing or reordered line fails the test. The
  // mismatch, Ewens-Watterson and Fu blocks consist of headings only here, whereas haploid data
  // adds parameters beneath them.
  EXPECT_EQ(summary(), kTitle + kGeneral +
                           "    Standard indices:\n"
                           "    -----------------\n"
                           "\n"
                           "    Molecular Diversity:\n"
                           "    --------------------\n"
                           "        Molecular Distance :Kimura 2P\n"
                           "        GammaA Value       = 0\n"
                           "        Theta estimators   : \n"
                           "            Theta(S)\n"
                           "            Theta(Pi)\n"
                           "\n"
                           "        Compute minimum spanning network between haplotypes\n"
                           "    Mismatch Distribution:\n"
                           "    ----------------------\n"
                           "\n"
                           "    Haplotypic Frequency estimation:\n"
                           "    --------------------------------\n"
                           "        Make estimations at the:\n"
                           "            Haplotypic level\n"
                           "        Initial Conditions               = 50\n"
                           "        Maximum No. Of Iterations        = 1000\n"
                           "        Bootstrap Replicates             = 0\n"
                           "        Initial Conditions for Bootstrap = 10\n"
                           "        No recessive Data\n"
                           "        Do not Compact Haplotypes\n"
                           "\n"
                           "        Compute Site Frequency Spectrum within populations\n"
                           "    Linkage disequilibrium test:\n"
                           "    ----------------------------\n"
                           "        No. of permutations          = 1000\n"
                           "        No. of Initial conditions    = 2\n"
                           "        Print Histogram and table : No\n"
                           "\n"
                           "    Hardy-Weinberg equilibrium test:\n"
                           "    --------------------------------\n"
                           "        No. of steps in Markov chain      = 1000000\n"
                           "        No. of Dememorisation Steps       = 100000\n"
                           "        Required precision on Probability = 0\n"
                           "        Test association at the Locus and Haplotype levels\n"
                           "\n"
                           "    Tajima's selective neutrality test\n"
                           "    -----------------------------------\n"
                           "\n"
                           "    Ewens-Watterson neutrality test\n"
                           "    --------------------------------\n"
                           "\n"
                           "    Chakraborty's amalgammation test\n"
                           "    --------------------------------\n"
                           "\n"
                           "    Fu's Neutraliy test:\n"
                           "    --------------------\n"
                           "\n"
                           "    Analysis of Molecular Variance:\n"
                           "    -------------------------------\n"
                           "        No. of Permutations = 1000\n"
                           "        Print out inter-haplotypic distance matrix\n"
                           "\n"
                           "    Population pairwise Fst values:\n"
                           "    -------------------------------\n"
                           "        Compute pairwise differences\n"
                           "        No. of permutations for significance = 100\n"
                           "        No. of permutations for Mantel test  = 1000\n"
                           "\n"
                           "       Distance matrix:\n"
                           "            Compute distance matrix\n"
                           "            Molecular distance : Pairwise difference\n"
                           "            Gamma a value      = 0\n"
                           "\n"
                           "    Exact test of population differentiation:\n"
                           "    -----------------------------------------\n"
                           "        No. of steps in Markov chain      = 100000\n"
                           "        No. of Dememorisation Steps       = 10000\n"
                           "        Required precision on Probability = 0\n"
                           "        Print Histogram and table : Yes\n"
                           "        Significance level        = 0.05\n"
                           "\n"
                           "\n"
                           "    Assignement of individual genotypes to populations\n"
                           "    --------------------------------------------------\n"
                           "\n"
                           "\n"
                           "    Correlation between distance matrices.\n"
                           "    --------------------------------------------------------\n"
                           "\n"
                           "        No. of Permutations for significance = 1000\n");
}

// The branches of haploid or phased data.
TEST_F(SettingsInWords, HaploidBranches) {
  s.genotypic_data = 0;
  s.TaskNumber = 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x4000 | 0x8000;
  s.MismatchDistanceMethod = 0;
  s.MismatchGammaAValue = 0.5;
  s.NumBootExpDem = 100;
  s.ComputeAllAllelesEM = 1;
  s.MarkovChainStepsLD = 100000;
  s.MarkovChainDememorisationStepsLD = 1000;
  s.PrecisionOnPValueLD = 0;
  s.ComputeDvalues = 1;
  s.PrintFlagHistogramLD = 1;
  s.SignificanceLevelLD = 0.05;
  s.NumIterationsNeutralityTests = 1000;
  s.NumSimulFuTest = 500;
  // The summary is taken once and searched for separate fragments, so the order of the fragments
  // is not checked. Where adjacency matters it is built into the fragment: the Hardy-Weinberg one
  // runs on into "Ewens", which proves that nothing is printed between the two blocks. That works
  // because 0x40 is left out of the mask.
  const std::string text = summary();
  for (const char* part :
       {"    Mismatch Distribution:\n    ----------------------\n"
        "        Molecular Distance             : Pairwise difference\n"
        "        GammaA Value                   = 0.5\n"
        "        Number of bootstrap replicates : 100\n\n",
        "        Make estimations at the:\n            Haplotypic level\n            Locus level\n\n",
        "        No. of steps in Markov chain      = 100000\n"
        "        No. of Dememorisation Steps       = 1000\n"
        "        Required precision on Probability = 0\n"
        "        D and D' coefficients for all pairs of alleles : Yes\n"
        "        Print Histogram and table : Yes\n"
        "        Significance level        = 0.05\n\n",
        // Hardy-Weinberg on haploid data: title, rule and an empty line only.
        "    Hardy-Weinberg equilibrium test:\n    --------------------------------\n\n    Ewens",
        "        No. of Simultated Samples = 1000\n\n",
        "        No. of Simultated Samples = 500\n\n",
        "--------------------------------------------------\n\n\n"
        "      Test is only possible for genotypic data with unknown gametic phase, skipping task...\n\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
}

// The summary writes its numbers in the document's current format and
// leaves that format as it found it, whatever it holds: the text written
// after it (held until the summary is known) was formatted in it.
TEST_F(SettingsInWords, LeavesTheNumberFormatAsItFindsIt) {
  s.TaskNumber = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x200 | 0x400 | 0x2000 | 0x4000 | 0x10000;
  s.HaplAMOVA = 1;
  s.ComputeDistanceMatrixAMOVA = 1;
  s.ComputeAllAllelesEM = 1;
  s.PrintFlagHistogramLD = 1;
  // The three cases differ in notation, alignment and forced decimal point, so a summary that
  // merely reset the stream to its defaults would fail.
  for (const std::ios::fmtflags flags :
       {std::ios::fixed, std::ios::fixed | std::ios::showpoint | std::ios::left, std::ios::scientific}) {
    std::ostringstream out;
    // Replaces the complete flag set, default bits included, so the later comparison is against
    // exactly this value.
    out.flags(flags);
    out.precision(3);
    out.fill('*');
    s.print_pretty_settings(out);
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.fill(), '*');
    // A width left pending would pad the next item written to the stream, here with asterisks.
    EXPECT_EQ(out.width(), 0);
    // Shows that the caller's format is really used and not just restored: fixed notation with
    // precision 3 turns the weight 2 into 2.000.
    if (flags == std::ios::fixed) {
      EXPECT_NE(out.str().find("        Transition Weight Weight       = 2.000\n"), std::string::npos) << out.str();
    }
  }
}

TEST_F(SettingsInWords, AmovaBlockNeedsAnAmovaKind) {
  s.TaskNumber = 0x200;
  // With both kinds off the AMOVA bit prints nothing, not even a heading, so the result equals
  // that of no task at all.
  s.HaplAMOVA = s.LocByLocAMOVA = 0;
  EXPECT_EQ(summary(), kTitle + kGeneral);
  s.LocByLocAMOVA = 1;
  s.ComputeConventionalFST = 1;
  // Only the distance matrix section is searched for, since the permutation count printed in the
  // same block is not set by this test.
  EXPECT_NE(summary().find("\n       Distance matrix:\n            Compute F-statistics on haplotype frequencies only\n\n"),
            std::string::npos);
  s.LocByLocAMOVA = 0;
  // The AMOVA bit stays set but has no kind, so the distance matrix section found below must come
  // from the pairwise Fst block, which prints it as well.
  s.TaskNumber = 0x200 | 0x400;
  s.ComputeConventionalFST = 0;
  s.ComputeDistanceMatrixAMOVA = 0;
  const std::string text = summary();
  EXPECT_EQ(text.find("Analysis of Molecular Variance"), std::string::npos);
  EXPECT_NE(text.find("\n       Distance matrix:\n            Use pre-defined distance matrix\n\n"), std::string::npos);
}

TEST_F(SettingsInWords, DistanceWithoutNameLeavesTheLineOpen) {
  s.TaskNumber = 0x2;
  // DNA has names for codes 0 to 6 only. The line break is written together with the name, so for
  // 7 the gamma label continues on the same line.
  s.DistanceMethod = 7;
  s.GammaAValue = 0;
  s.ComputeTheta = 0;
  EXPECT_NE(summary().find("        Molecular Distance :        GammaA Value       = 0\n"), std::string::npos);
}

TEST_F(SettingsInWords, DistanceNames) {
  struct Case {
    TDataType type;
    int code;
    const char* name;
  };
  // A code has meaning only together with the data type: 1 is Jukes and Cantor for DNA but
  // Proportion of difference for RFLP. STANDARD ignores the code, so both 9 and -1 yield its
  // single name, which is plural, unlike the DNA and RFLP one.
  for (const Case& c : {Case{DNA, 0, "Pairwise difference"}, Case{DNA, 1, "Jukes and Cantor"}, Case{DNA, 2, "Kimura 2P"},
                        Case{DNA, 3, "Proportion of difference"}, Case{DNA, 4, "Tajima and Nei"}, Case{DNA, 5, "Tamura"},
                        Case{DNA, 6, "Tamura and Nei"}, Case{RFLP, 0, "Pairwise difference"},
                        Case{RFLP, 1, "Proportion of difference"}, Case{MICROSAT, 0, "No. of different alleles (FST)"},
                        Case{MICROSAT, 1, "Sum of squared size difference (RST)"},
                        Case{STANDARD, 9, "Pairwise differences"}, Case{STANDARD, -1, "Pairwise differences"}}) {
    ASSERT_NE(distance_method_name(c.type, c.code), nullptr) << c.type << " " << c.code;
    EXPECT_STREQ(distance_method_name(c.type, c.code), c.name);
  }
  // These pairs have no name and must give a null pointer, so callers have to test the result
  // before printing it. The empty name in each case is just filler.
  for (const Case& c : {Case{DNA, 7, ""}, Case{DNA, -1, ""}, Case{RFLP, 2, ""}, Case{MICROSAT, 2, ""},
                        Case{FREQUENCY, 0, ""}})
    EXPECT_EQ(distance_method_name(c.type, c.code), nullptr) << c.type << " " << c.code;

  // The member function takes the data type from this global instead of an argument. Code 1 writes
  // the name and a line break, while 5 has no name and writes nothing, so the stream ends up with
  // one line.
  ProjectDataKind::DataType = MICROSAT;
  std::ostringstream out;
  s.print_distance_method(out, 1);
  s.print_distance_method(out, 5);
  EXPECT_EQ(out.str(), "Sum of squared size difference (RST)\n");
}

TEST(LinkageTable, PlusMinusMode) {
  const int loci[] = {3, 5};
  std::ostringstream out;
  // Mode 2 prints a sign per pair: 0.01 is below the 0.05 level, so it becomes a plus, and the
  // diagonal gets an asterisk. A column takes three characters and a separator, which makes the
  // rule 2 x 4 = 8 dashes long.
  write_diseq_table(out, 2, 0.05, 2, loci, [](int, int) { return 0.01; });
  EXPECT_EQ(out.str(),
            "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
            "          --------\n"
            "Locus  # |  3|  5|\n"
            "          --------\n"
            "       3 |  *   + \n"
            "       5 |  +   * \n");
}

TEST(LinkageTable, PValueAndDiagonalModes) {
  // Only entries below the diagonal are filled, yet the printed table is symmetric: 0.25 shows up
  // in row 1 as well as in row 2.
  TriMat p(3);
  p(1, 0) = 0.25;
  p(2, 0) = 0.0123456;
  p(2, 1) = 0.5;
  const int loci[] = {1, 2, 4};
  std::ostringstream one;
  // Mode 1 prints the values with four significant digits, so 0.0123456 becomes 0.01235. That
  // fills the seven-character column, and with the separator three loci give 3 x 8 = 24 dashes.
  write_diseq_table(one, 1, 0.05, 3, loci, [&p](int r, int c) { return p(r, c); });
  EXPECT_EQ(one.str(),
            "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
            "          ------------------------\n"
            "Locus  # |      1|      2|      4|\n"
            "          ------------------------\n"
            "       1 |      *    0.25 0.01235 \n"
            "       2 |   0.25       *     0.5 \n"
            "       4 |0.01235     0.5       * \n");
  // Unlike the settings summary, the table leaves its own precision on the stream, so numbers
  // written afterwards are affected.
  EXPECT_EQ(one.precision(), 4);

  std::ostringstream other;
  // Mode 3 prints just the diagonal mark. Cells off the diagonal take up no space, so the asterisk
  // of the second row stands under the first column.
  write_diseq_table(other, 3, 0.05, 2, loci, [](int, int) { return 0.0; });
  EXPECT_EQ(other.str(),
            "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
            "          ------\n"
            "Locus  # | 1| 2|\n"
            "          ------\n"
            "       1 | * \n"
            "       2 | * \n");

  std::ostringstream none;
  // With a count of zero no locus is printed although the array has entries. The rules shrink to
  // their ten-space indent, and an extra blank line follows the header.
  write_diseq_table(none, 2, 0.05, 0, loci, [](int, int) { return 0.0; });
  EXPECT_EQ(none.str(),
            "\nTable of significant linkage disequilibrium (significance level=0.05):\n\n"
            "          \n"
            "Locus  # |\n"
            "\n"
            "          \n");
}

TEST(LinkageTable, MemberWritesIntoTheResultStream) {
  settings s;
  s.PrintFlagHistogramLD = 2;
  s.SignificanceLevelLD = 0.05;
  TriMat p(2);
  p(1, 0) = 0.2;
  int loci[] = {3, 5};
  // The return value is 1 with or without a stream, so it does not tell the caller whether
  // anything was written.
  EXPECT_EQ(s.print_diseq_table(p, 2, loci), 1);  // no result stream: nothing to write
  TempDir dir;
  // Truncation is what lets a stream opened for both reading and writing create a file that does
  // not exist yet. Being declared after dir, the stream is closed before the directory object is
  // destroyed.
  std::fstream out(dir.file("r.htm"), std::ios::in | std::ios::out | std::ios::trunc);
  s.result_stream = &out;
  EXPECT_EQ(s.print_diseq_table(p, 2, loci), 1);
  // The file is read back through its path while this stream is still open, so buffered text has
  // to be pushed out first.
  out.flush();
  // The member takes mode and level from the object's fields: flag 2 selects the signs, and 0.2 is
  // above 0.05, hence the minus.
  EXPECT_NE(read_text(dir.file("r.htm")).find("       3 |  *   - \n       5 |  -   * \n"), std::string::npos);
}

TEST(Progress, Text) {
  // Progress beyond the total is capped, so 150 of 100 reads 100%. A third is cut to 33%, and a
  // total of zero drops the percentage, leaving the bare text and avoiding a division by zero.
  EXPECT_EQ(progress_text(150, 100, "Computing AMOVA"), "100% : Computing AMOVA");
  EXPECT_EQ(progress_text(1, 3, "x"), "33% : x");
  EXPECT_EQ(progress_text(5, 0, "Testing"), "Testing");
}

TEST(Progress, InfoLineGoesToTheLog) {
  std::ostringstream log;
  std::ostream* saved = _AOS_;
  // Messages go to whatever this global points at, so it is aimed at a local stream and set back
  // before the check, while that stream is still alive.
  _AOS_ = &log;
  settings::print_info("Reading the project");
  // A line of 300 characters must arrive whole, which rules out shortening to a smaller fixed
  // buffer.
  settings::print_info(std::string(300, 'x').c_str());
  // Adds nothing to the log: the expected text holds only the two info lines.
  settings::print_message();
  _AOS_ = saved;
  EXPECT_EQ(log.str(), "Reading the project\n" + std::string(300, 'x') + "\n");
}

}  // namespace
