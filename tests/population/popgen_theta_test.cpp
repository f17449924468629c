// The theta, diversity and Ewens-test members of a sample: what they keep in
// the sample's fields and write, on samples whose values were worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/xml.h"
#include "support/ewens_exact.h"
#include "pop_support.h"
#include "stats/ewens_watterson.h"
#include "population/popgen.h"
#include "stats/sentinels.h"
#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;

using Sample = vs_test::SampleOf<PopGenetics>;

// Runs PopGenetics members on small samples built from sequence strings and copy counts, then
// compares return values, stored fields and written text with hand-derived numbers. The Stirling
// table BMat and its flag _B_num_exist are static, so they outlive a single test: SetUp has the
// table built before the body runs, and TearDown shrinks it and clears the flag. Many members also
// leave results in fields that other members overwrite, so the order of calls and checks inside a
// test matters.
class ThetaMembersTest : public LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    settings::input_file = "proj.vlp";
    // Cleared before the request below so that the table is not taken as already present from
    // earlier work.
    PopGenetics::_B_num_exist = 0;
    // A fatal failure here makes GoogleTest skip the test body, so no estimator runs without its
    // table.
    ASSERT_EQ(PopGenetics::get_B_num_mat(), 1);
  }
  void TearDown() override {
    // The flag has to be cleared along with the shrinking; left set, it would vouch for a table
    // that is now only 5 x 5.
    PopGenetics::BMat.re_allocate_matrix(5, 5);
    PopGenetics::_B_num_exist = 0;
    LogFixture::TearDown();
  }
};

// Haplotypes carried by 1, 2 and 1 of n = 4 gene copies with S = 2
// segregating sites and pi = 1: a1 = 11/6, a2 = 49/36.
TEST_F(ThetaMembersTest, EstimatorsOfTheWorkedSample) {
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  PopGenetics& p = s.p;
  EXPECT_EQ(PopGenetics::BMat.nRows, 200);
  EXPECT_EQ(PopGenetics::BMat.nCols, 80);

  // S / a1 = 2 / (11/6) = 12/11. The s.d. checked next is sqrt((a1^2 S + a2 S^2) / (a1^2 (a1^2 +
  // a2))) = sqrt(12.1667 / 15.872) = 0.8755.
  EXPECT_DOUBLE_EQ(p.theta_S(4, 2), 12.0 / 11);
  EXPECT_NEAR(p.thetaSSd, 0.8755302581084182, 1e-12);
  EXPECT_DOUBLE_EQ(p.theta_pi(1.0), 1.0);
  // The variance is 5/9 pi + 46/108 pi^2 = 0.98148 for n = 4 and pi = 1, and its root is 0.9907.
  EXPECT_NEAR(p.thetaPiSd, 0.9906974722292782, 1e-12);
  // Tajima (1989), eq. 38 with the constants of n = 4.
  p.tajimaDPValue = 0.5;
  // The arguments are n, pi and S. The numerator is 1 - 12/11 = -0.0909 and the variance 0.0164,
  // so D = -0.0909 / 0.12806. With S above zero the p-value preset above must survive the call.
  EXPECT_NEAR(p.tajimaD(4, 1.0, 2.0), -0.709896167879475, 1e-12);
  EXPECT_EQ(p.tajimaDPValue, 0.5);
  EXPECT_NEAR(p.fast_tajimaD(4, 1.0, 2.0), -0.709896167879475, 1e-12);
  // Without segregating sites the variance is zero and D is undefined; the member returns 0 and,
  // unlike the call with S = 2, overwrites the p-value with not_available.
  EXPECT_EQ(p.tajimaD(4, 1.0, 0.0), 0.0);
  EXPECT_EQ(p.tajimaDPValue, not_available);

  // Nei (1987): sum p^2 = 6/16, H = 4/3 (1 - 6/16), s3 = 10/64.
  EXPECT_NEAR(p.calc_sample_homozygosity(), 1.0 / 6, 1e-15);
  // Stored by the homozygosity call above as the complement of its result: 4/3 x 10/16 = 5/6.
  EXPECT_NEAR(p.geneDiversity, 5.0 / 6, 1e-15);
  EXPECT_DOUBLE_EQ(p.sumSquaredFreqs, 0.375);
  // F is the plain sum of squared frequencies, without the n / (n - 1) correction that turns 0.375
  // into a homozygosity of 1/6.
  EXPECT_DOUBLE_EQ(p.calc_F(), 0.375);
  // Variance 2 / (4 x 3) x (2 x 2 x (s3 - s2^2) + s2 - s2^2) with s2 = 0.375 and s3 = 0.15625:
  // 0.296875 / 6 = 0.04948, whose root is 0.2224.
  EXPECT_NEAR(p.calc_sample_sd_heterozygosity(), 0.22243913025065232, 1e-12);
  // theta(Hom) solves theta (1 + 2 (theta + 1) / ((theta + 2)(theta + 3))) = 5.
  EXPECT_NEAR(p.calc_theta_Hom(), 4.042025526563201, 1e-6);
  // A side result of calc_theta_Hom. The 5 in the equation above is H / (1 - H) for H = 5/6.
  EXPECT_NEAR(p.thetaHSd, 7.071456884246496, 1e-5);

  // E(K) = 1 + theta/(theta+1) + theta/(theta+2) + theta/(theta+3) = 3, and
  // the limits from P(K < 3) = 0.025 and P(K = 4) = 0.025 with |s(4, k)| =
  // 6, 11, 6, 1.
  EXPECT_NEAR(p.theta_k(4, 3, 0.05), 3.766435483852705, 1e-6);
  // The lower limit is the theta at which K = 4 has probability 0.025: 0.7745^3 / (1.7745 x 2.7745
  // x 3.7745) = 0.4646 / 18.583. The upper limit is where P(K < 3) has dropped to 0.025.
  EXPECT_NEAR(p.thetaKLow, 0.7744964876175497, 1e-6);
  EXPECT_NEAR(p.thetaKHigh, 18.232851369229877, 1e-5);
  EXPECT_NEAR(p.expectedNumAlleles, 3.0, 1e-6);
  EXPECT_DOUBLE_EQ(p.k_est(1.0, 4), 1 + 0.5 + 1.0 / 3 + 0.25);
  // k_est stores its result too, replacing the 3.0 left by theta_k; a caller that needs the
  // earlier value must read it first.
  EXPECT_DOUBLE_EQ(p.expectedNumAlleles, 1 + 0.5 + 1.0 / 3 + 0.25);
  EXPECT_EQ(p.k_est(0.0, 4), 1.0);
  EXPECT_EQ(p.k_est(1.0, 0), 0.0);

  // P(K = k) = |s(4, k)| theta^k / (theta (theta+1) (theta+2) (theta+3)).
  EXPECT_NEAR(PopGenetics::proba_exactly_k(4, 4, 1.0), 1.0 / 24, 1e-12);
  // Strictly fewer than 3 alleles: (|s(4, 1)| + |s(4, 2)|) / 24 = (6 + 11) / 24.
  EXPECT_NEAR(static_cast<double>(PopGenetics::proba_less_than_k(3, 4, 1.0)), 17.0 / 24, 1e-12);
}

TEST_F(ThetaMembersTest, EveryCopyDistinctOrAllAlike) {
  Sample distinct({{"ACGT", 1}, {"ACGA", 1}, {"ACCA", 1}});
  PopGenetics& d = distinct.p;
  // A marker value: with homozygosity 0 there is no finite theta(Hom), and calc_theta_Hom returns
  // without touching its s.d.
  d.thetaHSd = 0.25;
  EXPECT_EQ(d.calc_sample_homozygosity(), 0.0);
  EXPECT_EQ(d.geneDiversity, 1.0);
  EXPECT_EQ(d.calc_theta_Hom(), infinite_theta);
  EXPECT_EQ(d.thetaHSd, 0.25);
  // k = n: no finite theta(k); the interval is unbounded.
  EXPECT_EQ(d.theta_k(3, 3, 0.05), infinite_theta);
  EXPECT_EQ(d.thetaKLow, 0.0);
  EXPECT_EQ(d.thetaKHigh, unbounded_theta_limit);

  Sample alike({{"ACGT", 3}});
  PopGenetics& a = alike.p;
  // The opposite boundary: one haplotype gives homozygosity 1, and here the estimators and their
  // limits come out as 0 rather than as sentinels.
  EXPECT_EQ(a.calc_sample_homozygosity(), 1.0);
  EXPECT_EQ(a.geneDiversity, 0.0);
  EXPECT_EQ(a.calc_theta_Hom(), 0.0);
  EXPECT_EQ(a.thetaHSd, 0.0);
  EXPECT_EQ(a.theta_k(3, 1, 0.05), 0.0);
  EXPECT_EQ(a.thetaKLow, 0.0);
  EXPECT_EQ(a.thetaKHigh, 0.0);
  EXPECT_EQ(a.theta_S(3, 0), 0.0);
  EXPECT_EQ(a.tajimaD(3, 0.0, 0.0), 0.0);
  EXPECT_EQ(a.tajimaDPValue, not_available);

  // One gene copy makes no pairs, so n - 1 is zero; the results are 0 even though a pi of 2.5 is
  // passed in.
  Sample one({{"ACGT", 1}});
  EXPECT_EQ(one.p.theta_pi(2.5), 0.0);
  EXPECT_EQ(one.p.thetaPiSd, 0.0);
  EXPECT_EQ(one.p.calc_sample_sd_heterozygosity(), 0.0);
}

TEST_F(ThetaMembersTest, ClassListForms) {
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  PopGenetics& p = s.p;
  HaplClassList classes(10, 10);
  for (double c : {2.0, 1.0, 1.0}) ewens::add_class(classes, c);
  EXPECT_DOUBLE_EQ(p.calc_F(classes), 0.375);
  EXPECT_DOUBLE_EQ(p.ewObservedF, 0.375);
  EXPECT_NEAR(p.calc_sample_homozygosity(classes), 1.0 / 6, 1e-15);
  // The list forms leave the sample's own homozygosity alone.
  EXPECT_EQ(p.homozygosity, -1.0);
  EXPECT_NEAR(p.calc_theta_Hom(classes), 4.042025526563201, 1e-6);
  EXPECT_NEAR(p.thetaH, 4.042025526563201, 1e-6);
  EXPECT_NEAR(p.thetaHSd, 7.071456884246496, 1e-5);

  HaplClassList distinct(10, 10);
  for (int i = 0; i < 4; ++i) ewens::add_class(distinct, 1.0);
  // Another marker: when all classes are single copies the infinite value is returned but not
  // stored in thetaH.
  p.thetaH = 2.0;
  EXPECT_EQ(p.calc_theta_Hom(distinct), infinite_theta);
  EXPECT_EQ(p.thetaH, 2.0);
  EXPECT_EQ(p.calc_sample_homozygosity(distinct), 0.0);
}

TEST_F(ThetaMembersTest, ChakrabortyKeepsItsOwnExpectedNumberOfAlleles) {
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  PopGenetics& p = s.p;
  // A value the test could not produce, so that any write to the shared field would show. The test
  // reports its own E(K) of 3.04464 through chakrabortyExpectedNumAlleles.
  p.expectedNumAlleles = 7.0;
  const std::string batchPath = (dir_ / "chakra.sum").string();
  _CHAKRABORTY_ = 1;
  // The global switch and stream go together: the stream is opened after the switch is set, and
  // both are reset before the next call.
  ofs_chakra = std::make_unique<std::ofstream>(batchPath);
  std::ostringstream out;
  p.Chakraborty_neutr_test(out);
  // Destroying the stream flushes and closes the file; read_text below could otherwise miss
  // buffered output.
  ofs_chakra.reset();
  _CHAKRABORTY_ = 0;
  // theta(Hom) = 4.0420255 for F = 1/6; P(K = 3) and P(K >= 3) among 4 copies.
  EXPECT_EQ(out.str(),
            "No. of genes in sample       :     4.00000\n"
            "No. of alleles in sample (k) :           3\n"
            "Observed Homozygosity        :     0.16667\n"
            "Exp. No. of alleles          :     3.04464\n"
            "P(exactly k alleles)         :     0.45695\n"
            "P(k or more alleles)         :     0.76478\n"
            "\n");
  EXPECT_EQ(read_text(batchPath), "\"proj.vlp\"\t\"s\"\t4\t3\t0.16667\t3.04464\t0.45695\t0.76478\n");
  EXPECT_NEAR(p.chakrabortyPValue, 0.7647759706989118, 1e-6);
  EXPECT_NEAR(p.probKOrMore, 0.7647759706989118, 1e-6);
  EXPECT_NEAR(p.chakrabortyExpectedNumAlleles, 3.0446383960712877, 1e-6);
  EXPECT_EQ(p.expectedNumAlleles, 7.0);
  EXPECT_NEAR(p.calc_p_chakraborty_test(), 0.7647759706989118, 1e-6);
  // Uses the thetaH left by the test above, so it has to follow that call.
  EXPECT_NEAR(static_cast<double>(p.calc_p_chakraborty_test(3, p.thetaH)), 0.7647759706989118, 1e-6);

  // Merged classes: probKOrMore stays.
  HaplClassList classes(10, 10);
  for (double c : {2.0, 1.0, 1.0}) ewens::add_class(classes, c);
  p.probKOrMore = -1.0;
  std::ostringstream merged;
  p.Chakraborty_neutr_test(merged, classes);
  EXPECT_NE(merged.str().find("No. of original haplotypes in sample      :           3\n"), std::string::npos);
  EXPECT_NE(merged.str().find("Obs. Homozygosity                         :     0.16667\n"), std::string::npos);
  EXPECT_EQ(p.probKOrMore, -1.0);
  EXPECT_NEAR(p.chakrabortyPValue, 0.7647759706989118, 1e-6);

  // A single haplotype: no test, no field.
  Sample alike({{"ACGT", 4}});
  std::ostringstream none;
  alike.p.Chakraborty_neutr_test(none);
  EXPECT_EQ(alike.p.chakrabortyPValue, -1.0);
  EXPECT_NE(none.str().find("when there is a single haplotype in the sample. Skipping task..."), std::string::npos);
}

TEST_F(ThetaMembersTest, FuFsOfThreeDistinctCopies) {
  Sample s({{"ACGT", 1}, {"ACGA", 1}, {"ACCA", 1}});
  double fs = 0.0;
  // theta = 1: S' = P(K >= 3) = 1 / (1 x 2 x 3), Fs = ln(S' / (1 - S')) = ln 0.2.
  EXPECT_EQ(s.p.Fu_Fs(1.0, 3, fs, true), 1);
  EXPECT_NEAR(fs, -1.6094379124341003, 1e-12);
  // Theta 0 allows a single allele, so Fs has no finite value: the status is 0 and fs gets the
  // sentinel. The last argument decides whether the failure is logged, hence the empty log here
  // and entry 187 after the call with true.
  EXPECT_EQ(s.p.Fu_Fs(0.0, 3, fs, false), 0);
  EXPECT_EQ(fs, infinite_theta);
  EXPECT_EQ(log_text(), "");
  EXPECT_EQ(s.p.Fu_Fs(0.0, 3, fs, true), 0);
  EXPECT_TRUE(logged("PopulDNA::Fu_Fs()", 187));
}

TEST_F(ThetaMembersTest, EwensWattersonWiring) {
  // One haplotype: the test is impossible, said in the document and the batch line.
  Sample alike({{"ACGT", 4}});
  HaplClassList one(10, 10);
  ewens::add_class(one, 4.0);
  settings opts;
  opts.InferHaplotypeDefinitionFromDistanceMatrix = 0;
  const std::string batchPath = (dir_ / "ewens.sum").string();
  _EWENS_WATTERSON_ = 1;
  ofs_ewens_watt = std::make_unique<std::ofstream>(batchPath);
  std::ostringstream out;
  alike.p.EW_neutrality_tests(opts, out, one);
  ofs_ewens_watt.reset();
  _EWENS_WATTERSON_ = 0;
  EXPECT_NE(out.str().find("\nThe test is impossible because there is only one allele in \nthe sample"),
            std::string::npos);
  EXPECT_EQ(read_text(batchPath),
            "\"proj.vlp\"\t\"s\"\t4\t1\tEwens-Watterson test is impossible because there is only one allele in the "
            "sample\n");

  // No simulated sample: only the observed F and Slatkin's statistic,
  // -(2 ln 1 + ln 2!) - (1 ln 2 + ln 1!) for counts 2, 1, 1.
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  HaplClassList classes(10, 10);
  for (double c : {2.0, 1.0, 1.0}) ewens::add_class(classes, c);
  // With zero iterations nothing is simulated or printed, and the simulated results keep their
  // initial -1, while the observed statistics are still stored.
  opts.NumIterationsNeutralityTests = 0;
  std::ostringstream quiet;
  s.p.EW_neutrality_tests(opts, quiet, classes);
  EXPECT_EQ(quiet.str(), "");
  EXPECT_DOUBLE_EQ(s.p.ewObservedF, 0.375);
  EXPECT_NEAR(s.p.slatkinObservedStatistic, -2 * std::log(2.0), 1e-12);
  EXPECT_EQ(s.p.ewPValue, -1.0);
  EXPECT_EQ(s.p.ewExpectedF, -1.0);
}

TEST_F(ThetaMembersTest, ClassesOfHaplotypesAtDistanceZero) {
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  RectMat m(3, 3);
  m(1, 0) = 1.0;
  m(2, 0) = 2.0;
  // A zero below the diagonal pools the pair: 2 + 1 copies make one class of 3, listed ahead of
  // the class of 1 although that haplotype comes first in the sample.
  m(2, 1) = 0.0;  // the third haplotype is the second one
  HaplClassList classes(10, 10);
  ASSERT_EQ(s.p.check_hapl_freqs(m, classes), 1);
  ASSERT_EQ(classes.count(), 2);
  EXPECT_EQ(classes[0]->sum, 3.0);
  EXPECT_EQ(classes[1]->sum, 1.0);
  // The haplotype counts still add up to 4, so the mismatch with the sample size makes the call
  // fail and log entry 169.
  s.p.sampleSize = 5;
  HaplClassList again(10, 10);
  EXPECT_EQ(s.p.check_hapl_freqs(m, again), 0);
  EXPECT_TRUE(logged("PopGenetics::check_hapl_freqs", 169));
}

TEST_F(ThetaMembersTest, RandomEwensSamplesOfFourGenesInTwoAlleles) {
  // Given k = 2, n = 4 falls into {3, 1} (weight 4!/3 = 8) or {2, 2} (weight
  // 4!/(2^2 2!) = 3) of |s(4, 2)| = 11: F 10/16 or 8/16, configuration
  // statistic -ln 3 or -(2 ln 2 + ln 2!).
  Sample s({{"ACGT", 2}, {"ACGA", 2}});
  // The statistic of the sample's own configuration {2, 2}: -(2 ln 2 + ln 2) = -2.079. {3, 1}
  // gives -ln 3 = -1.099, which is larger and so does not count.
  s.p.slatkinObservedStatistic = -3.0 * std::log(2.0);
  ewtest::restart_stream(8128);
  std::vector<AHaplFreq> expected(2);
  std::vector<int> config;
  long countF = 0;
  long countSlatkin = 0;
  long even = 0;
  const int draws = 11000;
  for (int i = 0; i < draws; ++i) {
    const long before = countF;
    const double F = s.p.compute_rand_frequencies_and_F(expected, 0.5, countF, config, countSlatkin);
    // Exact comparison is sound because 8/16 and 10/16 are both representable in binary.
    ASSERT_TRUE(F == 0.5 || F == 0.625) << F;
    EXPECT_EQ(s.p.ewObservedF, F);
    // config is indexed by copy number, 0 to n: config[2] = 2 means two alleles of 2 copies each.
    ASSERT_EQ(config.size(), 5u);
    if (F == 0.5) {
      ++even;
      EXPECT_EQ(config[2], 2);
      EXPECT_EQ(countF, before + 1) << "a tie with the observed F counts";
    } else {
      EXPECT_EQ(config[3], 1);
      EXPECT_EQ(config[1], 1);
    }
  }
  EXPECT_EQ(countF, even);
  EXPECT_EQ(countSlatkin, even) << "only {2, 2} is as improbable as the observed configuration";
  // Four binomial standard errors: sqrt(0.2727 x 0.7273 / 11000) = 0.00425, so the share of {2, 2}
  // may stray about 0.017 from 0.2727.
  EXPECT_NEAR(even / double(draws), 3.0 / 11, 4 * std::sqrt(3.0 / 11 * 8.0 / 11 / draws));
  // Ranks: the larger count first.
  EXPECT_EQ(expected[0].sum, 3.0 * (draws - even) + 2.0 * even);
  EXPECT_EQ(expected[1].sum, 1.0 * (draws - even) + 2.0 * even);
  EXPECT_EQ(expected[0].sumSquares, 9.0 * (draws - even) + 4.0 * even);

  // A table that does not cover the draw counts nothing.
  std::vector<AHaplFreq> tooMany(5);
  // Five alleles cannot come from four copies. An observed F of 1.0 would be reached by any draw,
  // so an unchanged countF shows that nothing was counted.
  EXPECT_EQ(s.p.compute_rand_frequencies_and_F(tooMany, 1.0, countF, config, countSlatkin), 0.0);
  EXPECT_EQ(countF, even);
}

TEST_F(ThetaMembersTest, FirstAlleleOfARandomSample) {
  // n = 4, k = 2: u B(4, 2) picks 1 copy up to u = 4/11, 2 up to 7/11, else 3.
  BnumMat b = ewtest::stirling_table(10, 10);
  struct Case {
    double u;
    double count;
  };
  // The bounds are 4/11 = 0.364 and 7/11 = 0.636: the weight 8 of {3, 1} splits evenly between
  // drawing the 1 or the 3 first, and {2, 2} adds 3. One deviate is taken inside each interval.
  for (const Case& c : {Case{0.3, 1}, Case{0.5, 2}, Case{0.9, 3}}) {
    // Static storage lets the lambda, which captures nothing, read the value.
    static double deviate;
    deviate = c.u;
    const AHaplFreq h = ewens::first_rand_freq(b, 4, 2, [] { return deviate; });
    EXPECT_EQ(h.sum, c.count) << c.u;
    EXPECT_EQ(h.sumSquares, c.count * c.count);
    EXPECT_EQ(h.mean, 0.0);
  }
  EXPECT_EQ(ewens::first_rand_freq(b, 4, 1).sum, 4.0) << "one allele holds every copy";
  EXPECT_EQ(ewens::first_rand_freq(b, 4, 5).sum, 0.0);

  Sample s({{"ACGT", 2}, {"ACGA", 2}});
  ewtest::restart_stream(31);
  // Looks ahead at the next uniform; restarting with the same seed makes get_first_rand_freq
  // consume that same number, so its result can be predicted.
  const double u = ewens::stream_uniform();
  ewtest::restart_stream(31);
  const AHaplFreq first = s.p.get_first_rand_freq(2);
  EXPECT_EQ(first.sum, u < 4.0 / 11 ? 1.0 : u < 7.0 / 11 ? 2.0 : 3.0);
  EXPECT_EQ(s.p.get_first_rand_freq(1).sum, 4.0);
  EXPECT_EQ(s.p.get_first_rand_freq(0).sum, 0.0);
}

TEST_F(ThetaMembersTest, RedundantHaplotypesJoinTheFirstAtDistanceZero) {
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}, {"TCGT", 3}});
  RectMat m(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) m(i, j) = 1.0;
  m(2, 1) = 0.0;
  m(3, 0) = 0.0;
  // If this entry were read, the second and fourth haplotypes would be joined as well and the
  // counts below would change.
  m(1, 3) = 0.0;  // upper triangle (s.d.) is not read
  // Taken before the merge, to show that the surviving entry keeps its own definition.
  HaploDef* second = s.p.haplotypes[1]->def;

  // Too small for four haplotypes. The refusal is checked first because a successful call rewrites
  // the list in place.
  RectMat small(3, 3);
  EXPECT_EQ(s.p.check_hapl_redond(small), 0);
  EXPECT_EQ(s.p.haplotypes.count(), 4);

  ASSERT_EQ(s.p.check_hapl_redond(m), 1);
  ASSERT_EQ(s.p.haplotypes.count(), 2);
  EXPECT_EQ(s.p.numHaplotypes, 2);
  // 1 + 3 copies for the first with the fourth, 2 + 1 for the second with the third; the total
  // stays 7.
  EXPECT_EQ(s.p.haplotypes[0]->count, 4);
  EXPECT_EQ(s.p.haplotypes[1]->count, 3);
  EXPECT_EQ(s.p.haplotypes[1]->def, second);
  EXPECT_EQ(s.p.sampleSize, 7.0);
}

TEST_F(ThetaMembersTest, ObservedTableFromTheHaplotypeList) {
  Sample s({{"ACGT", 1}, {"ACGA", 2}, {"ACCA", 1}});
  std::ostringstream out;
  // xmlOutput is a global that changes the format, so it is saved, switched off for the plain-text
  // table and restored for later tests.
  const bool xml = xmlOutput;
  xmlOutput = false;
  print_obs_hapl_freq(out, s.p.haplotypes, 4, s.p.name);
  xmlOutput = xml;
  const std::string rule45(45, '-');
  const std::string rule62(62, '-');
  EXPECT_EQ(out.str(), "\n" + rule45 + "\nObserved haplotype frequencies\n" + rule45 + "\n" +
                           "     All.#  Rel. freq.      Abs. Freq.\n" + rule62 + "\n" +
                           "         1   0.2500000          1.0000\n"
                           "         2   0.5000000          2.0000\n"
                           "         3   0.2500000          1.0000\n" +
                           rule45 + "\n\n");
}

}  // namespace
