// The multi-rate sudden-expansion fit: H tables of rate classes worked by
// hand, tables read from their files, and the fit on a distribution of its
// own model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/expansion/expdem.h"
#include "simulation/expansion/hnum.h"
#include "simulation/expansion/sudden_model.h"
#include "support/expansion_support.h"
#include "support/log_fixture.h"
#include "support/mismatch_double.h"
#include "support/tempdir.h"

namespace {

using vs_test::MismatchDouble;

// Hits and sites hit, by hand. Two sites: one hit hits one site; two hits
// one site or both with 1/2 each; three hits both with 1 - 2 (1/2)^3 = 3/4.
// Three sites: two hits land on one site with 1/3; three hits on one site
// with 3/27, on all three with 3!/27.
constexpr double kTwoSites[3][4] = {{1, 0, 0, 0}, {0, 1, 0.5, 0.25}, {0, 0, 0.5, 0.75}};

TEST(HNumbers, OneClassOfEquallyFastSites) {
  My_HNum h;
  h.create(2, 4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(h.at(i, j), kTwoSites[i][j]) << i << "," << j;
  My_HNum three;
  three.create(3, 4);
  EXPECT_DOUBLE_EQ(three.at(1, 2), 1.0 / 3);
  EXPECT_DOUBLE_EQ(three.at(1, 3), 1.0 / 9);
  EXPECT_DOUBLE_EQ(three.at(2, 3), 6.0 / 9);
  EXPECT_DOUBLE_EQ(three.at(3, 3), 2.0 / 9);
  EXPECT_EQ(three.at(4, 3), 0.0);
  three.delete_H();
  EXPECT_EQ(three.at(0, 0), 0.0);
  EXPECT_NEAR(binomial_probability(4, 1, 0.25), 4 * 0.25 * 0.75 * 0.75 * 0.75, 1e-15);
}

TEST(HNumbers, BinomialAndTrinomialTables) {
  Bin_pr b;
  b.create(3, 0.25);
  EXPECT_NEAR(b.at(3, 1), 3 * 0.25 * 0.5625, 1e-15);
  EXPECT_NEAR(b.at(2, 2), 0.0625, 1e-15);
  EXPECT_EQ(b.at(2, 3), 0.0);
  EXPECT_NEAR(Bin_pr::bin_prob(2, 1, 0.5), 0.5, 1e-15);
  MULT_pr m;
  m.create(3, 0.5, 0.3, 0.2);
  // 3! / (1! 1! 1!) 0.5 0.3 0.2 and 2! / 2! 0.3^2.
  EXPECT_NEAR(m.at(1, 1, 1), 6 * 0.5 * 0.3 * 0.2, 1e-15);
  EXPECT_NEAR(m.at(0, 2, 0), 0.09, 1e-15);
  EXPECT_EQ(m.at(2, 1, 1), 0.0) << "more than n trials";
  EXPECT_NEAR(MULT_pr::mult_nom_prob(2, 0, 1, 0.5, 0.5, 0.0), 0.0, 1e-300);
  EXPECT_NEAR(MULT_pr::mult_nom_prob(2, 0, 0, 0.5, 0.5, 0.0), 0.25, 1e-15);
  m.delete_H();
  EXPECT_EQ(m.at(0, 0, 0), 0.0);
}

// The table of one site: every hit falls on it.
Ex_HNum one_site(int columns) {
  std::ostringstream text;
  text << "2 " << columns << "\n1";
  for (int j = 1; j < columns; ++j) text << " 0";
  text << "\n*\n0";
  for (int j = 1; j < columns; ++j) text << " 1";
  text << "\n*\n";
  std::istringstream in(text.str());
  Ex_HNum h;
  EXPECT_EQ(h.read(in, 1, "one site"), 1);
  return h;
}

TEST(HNumbers, RateClassesCombined) {
  const Ex_HNum H1 = one_site(6);
  // Two sites at equal rates are the table of two sites.
  Ex_HNum equal;
  ASSERT_EQ(equal.create(2, 1, 1, 1.0, H1, H1), 1);
  EXPECT_EQ(equal.columns, 200);
  EXPECT_EQ(equal.usedRows, 4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(equal.at(i, j), kTwoSites[i][j], 1e-15) << i << "," << j;
  // The first three times as fast takes each hit with 3/4: two hits on one
  // site with 9/16 + 1/16.
  Ex_HNum fast;
  ASSERT_EQ(fast.create(2, 1, 1, 3.0, H1, H1), 1);
  EXPECT_NEAR(fast.at(1, 2), 10.0 / 16, 1e-15);
  EXPECT_NEAR(fast.at(2, 2), 6.0 / 16, 1e-15);
  // Three classes at equal rates are the table of three sites.
  Ex_HNum three;
  ASSERT_EQ(three.create(3, 1, 1, 1, 1.0, 1.0, H1, H1, H1), 1);
  EXPECT_EQ(three.columns, 100);
  EXPECT_NEAR(three.at(1, 2), 1.0 / 3, 1e-15);
  EXPECT_NEAR(three.at(1, 3), 1.0 / 9, 1e-15);
  EXPECT_NEAR(three.at(2, 3), 6.0 / 9, 1e-15);
  EXPECT_NEAR(three.at(3, 3), 2.0 / 9, 1e-15);
  // Rates 2, 1, 1/2 over single sites: shares 4/7, 2/7, 1/7.
  Ex_HNum uneven;
  ASSERT_EQ(uneven.create(3, 1, 1, 1, 2.0, 2.0, H1, H1, H1), 1);
  EXPECT_NEAR(uneven.at(1, 2), (16.0 + 4 + 1) / 49, 1e-15);
}

class HTableFiles : public vs_test::LogFixture {
protected:
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string prefix() const { return (dir_ / "").string(); }
};

TEST_F(HTableFiles, ReadWithTheirSeparatorsOrRefused) {
  write("H2.txt", "3 4\n1 0 0 0\n*\n0 1 0.5 0.25\n* row 1\n0 0 0.5 0.75\n*\n");
  Ex_HNum h;
  ASSERT_EQ(h.create(2, prefix()), 1);
  EXPECT_EQ(h.sites, 2);
  EXPECT_EQ(h.columns, 4);
  EXPECT_EQ(h.usedRows, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(h.at(i, j), kTwoSites[i][j]);

  write("gamma.txt", "1 2\n1 0\n*\n");
  Ex_HNum g;
  ASSERT_EQ(g.create("gamma.txt", prefix()), 1);
  EXPECT_EQ(g.sites, 300);

  Ex_HNum missing;
  EXPECT_EQ(missing.create(7, prefix()), 0);
  EXPECT_TRUE(log_has("Hn input data file not found for n=7\n"));

  write("H3.txt", "2 2\n1 0\n0 1\n*\n");
  Ex_HNum noSeparator;
  EXPECT_EQ(noSeparator.create(3, prefix()), 0);
  EXPECT_TRUE(log_has("Hn: matrix line separator not found 3\n"));
  EXPECT_EQ(noSeparator.usedRows, 0);

  write("H4.txt", "-5 2\n");
  Ex_HNum badSize;
  EXPECT_EQ(badSize.create(4, prefix()), 0);
  EXPECT_TRUE(log_has("Hn: no valid matrix size in "));

  Ex_HNum negative;
  EXPECT_EQ(negative.create(3, 1, 1, 1, -1.0, 1.0, h, h, h), 0);
  EXPECT_TRUE(log_has("Error in three rate function\n"));
}

// A table file of one class of m sites.
void write_class_table(const std::filesystem::path& path, int m, int columns) {
  My_HNum h;
  h.create(m, columns);
  std::ofstream out(path);
  out.precision(17);
  out << m + 1 << " " << columns << "\n";
  for (int i = 0; i <= m; ++i) {
    for (int j = 0; j < columns; ++j) out << h.at(i, j) << (j + 1 < columns ? " " : "\n");
    out << "*\n";
  }
}

class MultiRateFit : public HTableFiles {
protected:
  // A fit of two classes of 30 sites, the first twice as fast.
  void prepare(ann_missmatch& fit) {
    write_class_table(dir_ / "H30.txt", 30, 200);
    fit.hFilePrefix = prefix();
    fit.init_data(0, 0, 0, 1.0);
    fit.model = 2;
    fit.numSites = 30;
    fit.numSites2 = 30;
    fit.rateRatio = 2.0;
  }
};

TEST_F(MultiRateFit, ExpectationThroughTheTableByHand) {
  write("H2.txt", "3 4\n1 0 0 0\n*\n0 1 0.5 0.25\n*\n0 0 0.5 0.75\n*\n");
  ann_missmatch fit(nullptr, nullptr);
  ASSERT_EQ(fit.hTableModel.create(2, prefix()), 1);
  fit.theta0 = 0.5;
  fit.theta1 = 4.0;
  fit.tau = 2.0;
  const auto f = [](int j) { return sudden_expansion_mismatch(j, 0.5, 4.0, 2.0); };
  EXPECT_NEAR(fit.f_i_exp_2r(1), f(1) + 0.5 * f(2) + 0.25 * f(3), 1e-15);
  EXPECT_NEAR(fit.f_i_exp_2r(2), 0.5 * f(2) + 0.75 * f(3), 1e-15);
  EXPECT_EQ(fit.f_i_exp_2r(3), 0.0);
  // The vectors of the expectation.
  int count = 0;
  fit.init_f_i_exp_vect(5e-6, count);
  EXPECT_GT(count, 4);
  EXPECT_LT(count, 1000);
  EXPECT_DOUBLE_EQ(fit.theta1Vector[2], 16.0 / 125);
  EXPECT_DOUBLE_EQ(fit.theta0Vector[1], 0.5 / 2.25);
  EXPECT_LE(fit.theta1Vector[count - 1], 5e-9);
  EXPECT_NEAR(fit.expectedVector[3], f(3), 1e-15);
  // Four columns cannot hold the vector.
  double x[] = {0, 0, 1};
  double y[] = {0, 0.5, 0.5};
  EXPECT_EQ(fit.f_S2Rate(x, y, 3), 10.0);
}

TEST_F(MultiRateFit, RecoversTheParametersOfItsOwnDistribution) {
  // Counts from the two-rate expectation at τ 3, θ0 0.5, θ1 5.
  ann_missmatch model(nullptr, nullptr);
  prepare(model);
  ASSERT_EQ(model.hTable1.create(30, prefix()), 1);
  ASSERT_EQ(model.hTableModel.create(60, 30, 30, 2.0, model.hTable1, model.hTable1), 1);
  model.theta0 = 0.5;
  model.theta1 = 5.0;
  model.tau = 3.0;
  MismatchDouble sample;
  sample.set_counts(vs_test::model_counts(1e7, [&model](int i) { return model.f_i_exp_2r(i); }));

  ann_missmatch fit(&sample, nullptr);
  prepare(fit);
  std::ostringstream out;
  fit.solve_least_square(nullptr, out, 0);
  const std::string text = out.str();
  EXPECT_EQ(fit.failed, 0);
  EXPECT_EQ(fit.notConverged, 0);
  EXPECT_NEAR(fit.tau, 3.0, 0.03);
  EXPECT_NEAR(fit.theta0, 0.5, 0.03);
  EXPECT_NEAR(fit.theta1, 5.0, 0.1);
  EXPECT_LT(fit.observedSsd, 1e-8);
  EXPECT_EQ(fit.model, 2) << "the caller's model is kept";
  for (const char* piece : {"\nBuilding the two-rate matrix with:\nm1 = 30\nm2 = 30\n", "We used the 2-rate model\n",
                            "Initial parameter values:\nTau    : 3.00000\n", "After estimation:\n",
                            "Estimated parameters:\nTau=\t"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;

  // The grid of SSDs; the fitted point is kept.
  ScopedCurrentDir here(dir_);
  const double tau = fit.tau;
  std::vector<double> x(510), y(510);
  for (int k = 0; k < 510; ++k) x[k] = k - 1;
  ASSERT_EQ(fit.plot_fS(x.data(), y.data(), 3), 1);
  EXPECT_EQ(fit.tau, tau);
  std::ifstream plot("plot_out.xl");
  std::string line;
  int heads = 0, rows = 0;
  while (std::getline(plot, line)) (line.rfind("tau=\t", 0) == 0 ? heads : rows) += 1;
  EXPECT_EQ(heads, 20);
  EXPECT_EQ(rows, 8000);
}

TEST_F(MultiRateFit, AMissingTableLeavesTheModelUnfitted) {
  MismatchDouble sample;
  sample.set_counts({10, 20, 15});
  ann_missmatch fit(&sample, nullptr);
  prepare(fit);
  fit.numSites2 = 31;  // no H31.txt
  std::ostringstream out;
  fit.solve_least_square(nullptr, out, 5);
  EXPECT_EQ(fit.failed, 1);
  EXPECT_TRUE(log_has("Hn input data file not found for n=31\n"));
  EXPECT_NE(out.str().find("the multi-rate fit is not possible"), std::string::npos);
  EXPECT_EQ(fit.tau, kNotAvailable);
  EXPECT_EQ(sample.simulations, 0);

  // The gamma-rate model reads its table from the given stream.
  std::istringstream table("1 2\n1 0\n*\n");
  ann_missmatch gamma(&sample, nullptr);
  prepare(gamma);
  gamma.model = 5;
  gamma.hFileName = "gamma_H.txt";
  std::ostringstream gammaOut;
  gamma.solve_least_square(&table, gammaOut, 0);
  EXPECT_EQ(gamma.hTableModel.sites, 300);
  EXPECT_NE(gammaOut.str().find("We used the gamma-rate model with the H file "), std::string::npos);
}

}  // namespace
