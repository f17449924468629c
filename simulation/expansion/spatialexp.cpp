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

// What the starts of both pattern searches derive from the observed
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
  return spatial_expansion_mismatch(i, {theta0, theta1, migration, tau});
}

double mismatchSpatialExpansion::f_i_spatial_exp_4p(const int& i) {
  apply_guards_4p();
  return spatial_expansion_mismatch(i, {theta0, theta1, migration, tau});
}

SpatialPoint mismatchSpatialExpansion::guarded_point(bool fourParams) {
  if (fourParams)
    apply_guards_4p();
  else
    apply_guards_3p();
  return point();
}

const double* mismatchSpatialExpansion::spatial_expected(const double* /*x*/, int n, bool fourParams) {
  const int count = n - 1;
  double* expected = expected_buffer(count);
  spatialCurve_.evaluate(guarded_point(fourParams), count, expected);
  return expected;
}

double mismatchSpatialExpansion::spatial_ssd(const double* x, const double* y, int n, bool fourParams) {
  if (n < 2) return 0.0;
  const double* expected = spatial_expected(x, n, fourParams);
  const SpatialPoint p = point();
  return squared_deviations(x, y, n, expected,
                            [&p](int i) { return spatial_expansion_mismatch(i, p); });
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
    set_point({parameter_of(0, u[0]), parameter_of(1, u[1]), parameter_of(2, u[2]), parameter_of(3, u[3])});
  } else {
    theta0 = theta1 = parameter_of(0, u[0]);
    migration = parameter_of(1, u[1]);
    tau = parameter_of(2, u[2]);
  }
}

LsqBox::Point mismatchSpatialExpansion::long_ago_start(const double* x, const double* y, int n, int maxIter,
                                                      const ScreenSteps& steps) {
  const LsqBox box{.dims = 2,
                   .lo = {coordinate(kParameterFloor), coordinate(kParameterFloor)},
                   .hi = {coordinate(kParameterCap), coordinate(kParameterCap)}};
  const bool ordered = classes_in_order(x, n);
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
    const double theta = parameter(u[0]), grown = parameter(u[1]) + 1.0;
    double* expected = expected_buffer(n - 1);
    // The equilibrium shares at θ / (1 + M) are (1 + M) θ^i / A^(i + 1).
    equilibrium_mismatch_row(theta / grown, n - 1, expected);
    for (int i = 0; i < n - 1; ++i) expected[i] /= grown;
    deviations(x, y, n, expected, [theta, grown](int i) { return equilibrium_mismatch(i, theta / grown) / grown; },
               r, ordered);
  };
  const LsqFit fit = leastSquares_.global_minimum(
      box, n - 1, residuals, screen_of(steps, {theta_axis(start_scale(x, y, n), steps), migration_axis(steps)}), {},
      maxIter);
  return {fit.u[0], fit.u[1], coordinate(kParameterCap), 0.0};
}

LsqBox::Point mismatchSpatialExpansion::slice_minimum(const double* x, const double* y, int n, int maxIter,
                                                     bool fourParams, LsqBox::Point at, std::array<int, 2> free,
                                                     const ScreenSteps& steps, std::vector<std::vector<double>> axes) {
  const LsqBox whole = spatial_box(fourParams);
  const LsqBox box{.dims = 2,
                   .lo = {whole.lo[free[0]], whole.lo[free[1]]},
                   .hi = {whole.hi[free[0]], whole.hi[free[1]]}};
  const LsqResiduals model = spatial_residuals(x, y, n, fourParams);
  const auto point_of = [&](const LsqBox::Point& u) {
    LsqBox::Point p = at;
    p[free[0]] = u[0];
    p[free[1]] = u[1];
    return p;
  };
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) { model(point_of(u), r); };
  // The bounds of the whole box, the other coordinates held.
  const SumBounds whole_bounds = sum_bounds(x, y, n, fourParams);
  LsqBoundedSum bounded;
  // An observed sample's grid is swept as the whole box's is: τ is the
  // last free axis, and the grid's order is that of the box's axes with the
  // others held at one value. A replicate's slice is summed point by
  // point: its sweep would take the place of the whole box's kept tables.
  std::vector<std::vector<double>> held;
  if (!replicateFit_ && free[1] == whole.dims - 1) {
    for (int j = 0; j < whole.dims; ++j) held.push_back({at[j]});
    held[free[0]] = axes[0];
    held[free[1]] = axes[1];
  }
  BoxLeastSquares::Screen screen = screen_of(steps, std::move(axes));
  if (!held.empty()) screen.sweep = spatial_sweep(x, y, n, held, fourParams);
  if (whole_bounds.bounded) {
    bounded = [&](const LsqBox::Point& u, double bound, double* r) { return whole_bounds.bounded(point_of(u), bound, r); };
    screen.exceeds = [&](const LsqBox::Point& lo, const LsqBox::Point& hi, double than) {
      return whole_bounds.exceeds(point_of(lo), point_of(hi), than);
    };
  }
  const LsqFit fit = leastSquares_.global_minimum(box, n - 1, residuals, screen, {}, maxIter, {}, bounded);
  at[free[0]] = fit.u[0];
  at[free[1]] = fit.u[1];
  return at;
}

LsqFit mismatchSpatialExpansion::least_squares_fit(const double* x, const double* y, int n, int maxIter,
                                                   bool fourParams, const std::vector<LsqBox::Point>& starts) {
  const double m = start_scale(x, y, n);
  const ScreenSteps& steps =
      fourParams ? kFourParameterScreen : (replicateFit_ ? kOneSizeReplicateScreen : kFineScreen);
  const std::vector<double> thetas = theta_axis(m, steps);
  const std::vector<double> taus = tau_axis(m, screen_last_class(y, n), steps);
  BoxLeastSquares::Screen screen =
      fourParams ? screen_of(steps, {thetas, thetas, migration_axis(steps), taus})
                 : screen_of(steps, {thetas, migration_axis(steps), taus});
  // A grid's sweep reads its axes where they stand: no grid is added, nor
  // the screen moved, once the sweeps are set.
  screen.sweep = spatial_sweep(x, y, n, screen.axes, fourParams);
  for (BoxLeastSquares::Screen& grid : screen.offsetGrids) grid.sweep = spatial_sweep(x, y, n, grid.axes, fourParams);
  const SumBounds bounds = sum_bounds(x, y, n, fourParams);
  screen.exceeds = bounds.exceeds;
  return leastSquares_.global_minimum(spatial_box(fourParams), n - 1, spatial_residuals(x, y, n, fourParams), screen,
                                      starts, maxIter, {}, bounds.bounded);
}

mismatchSpatialExpansion::SumBounds mismatchSpatialExpansion::sum_bounds(const double* x, const double* y, int n,
                                                                         bool fourParams) {
  if (!classes_in_order(x, n)) return {};
  // Classes in order: a point only compared with a lower one (a basin's
  // approach, a trial step) stops summing once it reaches it, and the
  // curve's range over a region of the box bounds its sums there.
  return {.bounded =
              [this, y, n, fourParams](const LsqBox::Point& u, double bound, double* r) {
                set_spatial_coordinates(u, fourParams);
                return spatialCurve_.bounded_sum(guarded_point(fourParams), n - 1, y + 1, bound, r);
              },
          .exceeds =
              [this, y, n, fourParams](const LsqBox::Point& lo, const LsqBox::Point& hi, double than) {
                const auto range = [&](int j) { return std::array<double, 2>{parameter(lo[j]), parameter(hi[j])}; };
                const CurveRanges ranges = fourParams ? spatial_ranges(range(0), range(1), range(2), range(3))
                                                      : spatial_ranges(range(0), range(0), range(1), range(2));
                return curveBound_.exceeds(ranges, y + 1, n - 1, than);
              }};
}

std::function<void(double*, double)> mismatchSpatialExpansion::spatial_sweep(
    const double* x, const double* y, int n, const std::vector<std::vector<double>>& axes, bool fourParams) {
  // The growth term's sums depend on θ0 (the first axis) and τ alone.
  return screen_sweep(
      x, y, n, axes, fourParams ? SweepModel::TwoSize : SweepModel::OneSize,
      [](double u) { return parameter(u) / (1.0 + parameter(u)); },
      [this, fourParams](const LsqBox::Point& outer, double& h, double& rho, double* alpha, double* beta) {
        const double t0 = parameter(outer[0]);
        const double t1 = fourParams ? parameter(outer[1]) : t0;
        const double migration = parameter(outer[fourParams ? 2 : 1]);
        const double a = t1 + migration + 1.0;
        h = 1.0 / a;
        rho = t1 / a;
        const double rate = (1.0 + migration) / t1;
        sweep_.exps(-rate, 1.0, beta);
        for (int k = 0; k < sweep_.taus(); ++k) {
          const double lateExponent = sweep_.tau(k) * rate;
          const double e = beta[k];
          alpha[k] = (migration + (lateExponent >= 300.0 ? 0.0 : e)) / ((1.0 + migration) * (1.0 + t0));
          beta[k] = e / a;
        }
      });
}

LsqResiduals mismatchSpatialExpansion::spatial_residuals(const double* x, const double* y, int n, bool fourParams) {
  return [this, x, y, n, fourParams, ordered = classes_in_order(x, n)](const LsqBox::Point& u, double* r) {
    set_spatial_coordinates(u, fourParams);
    deviations(x, y, n, spatial_expected(x, n, fourParams),
               [p = point()](int i) { return spatial_expansion_mismatch(i, p); }, r, ordered);
  };
}

SpatialPoint mismatchSpatialExpansion::constant_size_point(const ConstantSizeFit& flat) {
  return {flat.theta, flat.theta, kParameterFloor, kParameterFloor};
}

void mismatchSpatialExpansion::one_size_search(double* x, double* y, int n, int maxIter, double tol) {
  const StartScale start(y, n);
  const StepRule rule{.grow = 4.0, .growDivisor = 0.0, .shrink = 0.5, .limit = 10000.0};
  const auto ssd = [&] { return spatial_ssd(x, y, n, false); };
  const auto setTheta = [this](double v, Move) { theta0 = theta1 = v; };
  const auto setTau = [this](double v, Move) { tau = v; };
  const auto setM = [this](double v, Move) { migration = v; };
  // The middle of the ranges of the random starts.
  theta0 = theta1 = 5.0 * 0.5;
  tau = start.mean * (0.5 + 1.5 * 0.5);
  migration = start.migration * (0.5 + 1.5 * 0.5);
  double stepTheta = 0.95;
  double stepTau = 0.5 + 0.5 * start.mean;
  double stepM = 0.5 + 0.5 * start.migration;
  if (maxIter <= 0 || tol >= 0.95) return;
  int iterations = 0;
  double largest = 0.95;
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

void mismatchSpatialExpansion::two_size_search(double* x, double* y, int n, int maxIter, double tol) {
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
  // The middle of the ranges of the random starts.
  theta1 = 5.0 * 0.5;
  theta0 = 2.0 * 0.5;
  tau = start.mean * (0.5 + 1.5 * 0.5);
  migration = start.migration * (0.5 + 1.5 * 0.5);
  double stepTheta1 = 0.95, stepTau = 0.89, stepM = 1.1, stepTheta0 = 1.0;
  double largest = 0.95;
  int iterations = 0;
  while (iterations < maxIter && largest > tol) {
    double s = ssd();
    const double saved1 = theta1, savedTau = tau, savedM = migration, saved0 = theta0;
    explore_coordinate(stepTheta1, s, saved1, tol, rule, [this] { return theta1; }, setTheta1, ssd);
    explore_coordinate(stepTau, s, savedTau, tol, rule, [this] { return tau; }, setTau, ssd);
    explore_coordinate(stepM, s, savedM, tol, rule, [this] { return migration; }, setM, ssd);
    explore_coordinate(stepTheta0, s, saved0, tol, rule, [this] { return theta0; }, setTheta0, ssd);
    largest = std::max({stepTheta0 / 10.0, stepTheta1, stepTau, stepM / 20.0});
    ++iterations;
  }
}

mismatchSpatialExpansion::NestedFit mismatchSpatialExpansion::one_size_fit(double* x, double* y, int n, int maxIter,
                                                                           double tol, const ConstantSizeFit* known) {
  if (fitted_before(oneSize_.y, y, n)) return oneSize_;
  // The pattern search's end is one start, beside the basins of a screen
  // of the whole box; a replicate of the bootstrap starts from the observed
  // fit instead, beside the basins of its own screen of the whole box.
  std::vector<LsqBox::Point> starts;
  if (replicateFit_) {
    starts.push_back(spatial_coordinates(point(), false));
  } else {
    one_size_search(x, y, n, maxIter, tol);
    starts.push_back(spatial_coordinates(point(), false));
  }
  starts.push_back(long_ago_start(x, y, n, maxIter, replicateFit_ ? kOneSizeReplicateScreen : kFineScreen));
  LsqFit fit = least_squares_fit(x, y, n, maxIter, false, starts);
  // The data tell θ within a few per cent, narrower than the screen's
  // steps, and along the valley at that θ lie basins that no point of the
  // screen shows (a decline: one near τ 18, the other beyond the last
  // class); a screen of M and τ at the fitted θ shows them, and the local
  // fit from its end polishes θ too. A replicate's is screened by its own
  // steps.
  const ScreenSteps& steps = replicateFit_ ? kOneSizeReplicateScreen : kFineScreen;
  LsqBox::Point u =
      slice_minimum(x, y, n, maxIter, false, fit.u, {1, 2}, steps,
                    {migration_axis(steps), tau_axis(start_scale(x, y, n), screen_last_class(y, n), steps)});
  const LsqOutcome valley = leastSquares_.minimise(u, spatial_box(false), n - 1, spatial_residuals(x, y, n, false),
                                                   maxIter);
  if (BoxLeastSquares::clearly_lower(valley.ssd, fit.outcome.ssd, BoxLeastSquares::kRoundingMargin))
    fit = {u, valley};
  set_spatial_coordinates(fit.u, false);
  NestedFit result{.point = point(), .outcome = fit.outcome, .y = {}};
  // A population of constant size: τ = 0, where M does not matter, or
  // M = 0, where τ does not. It is reported as θ, with τ and M at their
  // floor, also when an expansion fits no better.
  const ConstantSizeFit flatFit = known ? *known : constant_size_fit(x, y, n, maxIter);
  const SpatialPoint flat = constant_size_point(flatFit);
  set_point(flat);
  if (result.point.tau <= kParameterFloor || result.point.migration <= kParameterFloor ||
      !fits_better(fit.outcome.ssd, spatial_ssd(x, y, n, false))) {
    result.point = flat;
    result.outcome.converged = flatFit.converged;
  }
  result.y.assign(y, y + n);
  if (!replicateFit_) oneSize_ = result;
  return result;
}

int mismatchSpatialExpansion::hook_jeeves_spatial_exp_3_par(double* x, double* y, const int& n, const int& maxIter,
                                                            const double& tol) {
  // The random starts of the restarts are drawn from the run's stream, which
  // later simulations go on from; the fit does not depend on them.
  for (int k = 0; k < 3 * 3; ++k) next_uniform();
  const NestedFit fit = one_size_fit(x, y, n, maxIter, tol);
  set_point(fit.point);
  lastSsd = spatial_ssd(x, y, n, false);
  notConverged = fit.outcome.converged ? 0 : 1;
  return fit.outcome.converged ? 1 : 0;
}

int mismatchSpatialExpansion::hook_jeeves_spatial_exp_4_par(double* x, double* y, const int& n, const int& maxIter,
                                                            const double& tol) {
  for (int k = 0; k < 10 * 4; ++k) next_uniform();
  // The models this one contains: one deme size (θ0 = θ1), a change of
  // size without migration (M = 0, the sudden curve with θ0 above θ1 as
  // well as below, a decline too) and, in the limit of large θ1 and M, the
  // curve of unbounded growth. Their fits and the end of the pattern search
  // start the fit of the whole box, which so ends no higher than they do;
  // so does the one-size fit with θ0 at its floor, the face where a range
  // expansion from a small population fits, and with θ0 a step of the
  // screen's θ axis below and above the one-size θ: a basin off the
  // one-size fit along θ0, parted by a barrier from the valley that runs
  // down to θ0's floor, can lie between the screen's points, and the fit
  // from θ0 = θ1 can pass over it; so do the fits of θ0 and τ at the
  // one-size θ1 and M and at the θ1 that the identical pairs tell with M at
  // its floor.
  // One fit of constant size serves the nested fits and the choice below.
  const ConstantSizeFit flatFit = constant_size_fit(x, y, n, maxIter);
  const NestedFit oneSize = one_size_fit(x, y, n, maxIter, tol, &flatFit);
  const std::array<double, 3> change = size_change_least_squares(x, y, n, maxIter);
  const SpatialPoint sizeChange{change[0], change[1], kParameterFloor, change[2]};
  two_size_search(x, y, n, maxIter, tol);
  const auto oneSizeWith = [&oneSize](double t0) {
    return spatial_coordinates(
        {std::clamp(t0, kParameterFloor, kParameterCap), oneSize.point.theta1, oneSize.point.migration,
         oneSize.point.tau},
        true);
  };
  const double t0Step = kFourParameterScreen.theta;
  // Most pairs of a decline meet after the change, in demes of θ1, where
  // a pair is identical with chance 1 / (1 + θ1): the share of identical
  // pairs tells θ1 within a per cent or so, finer than any screen's steps.
  const double identical = y[1];
  const double declineTheta1 =
      identical > 0.0 ? std::clamp((1.0 - identical) / identical, kParameterFloor, kParameterCap) : kParameterCap;
  const auto slice = [&](const SpatialPoint& at) {
    const double m = start_scale(x, y, n);
    return slice_minimum(x, y, n, maxIter, true, spatial_coordinates(at, true), {0, 3}, kFineScreen,
                         {theta_axis(m, kFineScreen), tau_axis(m, screen_last_class(y, n), kFineScreen)});
  };
  const std::vector<LsqBox::Point> starts{
      spatial_coordinates(oneSize.point, true), spatial_coordinates(sizeChange, true),
      spatial_coordinates({sizeChange.theta0, kParameterCap, kParameterCap, sizeChange.tau}, true),
      spatial_coordinates(point(), true), oneSizeWith(kParameterFloor), oneSizeWith(oneSize.point.theta0 / t0Step),
      oneSizeWith(oneSize.point.theta0 * t0Step), slice(oneSize.point),
      slice({oneSize.point.theta0, declineTheta1, kParameterFloor, oneSize.point.tau})};
  const LsqFit fit = least_squares_fit(x, y, n, maxIter, true, starts);
  set_spatial_coordinates(fit.u, true);
  const SpatialPoint best = point();
  const double bestSsd = fit.outcome.ssd;
  LsqOutcome outcome = fit.outcome;

  // The simplest description that fits as well: a population of constant
  // size, then the curve of unbounded growth (θ1 and M at their cap), then
  // one deme size.
  const auto ssd_at = [&](const SpatialPoint& p) {
    set_point(p);
    return spatial_ssd(x, y, n, true);
  };
  const SpatialPoint flat = constant_size_point(flatFit);
  SpatialPoint chosen = best;
  if (best.tau <= kParameterFloor || !fits_better(bestSsd, ssd_at(flat))) {
    chosen = flat;
    outcome.converged = flatFit.converged;
  } else if (best.theta1 >= kParameterCap || best.migration >= kParameterCap) {
    // θ1 and M at the cap, θ0 and τ fitted.
    LsqBox box = spatial_box(true);
    box.lo[1] = box.hi[1];
    box.lo[2] = box.hi[2];
    LsqBox::Point u = spatial_coordinates({best.theta0, kParameterCap, kParameterCap, best.tau}, true);
    const LsqOutcome growth = leastSquares_.minimise(u, box, n - 1, spatial_residuals(x, y, n, true), maxIter);
    set_spatial_coordinates(u, true);
    if (!fits_better(bestSsd, growth.ssd)) {
      chosen = point();
      outcome = growth;
    }
  }
  if (chosen.tau > kParameterFloor && chosen.theta1 < kParameterCap &&
      !fits_better(bestSsd, ssd_at(oneSize.point))) {
    chosen = oneSize.point;
    outcome = oneSize.outcome;
  }
  set_point(chosen);
  lastSsd = spatial_ssd(x, y, n, true);
  if (!outcome.converged) report_no_convergence(outcome.iterations, outcome.lastStep);
  return outcome.converged ? 1 : 0;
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
    make_bootstrap_spatial_exp(a.x.data(), a.y.data(), a.e.data(), n, class_capacity(), out, static_cast<int>(P));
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
    result = calc_mismatch(x, y, static_cast<int>(population->mismatch_sample_size()), class_capacity());
  }
  if (population && population->genealogy().holds_nodes()) TNode::clear_hits();
  return result;
}

mismatchSpatialExpansion::BootstrapModel mismatchSpatialExpansion::spatial_bootstrap_model() {
  return {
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
}

void mismatchSpatialExpansion::make_bootstrap_spatial_exp(double* x, double* y, double* e, int& n, int capacity,
                                                          std::ostream& out, int P) {
  if (!run_bootstrap(x, y, e, n, capacity, out, P, spatial_bootstrap_model()))
    print_fit_table(out, x, y, e, n, P, kTableRule, kTableHeading);
}
