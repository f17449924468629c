// The per-sample driver of RFLP samples run on samples built as objects:
// stored results against hand computation, the sections and batch lines
// where they differ from those of DNA samples, the deletion weight of each
// task, missing sites, and the neutrality tests simulated under two states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "driver_support.h"
#include "input/hapldb.h"
#include "pop_support.h"
#include "population/poprflp.h"
#include "stats/rflpdist.h"
#include "stats/sentinels.h"
#include "population/sequence_mismatch.h"

namespace {

using vs_test::banner;
using vs_test::count_of;
using vs_test::DataKind;
using vs_test::restart;
using vs_test::right;
using RflpSample = vs_test::SampleOf<PopulRFLP>;

using namespace vs_test::tasks;

class RflpDriver : public vs_test::DriverFixture {
 protected:
  DataKind kind_{RFLP, ' '};
};

// Haplotypes 0101, 0111 and 1111 with 1, 2 and 1 gene copies: n = 4, k = 3,
// reference 0101, S = 2 (sites 1 and 3), 4 usable sites; differences 1, 2
// and 1, so pi = (1x2x1 + 1x1x2 + 2x1x1) / 6 = 1 and pi per site 1/4 (the
// worked sample of expect_worked_results):
//   s.d. of pi sqrt((3 x 20 x 1 + 2 x 23 x 1) / 154) = 0.829646, of pi per
//     site sqrt(5 x 0.25 / 36 + 46 x 0.0625 / 108) = 0.247674.
const std::initializer_list<std::pair<const char*, int>> kWorked = {{"0101", 1}, {"0111", 2}, {"1111", 1}};

TEST_F(RflpDriver, WorkedSampleResultsAndSections) {
  RflpSample d(kWorked);
  PopulRFLP& p = d.p;
  options_.ComputeTheta = 1 | 2 | 8;
  options_.NumSimulFuTest = 200;
  const std::string doc = run(p, kStandard | kMolecular | kTajima | kFu);

  vs_test::expect_worked_results(p);
  EXPECT_DOUBLE_EQ(p.nucleotideDiversity, 0.25);
  EXPECT_EQ(p.numSubstitutionSites, 2);

  // The sections in the order of the tasks, each with its citations.
  vs_test::expect_worked_sections(doc);

  const std::vector<std::string> lines{
      "No. of gene copies       : 4\nNo. haplotypes           : 3\nNo. of loci              : 4"
      "\nNo. of usable loci       : 4 loci with less than  5.00 % missing data"
      "\nNo. of polymorphic sites : 2\n",
      "\nGene diversity           :  0.8333 +/- ",
      "\nNumber of observed indels                    : 0"
      "\nNumber of polymorphic sites                  : 2"
      "\nNumber of usable nucleotide sites            : 4\n\n"
      "\nDistance method : Pairwise difference"
      "\nMean number of pairwise differences           : " +
          right("1.000000", 12) + " +/- " + right("0.829646", 12) + "\n" +
          "\nAverage gene diversity over loci              : " + right("0.250000", 12) + " +/- " +
          right("0.247674", 12) + "\n\n(Standard deviations are for both sampling and stochastic processes)\n",
      "\n" + right("Theta(S) : ", 20) + right("1.090909", 12) + "\n",
      "\n" + right("Theta(Pi) : ", 20) + right("1.000000", 12) + "\n",
      "\n" + right("Theta(Hom) : ", 20),
      "No. of segregating sites (S)          :        2\n"
      "Mean No. of pairwise differences (Pi) :   1.0000\nDistance method                       : "
      "Pairwise difference (no Gamma correction)\n"
      "Tajima's D                            :  -0.7099\n",
      "\nNo. of simulations                    :      200\nObs. Theta(S)                         :  1.09091\n",
      "Original No. of alleles(k)   :" + right("3", 12) + "\nTheta(Pi)                    :" + right("1.00000", 12) +
          "\nExp. No. of alleles          :" + right("2.08333", 12) +
          "\nFs                           :" + right("-0.88730", 12) + "\n",
      "\nNo. of simulations           :" + right("200", 12) + "\n"};
  for (const std::string& line : lines) EXPECT_NE(doc.find(line), std::string::npos) << line;
  // No nucleotides, no weights of their own.
  EXPECT_EQ(doc.find("Nucleotide composition"), std::string::npos);
  EXPECT_EQ(doc.find("Transition weight"), std::string::npos);
  EXPECT_TRUE(log_has("\tComputing molecular diversity...\n"));
  EXPECT_TRUE(log_has("\tComputing Tajima's D ...\n"));
}

// RFLP samples write the gene diversity, Tajima, Fu and mismatch lines, but
// no molecular diversity, nucleotide composition or theta line. The
// mismatch lines name the distance and its class table is printed.
TEST_F(RflpDriver, BatchLinesAndMismatchClasses) {
  RflpSample d(kWorked);
  options_.ComputeTheta = 15;
  options_.NumSimulFuTest = 50;
  vs_test::SampleBatchFiles batch(dir_);
  const std::string doc = run(d.p, kStandard | kMolecular | kMismatch | kTajima | kFu);

  const std::string prefix = "\"proj.vlp\"\t\"s\"\t";
  EXPECT_EQ(batch.genDiv.text(), prefix + "4\t3\t4\t4\t2\t0.833333\n");
  EXPECT_EQ(batch.molDiv.text(), "");
  EXPECT_EQ(batch.nucComp.text(), "");
  EXPECT_EQ(batch.theta.text(), "");
  const std::string taj = batch.tajima.text();
  EXPECT_EQ(taj.rfind(prefix + "4\t2\t1.090909\t1.000000\t-0.709896\t-1.000000\t", 0), 0u) << taj;
  EXPECT_EQ(taj.substr(taj.size() - 4), "\t50\n");
  const std::string f = batch.fu.text();
  EXPECT_EQ(f.rfind(prefix + "4\t3\t1.000000\t-0.887303\t", 0), 0u) << f;
  // Pairs of gene copies per number of differences: 1 at 0 (the two 0111),
  // 4 at 1, 1 at 2.
  // No fit is asked for: the mean and variance, then the fit columns not
  // available.
  EXPECT_EQ(batch.mismatch.text(), prefix + "Pairwise difference\t inf\t1\t0.4\t-1\t-1\t-1\t1\t4\t1\t\n");
  EXPECT_EQ(batch.sp3.text(), prefix + "Pairwise difference\t inf\t1\t0.4\t-1\t-1\t-1\t-1\t1\t4\t1\t\n");
  EXPECT_EQ(batch.sp4.text(), batch.sp3.text());
  EXPECT_EQ(batch.only.text(), prefix + "1\t4\t1\t\n");
  const std::string table =
      "Distance method : Pairwise difference\n\n  #Diff.   Count  Exp. Count\n"
      "  ------   -----  ----------\n       0       1";
  const std::size_t at = doc.find(table);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(doc.find("\n       1       4", at), std::string::npos);
  EXPECT_NE(doc.find("\n       2       1", at), std::string::npos);
}

// The class table without classes: the single row of all pairs.
TEST(RflpMismatchClassTable, RowsWithinTheLists) {
  const std::string head = "  #Diff.   Count  Exp. Count\n  ------   -----  ----------\n";
  std::ostringstream none;
  write_mismatch_class_table(none, {}, {}, 2, 4.0);
  EXPECT_EQ(none.str(), head + "       0       6       0\n");
  std::ostringstream zero;
  const std::vector<int> observed{1, 4, 1};
  const std::vector<double> expected{0.5, 3.25, 2.25};
  write_mismatch_class_table(zero, observed, expected, 0, 4.0);
  EXPECT_EQ(zero.str(), none.str());
  // A last class beyond the lists stops at their end.
  std::ostringstream rows;
  write_mismatch_class_table(rows, observed, expected, 7, 4.0);
  EXPECT_EQ(rows.str(),
            head + "       0       1       0.500\n       1       4       3.250\n       2       1       2.250\n");
}

// The sudden-expansion fit of an RFLP sample under its own heading, its
// results kept: the 6 pairs differ by 0, 1, 1, 1, 1 and 2, mean 1, variance
// 2 / 5.
TEST_F(RflpDriver, MismatchFitUnderItsHeading) {
  RflpSample d(kWorked);
  options_.MismatchDemogExp = true;
  options_.NumBootExpDem = 0;
  const std::string doc = run(d.p, kMismatch);
  const std::string heading = "\n\nEstimated parameters from the sudden expansion model:\n" + std::string(53, '-') +
                              "\n\nMismatch observed mean              : " + right("1.000", 12) +
                              "\nMismatch observed variance          : " + right("0.400", 12);
  EXPECT_NE(doc.find(heading), std::string::npos) << doc;
  EXPECT_EQ(doc.find(std::string(54, '*')), std::string::npos);
  const std::string tau = "\nTau                                 : ";
  const std::size_t at = doc.find(tau);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(d.p.demographicExpansion[0], std::stod(doc.substr(at + tau.size())), 5e-4);
}

// A deletion weight of 0.5 is 0 in the molecular diversity task (a gap is
// no difference) and 0.5 in the other tasks (a gap is one). 0111 and 01-1,
// two copies each: 4 of the 6 pairs differ by the gap.
TEST_F(RflpDriver, DeletionWeightOfEachTask) {
  RflpSample d({{"0111", 2}, {"01-1", 2}});
  PopulRFLP& p = d.p;
  options_.DeletionWeight = 0.5;
  run(p, kMolecular);
  EXPECT_EQ(p.deletionWeight, 0.0);
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);
  EXPECT_EQ(p.numUsableSites, 4);

  run(p, settings::TASK_DISTANCE_MATRIX);
  EXPECT_EQ(p.deletionWeight, 0.5);
  ASSERT_TRUE(p.distMatrix);
  EXPECT_EQ((*p.distMatrix)(1, 0), 1.0);
  run(p, kMismatch);
  EXPECT_DOUBLE_EQ(p.mismatchMean, 4.0 / 6);
  run(p, kTajima);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 4.0 / 6);

  // Weights outside the unsigned 32-bit range: a negative one counts as 0,
  // a too large one as the largest of the range.
  options_.DeletionWeight = -3.0;
  run(p, kMolecular);
  EXPECT_EQ(p.deletionWeight, 0.0);
  EXPECT_EQ(p.meanPairwiseDiff, 0.0);
  options_.DeletionWeight = 1e20;
  run(p, kMolecular);
  EXPECT_EQ(p.deletionWeight, 4294967295.0);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 4.0 / 6);
}

// Missing data: at 40 % allowed, site 2 (2 of 4 copies missing) is not
// usable, site 3 (1 of 4) is. Reference 01110; sites 1, 3, 4 and 5 carry
// another state: S = 4 over 4 usable sites. Differences at the usable
// sites, a missing symbol compared but not different: 1, 3, 0, 3, 1, 3,
// so pi = 11/6 and pi per site 11/24. All four copies differ.
TEST_F(RflpDriver, MissingSitesAndAllCopiesDifferent) {
  RflpSample d({{"0?110", 1}, {"01010", 1}, {"1??01", 1}, {"01110", 1}});
  PopulRFLP& p = d.p;
  options_.AllowedLevelOfMissingData = 0.4;
  options_.ComputeTheta = 15;
  const std::string doc = run(p, kMolecular);
  EXPECT_EQ(p.usableSites, (std::vector<int>{1, 0, 1, 1, 1}));
  EXPECT_EQ(p.numSubstitutionSites, 4);
  EXPECT_DOUBLE_EQ(p.meanPairwiseDiff, 11.0 / 6);
  EXPECT_DOUBLE_EQ(p.nucleotideDiversity, 11.0 / 24);
  EXPECT_NEAR(p.meanPairwiseDiffSd, std::sqrt((3 * 20 * 11.0 / 6 + 2 * 23 * 121.0 / 36) / 154), 1e-12);
  EXPECT_NEAR(p.thetaS, 24.0 / 11, 1e-12);
  EXPECT_NEAR(p.thetaPi, 11.0 / 6, 1e-12);
  EXPECT_EQ(p.thetaH, -1.0);
  EXPECT_EQ(p.thetaK, -1.0);
  const std::string once = "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different\n";
  EXPECT_EQ(count_of(doc, once), 1u);
  EXPECT_EQ(doc.find("Unable to compute Theta("), std::string::npos);
  EXPECT_NE(doc.find("\nAllowed level of missing data                : 40"), std::string::npos);

  // Whatever the estimators asked for.
  options_.ComputeTheta = 0;
  EXPECT_EQ(count_of(run(p, kMolecular), once), 1u);
}

// Theta(k): the Stirling-table lines of the log one tab further in, the
// interval limits 10 wide.
TEST_F(RflpDriver, ThetaKInterval) {
  RflpSample d(kWorked);
  options_.ComputeTheta = 4;
  const std::string doc = run(d.p, kMolecular);
  EXPECT_TRUE(log_has("\t\t\tComputing BMat ...\n\t\t\tdone ! ("));
  const std::string open = "\n95 % confidence interval limits for theta(k) : [ ";
  const std::size_t at = doc.find(open);
  ASSERT_NE(at, std::string::npos);
  const std::size_t comma = doc.find(", ", at);
  const std::size_t close = doc.find(" ]\n", at);
  EXPECT_EQ(comma - at - open.size(), 10u);
  EXPECT_EQ(close - comma - 2, 10u);
  EXPECT_GT(d.p.thetaK, 0.0);
  EXPECT_LT(d.p.thetaKLow, d.p.thetaK);
  EXPECT_GT(d.p.thetaKHigh, d.p.thetaK);
}

// One simulated sample: the Tajima batch line gets its simulation columns,
// both s.d. are 0; the sample size is printed as a number of the stream.
TEST_F(RflpDriver, SingleSimulationOfTajimasD) {
  RflpSample d(kWorked);
  options_.NumSimulFuTest = 1;
  vs_test::SampleBatchFiles batch(dir_);
  const std::string doc = run(d.p, kTajima);
  EXPECT_NE(doc.find("Sample size                           :        4\n"), std::string::npos);
  EXPECT_NE(doc.find("\nS.D. Theta(S)                         :  0.00000"), std::string::npos);
  EXPECT_NE(doc.find("\nS.D. D                                :  0.00000"), std::string::npos);
  const std::string taj = batch.tajima.text();
  EXPECT_EQ(taj.substr(taj.size() - 3), "\t1\n") << taj;
  EXPECT_EQ(count_of(taj, "\t"), 2u + 5u + 3u);
  EXPECT_FALSE(logged("PopulRFLP::test_methods#Tajima's test()", 180));
}

// Simulated replicates whose theta(S) or D are all alike: WARNING 180. Four
// copies at one usable site: a replicate has S = 0 or 1, so two replicates
// often agree; the warnings match the printed s.d. of 0.
TEST_F(RflpDriver, ConstantReplicatesAreReported) {
  options_.NumSimulFuTest = 2;
  int warned = 0;
  for (long seed = 1; seed <= 12; ++seed) {
    restart(-seed);
    RflpSample d({{"0", 3}, {"1", 1}});
    const std::size_t before = log_text().size();
    const std::string doc = run(d.p, kTajima);
    const std::size_t expected = count_of(doc, "\nS.D. Theta(S)                         :  0.00000") +
                                 count_of(doc, "\nS.D. D                                :  0.00000");
    const std::string entry =
        "from function \"PopulRFLP::test_methods#Tajima's test()\" : " + E.message_text(180).str() + "\n";
    EXPECT_EQ(count_of(log_text().substr(before), entry), expected) << "seed " << seed;
    warned += static_cast<int>(expected);
  }
  EXPECT_GT(warned, 0);
}

// The replicates are simulated under two states: the tips of the last
// replicate hold only states 0 and 1.
TEST_F(RflpDriver, SimulatedUnderTwoStates) {
  RflpSample d({{"0101100110", 2}, {"0111011010", 3}, {"1110001011", 2}, {"0000111111", 3}});
  options_.NumSimulFuTest = 20;
  run(d.p, kTajima | kFu);
  std::vector<int> sites, rows;
  const int n = static_cast<int>(d.p.sampleSize);
  ASSERT_GT(d.p.tree.varying_tip_states(0, n, sites, rows), 0);
  for (int v : rows) EXPECT_TRUE(v == 0 || v == 1) << v;
}

// Two-state samples: the p-values of Tajima's D and Fu's Fs spread over [0, 1].
TEST_F(RflpDriver, NeutralSamplesGiveSpreadPValues) { expect_spread_p_values<PopulRFLP>(TWO_STATES); }

// The Ewens-based tests pool by the distance with a deletion weight of 1:
// 0111 and 01-1 stay apart, whatever DeletionWeight says. Classes 1, 1, 2:
// F = (1 + 1 + 4) / 16. Chakraborty's test is handed a single class, and
// its own warning is the only one.
TEST_F(RflpDriver, EwensTestsOnPooledClasses) {
  RflpSample d({{"0111", 1}, {"01-1", 1}, {"0011", 2}});
  options_.InferHaplotypeDefinitionFromDistanceMatrix = 1;
  options_.DeletionWeight = 0.0;
  run(d.p, kEwens);
  EXPECT_NEAR(d.p.ewObservedF, 6.0 / 16, 1e-12);

  RflpSample one({{"0101", 4}});
  const std::string doc = run(one.p, kChakraborty);
  EXPECT_NE(doc.find(banner("Chakraborty's test of selective neutrality", 47)), std::string::npos);
  EXPECT_EQ(count_of(doc, "Warning: Chakraborty's test of selective neutrality cannot be performed \n"), 1u);
}

// Genotypes of unknown phase: the refusals, the Ewens-Watterson one in the
// singular.
TEST_F(RflpDriver, UnknownPhaseRefusals) {
  RflpSample d({{"0101", 1}, {"0111", 1}});
  expect_unknown_phase_refusals(
      d.p, {"Mismatch distribution cannot be computed \n", "Tajima's test cannot be computed \n",
            "Ewens-Watterson test cannot be computed \n", "Chakraborty's test cannot be computed \n",
            "Fu's Fs test cannot be computed \n"});
}

TEST(WholeDeletionWeight, UnsignedRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in, out;
  } cases[] = {{0.5, 0.0},           {2.7, 2.0},          {1.0, 1.0},
               {-0.5, 0.0},          {-3e9, 0.0},         {4294967295.5, 4294967295.0},
               {1e20, 4294967295.0}, {inf, 4294967295.0}, {-inf, 0.0}};
  for (const auto& c : cases) EXPECT_EQ(whole_deletion_weight(c.in), c.out) << c.in;
  EXPECT_EQ(whole_deletion_weight(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

}  // namespace
