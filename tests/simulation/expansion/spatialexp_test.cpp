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

  static std::vector<int> counts_of(const SpatialPoint& p) {
    return vs_test::model_counts(1e6, [&](int i) { return spatial_expansion_mismatch(i, p); });
  }

  fs::path home_;
};

TEST_F(SpatialFit, OneSizeModelRecoversItsParameters) {
  for (const SpatialPoint& p : {SpatialPoint{2.0, 2.0, 3.0, 5.0}, SpatialPoint{1.0, 1.0, 10.0, 3.0},
                                SpatialPoint{4.0, 4.0, 1.0, 8.0}}) {
    MismatchDouble sample;
    sample.set_counts(counts_of(p));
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

// Least-squares minima of both models within their bounds (every parameter
// in [1e-7, 99999]), from python3 with the standard library, run once: the
// SSD written from the model's formula, a grid of 12 points per parameter
// over the bounds on a log scale, then Nelder-Mead from the 20 best points,
// restarted until it gains nothing:
//   one size, 22 67 83 73 39 14 2:   SSD 0.0022410759131256 at θ 1.0e-7, M 99999, τ 2.417951726
//   one size, 1 50000 200000 400000 300000 100000 20000:
//                                    SSD 0.042482389909783556 at θ 1.0e-7, M 99999, τ 3.430436591
//   one size, 200 104 6 20 85 20:    SSD 0.028293261098502304 at θ 0.739592592, M 0.473221682, τ 3.895953156
//   two sizes, 200 104 6 20 85 20:   SSD 0.027827237596354266 at θ0 1.1e-7, θ1 0.752116765, M 0.463518037,
//                                    τ 4.549579537
// Random restarts from different seeds ended between 0.0023 and 0.0068 for
// the first sample, and between 0.035 and 0.043 for the two-size fit of
// the last, above the one-size fit it contains.
struct Minimum {
  std::vector<int> counts;
  double ssd, theta0, theta1, migration, tau;
};

// The fit's printed text for several seeds of the run's random stream: it
// must not change with them.
template <class Solve>
std::string same_text_for_every_seed(const std::vector<int>& counts, Solve solve, mismatchSpatialExpansion* last) {
  std::string first;
  for (long seed : {-5L, -17L, -123L, -4711L, -31337L}) {
    ran3(&seed);
    MismatchDouble sample;
    sample.set_counts(counts);
    mismatchSpatialExpansion fit(&sample, nullptr);
    fit.popName = "deme A";
    fit.init_data(0, 0, 0, 0, 1.0);
    std::ostringstream out;
    solve(fit, out);
    if (first.empty()) first = out.str();
    EXPECT_EQ(out.str(), first) << "seed " << seed;
    last->theta0 = fit.theta0;
    last->theta1 = fit.theta1;
    last->migration = fit.migration;
    last->tau = fit.tau;
    last->observedSsd = fit.observedSsd;
    last->notConverged = fit.notConverged;
  }
  return first;
}

TEST_F(SpatialFit, OneSizeFitEndsAtTheLeastSquaresWhateverTheRandomStarts) {
  // The second sample has nearly no identical pair: the M scale of the
  // random starts is about 10^6, every restart's M step outgrows its limit
  // at the first move, and the fit goes on from the grid to M's cap.
  for (const Minimum& c : {Minimum{{22, 67, 83, 73, 39, 14, 2}, 0.0022410759131256, 1e-7, 1e-7, 99999.0, 2.417951726},
                           Minimum{{1, 50000, 200000, 400000, 300000, 100000, 20000}, 0.042482389909783556, 1e-7,
                                   1e-7, 99999.0, 3.430436591},
                           Minimum{{200, 104, 6, 20, 85, 20}, 0.028293261098502304, 0.739592592, 0.739592592,
                                   0.473221682, 3.895953156}}) {
    mismatchSpatialExpansion fit(nullptr, nullptr);
    const std::string text = same_text_for_every_seed(
        c.counts, [](mismatchSpatialExpansion& f, std::ostream& out) { f.solve_least_square_spatial_expansion_3_par(out); },
        &fit);
    EXPECT_NEAR(fit.observedSsd, c.ssd, 1e-8 * c.ssd) << c.counts[0];
    EXPECT_NEAR(fit.theta1, c.theta1, 1e-3 * c.theta1 + 1e-5);
    EXPECT_EQ(fit.theta0, fit.theta1);
    EXPECT_NEAR(fit.migration, c.migration, 1e-3 * c.migration);
    EXPECT_NEAR(fit.tau, c.tau, 1e-3 * c.tau);
    EXPECT_EQ(fit.notConverged, 0);
    EXPECT_EQ(text.find("did not converge"), std::string::npos);
  }
  EXPECT_FALSE(log_has("no convergence"));
}

TEST_F(SpatialFit, TwoSizeFitEndsAtTheLeastSquaresBelowTheOneSizeFit) {
  const Minimum c{{200, 104, 6, 20, 85, 20}, 0.027827237596354266, 1.1e-7, 0.752116765, 0.463518037, 4.549579537};
  mismatchSpatialExpansion fit(nullptr, nullptr);
  const std::string text = same_text_for_every_seed(
      c.counts, [](mismatchSpatialExpansion& f, std::ostream& out) { f.solve_least_square_spatial_expansion_4_par(out); },
      &fit);
  EXPECT_NEAR(fit.observedSsd, c.ssd, 1e-8 * c.ssd);
  EXPECT_LT(fit.theta0, 1e-3);
  EXPECT_NEAR(fit.theta1, c.theta1, 1e-3 * c.theta1);
  EXPECT_NEAR(fit.migration, c.migration, 1e-3 * c.migration);
  EXPECT_NEAR(fit.tau, c.tau, 1e-3 * c.tau);
  EXPECT_EQ(fit.notConverged, 0);
  EXPECT_NE(text.find("\n         Sum of Squared deviation: 0.02782724\n"), std::string::npos) << text;

  // Both fits on one object, as the setting 2 runs them: the two-size SSD
  // is not above the one-size SSD.
  MismatchDouble sample;
  sample.set_counts(c.counts);
  mismatchSpatialExpansion both(&sample, nullptr);
  prepare(both, 0);
  std::ostringstream out;
  both.solve_least_square_spatial_expansion_4_par(out);
  const double twoSizes = both.observedSsd;
  both.solve_least_square_spatial_expansion_3_par(out);
  EXPECT_NEAR(both.observedSsd, 0.028293261098502304, 1e-8);
  EXPECT_LT(twoSizes, both.observedSsd);
}

TEST_F(SpatialFit, ASearchStoppedByTheIterationLimitIsReported) {
  MismatchDouble sample;
  sample.set_counts({22, 67, 83, 73, 39, 14, 2});
  mismatchSpatialExpansion fit(&sample, nullptr);
  prepare(fit, 0);
  fit.maxIterations = 1;
  std::ostringstream out;
  fit.solve_least_square_spatial_expansion_3_par(out);
  EXPECT_EQ(fit.notConverged, 1);
  EXPECT_NE(out.str().find("\nLeast-square procedure to fit expected to observed mismatch distribution\n"
                           "did not converge after 1 steps\n\n"),
            std::string::npos);
}

TEST_F(SpatialFit, TwoSizeModelFitsItsDistribution) {
  const SpatialPoint p{0.5, 3.0, 3.0, 5.0};
  MismatchDouble sample;
  sample.set_counts(counts_of(p));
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
  EXPECT_EQ(share, spatial_expansion_mismatch(1, {0.01, 0.01, 1e-5, 1e-5}));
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
  // Each replicate refits to the observed SSD and raggedness: ties count.
  EXPECT_EQ(fit.fitResults[1], 1.0);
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
