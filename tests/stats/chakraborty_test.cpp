#include "stats/chakraborty.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/settings.h"
#include "support/ewens_exact.h"
#include "stats/theta.h"
#include "support/log_fixture.h"

namespace {

class ChakrabortyTest : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    settings::input_file = "proj.vlp";
    ASSERT_EQ(b.re_allocate_matrix(200, 80), 1);
  }

  // theta(Hom) and the homozygosity the test is given, counting the calls.
  ewens::HomozygosityThetaSource source(double theta, double homozygosity) {
    return [this, theta, homozygosity] {
      ++thetaCalls;
      return ewens::HomozygosityTheta{theta, homozygosity};
    };
  }
  ewens::ChakrabortyFields fields() { return {pValue, &probKOrMore, expected}; }
  // What one call writes into the result document.
  template <class Call>
  std::string text_of(Call call) {
    out.str("");
    call();
    return out.str();
  }

  void plain(double n, int k, double theta = 2.0, double hom = 0.375) {
    ewens::chakraborty_test(out, &batch, n, k, name, source(theta, hom), fields(), b, exist);
  }
  void classes(double n, int k, double theta = 2.0, double hom = 0.375) {
    ewens::chakraborty_test_classes(out, &batch, n, k, 7, name, source(theta, hom), fields(), b, exist);
  }

  BnumMat b;
  int exist = 1;
  int thetaCalls = 0;
  my_string name{"pop1"};
  std::ostringstream out;
  std::ostringstream batch;
  double pValue = -1, probKOrMore = -1, expected = 0;
};

// n = 4, k = 3, theta = 2: P(K = 3) = 48/120, P(K >= 3) = 64/120,
// E(K) = 1 + 2/3 + 1/2 + 2/5.
TEST_F(ChakrabortyTest, OwnHaplotypesByHand) {
  plain(4.0, 3);
  EXPECT_NEAR(pValue, 64.0 / 120, 1e-9);
  EXPECT_EQ(probKOrMore, pValue);
  EXPECT_DOUBLE_EQ(expected, 1 + 2.0 / 3 + 0.5 + 0.4);
  EXPECT_EQ(out.str(),
            "No. of genes in sample       :     4.00000\n"
            "No. of alleles in sample (k) :           3\n"
            "Observed Homozygosity        :     0.37500\n"
            "Exp. No. of alleles          :     2.56667\n"
            "P(exactly k alleles)         :     0.40000\n"
            "P(k or more alleles)         :     0.53333\n\n");
  EXPECT_EQ(batch.str(), "\"proj.vlp\"\t\"pop1\"\t4\t3\t0.37500\t2.56667\t0.40000\t0.53333\n");
}

TEST_F(ChakrabortyTest, MergedClassesByHand) {
  classes(4.0, 3);
  EXPECT_NEAR(pValue, 64.0 / 120, 1e-9);
  EXPECT_EQ(probKOrMore, -1.0) << "only the test on the sample's own haplotypes writes it";
  EXPECT_EQ(out.str(),
            "Haplotype real differences were checked before tests\n\n"
            "No. of genes in sample                    :           4\n"
            "No. of original haplotypes in sample      :           7\n"
            "No. of different haplotypes in sample (k) :           3\n"
            "Obs. Homozygosity                         :     0.37500\n"
            "Exp. No. of alleles                       :     2.56667\n"
            "P(exactly k alleles)                      :     0.40000\n"
            "P(k or more alleles)                      :     0.53333\n\n");
  EXPECT_EQ(batch.str(), "\"proj.vlp\"\t\"pop1\"\t4\t3\t0.37500\t2.56667\t0.40000\t0.53333\n");
}

TEST_F(ChakrabortyTest, AgainstExactStirlingNumbers) {
  for (int k = 2; k < 12; ++k) {
    pValue = -1;
    plain(12.0, k, 3.3);
    EXPECT_NEAR(pValue, 1.0 - ewtest::prob_less_than(12, k, 3.3), 1e-9) << "k " << k;
    EXPECT_NEAR(proba_exactly_k(b, k, 12, 3.3), ewtest::prob_k(12, k, 3.3), 1e-9);
  }
}

TEST_F(ChakrabortyTest, SingleHaplotypeAndAllDistinct) {
  const std::string warning =
      "Warning: Chakraborty's test of selective neutrality cannot be performed \n"
      "when there is a single haplotype in the sample. Skipping task...\n\n";
  EXPECT_EQ(text_of([&] { plain(5.0, 1); }), warning);
  EXPECT_TRUE(log_has("\t\tWarning: Chakraborty's test of selective neutrality cannot be performed \n"
                      "\t\twhen there is a single haplotype in the sample. Skipping task...\n\n"));
  EXPECT_EQ(text_of([&] { classes(5.0, 1); }), warning);

  const std::string distinct =
      "No. of genes in sample   :      4.00000\n"
      "No. of alleles in sample :            4\n"
      "\nThe test is impossible because all gene copies are different\n\n";
  EXPECT_EQ(text_of([&] { plain(4.0, 4); }), distinct);
  EXPECT_EQ(text_of([&] { classes(4.0, 4); }), distinct);
  EXPECT_EQ(thetaCalls, 0);
  EXPECT_EQ(pValue, -1.0);
  EXPECT_EQ(batch.str(), "");
}

TEST_F(ChakrabortyTest, SizeLimitsOfTheTwoForms) {
  const std::string plainRefusal =
      "Chakraborty neutrality test not possible with more than 1000 alleles or\nmore than 5000 gene copy.\n\n";
  EXPECT_EQ(text_of([&] { plain(5000.0, 10); }), plainRefusal);
  EXPECT_EQ(text_of([&] { plain(300.0, 1000); }), plainRefusal);
  EXPECT_EQ(thetaCalls, 0);

  // The form on merged classes takes 5000 genes.
  EXPECT_NE(text_of([&] { classes(5000.0, 10); }).find("P(k or more alleles)"), std::string::npos);
  EXPECT_EQ(thetaCalls, 1);
  EXPECT_GE(pValue, 0.0);

  EXPECT_EQ(text_of([&] { classes(5001.0, 10); }),
            "Chakraborty neutrality test not possible with more than 1000 alleles or \n"
            "with more than 5000 gene copies\n");
}

TEST_F(ChakrabortyTest, TableValuesBeyondTheDoubleRangeAreRefused) {
  plain(2000.0, 750);
  EXPECT_NE(out.str().find("not possible"), std::string::npos);
  EXPECT_EQ(pValue, -1.0);
  EXPECT_EQ(thetaCalls, 0);
}

// P(k or more alleles) far in the tail keeps its relative precision. Values
// from unsigned Stirling numbers in exact rational arithmetic (Python
// fractions: sum_{j >= k} |s(n, j)| theta^j / theta^(n rising)).
TEST_F(ChakrabortyTest, FarUpperTailOfTheNumberOfAlleles) {
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 25, 25, 2.0) / 8.320144420183057e-20, 1.0, 1e-9);
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 20, 25, 2.0) / 3.0602501872176814e-11, 1.0, 1e-9);
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 40, 60, 1.0) / 3.658361648027725e-38, 1.0, 1e-9);
  // Row 150 of an 80-column table: the terms past column 80 are bounded.
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 60, 150, 2.0) / 1.705691974597136e-41, 1.0, 1e-9);
}

TEST_F(ChakrabortyTest, HugeThetaGivesCertainty) {
  plain(10.0, 4, infinite_theta, 0.0);
  EXPECT_EQ(pValue, 1.0);
  EXPECT_NE(out.str().find("P(exactly k alleles)         :     0.00000\n"), std::string::npos);
  EXPECT_NE(out.str().find("Exp. No. of alleles          :    10.00000\n"), std::string::npos);
  EXPECT_EQ(ewens::chakraborty_p_value(b, 4, 10, 10000.5), 1.0);
}

}  // namespace
