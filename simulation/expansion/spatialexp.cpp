#include "simulation/expansion/spatialexp.h"

#include <algorithm>
#include <cmath>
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

const double* mismatchSpatialExpansion::spatial_expected(const double* /*x*/, int n, bool fourParams) {
  if (fourParams)
    apply_guards_4p();
  else
    apply_guards_3p();
  const int count = n - 1;
  double* expected = expected_buffer(count);
  spatialCurve_.evaluate(point(), !fourParams, count, expected);
  return expected;
}

double mismatchSpatialExpansion::spatial_ssd(const double* x, const double* y, int n, bool fourParams) {
  if (n < 2) return 0.0;
  const double* expected = spatial_expected(x, n, fourParams);
  const SpatialPoint p = point();
  return squared_deviations(x, y, n, expected,
                            [&p, fourParams](int i) { return spatial_expansion_mismatch(i, p, !fourParams); });
}

double mismatchSpatialExpansion::f_S_Spatial_Exp_3p(double* x, double* y, int n) { return spatial_ssd(x, y, n, false); }

double mismatchSpatialExpansion::f_S_Spatial_Exp_4p(double* x, double* y, int n) { return spatial_ssd(x, y, n, true); }

// ---------------------------------------------------------------- the searches

LsqBox mismatchSpatialExpansion::spatial_box(bool fourParams) {
  LsqBox box{.dims = fourParams ? 4 : 3, .lo = {}, .hi = {}};
  box.lo.fill(coordinate(kParameterFloor));
  box.hi.fill(coordinate(kParameterCap));
  return box;
}

LsqBox::Point mismatchSpatialExpansion::spatial_coordinates(const SpatialPoint& p, bool fourParams) {
  if (fourParams) return {coordinate(p.theta0), coordinate(p.theta1), coordinate(p.migration), coordinate(p.tau)};
  return {coordinate(p.theta1), coordinate(p.migration), coordinate(p.tau), 0.0};
}

void mismatchSpatialExpansion::set_spatial_coordinates(const LsqBox::Point& u, bool fourParams) {
  if (fourParams) {
    set_point({parameter(u[0]), parameter(u[1]), parameter(u[2]), parameter(u[3])});
  } else {
    theta0 = theta1 = parameter(u[0]);
    migration = parameter(u[1]);
    tau = parameter(u[2]);
  }
}

LsqFit mismatchSpatialExpansion::least_squares_fit(const double* x, const double* y, int n, int maxIter,
                                                   bool fourParams, const std::vector<LsqBox::Point>& starts,
                                                   const LsqBox::Point* lateStart) {
  // The grid spans the scale m of the observed mean for θ and τ, and a
  // wide range of M.
  const double m = start_scale(x, y, n);
  std::vector<std::vector<double>> axes;
  if (fourParams)
    axes = {{0.001 * m, 0.1 * m, 0.5 * m, 2.0 * m},
            {0.05 * m, 0.25 * m, m, 4.0 * m},
            {0.1, 1.0, 10.0, 100.0},
            {0.2 * m, 0.5 * m, 0.9 * m, 1.4 * m}};
  else
    axes = {{0.001 * m, 0.05 * m, 0.25 * m, m, 4.0 * m},
            {0.1, 1.0, 10.0, 100.0, 1000.0},
            {0.1 * m, 0.3 * m, 0.6 * m, m, 1.5 * m}};
  for (auto& axis : axes)
    for (double& v : axis) v = coordinate(v);
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
    set_spatial_coordinates(u, fourParams);
    deviations(x, y, n, spatial_expected(x, n, fourParams),
               [p = point(), fourParams](int i) { return spatial_expansion_mismatch(i, p, !fourParams); }, r);
  };
  return leastSquares_.best_of_starts(spatial_box(fourParams), n - 1, residuals, starts, grid_points(axes),
                                      lateStart, maxIter);
}

bool mismatchSpatialExpansion::take_fit(const double* x, const double* y, int n, bool fourParams, const LsqFit& fit) {
  set_spatial_coordinates(fit.u, fourParams);
  lastSsd = spatial_ssd(x, y, n, fourParams);
  // The one-size search notes no convergence in the result document only.
  if (!fit.outcome.converged && fourParams) report_no_convergence(fit.outcome.iterations, fit.outcome.lastStep);
  return fit.outcome.converged;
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
    const double s = ssd();
    if (s < best) {  // ties keep the earlier restart
      best = s;
      bestPoint = point();
    }
  }
  const LsqBox::Point late = spatial_coordinates(bestPoint, false);
  const bool converged = take_fit(x, y, n, false, least_squares_fit(x, y, n, maxIter, false, {}, &late));
  notConverged = converged ? 0 : 1;
  return converged ? 1 : 0;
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
    const double s = ssd();
    if (s < best) {
      best = s;
      bestPoint = point();
    }
  }
  // The one-size fit is a point of this model: starting from it, the fit
  // ends no higher.
  const LsqFit oneSize = least_squares_fit(x, y, n, maxIter, false, {}, nullptr);
  set_spatial_coordinates(oneSize.u, false);
  const std::vector<LsqBox::Point> starts{spatial_coordinates(point(), true)};
  const LsqBox::Point late = spatial_coordinates(bestPoint, true);
  return take_fit(x, y, n, true, least_squares_fit(x, y, n, maxIter, true, starts, &late)) ? 1 : 0;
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
  // No bootstrap follows: the goodness of fit is the SSD alone.
  set_fixed(out, 8);
  out << "\n         Sum of Squared deviation: " << std::setw(10) << observedSsd << "\n";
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
