/*
 * Checks the Ewens-Watterson and Slatkin tests from the single statistic up to the printed report.
 * The simulation is compared with exact p-values from enumerating the configurations, and then the
 * whole test is run on class lists built by hand. The fixture passes settings, streams, result
 * variables and the Stirling table to the code under test, and each case compares the report text,
 * the batch line and the results. Output depends on the global xmlOutput and the random values on
 * a global stream, so tests set the first and restart the second where it matters.
 */
#include "stats/ewens_watterson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "support/ewens_exact.h"
#include "support/log_fixture.h"

namespace {

TEST(SlatkinStatistic, RanksConfigurationsByTheirEwensProbability) {
  // n = 6, k = 3: weights 1/(prod j^a_j a_j!) are 1/8, 1/6 and 1/48.
  EXPECT_DOUBLE_EQ(ewens::slatkin_statistic({4, 1, 1}), -std::log(8.0));
  // Each count j contributes a factor j, and a_j equal counts a factor a_j!. This gives 3 x 2 x 1
  // = 6 here and 2 x 2 x 2 x 3! = 48 for the next one.
  EXPECT_DOUBLE_EQ(ewens::slatkin_statistic({3, 2, 1}), -std::log(6.0));
  EXPECT_DOUBLE_EQ(ewens::slatkin_statistic({2, 2, 2}), -std::log(48.0));
  // The sum of a_j ln j alone would rank {4,1,1} above {3,2,1}.
  EXPECT_LT(ewens::slatkin_statistic({4, 1, 1}), ewens::slatkin_statistic({3, 2, 1}));
  EXPECT_EQ(ewens::slatkin_statistic({}), 0.0);
  EXPECT_DOUBLE_EQ(ewens::slatkin_statistic({5, 0}), -std::log(5.0)) << "a count of 0 is no allele";
}

TEST(SlatkinStatistic, EqualProbabilitiesAreTies) {
  // n = 8, k = 3: {6,1,1} and {4,3,1} both have weight 1/12.
  const double a = ewens::slatkin_statistic({6, 1, 1});
  const double b = ewens::slatkin_statistic({4, 3, 1});
  // Both sums equal -ln 12 but are built from different terms, 6 x 2! and 4 x 3, so rounding may
  // part them in the last digits. Holding in both directions means that such a pair counts as a
  // tie, which matters because ties belong to the p-value.
  EXPECT_TRUE(ewens::at_most(a, b));
  EXPECT_TRUE(ewens::at_most(b, a));
  // The weight of {5, 2, 1} is 1/10, more than 1/12, so its statistic -ln 10 is clearly above -ln
  // 12.
  EXPECT_FALSE(ewens::at_most(ewens::slatkin_statistic({5, 2, 1}), b));
}

// Monte-Carlo p-values against the exact ones from enumerating every
// configuration with its Ewens probability.
TEST(EwensSimulation, PValuesMatchExactEnumeration) {
  BnumMat b = ewtest::stirling_table(20, 20);
  struct Case {
    int n;
    std::vector<int> observed;
  };
  const int nSim = 20000;
  // The fixed seed makes the Monte-Carlo results repeatable, so a passing run does not fail later
  // by chance.
  ewtest::restart_stream(1234567);
  for (const Case& c : {Case{6, {4, 1, 1}}, Case{6, {3, 2, 1}}, Case{6, {2, 2, 2}}, Case{8, {4, 3, 1}},
                        Case{8, {6, 1, 1}}, Case{12, {5, 4, 2, 1}}, Case{15, {3, 3, 3, 2, 2, 1, 1}}}) {
    const int k = static_cast<int>(c.observed.size());
    const ewtest::ExactPValues exact = ewtest::exact_p_values(c.n, c.observed);
    const double observedF = ewtest::homozygosity(c.observed, c.n);
    const double observedStat = ewens::slatkin_statistic(c.observed);
    const ewens::EwensSimulation sim =
        ewens::simulate_ewens_samples(b, c.n, k, nSim, observedF, &observedStat, nullptr);
    ASSERT_EQ(sim.done, nSim);
    // Four standard errors of a simulated proportion. The added 1e-9 is needed where p is 1, as
    // for {3, 2, 1} in Slatkin's test: the standard error is then 0 and rounding in the exact sum
    // would already fail the check.
    auto tol = [&](double p) { return 4 * std::sqrt(p * (1 - p) / nSim) + 1e-9; };
    EXPECT_NEAR(sim.countSlatkin / double(nSim), exact.slatkin, tol(exact.slatkin)) << "n " << c.n << " k " << k;
    EXPECT_NEAR(sim.countF / double(nSim), exact.watterson, tol(exact.watterson)) << "n " << c.n << " k " << k;
    EXPECT_NEAR(sim.sumF / nSim, exact.meanF, 0.01);
  }
  // The three cases of n = 6 by hand: 7/15, 1 and 1/15 for Slatkin's test.
  EXPECT_NEAR(ewtest::exact_p_values(6, {4, 1, 1}).slatkin, 7.0 / 15, 1e-12);
  // No other configuration is as improbable as {2, 2, 2}, so its p-value is its own probability.
  // For {4, 1, 1} the p-value adds both, 6/15 + 1/15.
  EXPECT_NEAR(ewtest::exact_p_values(6, {2, 2, 2}).slatkin, 1.0 / 15, 1e-12);
  // The three values of F are 18/36, 14/36 and 12/36. Weighted by 6/15, 8/15 and 1/15 they give
  // (108 + 112 + 12)/540.
  EXPECT_NEAR(ewtest::exact_p_values(6, {4, 1, 1}).meanF, 232.0 / 540, 1e-12);
}

TEST(EwensSimulation, ExpectedClassesAndProgress) {
  BnumMat b = ewtest::stirling_table(10, 10);
  // n = 3, k = 2 has the one configuration {2, 1}: every draw ties.
  int calls = 0;
  const double stat = ewens::slatkin_statistic({2, 1});
  // The callback returns true to stop the simulation. Three calls never exceed 99, so this run
  // goes to its end while the calls are counted.
  ewens::EwensSimulation sim =
      ewens::simulate_ewens_samples(b, 3, 2, 250, 5.0 / 9, &stat, [&] { return ++calls > 99; });
  EXPECT_EQ(calls, 3) << "after samples 0, 100 and 200";
  EXPECT_EQ(sim.countF, 250);
  EXPECT_EQ(sim.countSlatkin, 250);
  EXPECT_DOUBLE_EQ(sim.sumF / 250, 5.0 / 9);
  ASSERT_EQ(sim.expected.size(), 2u);
  // The larger class has 2 copies in each of the 250 samples, so the sum is 250 x 2 and the sum of
  // squares 250 x 4. These are raw sums, not yet means.
  EXPECT_EQ(sim.expected[0].sum, 500.0);
  EXPECT_EQ(sim.expected[0].sumSquares, 1000.0);
  EXPECT_EQ(sim.expected[1].sum, 250.0);

  // The stop request is looked at after a sample has been counted, so one sample is done and not
  // zero.
  sim = ewens::simulate_ewens_samples(b, 3, 2, 250, 5.0 / 9, nullptr, [] { return true; });
  EXPECT_TRUE(sim.stopped);
  EXPECT_EQ(sim.done, 1);
  EXPECT_EQ(sim.countSlatkin, 0) << "no observed statistic, no Slatkin count";
}

// The whole test as the drivers call it, on a hand-built class list.
class EwensWattersonTest : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    settings::input_file = "proj.vlp";
    // The expected texts are plain, so the XML elements are switched off. The flag is global, and
    // TearDown sets it to true again for the tests that follow.
    xmlOutput = false;
    s.NumIterationsNeutralityTests = 1000;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    // The table starts with 200 rows and 80 columns. A larger sample makes the code under test
    // enlarge it.
    ASSERT_EQ(b.re_allocate_matrix(200, 80), 1);
  }
  void TearDown() override {
    xmlOutput = true;
    LogFixture::TearDown();
  }

  // Runs the whole test on the given classes. A negative numHaplotypes stands for one haplotype
  // per class. The constant 9 is what the report prints as the original number of haplotypes,
  // chosen to differ from the class counts so that a mix-up of the two shows in the text.
  void run(const std::vector<double>& classes, double n, int numHaplotypes = -1, bool genotypic = false) {
    HaplClassList list(static_cast<long>(classes.size()), 0);
    for (double c : classes) ewens::add_class(list, c);
    ewens::EwensSample sample{n, numHaplotypes < 0 ? static_cast<int>(classes.size()) : numHaplotypes, 9,
                              genotypic, 1, name};
    ewens::ew_neutrality_tests(s, out, &batch, list, sample,
                               {observedF, expectedF, pValue, slatkinP, slatkinObserved}, b, exist);
  }

  settings s;
  BnumMat b;
  int exist = 1;
  my_string name{"pop1"};
  std::ostringstream out;
  std::ostringstream batch;
  // An F value or a probability cannot be -1, so a result still at -1 after a run was not written.
  // The Slatkin statistic is a logarithm and may well be negative, so it starts at 0 instead.
  double observedF = -1, expectedF = -1, pValue = -1, slatkinP = -1, slatkinObserved = 0;
};

TEST_F(EwensWattersonTest, SingleConfigurationGivesKnownResults) {
  ewtest::restart_stream(11);
  // Three genes in two classes allow no configuration but {2, 1}. Each sample therefore equals the
  // observed one, which makes both p-values exactly 1 and the standard deviations in the table 0,
  // whatever the random stream yields.
  run({2, 1}, 3.0);
  EXPECT_DOUBLE_EQ(observedF, 5.0 / 9);
  EXPECT_NEAR(expectedF, 5.0 / 9, 1e-12);
  EXPECT_EQ(pValue, 1.0);
  EXPECT_EQ(slatkinP, 1.0);
  EXPECT_DOUBLE_EQ(slatkinObserved, -std::log(2.0));
  // The text is compared character by character, including column widths and blank lines. The
  // less-than sign appears as an entity even though XML output is off.
  const std::string expected =
      "Original haplotype definition was used for the tests\n\n"
      "No. of genes in sample                 :           3\n"
      "No. of haplotypes in sample            :           2\n"
      "Observed F value                       :     0.55556\n"
      "Expected F value                       :     0.55556\n"
      "No. of simulated samples               :        1000\n"
      "Ewens-Watterson test:\n"
      "Pr(rand F &lt;= obs F)                    :     1.00000\n"
      "Slatkin's Exact test P-value           :     1.00000\n"
      "\n---------------------------------------------\n"
      "Observed haplotype frequencies\n"
      "---------------------------------------------\n"
      "     All.#  Rel. freq.      Abs. Freq.\n"
      "---------------------------------------------\n"
      "         1   0.6666667          2.0000\n"
      "         2   0.3333333          1.0000\n"
      "---------------------------------------------\n"
      "     Total   1.0000000          3.0000\n"
      "---------------------------------------------\n\n"
      "\n--------------------------------------------------------------\n"
      "Expected haplotype frequencies under the infinite-allele model\n"
      "as predicted by Ewens' (1972) sampling distribution\n"
      "--------------------------------------------------------------\n"
      "     All.#  Rel. freq.        s.d.      Abs. Freq.        s.d.\n"
      "--------------------------------------------------------------\n"
      "         1   0.6666667   0.0000000          2.0000      0.0000\n"
      "         2   0.3333333   0.0000000          1.0000      0.0000\n"
      "--------------------------------------------------------------\n\n";
  EXPECT_EQ(out.str(), expected);
  // After project and sample name come the number of genes, the number of classes, the two F
  // values and the two p-values.
  EXPECT_EQ(batch.str(), "\"proj.vlp\"\t\"pop1\"\t3\t2\t0.55556\t0.55556\t1.00000\t1.00000\n");
}

TEST_F(EwensWattersonTest, PooledClassesPrintTheOriginalCountAndXmlElements) {
  s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
  xmlOutput = true;
  // Four haplotypes are said to lie in two classes. The original number in the report is still the
  // 9 set in run, not this 4.
  run({2, 1}, 3.0, 4);
  const std::string text = out.str();
  EXPECT_NE(text.find("Haplotype real differences were checked before tests\n\n"
                      "No. of genes in sample                 :           3\n"
                      "No. of original haplotypes in sample   :           9\n"
                      "No. of different haplotypes in sample  :           2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<obsHapFreq pop=\"pop1\""), std::string::npos);
  EXPECT_NE(text.find("</obsHapFreq> <data>\n\n     Total"), std::string::npos) << "closed before the total";
  EXPECT_NE(text.find("<expHapFreq pop=\"pop1\""), std::string::npos);
  // With pooling the batch line has one more column: the 9 original haplotypes stand before the 2
  // classes.
  EXPECT_EQ(batch.str(), "\"proj.vlp\"\t\"pop1\"\t3\t9\t2\t0.55556\t0.55556\t1.00000\t1.00000\n");

  // Genotypic data never print the count before pooling.
  out.str("");
  // Both streams are members and keep what the first run wrote, so they are emptied before the
  // second.
  batch.str("");
  run({2, 1}, 3.0, 4, true);
  EXPECT_EQ(out.str().find("original"), std::string::npos);
  EXPECT_EQ(batch.str(), "\"proj.vlp\"\t\"pop1\"\t3\t2\t0.55556\t0.55556\t1.00000\t1.00000\n");
}

TEST_F(EwensWattersonTest, SixGenesInThreeClasses) {
  ewtest::restart_stream(2024);
  s.NumIterationsNeutralityTests = 4000;
  // F is (16 + 1 + 1)/36 = 0.5, the largest value possible for six genes in three classes. No
  // simulated sample can exceed it, so the Ewens-Watterson p-value is exactly 1 and needs no
  // tolerance.
  run({4, 1, 1}, 6.0);
  EXPECT_DOUBLE_EQ(observedF, 0.5);
  EXPECT_DOUBLE_EQ(slatkinObserved, -std::log(8.0));
  // Exact: P(F <= 1/2) = 1, Slatkin 7/15, E(F) = 232/540.
  EXPECT_EQ(pValue, 1.0);
  // Four standard errors at 4000 samples, about 0.032.
  EXPECT_NEAR(slatkinP, 7.0 / 15, 4 * std::sqrt(7.0 / 15 * 8.0 / 15 / 4000));
  EXPECT_NEAR(expectedF, 232.0 / 540, 0.01);
}

TEST_F(EwensWattersonTest, CasesWithoutSimulation) {
  // One refused sample with the exact report and batch line it leaves. An empty batchLine means
  // that nothing is written to the batch file, as for the sample that is too large.
  struct Case {
    std::vector<double> classes;
    double n;
    int infer;
    std::string text;
    std::string batchLine;
  };
  const std::string rule = "\n------------------------------------------------------------\n\n";
  // The cases are all copies different, with and without pooling, a single allele, and 5002 genes
  // against the limit of 5000. The spacing before the original count differs between the messages
  // and is part of the comparison.
  const std::vector<Case> cases{
      {{1, 1, 1}, 3, 0,
       "No. of genes in sample   : 3\nNo. of alleles in sample : 3\n\nThe test is impossible because all gene "
       "copies are different" + rule,
       "\"proj.vlp\"\t\"pop1\"\t3\t3\tEwens-Watterson test is impossible because all gene copies are different\n"},
      {{1, 1, 1}, 3, 1,
       "No. of genes in sample   : 3\nNo. of original alleles in sample      :9\nNo. of alleles in sample : 3\n\n"
       "The test is impossible because all gene copies are different" + rule,
       "\"proj.vlp\"\t\"pop1\"\t3\t9\t3\tEwens-Watterson test is impossible because all gene copies are different\n"},
      {{5}, 5, 1,
       "No. of genes in sample   : 5\nNo. of original alleles in sample   :9\nNo. of alleles in sample : 1\n\n"
       "The test is impossible because there is only one allele in \nthe sample" + rule,
       "\"proj.vlp\"\t\"pop1\"\t5\t9\t1\tEwens-Watterson test is impossible because there is only one allele in "
       "the sample\n"},
      {{5000, 1, 1}, 5002, 0,
       "No. of genes in sample   : 5002\nNo. of alleles in sample : 3\n\nThe test is impossible because the number "
       "of genes is bigger than 5000\n or the number of Alleles is bigger than 1000 ." + rule,
       ""},
  };
  for (const Case& c : cases) {
    out.str("");
    batch.str("");
    s.InferHaplotypeDefinitionFromDistanceMatrix = c.infer;
    run(c.classes, c.n);
    EXPECT_EQ(out.str(), c.text);
    EXPECT_EQ(batch.str(), c.batchLine);
    // The results carry over from one case to the next, so -1 here also shows that no earlier case
    // has written them. Even the observed F is not set when a sample is refused.
    EXPECT_EQ(observedF, -1.0);
    EXPECT_EQ(pValue, -1.0);
  }
}

TEST_F(EwensWattersonTest, NoSimulationsWritesOnlyTheObservedValues) {
  // The observed F and the Slatkin statistic are set without any sample. The remaining results
  // come from the simulation, so they keep their -1.
  s.NumIterationsNeutralityTests = 0;
  run({4, 1, 1}, 6.0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(batch.str(), "");
  EXPECT_DOUBLE_EQ(observedF, 0.5);
  EXPECT_DOUBLE_EQ(slatkinObserved, -std::log(8.0));
  EXPECT_EQ(expectedF, -1.0);
  EXPECT_EQ(pValue, -1.0);
  EXPECT_EQ(slatkinP, -1.0);
}

TEST_F(EwensWattersonTest, StopFlagAndProgress) {
  // With the flag set beforehand the test returns before the observed F is stored, unlike the run
  // with zero simulations.
  s.stop_requested = 1;
  run({4, 1, 1}, 6.0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(observedF, -1.0);

  s.stop_requested = 0;
  // The counter is global and keeps the work of earlier tests, so only its increase is compared.
  const double before = settings::global_work_done;
  run({4, 1, 1}, 6.0);
  EXPECT_EQ(settings::global_work_done - before, 10.0) << "progress after samples 0, 100, ..., 900";
}

TEST_F(EwensWattersonTest, LargeSamplesWithinTheLimitAreTested) {
  // 5000 genes in 10 classes: within the limit, so the test runs.
  ewtest::restart_stream(5);
  s.NumIterationsNeutralityTests = 50;
  // The counts add up to 4991 + 9 = 5000, the largest sample size accepted.
  run({4991, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 5000.0);
  EXPECT_EQ(out.str().find("not possible"), std::string::npos);
  // There is no exact value to compare with here, so the results are only checked against the
  // bounds of a probability and a homozygosity.
  EXPECT_GE(expectedF, 0.0);
  EXPECT_LE(expectedF, 1.0);
  EXPECT_GE(pValue, 0.0);
  EXPECT_GE(slatkinP, 0.0);
  // The table had 200 rows after SetUp and has been enlarged to one row per gene.
  EXPECT_EQ(b.nRows, 5000);
}

TEST_F(EwensWattersonTest, TableValuesBeyondTheDoubleRangeGiveNotAvailable) {
  // 2000 genes in 750 classes read B(2000, 750), beyond the double range.
  std::vector<double> classes(749, 1.0);
  // One class of 1251 and 749 single copies make 2000 genes in 750 classes.
  classes.insert(classes.begin(), 1251.0);
  run(classes, 2000.0);
  // Inside the size limits: the reason given is the true one.
  EXPECT_EQ(out.str(),
            "Watterson F-test of selective neutrality is not possible with 2000 gene copies in 750 alleles:\n"
            "the Stirling numbers of its random samples pass the range of double precision\n");
  EXPECT_TRUE(log_has("\t\tEwens-Watterson test not computed: 2000 gene copies in 750 alleles, the Stirling "
                      "numbers of its random samples pass the range of double precision\n"));
  EXPECT_TRUE(logged("PopGenetics::neutrality_tests", 105));
  EXPECT_EQ(batch.str(), "");
  EXPECT_EQ(expectedF, -1.0);
  EXPECT_EQ(pValue, -1.0);
  EXPECT_EQ(slatkinP, -1.0);
  // The observed F needs no Stirling numbers, so it is available although the simulation is not:
  // (1251 x 1251 + 749)/(2000 x 2000), about 0.39.
  EXPECT_GT(observedF, 0.0);
}

TEST(ObservedFrequencyTable, FrequenciesBecomeCounts) {
  // This test does not use the fixture, so it switches the global flag itself and sets it back to
  // true at the end.
  xmlOutput = false;
  HaplClassList list(2, 0);
  ewens::add_class(list, 0.75);
  ewens::add_class(list, 0.25);
  std::ostringstream os;
  // The classes hold relative frequencies here, and the function multiplies them by the 4 genes:
  // 0.75 x 4 = 3 and 0.25 x 4 = 1.
  print_obs_hapl_freq(os, list, 4, my_string("p"));
  EXPECT_NE(os.str().find("         1   0.7500000          3.0000\n"
                          "         2   0.2500000          1.0000\n"),
            std::string::npos)
      << os.str();
  EXPECT_NE(os.str().find("     Total   1.0000000          4.0000\n"), std::string::npos);
  xmlOutput = true;
}

}  // namespace
