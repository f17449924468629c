// The sudden-expansion fit and its bootstrap on samples whose distributions
// come from the model's own formula, from fixed sequences or from
// coalescent simulations with a fixed seed.
#include "simulation/expansion/expdem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "simulation/expansion/sudden_model.h"
#include "support/expansion_support.h"
#include "support/log_fixture.h"
#include "support/mismatch_double.h"

namespace {

using vs_test::MismatchDouble;

class SuddenFit : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    long seed = -3141;
    ran3(&seed);
  }

  // The fit as the sample drivers set it up.
  static void prepare(ann_missmatch& fit, int replicates) {
    fit.popName = "pop<1>";
    fit.model = 2;
    fit.init_data(0, 0, 0, 1.0);
    fit.alpha = 0.05;
    fit.transitionRatio = 0.33;
    fit.numBootstraps = replicates;
    fit.numPolymorphicSites = 7;
  }

  std::string fit_text(ann_missmatch& fit) {
    std::ostringstream out;
    fit.solve_least_square_rh(out);
    return out.str();
  }
};

TEST_F(SuddenFit, RecoversTheParametersOfTheModelsOwnDistribution) {
  struct Case {
    double theta0, theta1, tau;
  };
  for (const Case& c : {Case{1.0, 20.0, 5.0}, Case{0.5, 10.0, 3.0}, Case{2.0, 50.0, 8.0}}) {
    MismatchDouble sample;
    sample.set_counts(vs_test::model_counts(1e6, [&](int i) { return sudden_expansion_mismatch(i, c.theta0, c.theta1, c.tau); }));
    ann_missmatch fit(&sample, nullptr);
    prepare(fit, 0);
    const std::string text = fit_text(fit);
    EXPECT_NEAR(fit.tau, c.tau, 0.02 * c.tau);
    EXPECT_NEAR(fit.theta1, c.theta1, 0.02 * c.theta1);
    EXPECT_NEAR(fit.theta0, c.theta0, 0.05);
    EXPECT_EQ(fit.notConverged, 0);
    EXPECT_LT(fit.observedSsd, 1e-6);
    EXPECT_EQ(fit.fitResults[0], fit.observedSsd);
    EXPECT_EQ(fit.fitResults[1], 0.0);  // no bootstrap: no P-values or percentiles
    EXPECT_EQ(fit.fitResults[15], 0.0);
    EXPECT_NE(text.find("\nTau                                 : "), std::string::npos);
    EXPECT_NE(text.find("-----------------------------------------\n        #Diff     Observed    Model Freq.\n"),
              std::string::npos);
  }
}

TEST_F(SuddenFit, EndsAtTheLeastSquaresWithinTheBounds) {
  // Mismatch counts of coalescent samples: two of 20 gene copies after an
  // expansion, one of 30 of a population of constant size. The pattern
  // search alone stops on the ridge θ0 = θ1 (SSD 0.0039 and 0.072, the
  // second at its start value τ = 3), its step growing past the limit, or
  // converges in a valley (SSD 0.00118 at θ0 0, θ1 55.391, τ 1.982). The
  // least-squares minima, with θ0 >= 0 and θ1 >= θ0, of the first two come
  // from scipy 1.10.1, run once from 150 starts on a grid of θ0, θ1 - θ0
  // and τ:
  //   minimize(ssd, start, method='L-BFGS-B', bounds=[(0, 1e5), (0, 1e5), (0, 1e3)],
  //            options={'ftol': 1e-15, 'gtol': 1e-12}), polished by
  //   minimize(ssd, r.x, method='Nelder-Mead', options={'xatol': 1e-10, 'fatol': 1e-16})
  // with ssd the sum over the observed classes of (expected - observed share)².
  //   64 66 42 18: SSD 0.000368995888454 at θ0 0.000000008, θ1 6.711854964, τ 1.287510671
  //   154 36:      SSD 0.000228396092125 at θ0 0, θ1 8.5e12 (no bound), τ 0.221590665
  // The third from python3 with the standard library, run once: the same
  // SSD within θ0, θ1, τ in [1e-7, 99999], a grid of 12 points per
  // parameter (θ1 and τ on a log scale, θ0 as a share of θ1), Nelder-Mead
  // from the 20 best points restarted until it gains nothing:
  //   61 126 107 72 45 18 6: SSD 0.000759943106757 at θ0 0.568526084, θ1 99999, τ 1.448190367
  struct Case {
    std::vector<int> counts;
    double ssd, theta0, theta1, tau;
  };
  for (const Case& c : {Case{{64, 66, 42, 18}, 0.000368995888454, 0.0, 6.711854964, 1.287510671},
                        Case{{154, 36}, 0.000228396092125, 0.0, 99999.0, 0.221590665},
                        Case{{61, 126, 107, 72, 45, 18, 6}, 0.000759943106757, 0.568526084, 99999.0, 1.448190367}}) {
    MismatchDouble sample;
    sample.set_counts(c.counts);
    ann_missmatch fit(&sample, nullptr);
    prepare(fit, 0);
    const std::string text = fit_text(fit);
    EXPECT_EQ(fit.notConverged, 0) << c.counts.size();
    EXPECT_NEAR(fit.observedSsd, c.ssd, 1e-5 * c.ssd);  // θ1 stops at 99999
    EXPECT_NEAR(fit.theta0, c.theta0, 1e-3);
    EXPECT_NEAR(fit.theta1, c.theta1, 1e-3 * c.theta1);
    EXPECT_NEAR(fit.tau, c.tau, 1e-3 * c.tau);
    EXPECT_EQ(text.find("did not converge"), std::string::npos);
    EXPECT_FALSE(log_has("no convergence"));
  }
}

TEST_F(SuddenFit, ReadsTheClassesUpToTheLastWithPairs) {
  struct Case {
    std::vector<int> counts;
    int lastClass, maxDistance;
    int n;  // classBound
  };
  const std::vector<int> withTail = {3, 5, 2, 0, 0};
  std::vector<int> wide(600, 0);
  wide[0] = 1;
  wide[520] = 4;  // beyond the last class that is read
  wide[499] = 2;
  for (const Case& c : {Case{withTail, 4, 4, 4}, Case{withTail, 0, 4, 4}, Case{withTail, 1, 4, 3},
                        Case{withTail, 9, 2, 4}, Case{wide, 0, 599, 501}}) {
    MismatchDouble sample;
    sample.counts = c.counts;
    sample.lastClass = c.lastClass;
    sample.maxDistance = c.maxDistance;
    ann_missmatch fit(&sample, nullptr);
    std::vector<double> x(510, -9.0), y(510, -9.0);
    int n = 0;
    std::int64_t pairs = 0;
    fit.read_mismatch_pop(x.data(), y.data(), n, pairs);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(fit.classBound, c.n);
    std::int64_t total = 0;
    for (int k = 1; k < n; ++k) {
      EXPECT_EQ(x[k], k - 1);
      EXPECT_EQ(y[k], c.counts[k - 1]);
      total += c.counts[k - 1];
    }
    EXPECT_EQ(pairs, total);
    EXPECT_EQ(fit.numPairs, total);
    for (int k = n; k < 500; ++k) EXPECT_EQ(y[k], 0.0);
    EXPECT_EQ(fit.theta0, 1.0);
    EXPECT_EQ(fit.theta1, 5.0);
    EXPECT_EQ(fit.tau, 3.0);
  }
  // 10 pairs come from 5 gene copies.
  MismatchDouble sample;
  sample.set_counts({4, 6});
  ann_missmatch fit(&sample, nullptr);
  std::vector<double> x(510), y(510);
  int n = 0;
  std::int64_t pairs = 0;
  fit.read_mismatch_pop(x.data(), y.data(), n, pairs);
  EXPECT_EQ(fit.sampleSizeFromPairs, 5);
}

TEST_F(SuddenFit, ExpectationMovesThePointOntoTheModelsDomain) {
  ann_missmatch fit(nullptr, nullptr);
  // θ0 above θ1: θ1 is raised to θ0 and the share is the equilibrium of θ0.
  fit.theta0 = 3.0;
  fit.theta1 = 2.0;
  fit.tau = 1.0;
  EXPECT_EQ(fit.f_i_exp(2), equilibrium_mismatch(2, 3.0));
  EXPECT_EQ(fit.theta1, 3.0);
  // τ at 0 or below becomes 1e-7; θ0 at 0 or below becomes 1e-7.
  fit.theta0 = -1.0;
  fit.theta1 = 2.0;
  fit.tau = -0.5;
  EXPECT_EQ(fit.f_i_exp(0), equilibrium_mismatch(0, 1e-7));
  EXPECT_EQ(fit.tau, 1e-7);
  EXPECT_EQ(fit.theta0, 1e-7);
  EXPECT_EQ(fit.theta1, 2.0);
  // Equal thetas give the equilibrium at any τ.
  fit.theta0 = fit.theta1 = 4.0;
  fit.tau = 6.0;
  EXPECT_DOUBLE_EQ(fit.f_i_exp(5), equilibrium_mismatch(5, 4.0));
}

TEST_F(SuddenFit, TableOfExpectedClassesMovesThePointOnceAsClassByClass) {
  std::vector<double> x(502), e(502);
  for (int k = 1; k <= 500; ++k) x[k] = k - 1;
  // θ0 above θ1: θ1 is raised to θ0, where every class is F_i(3) = 3^i / 4^(i + 1).
  ann_missmatch fit(nullptr, nullptr);
  fit.theta0 = 3.0;
  fit.theta1 = 2.0;
  fit.tau = 1.0;
  fit.expected_classes(x.data(), e.data(), 4);
  EXPECT_EQ(fit.theta1, 3.0);
  EXPECT_DOUBLE_EQ(e[1], 0.25);
  EXPECT_DOUBLE_EQ(e[2], 3.0 / 16);
  EXPECT_DOUBLE_EQ(e[3], 9.0 / 64);
  // Each guard acts at the first class alone, as the shares class by
  // class do: the later classes are the moved point's, over all 500.
  struct Case {
    double theta0, theta1, tau;
  };
  for (const Case& c : {Case{3.0, 2.0, 1.0}, Case{0.5, 4.0, 0.0}, Case{0.5, 4.0, -2.0}, Case{-1.0, 4.0, 2.0},
                        Case{0.0, 0.0, 0.0}, Case{6.0, 2.0, -1.0}, Case{0.2, 40.0, 7.0}, Case{1e-7, 99999.0, 300.0}}) {
    ann_missmatch table(nullptr, nullptr), single(nullptr, nullptr);
    table.theta0 = single.theta0 = c.theta0;
    table.theta1 = single.theta1 = c.theta1;
    table.tau = single.tau = c.tau;
    table.expected_classes(x.data(), e.data(), 501);
    for (int k = 1; k <= 500; ++k)
      EXPECT_EQ(e[k], single.f_i_exp(k - 1)) << c.theta0 << " " << c.theta1 << " " << c.tau << ", class " << k - 1;
    EXPECT_EQ(table.theta0, single.theta0);
    EXPECT_EQ(table.theta1, single.theta1);
    EXPECT_EQ(table.tau, single.tau);
  }
}

TEST_F(SuddenFit, SquaredDeviationsAndRaggednessByHand) {
  ann_missmatch fit(nullptr, nullptr);
  // Observed shares 0.5, 0.3, 0.2 against the equilibrium of θ = 1 (1/2, 1/4,
  // 1/8): 0 + 0.05² + 0.075² = 0.008125. Raggedness: 0.04 + 0.01 + 0.04.
  double x[] = {0.0, 0.0, 1.0, 2.0, 3.0};
  double y[] = {0.0, 0.5, 0.3, 0.2, 0.0};
  fit.theta0 = fit.theta1 = 1.0;
  fit.tau = 2.0;
  EXPECT_NEAR(fit.f_SRod_Harp(x, y, 4), 0.008125, 1e-15);
  EXPECT_NEAR(fit.compute_raggedness_index(x, y, 4), 0.09, 1e-15);
  EXPECT_NEAR(fit.calc_mean_mssm(x, y, 4), 0.7, 1e-15);
  EXPECT_EQ(fit.calc_mean_mssm(x, y, 1), 0.0);
}

TEST_F(SuddenFit, ASearchStoppedByTheIterationLimitIsReported) {
  MismatchDouble sample;
  sample.set_counts(vs_test::model_counts(1e5, [](int i) { return sudden_expansion_mismatch(i, 1.0, 20.0, 5.0); }));
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 0);
  fit.maxIterations = 3;
  const std::string text = fit_text(fit);
  EXPECT_EQ(fit.notConverged, 1);
  EXPECT_TRUE(log_has("\t\tno convergence after 3 steps (#="));
  EXPECT_NE(text.find("\nLeast-square procedure to fit expected and observed"
                      "\nmismatch distribution did not converge after 3steps \n\n"),
            std::string::npos);
  EXPECT_NE(text.find("#Diff"), std::string::npos);  // the estimates are still printed and used
}

TEST_F(SuddenFit, ADistributionWithoutPairsInTheFittedClassesIsRefused) {
  // Every pair differs at 500 sites or more: no class of the fit holds a pair.
  MismatchDouble sample;
  std::vector<int> counts(560, 0);
  counts[510] = 6;
  counts[555] = 4;
  sample.set_counts(counts);
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 100);
  const std::string text = fit_text(fit);
  EXPECT_EQ(fit.failed, 1);
  EXPECT_TRUE(logged("ann_missmatch::solve_least_square_rh()", 166));
  EXPECT_TRUE(log_has("sample \"pop<1>\": no pair of gene copies differs at fewer than 500 sites"));
  EXPECT_NE(text.find("(results N.A.)"), std::string::npos);
  EXPECT_EQ(text.find("#Diff"), std::string::npos);
  EXPECT_EQ(fit.tau, kNotAvailable);
  EXPECT_EQ(fit.theta0, kNotAvailable);
  EXPECT_EQ(fit.theta1, kNotAvailable);
  for (double v : fit.fitResults) EXPECT_EQ(v, kNotAvailable);
  EXPECT_EQ(sample.simulations, 0);
}

// A bootstrap in which every replicate gives back the observed sequences.
class SuddenBootstrap : public SuddenFit {
protected:
  void SetUp() override {
    SuddenFit::SetUp();
    // The sequences of one coalescent sample of 20 gene copies after an
    // expansion (τ = 5, θ0 = 1, θ1 = 20), as the fit would simulate it.
    sample.size = 20;
    sample.tree.allocate_tree(20);
    const double N = 4000000;
    sample.simulate_sample_exp(0.5 * 20 / N, 400, NEW_STATE, -1.0, 1.0, 1.0, 0.33, 5.0 / 20, 1.0 / 20, 4000000);
    sample.replay_tips();
  }
  MismatchDouble sample;
};

TEST_F(SuddenBootstrap, ReplicatesEqualToTheObservedSampleTieWithIt) {
  xmlOutput = true;
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 20);
  const std::string text = fit_text(fit);
  ASSERT_EQ(fit.numBootstraps, 20);
  EXPECT_EQ(sample.simulations, 20);
  // Every replicate has the observed raggedness and refits to the observed
  // SSD: ties count, so both P = 1.
  EXPECT_EQ(fit.fitResults[1], 1.0);
  EXPECT_EQ(fit.fitResults[3], 1.0);
  EXPECT_EQ(fit.fitResults[2], fit.observedRaggedness);
  EXPECT_GT(fit.observedRaggedness, 0.0);
  // Identical replicates refit to one point: every percentile is that point.
  for (int q = 1; q < 4; ++q) {
    EXPECT_EQ(fit.fitResults[4 + q], fit.fitResults[4]);
    EXPECT_EQ(fit.fitResults[8 + q], fit.fitResults[8]);
    EXPECT_EQ(fit.fitResults[12 + q], fit.fitResults[12]);
  }
  EXPECT_EQ(fit.alpha, 0.1);
  // The confidence region of every class is the observed count itself.
  const auto& c = sample.counts;
  std::ostringstream row;
  row.setf(std::ios::fixed | std::ios::showpoint);
  row.precision(1);
  row << std::setw(13) << 1.0 << std::setw(13) << double(c[1]) << std::setw(13) << double(c[1]) << std::setw(13)
      << double(c[1]);
  EXPECT_NE(text.find(row.str()), std::string::npos);
  for (const char* tag : {"<mismatchDemogExp pop=\"pop&lt;1&gt;\"", "<mismatchDemogExpCI_0.010000 pop=",
                          "<mismatchDemogExpCI_0.050000 pop=", "<mismatchDemogExpCI_0.100000 pop=",
                          "</mismatchDemogExpCI_0.100000> <data>"})
    EXPECT_NE(text.find(tag), std::string::npos) << tag;
  EXPECT_NE(text.find("\n    Harpending's Raggedness index: "), std::string::npos);
  EXPECT_NE(text.find("\nConfidence region for the observed mismatch:\n\n</data> <mismatchDemogExpCI_0.010000"),
            std::string::npos);
  EXPECT_NE(text.find("\nBased on 20 replicates\n\n"), std::string::npos);
  // Rows in order: the three parameters, the mean and the polymorphic sites.
  const auto at = [&text](const char* label) { return text.find(label); };
  EXPECT_LT(at("                      Tau:"), at("                   Theta0:"));
  EXPECT_LT(at("                   Theta0:"), at("                   Theta1:"));
  EXPECT_LT(at("                   Theta1:"), at("Mean No. of pairwise diff."));
  EXPECT_LT(at("Mean No. of pairwise diff."), at("           No. pol. sites:               7"));
}

TEST_F(SuddenFit, ReplicatesCountTheirOwnPairsInTheLastClassAFitHolds) {
  // Observed: 3 of 6 pairs alike, 3 differing at 499 sites, the last class
  // a fit holds. Every replicate gives back four sequences whose pairs
  // differ at 0 (2) or 10 sites (4): none at 499.
  MismatchDouble sample;
  sample.size = 4;
  sample.tree.allocate_tree(4);
  std::vector<int> ten(600, 0);
  std::fill(ten.begin(), ten.begin() + 10, 1);
  sample.replay = {std::vector<int>(600, 0), ten, std::vector<int>(600, 0), ten};
  sample.mode = MismatchDouble::Mode::Replay;
  std::vector<int> counts(500, 0);
  counts[0] = 3;
  counts[499] = 3;
  sample.set_counts(counts);
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 5);
  const std::string text = fit_text(fit);
  ASSERT_EQ(fit.numBootstraps, 5);
  // The row of class 499: 3 pairs observed, none in any replicate.
  std::ostringstream row;
  row.setf(std::ios::fixed | std::ios::showpoint);
  row.precision(1);
  row << "\n" << std::setw(13) << 499.0 << std::setw(13) << 3.0 << std::setw(13) << 0.0;
  EXPECT_NE(text.find(row.str()), std::string::npos) << text.substr(text.find("Simulated"), 400);
}

TEST_F(SuddenBootstrap, UnusableReplicatesAreDrawnAgainWithinTheTotalOfAttempts) {
  // Three unusable simulations, then the observed sequences again.
  sample.wrongTipsFirst = 3;
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 4);
  const std::string text = fit_text(fit);
  EXPECT_EQ(sample.simulations, 7);
  EXPECT_EQ(fit.numBootstraps, 4);
  EXPECT_TRUE(log_has("\t3 bootstrap replicates dropped (no usable simulation or fit); 4 of 4 used after 7 attempts\n"));
  EXPECT_NE(text.find("        P(Sim. Rag. >= Obs. Rag.): 1.00000000\n"
                      "\nBased on 4 replicates; 3 dropped (no usable simulation or fit)\n"),
            std::string::npos);
  EXPECT_EQ(fit.fitResults[3], 1.0);
}

TEST_F(SuddenBootstrap, ReplicatesThatCannotBeUsedEndTheBootstrapAtItsTotalOfAttempts) {
  sample.mode = MismatchDouble::Mode::WrongTipCount;
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 5);
  const std::string text = fit_text(fit);
  EXPECT_EQ(sample.simulations, 5 * 20);
  EXPECT_EQ(fit.numBootstraps, 0);
  EXPECT_TRUE(log_has("Problem with population sample size in simulation\n"));
  EXPECT_TRUE(log_has("\t100 bootstrap replicates dropped (no usable simulation or fit); 0 of 5 used after 100 attempts\n"));
  EXPECT_NE(text.find("P-values and confidence intervals are N.A."), std::string::npos);
  // The fit itself stands; what the bootstrap gives is N.A.
  EXPECT_GT(fit.tau, 0.0);
  EXPECT_EQ(fit.fitResults[0], fit.observedSsd);
  EXPECT_EQ(fit.fitResults[2], fit.observedRaggedness);
  EXPECT_EQ(fit.fitResults[1], kNotAvailable);
  EXPECT_EQ(fit.fitResults[3], kNotAvailable);
  for (int k = 4; k < 16; ++k) EXPECT_EQ(fit.fitResults[k], kNotAvailable);
  // The observed and expected distribution is shown instead.
  EXPECT_NE(text.find("        #Diff     Observed    Model Freq.\n"), std::string::npos);
  std::ostringstream firstRow;
  firstRow.setf(std::ios::fixed | std::ios::showpoint);
  firstRow.precision(1);
  firstRow << std::setw(13) << 0.0 << std::setw(13) << double(sample.counts[0]);
  EXPECT_NE(text.find(firstRow.str()), std::string::npos);
}

TEST_F(SuddenBootstrap, TheStopFlagEndsTheBootstrapBeforeItsFirstReplicate) {
  settings run;
  run.stop_requested = 1;
  ann_missmatch fit(&sample, &run);
  prepare(fit, 20);
  const double before = settings::global_work_done;
  const std::string text = fit_text(fit);
  EXPECT_EQ(settings::global_work_done, before + 1);
  EXPECT_EQ(sample.simulations, 0);
  EXPECT_EQ(text.find("goodness-of-fit"), std::string::npos);
  EXPECT_EQ(fit.fitResults[1], 0.0);
  EXPECT_EQ(fit.fitResults[4], 0.0);
  EXPECT_EQ(fit.numBootstraps, 20);
}

TEST_F(SuddenFit, BootstrapIntervalsOfCoalescentReplicatesBracketTheFit) {
  // 50 gene copies whose 1225 pairs follow the model; replicates are
  // coalescent samples under the fitted expansion.
  MismatchDouble sample;
  sample.size = 50;
  sample.set_counts(vs_test::model_counts(1225, [](int i) { return sudden_expansion_mismatch(i, 1.0, 20.0, 5.0); }));
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, 100);
  fit_text(fit);
  ASSERT_EQ(fit.numBootstraps, 100);
  EXPECT_GE(sample.simulations, 100);
  const auto& r = fit.fitResults;
  for (int p = 0; p < 3; ++p) {
    const double fitted = p == 0 ? fit.tau : p == 1 ? fit.theta0 : fit.theta1;
    const double* q = &r[4 + 4 * p];
    EXPECT_LE(q[0], q[1]);
    EXPECT_LE(q[1], q[2]);
    EXPECT_LE(q[2], q[3]);
    EXPECT_LE(q[0], fitted) << p;
    EXPECT_GE(q[3], fitted) << p;
  }
  EXPECT_NEAR(fit.tau, 5.0, 0.2);
  for (int k : {1, 3}) {
    EXPECT_GE(r[k], 0.0);
    EXPECT_LE(r[k], 1.0);
  }
}

TEST_F(SuddenFit, ANegativeReplicateCountDrawsNoReplicate) {
  MismatchDouble sample;
  sample.size = 6;
  sample.set_counts({3, 5, 4, 2, 1});
  ann_missmatch fit(&sample, nullptr);
  prepare(fit, -4);
  const std::string text = fit_text(fit);
  EXPECT_EQ(sample.simulations, 0);
  EXPECT_NE(text.find("        #Diff     Observed    Model Freq.\n"), std::string::npos);
}

// A genealogy of 12 tips built in `sample` and one mutation pass of `rate`
// over `nSites` sites from `seed`; the pairs' counts by difference from a
// comparison of the tips' full sequences into counts. False when the
// genealogy cannot be built.
bool mutated_tips(MismatchDouble& sample, double rate, int nSites, long seed, std::vector<int>& counts) {
  sample.size = 12;
  TTree& tree = sample.genealogy();
  tree.allocate_tree(12);
  tree.numTips = 12;
  if (tree.build_tree() != 1) return false;
  TNode::clear_hits();
  for (int s = 0; s < nSites; ++s) TNode::hits.Add(0);
  tree.root()->add_mutations(rate, &seed, 0, nSites, Mut_Type(3), 0.0, 0.33);
  std::vector<std::vector<int>> seqs(12);
  for (int t = 0; t < 12; ++t)
    for (int s = 0; s < tree.nodes[t].sequence_length(); ++s)
      seqs[static_cast<std::size_t>(t)].push_back(tree.nodes[t].state(s));
  counts = MismatchDouble::mismatch_of(seqs);
  return true;
}

// The mismatch of simulated tips is read from the mutation pass itself,
// where only the pass root holds a whole sequence: it must count the same
// pairs as a comparison of the tips' full sequences.
TEST_F(SuddenFit, MismatchOfTipsAfterAMutationPassMatchesTheirSequences) {
  MismatchDouble sample;
  std::vector<int> counts;
  ASSERT_TRUE(mutated_tips(sample, 3.0, 40, 1, counts));

  ann_missmatch fit(&sample, nullptr);
  std::vector<double> x(fit.maxClasses, 0.0), y(fit.maxClasses, 0.0);
  ASSERT_EQ(fit.calc_mismatch(x.data(), y.data(), 12, fit.maxClasses), 1);
  for (std::size_t d = 0; d < counts.size(); ++d) EXPECT_DOUBLE_EQ(y[d + 1], counts[d] / 66.0) << d;
  TNode::clear_hits();
}

// The shares of a simulated sample over every class that the caller's
// capacity holds, whatever the rows held before: the pairs' classes as
// counted from the full sequences, classes past the largest difference 0,
// classes past the capacity left out (and untouched), the classes of a
// sample without mutations all in class 0.
TEST_F(SuddenFit, MismatchOfTipsFillsEveryClassOfTheCapacity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double rate : {0.0, 0.4, 3.0, 12.0}) {
    MismatchDouble sample;
    std::vector<int> counts;
    ASSERT_TRUE(mutated_tips(sample, rate, 60, 7, counts));
    const int largest = static_cast<int>(counts.size());  // classes 0 .. largest - 1
    if (rate == 0.0) {
      EXPECT_EQ(largest, 1);
    }
    ann_missmatch fit(&sample, nullptr);
    for (const int capacity : {fit.maxClasses, largest + 2, largest + 1, largest, 2, 1}) {
      if (capacity < 1 || capacity > fit.maxClasses) continue;
      std::vector<double> x(static_cast<std::size_t>(fit.maxClasses) + 1, nan), y(x);
      ASSERT_EQ(fit.calc_mismatch(x.data(), y.data(), 12, capacity), 1);
      for (int k = 1; k < capacity; ++k) {
        const double expected = k - 1 < largest ? counts[static_cast<std::size_t>(k - 1)] / 66.0 : 0.0;
        EXPECT_EQ(y[static_cast<std::size_t>(k)], expected) << rate << " " << capacity << " " << k;
        EXPECT_EQ(x[static_cast<std::size_t>(k)], k - 1);
      }
      for (std::size_t k = static_cast<std::size_t>(capacity); k < y.size(); ++k) EXPECT_TRUE(std::isnan(y[k])) << k;
      EXPECT_TRUE(std::isnan(y[0]));
    }
    TNode::clear_hits();
  }
}

}  // namespace
