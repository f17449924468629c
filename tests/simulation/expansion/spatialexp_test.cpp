// The spatial-expansion fits and the bootstrap of the one-size model on
// samples whose distributions come from the model's own formula or from
// fixed sequences. The fits create "glob_res.xl" in the working directory,
// so every test runs in its own temporary folder.
#include "simulation/expansion/spatialexp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/xml.h"
#include "core/random.h"
#include "simulation/expansion/spatial_model.h"
#include "support/expansion_support.h"
#include "support/log_fixture.h"
#include "support/mismatch_double.h"

namespace {

using vs_test::MismatchDouble;
namespace fs = std::filesystem;

const char* const kGlobHeader =
    "Data file\tTau\tC.I. Tau\tTheta1\tC.I. Theta1\tTheta0\tC.I. Theta0\tP-value\tSignif. 5%\tTau (R-H)"
    "\tTheta1 (R-H)\tTheta0 (R-H)\n";

class SpatialFit : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    home_ = fs::current_path();
    fs::current_path(dir_);
    long seed = -5;
    ran3(&seed);
  }
  void TearDown() override {
    fs::current_path(home_);
    LogFixture::TearDown();
  }

  static void prepare(mismatchSpatialExpansion& fit, int replicates) {
    fit.popName = "deme A";
    fit.model = 2;
    fit.init_data(0, 0, 0, 0, 1.0);
    fit.alpha = 0.05;
    fit.transitionRatio = 0.33;
    fit.numBootstraps = replicates;
    fit.numPolymorphicSites = 11;
  }

  static std::vector<int> counts_of(const SpatialPoint& p, bool oneSize) {
    return vs_test::model_counts(1e6, [&](int i) { return spatial_expansion_mismatch(i, p, oneSize); });
  }

  fs::path home_;
};

TEST_F(SpatialFit, OneSizeModelRecoversItsParameters) {
  for (const SpatialPoint& p : {SpatialPoint{2.0, 2.0, 3.0, 5.0}, SpatialPoint{1.0, 1.0, 10.0, 3.0},
                                SpatialPoint{4.0, 4.0, 1.0, 8.0}}) {
    MismatchDouble sample;
    sample.set_counts(counts_of(p, true));
    mismatchSpatialExpansion fit(&sample, nullptr);
    prepare(fit, 0);
    std::ostringstream out;
    fit.solve_least_square_spatial_expansion_3_par(out);
    EXPECT_NEAR(fit.tau, p.tau, 0.01 * p.tau);
    EXPECT_NEAR(fit.theta1, p.theta1, 0.01 * p.theta1);
    EXPECT_EQ(fit.theta0, fit.theta1);
    EXPECT_NEAR(fit.migration, p.migration, 0.01 * p.migration);
    EXPECT_EQ(fit.notConverged, 0);
    EXPECT_EQ(fit.failed, 0);
    EXPECT_EQ(fit.fitResults[0], fit.observedSsd);
    const std::string text = out.str();
    EXPECT_NE(text.find("\n\n===============================================================\n"
                        "Parameters of the spatial expansion assuming constant deme size\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nTheta                               : "), std::string::npos);
    EXPECT_NE(text.find("-------------------------------------------\n          #Diff     Observed    Model Freq.\n"),
              std::string::npos);
  }
}

TEST_F(SpatialFit, RestartsWhoseStepOutgrowsTheLimitDoNotConverge) {
  // Nearly no identical pair: the M scale is about 10^6, so the M step of
  // every restart passes 10000 at its first move and the restart ends there;
  // M is then stored and printed as 99999.
  MismatchDouble sample;
  sample.set_counts({1, 50000, 200000, 400000, 300000, 100000, 20000});
  mismatchSpatialExpansion fit(&sample, nullptr);
  prepare(fit, 0);
  std::ostringstream out;
  fit.solve_least_square_spatial_expansion_3_par(out);
  EXPECT_EQ(fit.notConverged, 1);
  EXPECT_EQ(fit.migration, 99999.0);
  const std::string text = out.str();
  EXPECT_NE(text.find("\nLeast-square procedure to fit expected to observed mismatch distribution\n"
                      "did not converge after 2000 steps\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nM                                   :    99999.000\n"), std::string::npos);
}

TEST_F(SpatialFit, TwoSizeModelFitsItsDistribution) {
  const SpatialPoint p{0.5, 3.0, 3.0, 5.0};
  MismatchDouble sample;
  sample.set_counts(counts_of(p, false));
  mismatchSpatialExpansion fit(&sample, nullptr);
  prepare(fit, 100);  // the two-size fit has no bootstrap
  std::ostringstream out;
  fit.solve_least_square_spatial_expansion_4_par(out);
  EXPECT_LT(fit.observedSsd, 1e-4);
  EXPECT_NEAR(fit.tau, p.tau, 0.1 * p.tau);
  EXPECT_NEAR(fit.theta1, p.theta1, 0.1 * p.theta1);
  EXPECT_NEAR(fit.migration, p.migration, 0.1 * p.migration);
  EXPECT_EQ(sample.simulations, 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("\n\nParameters of the spatial expansion assuming different deme size before (theta0) and "
                      "after (theta1) expansion\n" +
                      std::string(109, '-') + "\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nTheta0                              : "), std::string::npos);
  EXPECT_NE(text.find("\nM                                   : "), std::string::npos);
}

TEST_F(SpatialFit, ExpectationsMoveThePointOntoTheModelsDomain) {
  mismatchSpatialExpansion fit(nullptr, nullptr);
  fit.theta0 = fit.theta1 = -2.0;
  fit.migration = 0.0;
  fit.tau = -1.0;
  const double share = fit.f_i_spatial_exp_3p(1);
  EXPECT_EQ(fit.theta0, 0.01);
  EXPECT_EQ(fit.theta1, 0.01);
  EXPECT_EQ(fit.migration, 1e-5);
  EXPECT_EQ(fit.tau, 1e-5);
  EXPECT_EQ(share, spatial_expansion_mismatch(1, {0.01, 0.01, 1e-5, 1e-5}, true));
  fit.theta0 = 0.0;
  fit.theta1 = 3.0;
  fit.f_i_spatial_exp_4p(1);
  EXPECT_EQ(fit.theta0, 0.01);
  EXPECT_EQ(fit.theta1, 3.0);
  // The squared deviations over the observed classes, by hand on one class:
  // the share of class 0 at θ = 1, M = 1, τ = 1 against y = 0.4.
  double x[] = {0.0, 0.0, 1.0};
  double y[] = {0.0, 0.4, 0.0};
  fit.theta0 = fit.theta1 = fit.migration = fit.tau = 1.0;
  const double f0 = 1.0 / 3 + std::exp(-1.0) * (1.0 + std::exp(-2.0)) / 4.0 - std::exp(-3.0) / 3;
  EXPECT_NEAR(fit.f_S_Spatial_Exp_3p(x, y, 2), (f0 - 0.4) * (f0 - 0.4), 1e-15);
}

TEST_F(SpatialFit, FitsCreateTheGlobalResultFileOnce) {
  {
    mismatchSpatialExpansion fit(nullptr, nullptr);
    EXPECT_EQ(fit.traceStream, nullptr);
  }
  EXPECT_EQ(read_text("glob_res.xl"), kGlobHeader);
  { mismatchSpatialExpansion again(nullptr, nullptr); }
  EXPECT_EQ(read_text("glob_res.xl"), kGlobHeader);
}

TEST_F(SpatialFit, ARefusedFitKeepsItsFailureAndShowsNA) {
  MismatchDouble sample;
  std::vector<int> counts(520, 0);
  counts[505] = 15;
  sample.set_counts(counts);
  mismatchSpatialExpansion fit(&sample, nullptr);
  prepare(fit, 100);
  std::ostringstream out;
  fit.solve_least_square_spatial_expansion_4_par(out);
  fit.solve_least_square_spatial_expansion_3_par(out);
  EXPECT_EQ(fit.failed, 1);
  EXPECT_TRUE(logged("mismatchSpatialExpansion::solve_least_square_spatial_expansion_3_par()", 166));
  EXPECT_TRUE(logged("mismatchSpatialExpansion::solve_least_square_spatial_expansion_4_par()", 166));
  EXPECT_EQ(fit.tau, kNotAvailable);
  EXPECT_EQ(fit.theta1, kNotAvailable);
  EXPECT_EQ(fit.migration, kNotAvailable);
  for (double v : fit.fitResults) EXPECT_EQ(v, kNotAvailable);
  for (double v : fit.migrationPercentiles) EXPECT_EQ(v, kNotAvailable);
  EXPECT_EQ(out.str().find("Parameters of the spatial expansion"), std::string::npos);
}

// Replicates that give back the observed sequences.
class SpatialBootstrap : public SpatialFit {
protected:
  void SetUp() override {
    SpatialFit::SetUp();
    sample.size = 16;
    sample.tree.allocate_tree(16);
    const double N = 4000000;
    // One sample of a range expansion (θ = 3, M = 2, τ = 5).
    sample.simulate_range_exp(0.5 * 3 / N, 400, NEW_STATE, -1.0, 1.0, 1.0, 0.33, 5.0 / 3, 1.0, 4000000);
    sample.replay_tips();
  }
  MismatchDouble sample;
};

TEST_F(SpatialBootstrap, ReplicatesEqualToTheObservedSampleTieWithIt) {
  xmlOutput = true;
  mismatchSpatialExpansion fit(&sample, nullptr);
  prepare(fit, 12);
  std::ostringstream out;
  fit.solve_least_square_spatial_expansion_3_par(out);
  const std::string text = out.str();
  ASSERT_EQ(fit.numBootstraps, 12);
  EXPECT_EQ(fit.fitResults[3], 1.0);
  EXPECT_EQ(fit.theta0, fit.theta1);  // the fitted θ is restored in both places
  for (int q = 0; q < 4; ++q) {
    EXPECT_GT(fit.fitResults[4 + q], 0.0);
    EXPECT_GT(fit.fitResults[8 + q], 0.0);
    EXPECT_GT(fit.migrationPercentiles[q], 0.0);
  }
  EXPECT_EQ(fit.fitResults[12], 0.0);  // places the spatial fit does not use
  EXPECT_NE(text.find("\nMismatch distributions:\n---------------------\n\n</data> <mismatchSpatialExp pop=\"deme A\""),
            std::string::npos);
  EXPECT_NE(text.find("\nConfidence region for the observed mismatch:\n</data> <mismatchSpatialExpCI_0.050000 pop="),
            std::string::npos);
  const auto at = [&text](const char* label) { return text.find(label); };
  EXPECT_LT(at("                      Tau:"), at("                        M:"));
  EXPECT_LT(at("                        M:"), at("                    Theta:"));
  EXPECT_LT(at("                    Theta:"), at("Mean No. of pairwise diff."));
}

TEST_F(SpatialBootstrap, UnusableReplicatesLeaveTheBootstrapResultsNA) {
  sample.mode = MismatchDouble::Mode::WrongTipCount;
  mismatchSpatialExpansion fit(&sample, nullptr);
  prepare(fit, 3);
  std::ostringstream out;
  fit.solve_least_square_spatial_expansion_3_par(out);
  EXPECT_EQ(sample.simulations, 3 * ann_missmatch::kAttemptsPerReplicate);
  EXPECT_EQ(fit.numBootstraps, 0);
  EXPECT_GT(fit.tau, 0.0);
  EXPECT_EQ(fit.fitResults[1], kNotAvailable);
  EXPECT_EQ(fit.fitResults[3], kNotAvailable);
  for (int k = 4; k < 12; ++k) EXPECT_EQ(fit.fitResults[k], kNotAvailable);
  for (double v : fit.migrationPercentiles) EXPECT_EQ(v, kNotAvailable);
  EXPECT_NE(out.str().find("          #Diff     Observed    Model Freq.\n"), std::string::npos);
}

}  // namespace
