#include "simulation/expansion/spatialexp.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "core/random.h"
#include "core/report.h"
#include "simulation/expansion/pattern_search.h"
#include "simulation/expansion/raggedness.h"

namespace {

const char* const kTableRule = "-------------------------------------------\n";
const char* const kTableHeading = "          #Diff     Observed    Model Freq.\n";

// The next uniform number of the run's stream.
double next_uniform() {
  long seed = 1;
  return ran3(&seed);
}

// What the random starts of both searches derive from the observed
// distribution: the M scale from the share of identical pairs, and the mean.
struct StartScale {
  StartScale(const double* y, int n) {
    const double identical = y[1];
    migration = identical > 0.0 ? 1.0 / identical - 1.0 : 100.0;
    for (int k = 0; k <= n - 2; ++k) mean += k * y[k + 1];
  }
  double migration = 0.0;
  double mean = 0.0;
};

constexpr double kLargestSsd = 3.4028234663852886e38;

}  // namespace

mismatchSpatialExpansion::mismatchSpatialExpansion(TMismatchSample* pop, settings* s) : ann_missmatch() {
  population = pop;
  runSettings = s;
  // The spatial fit writes no trace.
  traceStream.reset();
}

void mismatchSpatialExpansion::init_data(const double& t0, const double& t1, const double& t, const double& M,
                                         const double& r) {
  ann_missmatch::init_data(t0, t1, t, r);
  migration = M;
}

// ---------------------------------------------------------------- the models

void mismatchSpatialExpansion::set_point(const SpatialPoint& p) {
  theta0 = p.theta0;
  theta1 = p.theta1;
  migration = p.migration;
  tau = p.tau;
}

void mismatchSpatialExpansion::apply_guards_3p() {
  if (theta1 <= 0.0) theta0 = theta1 = 0.01;
  if (migration <= 0.0) migration = 1e-5;
  if (tau <= 0.0) tau = 1e-5;
}

void mismatchSpatialExpansion::apply_guards_4p() {
  if (theta0 <= 0.0) theta0 = 0.01;
  if (theta1 <= 0.0) theta1 = 0.01;
  if (migration <= 0.0) migration = 1e-5;
  if (tau <= 0.0) tau = 1e-5;
}

double mismatchSpatialExpansion::f_i_spatial_exp_3p(const int& i) {
  apply_guards_3p();
  return spatial_expansion_mismatch(i, {theta0, theta1, migration, tau}, true);
}

double mismatchSpatialExpansion::f_i_spatial_exp_4p(const int& i) {
  apply_guards_4p();
  return spatial_expansion_mismatch(i, {theta0, theta1, migration, tau}, false);
}

double mismatchSpatialExpansion::spatial_ssd(const double* x, const double* y, int n, bool fourParams) {
  if (n < 2) return 0.0;
  if (fourParams)
    apply_guards_4p();
  else
    apply_guards_3p();
  const SpatialPoint p = point();
  const int count = n - 1;
  double* expected = expected_buffer(count);
  spatialCurve_.evaluate(p, !fourParams, count, expected);
  return squared_deviations(x, y, n, expected,
                            [&p, fourParams](int i) { return spatial_expansion_mismatch(i, p, !fourParams); });
}

double mismatchSpatialExpansion::f_S_Spatial_Exp_3p(double* x, double* y, int n) { return spatial_ssd(x, y, n, false); }

double mismatchSpatialExpansion::f_S_Spatial_Exp_4p(double* x, double* y, int n) { return spatial_ssd(x, y, n, true); }

// ---------------------------------------------------------------- the searches

void mismatchSpatialExpansion::keep_if_best(double& best, SpatialPoint& bestPoint, double ssd) {
  lastSsd = ssd;
  if (ssd < best) {  // ties keep the earlier restart
    best = ssd;
    bestPoint = point();
  }
}

int mismatchSpatialExpansion::hook_jeeves_spatial_exp_3_par(double* x, double* y, const int& n, const int& maxIter,
                                                            const double& tol) {
  const StartScale start(y, n);
  const StepRule rule{.grow = 4.0, .growDivisor = 0.0, .shrink = 0.5, .limit = 10000.0};
  const auto ssd = [&] { return spatial_ssd(x, y, n, false); };
  const auto setTheta = [this](double v, Move) { theta0 = theta1 = v; };
  const auto setTau = [this](double v, Move) { tau = v; };
  const auto setM = [this](double v, Move) { migration = v; };
  double best = kLargestSsd;
  SpatialPoint bestPoint = point();
  bool anyConverged = false;
  for (int restart = 0; restart < 3; ++restart) {
    const double u1 = next_uniform();
    const double u2 = next_uniform();
    const double u3 = next_uniform();
    theta0 = theta1 = 5.0 * u1;
    tau = start.mean * (0.5 + 1.5 * u2);
    migration = start.migration * (0.5 + 1.5 * u3);
    double stepTheta = 0.95;
    double stepTau = 0.5 + 0.5 * start.mean;
    double stepM = 0.5 + 0.5 * start.migration;
    double largest = 0.95;
    if (maxIter > 0 && tol < 0.95) {
      int iterations = 0;
      do {
        double s = ssd();
        const double savedTheta = theta1;
        const double savedTau = tau;
        const double savedM = migration;
        if (!explore_coordinate(stepM, s, savedM, tol, rule, [this] { return migration; }, setM, ssd) ||
            !explore_coordinate(stepTheta, s, savedTheta, tol, rule, [this] { return theta1; }, setTheta, ssd) ||
            !explore_coordinate(stepTau, s, savedTau, tol, rule, [this] { return tau; }, setTau, ssd))
          break;
        largest = std::max({stepTau, stepTheta, stepM / 20.0});
        ++iterations;
      } while (iterations < maxIter && largest > tol);
    }
    keep_if_best(best, bestPoint, ssd());
    if (largest < tol) anyConverged = true;
  }
  set_point(bestPoint);
  migration = std::min(migration, 99999.0);
  lastSsd = best;
  notConverged = anyConverged ? 0 : 1;
  return anyConverged ? 1 : 0;
}

int mismatchSpatialExpansion::hook_jeeves_spatial_exp_4_par(double* x, double* y, const int& n, const int& maxIter,
                                                            const double& tol) {
  const StartScale start(y, n);
  const StepRule rule{.grow = 1.0, .growDivisor = 0.0, .shrink = 0.5};
  const auto ssd = [&] { return spatial_ssd(x, y, n, true); };
  const auto setTheta1 = [this](double v, Move m) {
    theta1 = v;
    if (m == Move::Down && theta0 > theta1) theta0 = theta1;
  };
  const auto setTheta0 = [this](double v, Move) { theta0 = v; };
  const auto setTau = [this](double v, Move) { tau = v; };
  const auto setM = [this](double v, Move) { migration = v; };
  // The steps carry over from one restart to the next.
  double stepTheta1 = 0.95, stepTau = 0.89, stepM = 1.1, stepTheta0 = 1.0;
  double largest = 0.95;
  double best = kLargestSsd;
  SpatialPoint bestPoint = point();
  bool lastConverged = false;
  for (int restart = 0; restart < 10; ++restart) {
    theta1 = 5.0 * next_uniform();
    theta0 = 2.0 * next_uniform();
    tau = start.mean * (0.5 + 1.5 * next_uniform());
    migration = start.migration * (0.5 + 1.5 * next_uniform());
    int iterations = 0;
    if (largest > tol) {
      do {
        double s = ssd();
        const double saved1 = theta1, savedTau = tau, savedM = migration, saved0 = theta0;
        explore_coordinate(stepTheta1, s, saved1, tol, rule, [this] { return theta1; }, setTheta1, ssd);
        explore_coordinate(stepTau, s, savedTau, tol, rule, [this] { return tau; }, setTau, ssd);
        explore_coordinate(stepM, s, savedM, tol, rule, [this] { return migration; }, setM, ssd);
        explore_coordinate(stepTheta0, s, saved0, tol, rule, [this] { return theta0; }, setTheta0, ssd);
        largest = std::max({stepTheta0 / 10.0, stepTheta1, stepTau, stepM / 20.0});
        ++iterations;
      } while (iterations < maxIter && largest > tol);
    }
    keep_if_best(best, bestPoint, ssd());
    lastConverged = !(largest > tol);
    if (!lastConverged) report_no_convergence(iterations, largest);
  }
  set_point(bestPoint);
  lastSsd = best;
  return lastConverged ? 1 : 0;
}

// ---------------------------------------------------------------- the fits

bool mismatchSpatialExpansion::prepare_fit(ClassArrays& a, int& n, std::int64_t& P, const char* where,
                                           std::ostream& out) {
  if (allocate_class_arrays(a) && read_observed(a, n, P, where, out)) return true;
  migration = kNotAvailable;
  migrationPercentiles.fill(kNotAvailable);
  return false;
}

void mismatchSpatialExpansion::print_estimates(std::ostream& out, bool fourParams) {
  set_fixed(out, 3);
  out << "\nTau                                 : " << std::setw(12) << tau;
  if (fourParams)
    out << "\nTheta0                              : " << std::setw(12) << theta0
        << "\nTheta1                              : " << std::setw(12) << theta1;
  else
    out << "\nTheta                               : " << std::setw(12) << theta1;
  out << "\nM                                   : " << std::setw(12) << migration << "\n";
}

void mismatchSpatialExpansion::record_fit(ClassArrays& a, int n, bool fourParams) {
  observedRaggedness = raggedness_index(a.y.data(), n);
  fitResults[0] = observedSsd;
  fitResults[2] = observedRaggedness;
  for (int k = 1; k < n; ++k) {
    const int i = static_cast<int>(a.x[k]);
    a.e[k] = fourParams ? f_i_spatial_exp_4p(i) : f_i_spatial_exp_3p(i);
  }
}

void mismatchSpatialExpansion::solve_least_square_spatial_expansion_3_par(std::ostream& out) {
  ClassArrays a;
  int n = 0;
  std::int64_t P = 0;
  if (!prepare_fit(a, n, P, "mismatchSpatialExpansion::solve_least_square_spatial_expansion_3_par()", out)) return;
  hook_jeeves_spatial_exp_3_par(a.x.data(), a.y.data(), n, maxIterations, tolerance);
  observedSsd = lastSsd;
  if (out.good())
    out << "\n\n===============================================================\n"
        << "Parameters of the spatial expansion assuming constant deme size\n"
        << "===============================================================\n\n";
  if (notConverged)
    out << "\nLeast-square procedure to fit expected to observed mismatch distribution\n"
        << "did not converge after " << maxIterations << " steps\n"
        << "\n";
  print_estimates(out, false);
  record_fit(a, n, false);
  if (numBootstraps <= 0 || failed == 1)
    print_fit_table(out, a.x.data(), a.y.data(), a.e.data(), n, static_cast<double>(P), kTableRule, kTableHeading);
  else
    make_bootstrap_spatial_exp(a.x.data(), a.y.data(), a.e.data(), n, maxClasses, out, static_cast<int>(P));
}

void mismatchSpatialExpansion::solve_least_square_spatial_expansion_4_par(std::ostream& out) {
  ClassArrays a;
  int n = 0;
  std::int64_t P = 0;
  if (!prepare_fit(a, n, P, "mismatchSpatialExpansion::solve_least_square_spatial_expansion_4_par()", out)) return;
  hook_jeeves_spatial_exp_4_par(a.x.data(), a.y.data(), n, maxIterations, tolerance);
  observedSsd = lastSsd;
  if (out.good())
    out << "\n\nParameters of the spatial expansion assuming different deme size before (theta0) and after (theta1) "
           "expansion\n"
        << std::string(109, '-') << "\n\n";
  if (notConverged)
    out << "\nLeast square procedure to fit model mismatch distribution\n"
        << "and observed distribution did not converge after " << maxIterations << "\n"
        << "steps\n"
        << "\n";
  print_estimates(out, true);
  record_fit(a, n, true);
  print_fit_table(out, a.x.data(), a.y.data(), a.e.data(), n, static_cast<double>(P), kTableRule, kTableHeading);
}

// ---------------------------------------------------------------- the bootstrap

int mismatchSpatialExpansion::simulate_spatial_exp(double* x, double* y, int& /*n*/) {
  int result = 0;
  if (theta1 > 0.0 && population) {
    const double N = effectiveSize;
    const double mu = 0.5 * theta1 / N;
    numSites2 = 0;
    population->simulate_range_exp(mu, numSites, NEW_STATE, -1.0, 1.0, 1.0, 0.33, tau / theta1, 0.5 * migration,
                                   effectiveSize);
    result = calc_mismatch(x, y, static_cast<int>(population->mismatch_sample_size()), maxClasses);
  }
  if (population && population->genealogy().holds_nodes()) TNode::clear_hits();
  return result;
}

void mismatchSpatialExpansion::make_bootstrap_spatial_exp(double* x, double* y, double* e, int& n, int capacity,
                                                          std::ostream& out, int P) {
  BootstrapModel m{
      .labels = {"Tau:", "M:", "Theta:"},
      .values = [this] { return std::array<double, 3>{tau, migration, theta1}; },
      .assign =
          [this](const std::array<double, 3>& v) {
            tau = v[0];
            migration = v[1];
            theta0 = theta1 = v[2];
          },
      .simulate = [this](double* xs, double* ys, int& k) { return simulate_spatial_exp(xs, ys, k); },
      .refit =
          [this](double* xs, double* ys, int& k) {
            return hook_jeeves_spatial_exp_3_par(xs, ys, k, maxIterations, tolerance);
          },
      .percentiles = {&fitResults[4], migrationPercentiles.data(), &fitResults[8]},
      .tableTag = "mismatchSpatialExp",
      .tableRule = "\n---------------------\n\n",
      .regionTag = "mismatchSpatialExpCI",
      .regionHeading = "\nConfidence region for the observed mismatch:\n",
      .memoryMessage = "mismatchSpatialExpansion::make_bootstrap: Unable to allocate enough memory...\n",
  };
  if (!run_bootstrap(x, y, e, n, capacity, out, P, m))
    print_fit_table(out, x, y, e, n, P, kTableRule, kTableHeading);
}
