/*
 * Checks the counting and sampling pieces beneath the Ewens tests with small cases worked out by
 * hand. Class sums are accumulated, turned into means and standard deviations, kept in a list
 * sorted by size, and pooled from haplotypes at distance zero. Random configurations of n genes in
 * k alleles are then drawn from a table of Stirling numbers, first with prepared deviates and then
 * from the shared random stream. That stream is global, so tests that depend on its values restart
 * it with a fixed seed before drawing.
 */
#include "stats/ewens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "support/ewens_exact.h"
#include "support/log_fixture.h"

namespace {

TEST(AHaplFreq, MeanAndSdOverSimulatedSamples) {
  // Counts 8, 10 and 12 of a class in three samples of 20 genes: mean 10,
  // variance (308 - 900/3) / 2 = 4.
  AHaplFreq h(30.0, 308.0);
  // The call replaces the running sums with relative values: sum becomes 10/20 = 0.5 and
  // sumSquares 2/20 = 0.1, so nothing more can be accumulated afterwards.
  h.calc_mean_freq(3, 20);
  EXPECT_DOUBLE_EQ(h.mean, 10.0);
  EXPECT_DOUBLE_EQ(h.sd, 2.0);
  EXPECT_DOUBLE_EQ(h.sum, 0.5);
  EXPECT_DOUBLE_EQ(h.sumSquares, 0.1);

  std::ostringstream os;
  os << h;
  EXPECT_EQ(os.str(), "   0.5000000   0.1000000         10.0000      2.0000\n");

  AHaplFreq one(7.0, 49.0);
  one.calc_mean_freq(1, 10);
  EXPECT_DOUBLE_EQ(one.mean, 7.0);
  EXPECT_EQ(one.sd, 0.0) << "no s.d. from a single sample";

  AHaplFreq constant(3 * 0.1, 3 * 0.01);  // rounding leaves a variance just below 0
  constant.calc_mean_freq(3, 1);
  EXPECT_EQ(constant.sd, 0.0);
  // The relative s.d. is stored here, so the root of a negative variance would show up as NaN.
  EXPECT_FALSE(std::isnan(constant.sumSquares));

  // The mean and s.d. start at 1 to show that a sample size of 0 clears all four fields instead of
  // dividing by it.
  AHaplFreq none(5.0, 25.0, 1.0, 1.0);
  none.calc_mean_freq(10, 0);
  EXPECT_EQ(none.sum, 0.0);
  EXPECT_EQ(none.sumSquares, 0.0);
  EXPECT_EQ(none.mean, 0.0);
  EXPECT_EQ(none.sd, 0.0);

  AHaplFreq acc(1.0, 1.0, 9.0, 9.0);
  acc += AHaplFreq(2.0, 4.0, 5.0, 5.0);
  EXPECT_EQ(acc.sum, 3.0);
  EXPECT_EQ(acc.sumSquares, 5.0);
  EXPECT_EQ(acc.mean, 9.0) << "only the running sums add";
}

TEST(HaplClassList, LargerClassesFirstAndTiesInInsertionOrder) {
  HaplClassList list(4, 0);
  for (double c : {2.0, 5.0, 2.0, 7.0, 5.0}) ewens::add_class(list, c);
  ASSERT_EQ(list.count(), 5);
  EXPECT_EQ(ewens::class_values(list), (std::vector<double>{7, 5, 5, 2, 2}));
  EXPECT_EQ(list[1]->sumSquares, 25.0);
  // The two classes of 5 keep their order: the first added is at index 1.
  HaplClassList tagged(4, 0);
  // The second argument serves as a tag here, because two classes of equal size could not be told
  // apart otherwise.
  tagged.Add(new AHaplFreq(5.0, 1.0));
  tagged.Add(new AHaplFreq(5.0, 2.0));
  tagged.Add(new AHaplFreq(6.0, 3.0));
  EXPECT_EQ(tagged[1]->sumSquares, 1.0);
  EXPECT_EQ(tagged[2]->sumSquares, 2.0);
}

TEST(HaplClassList, HaplotypeCountsOfASample) {
  MY_TIArrayAsVector<PHaploDef> haplotypes(10, 100);
  for (int c : {3, 1, 4}) haplotypes.Add(new PHaploDef{nullptr, c});
  EXPECT_EQ(ewens::haplotype_counts(haplotypes), (std::vector<double>{3, 1, 4}));
}

class CheckHaplFreqs : public vs_test::LogFixture {};

TEST_F(CheckHaplFreqs, HaplotypesAtDistanceZeroShareAClass) {
  // 0 and 1 at distance 0, 1 and 2 at distance 0, 0 and 2 apart: 2 joins
  // the class of 1, which is the class of 0. Haplotype 3 stands alone.
  RectMat d(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) d(i, j) = i == j ? 0.0 : 1.0;
  d(1, 0) = 0.0;
  d(2, 1) = 0.0;
  d(0, 2) = 0.0;  // upper triangle (s.d.) is not read
  HaplClassList list(4, 0);
  // The pooled class holds 3 + 2 + 4 = 9 copies. With the lone 1 this makes the 10 genes passed
  // in, hence the return value 1.
  EXPECT_EQ(ewens::check_hapl_freqs(d, {3, 2, 4, 1}, 10.0, list), 1);
  EXPECT_EQ(ewens::class_values(list), (std::vector<double>{9, 1}));
  EXPECT_EQ(list[0]->sumSquares, 81.0);
  EXPECT_FALSE(log_has("#[ERROR"));
}

TEST_F(CheckHaplFreqs, CountsNotAddingUpAndSmallMatrix) {
  RectMat d(2, 2);
  d(1, 0) = 0.5;
  HaplClassList list(2, 0);
  // The counts add up to 5, not 6, which gives a return value of 0 and a log entry.
  EXPECT_EQ(ewens::check_hapl_freqs(d, {3, 2}, 6.0, list), 0);
  EXPECT_TRUE(logged("PopGenetics::check_hapl_freqs", 169));
  EXPECT_EQ(ewens::class_values(list), (std::vector<double>{3, 2})) << "the list is filled anyway";

  // Three counts need a 3 x 3 matrix. The size is rejected before any class is added.
  HaplClassList untouched(3, 0);
  EXPECT_EQ(ewens::check_hapl_freqs(d, {1, 1, 1}, 3.0, untouched), 0);
  EXPECT_EQ(untouched.count(), 0);
  EXPECT_EQ(log_text().find("#[ERROR # 2]"), std::string::npos) << "no message for a small matrix";
}

// A fixed sequence of deviates for the draw.
std::vector<double> g_deviates;
std::size_t g_next = 0;
// Taking the value with at() makes a draw that asks for more deviates than were prepared throw
// instead of reading past the end.
double fixed_deviate() { return g_deviates.at(g_next++); }

TEST(EwensConfiguration, CountChosenByTheDeviate) {
  // n = 4, k = 2: B(4,2) = 11/12, terms B(3,1)/1 = 1/3, B(2,1)/2 = 1/4,
  // B(1,1)/3 = 1/3; u B(4,2) picks 1 up to 4/11, 2 up to 7/11, else 3.
  BnumMat b = ewtest::stirling_table(10, 10);
  struct Case {
    double u;
    std::vector<int> counts;
  };
  // The deviates lie close to both sides of the limits 4/11 = 0.3636 and 7/11 = 0.6364. The last
  // allele takes the genes left over, so a first count of 1 gives {1, 3}.
  for (const Case& c : {Case{0.0, {1, 3}}, Case{0.3, {1, 3}}, Case{0.36, {1, 3}}, Case{0.37, {2, 2}},
                        Case{0.63, {2, 2}}, Case{0.64, {3, 1}}, Case{0.999999999, {3, 1}}}) {
    g_deviates = {c.u};
    g_next = 0;
    std::vector<int> counts;
    ewens::draw_configuration(b, 4, 2, counts, fixed_deviate);
    EXPECT_EQ(counts, c.counts) << "u = " << c.u;
    EXPECT_EQ(g_next, 1u) << "one deviate for k = 2";
  }
  // A deviate of 0 gives every allele one copy at least.
  g_deviates = {0.0, 0.0, 0.0};
  g_next = 0;
  std::vector<int> counts;
  ewens::draw_configuration(b, 7, 4, counts, fixed_deviate);
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 4}));
  EXPECT_EQ(g_next, 3u);

  // counts still holds the four values of the draw before, so this also shows that old contents
  // are cleared.
  ewens::draw_configuration(b, 5, 6, counts, fixed_deviate);
  EXPECT_TRUE(counts.empty()) << "more alleles than genes";
}

TEST(EwensConfiguration, DrawsKMinusOneDeviatesFromTheStream) {
  BnumMat b = ewtest::stirling_table(20, 20);
  ewtest::restart_stream(4711);
  std::vector<int> counts;
  ewens::draw_configuration(b, 12, 5, counts);
  const double after = ewens::stream_uniform();

  ewtest::restart_stream(4711);
  // Five alleles use four deviates, so skipping four must lead to the value read after the draw. A
  // different number would shift all later results from the same seed.
  for (int i = 0; i < 4; ++i) ewens::stream_uniform();
  EXPECT_EQ(ewens::stream_uniform(), after);
}

TEST(EwensConfiguration, FrequenciesFollowTheEwensDistributionGivenK) {
  // n = 6, k = 3: {4,1,1}, {3,2,1}, {2,2,2} with weights 1/8, 1/6, 1/48,
  // that is 6/15, 8/15 and 1/15.
  BnumMat b = ewtest::stirling_table(10, 10);
  ewtest::restart_stream(271828);
  const int draws = 30000;
  std::map<std::vector<int>, int> seen;
  std::vector<int> counts;
  for (int i = 0; i < draws; ++i) {
    ewens::draw_configuration(b, 6, 3, counts);
    // Alleles are drawn in no order of size, so {1, 4, 1} and {4, 1, 1} must be sorted to count as
    // one configuration.
    std::sort(counts.rbegin(), counts.rend());
    ++seen[counts];
  }
  ASSERT_EQ(seen.size(), 3u);
  const std::map<std::vector<int>, double> expected{{{4, 1, 1}, 6.0 / 15}, {{3, 2, 1}, 8.0 / 15}, {{2, 2, 2}, 1.0 / 15}};
  // The tolerance is four standard errors, for p = 6/15 about 0.011.
  for (const auto& [config, p] : expected)
    EXPECT_NEAR(seen[config] / static_cast<double>(draws), p, 4 * std::sqrt(p * (1 - p) / draws));
}

TEST(EwensConfiguration, LargerSamplesStayValid) {
  BnumMat b = ewtest::stirling_table(60, 20);
  ewtest::restart_stream(99);
  std::vector<int> counts;
  for (int i = 0; i < 500; ++i) {
    ewens::draw_configuration(b, 50, 7, counts);
    ASSERT_EQ(counts.size(), 7u);
    int total = 0;
    for (int c : counts) {
      ASSERT_GE(c, 1);
      total += c;
    }
    ASSERT_EQ(total, 50);
  }
}

}  // namespace

namespace {

TEST(BatchPrefix, ProjectPathAndSampleNameStayOneFieldEach) {
  const my_string saved = settings::input_file;
  settings::input_file = "/data/a\tb/\"x\".vlp";
  std::ostringstream os;
  ewens::put_batch_prefix(os, my_string("pop\t\"1\""));
  // The path is a global setting and is put back before the check. In the output a tab inside a
  // field becomes a blank and a quote is doubled, so that tabs only separate columns.
  settings::input_file = saved;
  EXPECT_EQ(os.str(), "\"/data/a b/\"\"x\"\".vlp\"\t\"pop \"\"1\"\"\"\t");
}

}  // namespace
