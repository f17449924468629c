/*
 * Checks the linkage disequilibrium report and the values derived from it, using small haplotype
 * samples whose coefficients can be worked out by hand. Each test marks the polymorphic loci and
 * runs calc_all_gam_des. Results are then read from up to three places: the report stream, the
 * tab-separated batch file and the global SumStat lists. SumStat and settings::input_file are
 * shared by all tests, so the fixture prepares them before each test and resets them afterwards.
 * Where summary values are checked, setLayout must come before the first sample, because it fixes
 * how many places the lists have.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "driver_support.h"
#include "pop_support.h"
#include "support/tempdir.h"
#include "stats/ld_coefficients.h"

namespace {

using Sample = vs_test::SampleOf<PopGenetics>;

// Holds the temporary directory and settings of one test, plus helpers that compare a SumStat list
// with hand-computed values.
class LdValues : public ::testing::Test {
protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    dir_ = tmp_->path();
    // This name comes back as the first quoted column of each batch line, so the expected lines
    // depend on it.
    settings::input_file = "proj.vlp";
    s_.stop_requested = 0;
    s_.MakeExactTestLD = 0;
    s_.ComputeDvalues = 1;
    SumStat.clearValueSlots();
    SumStat.resetComputationFlags();
    // All eight outputs are requested after the reset, since the two-sample test reads every one
    // of these lists.
    for (bool* flag : {&SumStat.wantMeanAllDprime, &SumStat.wantMeanAllR2, &SumStat.wantAllAdjDprime,
                       &SumStat.wantAllAdjR2, &SumStat.wantMeanAdjDprime, &SumStat.wantMeanAdjR2,
                       &SumStat.wantFlankDprime, &SumStat.wantFlankR2})
      *flag = true;
  }
  // The input file name and SumStat outlive the fixture object, so values left here would carry
  // over into later tests.
  void TearDown() override {
    settings::input_file = "";
    SumStat.setLayout(-1, 0);
    SumStat.clearValueSlots();
    SumStat.resetComputationFlags();
  }
  static std::vector<double> values(const TSumStat::ValueList& list) {
    std::vector<double> v;
    for (long i = 0; i < list.count(); ++i) v.push_back(list[i]);
    return v;
  }
  // A size mismatch ends only this helper, before any index can run past the shorter list; the
  // calling test goes on to its next check. NaN marks a place expected to be undefined and needs
  // its own branch, because NaN is never near anything, itself included.
  static void expect_values(const TSumStat::ValueList& list, std::vector<double> expected, const char* what) {
    const std::vector<double> v = values(list);
    ASSERT_EQ(v.size(), expected.size()) << what;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (std::isnan(expected[i]))
        EXPECT_TRUE(std::isnan(v[i])) << what << " " << i;
      else
        EXPECT_NEAR(v[i], expected[i], 1e-5) << what << " " << i;
    }
  }

  // As a fixture member it outlives the batch file that a test body opens inside the directory.
  std::unique_ptr<TempDir> tmp_;
  std::filesystem::path dir_;
  settings s_;
};

TEST_F(LdValues, TablesAndBatchLineOfOnePair) {
  vs_test::BatchFile val(_LINKAGE_DISEQUILIBRIUM_, ofs_distrib_LD, (dir_ / "l_d_val.sum").string());
  Sample sample({{"AB", 30}, {"Ab", 10}, {"aB", 10}, {"ab", 50}});
  sample.p.polymorphicLoci = {1, 1};
  std::ostringstream doc;
  sample.p.calc_all_gam_des(doc, 0, s_);
  const std::string text = doc.str();
  // Cell (A, b) traced: pA = 0.4, pb = 0.6, so D = 0.10 - 0.24 = -0.14, Dmax = 0.24 and D' =
  // -0.5833. Then r2 = 0.0196 / 0.0576 = 0.3403, and chi-square is 100 times that, 34.0278, whose
  // P rounds to 0.0000.
  const std::string expected =
      "\n--------------------\nLoci 0 and 1\n--------------------\n"
      "\n  1: Observed contingency table\n\n"
      "  Locus0\\Locus1|   B|   b|\n"
      "              A|  30|  10|   40\n"
      "              a|  10|  50|   60\n"
      "               |  40|  60|\n"
      "  Total number of gametes : 100\n"
      "\n  2: Expected table\n\n"
      "  Locus0\\Locus1|       B|       b|\n"
      "              A|   16.00|   24.00|\n"
      "              a|   24.00|   36.00|\n"
      "\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n"
      "  Locus0\\Locus1|       B|       b|\n"
      "              A|  0.1400| -0.1400|\n"
      "              a| -0.1400|  0.1400|\n"
      "\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n"
      "  Locus0\\Locus1|       B|       b|\n"
      "              A|  0.5833| -0.5833|\n"
      "              a| -0.5833|  0.5833|\n"
      "\n 4: Table of standardized disequilibrium values (r2)\n"
      "  Locus0\\Locus1|       B|       b|\n"
      "              A|  0.3403|  0.3403|\n"
      "              a|  0.3403|  0.3403|\n"
      "\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n"
      "  Locus0\\Locus1|       B|       b|\n"
      "              A| 34.0278| 34.0278|\n"
      "              a| 34.0278| 34.0278|\n"
      "\n 6: Table of Chi-square P values (1 d.f.)\n"
      "  Locus0\\Locus1|       B|       b|\n"
      "              A|  0.0000|  0.0000|\n"
      "              a|  0.0000|  0.0000|\n";
  EXPECT_EQ(text, expected);
  // D', its absolute value and r all print 0.583 here: both loci have frequencies 0.4 and 0.6, so
  // Dmax equals the square root of 0.0576, which is 0.24.
  EXPECT_EQ(val.text(), "\"proj.vlp\"\t\"s\"\t0\t1\t  0.140\t  0.583\t  0.583\t  0.583\t  0.340\t  0.340\n");
  // The call leaves the stream at precision 8, not the default 6, and without the fixed flag.
  EXPECT_EQ(doc.precision(), 8);
  EXPECT_FALSE(doc.flags() & std::ios::fixed);
}

TEST_F(LdValues, LongNamesNarrowTheCoefficientColumns) {
  Sample sample({{"AAAAA.BBBBB", 3}, {"ccccc.ddddd", 1}}, '.');
  sample.p.polymorphicLoci = {1, 1};
  std::ostringstream doc;
  sample.p.calc_all_gam_des(doc, 0, s_);
  // w = 5: table 1 width 6, table 2 width 10, tables 3-6 width 7 with 3 decimals.
  // p = q = 3/4, D = 3/4 - 9/16 = 3/16.
  EXPECT_NE(doc.str().find("          AAAAA|     3|     0|   3\n"), std::string::npos) << doc.str();
  // Expected counts are 4 x 9/16 = 2.25 and 4 x 3/16 = 0.75.
  EXPECT_NE(doc.str().find("          AAAAA|      2.25|      0.75|\n"), std::string::npos) << doc.str();
  // 3/16 is 0.1875, which three decimals round to 0.188.
  EXPECT_NE(doc.str().find("          AAAAA|  0.188| -0.188|\n"), std::string::npos) << doc.str();
}

TEST_F(LdValues, SummaryValuesOverTwoSamples) {
  vs_test::BatchFile val(_LINKAGE_DISEQUILIBRIUM_, ofs_distrib_LD, (dir_ / "l_d_val.sum").string());
  std::ostringstream doc;
  // Pairs (0,1): the 30/10/10/50 table, |D'| = 7/12, r^2 = 0.0196/0.0576.
  // (0,2) and (1,2): rows (30, 10), (50, 10): last cell n = 0.1, p = 0.6,
  // q = 0.2, D = -0.02, Dmax = 0.12, |D'| = 1/6, r^2 = 0.0004/0.0384.
  const double d01 = 7.0 / 12, r01 = 0.0196 / 0.0576, d02 = 1.0 / 6, r02 = 0.0004 / 0.0384;
  // Two samples of four loci in the line: three adjacent pairs each.
  SumStat.setLayout(2, 4);
  Sample first({{"AAA", 30}, {"ABB", 10}, {"BAB", 10}, {"BBA", 50}});
  first.p.polymorphicLoci = {1, 1, 1};
  first.p.calc_all_gam_des(doc, 0, s_);
  // Directs the next sample's adjacent values to the second block of three places.
  SumStat.passSample = 1;
  // The same with a monomorphic locus 1 inserted: listed loci 0, 2, 3.
  Sample second({{"AXAA", 30}, {"AXBB", 10}, {"BXAB", 10}, {"BXBA", 50}});
  second.p.name = "t";
  // Loci 0 and 2 now carry the 7/12 table. With locus 1 between them they are not adjacent, so d01
  // enters the mean over all pairs but no adjacent place.
  second.p.polymorphicLoci = {1, 0, 1, 1};
  second.p.calc_all_gam_des(doc, 0, s_);

  // Both means are (7/12 + 2/6) / 3 = 11/36, as the monomorphic locus contributes no pair.
  expect_values(SumStat.meanAllDprime, {(d01 + 2 * d02) / 3, (d01 + 2 * d02) / 3}, "mean D'");
  expect_values(SumStat.meanAllR2, {(r01 + 2 * r02) / 3, (r01 + 2 * r02) / 3}, "mean r2");
  // Adjacent: (0,1), (1,2) of the first sample; (2,3) of the second, in
  // the third place of its block; the pairs without a value are undefined.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expect_values(SumStat.allAdjDprime, {d01, d02, nan, nan, nan, d02}, "adjacent D'");
  expect_values(SumStat.allAdjR2, {r01, r02, nan, nan, nan, r02}, "adjacent r2");
  // Undefined places are left out of the divisor: two values count for the first sample, one for
  // the second.
  expect_values(SumStat.meanAdjDprime, {(d01 + d02) / 2, d02}, "mean adjacent D'");
  expect_values(SumStat.meanAdjR2, {(r01 + r02) / 2, r02}, "mean adjacent r2");
  // Flanking: the first and last polymorphic loci, (0,2) and (0,3).
  expect_values(SumStat.flankDprime, {d02, d02}, "flanking D'");
  expect_values(SumStat.flankR2, {r02, r02}, "flanking r2");

  std::istringstream lines(val.text());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // Three polymorphic loci give three pairs per sample, and both samples append to the same file.
  ASSERT_EQ(all.size(), 6u);
  // Unlike in the one-pair test, D' and r differ: -0.02 / 0.12 = -0.167, but -0.02 / sqrt(0.0384)
  // = -0.102.
  EXPECT_EQ(all[1], "\"proj.vlp\"\t\"s\"\t0\t2\t -0.020\t -0.167\t  0.167\t -0.102\t  0.010\t  0.010");
  EXPECT_EQ(all[5].substr(0, 19), "\"proj.vlp\"\t\"t\"\t2\t3\t");
}

TEST_F(LdValues, PairsWithoutDprimeAndWithoutValues) {
  vs_test::BatchFile val(_LINKAGE_DISEQUILIBRIUM_, ofs_distrib_LD, (dir_ / "l_d_val.sum").string());
  std::ostringstream doc;
  // Allele C of locus 2 has count 0: the last cell of (0,2) and (1,2) has
  // no D' and r^2 0; the D' mean is over the one pair that has one.
  SumStat.setLayout(1, 3);
  // The zero-count haplotype adds an allele of frequency 0, so D and Dmax of its cell are both 0
  // and D' has no value.
  Sample sample({{"AAA", 30}, {"ABB", 10}, {"BAB", 10}, {"BBA", 50}, {"BBC", 0}});
  sample.p.polymorphicLoci = {1, 1, 1};
  sample.p.calc_all_gam_des(doc, 0, s_);
  expect_values(SumStat.meanAllDprime, {7.0 / 12}, "mean D'");
  // Unlike D', the two zero r2 values count, so the divisor stays 3.
  expect_values(SumStat.meanAllR2, {(0.0196 / 0.0576) / 3}, "mean r2");
  // The flanking pair is (0,2), which has no D', so nothing is stored, while its r2 of 0 is.
  expect_values(SumStat.flankDprime, {}, "flanking D'");
  expect_values(SumStat.flankR2, {0.0}, "flanking r2");
  EXPECT_NE(val.text().find("\t0\t2\t  0.000\t      *\t      *\t  0.000\t  0.000\t"), std::string::npos) << val.text();
  EXPECT_NE(doc.str().find("       *|"), std::string::npos);

  // Without ComputeDvalues: the first two tables, no batch line at all, and
  // the means of no pair stay undefined: nothing is stored.
  SumStat.clearValueSlots();
  s_.ComputeDvalues = 0;
  std::ostringstream plain;
  Sample again({{"AB", 30}, {"Ab", 10}, {"aB", 10}, {"ab", 50}});
  again.p.polymorphicLoci = {1, 1};
  // The batch file stays open from the first part, so any line written by the second call would
  // show up as a difference.
  const std::string before = val.text();
  again.p.calc_all_gam_des(plain, 0, s_);
  EXPECT_EQ(val.text(), before);
  EXPECT_NE(plain.str().find("  2: Expected table"), std::string::npos);
  EXPECT_EQ(plain.str().find(" 3: Table"), std::string::npos);
  expect_values(SumStat.meanAllDprime, {}, "mean D' without values");
  expect_values(SumStat.allAdjR2, {}, "adjacent r2 without values");
  expect_values(SumStat.meanAdjR2, {}, "mean adjacent r2 without values");
}

}  // namespace
