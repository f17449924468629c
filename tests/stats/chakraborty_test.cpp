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
  // No scaled Stirling table: the test reads only rows of log Stirling numbers.
  void SetUp() override {
    LogFixture::SetUp();
    settings::input_file = "proj.vlp";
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
    ewens::chakraborty_test(out, &batch, n, k, name, source(theta, hom), fields(), b);
  }
  void classes(double n, int k, double theta = 2.0, double hom = 0.375) {
    ewens::chakraborty_test_classes(out, &batch, n, k, 7, name, source(theta, hom), fields(), b);
  }

  BnumMat b;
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
    EXPECT_NEAR(ewens::chakraborty_probabilities(b, k, 12, 3.3).exactlyK, ewtest::prob_k(12, k, 3.3), 1e-9);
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

// Samples inside the size limits whose scaled Stirling numbers pass the
// double range. Values from exact arithmetic (Python integers and
// fractions, theta as the exact decimal written here):
//   P(K = k)  = |s(n, k)| theta^k / (theta (theta + 1) ... (theta + n - 1)),
//   P(K >= k) = sum over j >= k of the same,
// with |s(m, j)| = |s(m-1, j-1)| + (m-1) |s(m-1, j)| from |s(0, 0)| = 1.
TEST_F(ChakrabortyTest, LargeSamplesAgainstExactArithmetic) {
  struct Case {
    int n, k;
    double theta, exactly, atLeast;
  };
  for (Case c : {Case{1600, 800, 650.0, 0.019822927952817496, 0.6659784991189195},
                 Case{1600, 800, 300.0, 2.0713256826587813e-43, 3.90617527213255e-43},
                 Case{1500, 800, 650.0, 0.01043631129445474, 0.1151931633524267},
                 Case{2000, 750, 400.0, 0.004971327466176909, 0.049472307682386696},
                 Case{4999, 999, 375.0, 0.015651327205461, 0.5044233925315772},
                 Case{1600, 2, 0.05, 0.26775034815975574, 0.32680899127092694}}) {
    const ewens::ChakrabortyProbabilities p = ewens::chakraborty_probabilities(b, c.k, c.n, c.theta);
    EXPECT_NEAR(p.exactlyK / c.exactly, 1.0, 1e-9) << c.n << " " << c.k << " " << c.theta;
    EXPECT_NEAR(p.kOrMore / c.atLeast, 1.0, 1e-9) << c.n << " " << c.k << " " << c.theta;
  }
}

// 1600 gene copies in 800 alleles are inside the limits of the test.
TEST_F(ChakrabortyTest, LargeSampleIsComputed) {
  plain(1600.0, 800, 650.0, 0.002);
  EXPECT_EQ(thetaCalls, 1);
  EXPECT_NEAR(pValue, 0.6659784991189195, 1e-9);
  EXPECT_NE(out.str().find("P(exactly k alleles)         :     0.01982\n"
                           "P(k or more alleles)         :     0.66598\n"),
            std::string::npos)
      << out.str();
  pValue = -1;
  classes(1600.0, 800, 650.0, 0.002);
  EXPECT_NEAR(pValue, 0.6659784991189195, 1e-9);
  EXPECT_FALSE(log_has("#[WARNING"));
}

// P(k or more alleles) far in the tail keeps its relative precision. Values
// from unsigned Stirling numbers in exact rational arithmetic (Python
// fractions: sum_{j >= k} |s(n, j)| theta^j / theta^(n rising)).
TEST_F(ChakrabortyTest, FarUpperTailOfTheNumberOfAlleles) {
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 25, 25, 2.0) / 8.320144420183057e-20, 1.0, 1e-9);
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 20, 25, 2.0) / 3.0602501872176814e-11, 1.0, 1e-9);
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 40, 60, 1.0) / 3.658361648027725e-38, 1.0, 1e-9);
  // Past the default table's 80 columns.
  EXPECT_NEAR(ewens::chakraborty_p_value(b, 60, 150, 2.0) / 1.705691974597136e-41, 1.0, 1e-9);
}

// theta(Hom) beyond the Ewens probabilities: both not available, with the
// reason in the log; the expected number of alleles is still given.
TEST_F(ChakrabortyTest, HugeThetaIsNotAvailable) {
  plain(10.0, 4, 10001.0, 0.0);
  EXPECT_EQ(pValue, not_available);
  EXPECT_EQ(probKOrMore, not_available);
  EXPECT_NEAR(expected, 10001.0 * (1 / 10001.0 + 1 / 10002.0 + 1 / 10003.0 + 1 / 10004.0 + 1 / 10005.0 +
                                   1 / 10006.0 + 1 / 10007.0 + 1 / 10008.0 + 1 / 10009.0 + 1 / 10010.0),
              1e-9);
  EXPECT_NE(out.str().find("P(exactly k alleles)         :        N.A.\n"
                           "P(k or more alleles)         :        N.A.\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(batch.str(), "\"proj.vlp\"\t\"pop1\"\t10\t4\t0.00000\t9.99550\tN.A.\tN.A.\n");
  EXPECT_TRUE(log_has("\t\tChakraborty's test not computed: theta(Hom) = 10001 is above 10000\n"));
  EXPECT_TRUE(logged("PopGenetics::Chakraborty_neutr_test", 105));

  EXPECT_EQ(ewens::chakraborty_p_value(b, 4, 10, 10000.5), not_available);
  EXPECT_EQ(ewens::chakraborty_p_value(b, 4, 10, infinite_theta), not_available);
  EXPECT_GT(ewens::chakraborty_p_value(b, 4, 10, 10000.0), 0.0);
}

}  // namespace
