#include "simulation/expansion/expdem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iomanip>
#include <new>
#include <ostream>

#include "config/errors.h"
#include "core/plainfile.h"
#include "simulation/expansion/equilibrium_bound.h"
#include "simulation/expansion/lane_memory.h"
#include "simulation/expansion/raggedness.h"
#include "simulation/expansion/wide_lanes.h"

namespace {

const char* const kGlobalResultFile = "glob_res.xl";
const char* const kSuddenTableRule = "-----------------------------------------\n";
const char* const kSuddenTableHeading = "        #Diff     Observed    Model Freq.\n";

}  // namespace

void set_fixed(std::ostream& out, int decimals) {
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.setf(std::ios::showpoint);
  out.setf(std::ios::right, std::ios::adjustfield);
  out.precision(decimals);
}

// ---------------------------------------------------------------- lifetime

ann_missmatch::ann_missmatch(TMismatchSample* population, settings* runSettings)
    : population(population), runSettings(runSettings) {}

ann_missmatch::ann_missmatch() {
  // Only a missing file gets its header line; one that is there (read-only,
  // say) is not opened, since nothing would be written to it.
  if (is_plain_file(kGlobalResultFile)) return;
  traceStream = std::make_unique<PlainOFStream>(kGlobalResultFile, std::ios::app);
  if (traceStream->good()) {
    *traceStream << "Data file\tTau\tC.I. Tau\tTheta1\tC.I. Theta1\tTheta0\tC.I. Theta0\tP-value\tSignif. 5%\tTau (R-H)"
                 << "\tTheta1 (R-H)\tTheta0 (R-H)\n";
    traceStream->flush();
  }
}

ann_missmatch::~ann_missmatch() = default;

void ann_missmatch::init_data(const double& t0, const double& t1, const double& t, const double& r) {
  theta0 = t0;
  theta1 = t1;
  tau = t;
  rateRatio = r;
  effectiveSize = 4000000;
  maxIterations = 2000;
  tolerance = 0.001;
}

// ---------------------------------------------------------------- observed distribution

void ann_missmatch::read_mismatch_pop(double* x, double* y, int& n, std::int64_t& pairs) {
  theta0 = 1.0;
  theta1 = 5.0;
  tau = 3.0;
  rateRatio = 1.0;
  shapeAlpha = -1.0;
  model = 2;
  numSites = 400;
  numSites2 = 0;

  std::span<const int> counts;
  int last = 0;
  if (population) {
    counts = population->mismatch_counts();
    last = population->mismatch_last_class() > 0 ? population->mismatch_last_class()
                                                 : population->mismatch_max_distance();
  }
  // Classes beyond the sample's array hold no pair.
  auto count = [&counts](int g) { return g >= 0 && g < static_cast<int>(counts.size()) ? counts[g] : 0; };
  last = std::clamp(last, 0, maxClasses - 1);
  while (last > 0 && count(last) == 0) --last;

  std::int64_t total = 0;
  for (int g = 0; g <= last; ++g) {
    x[g + 1] = g;
    y[g + 1] = count(g);
    total += count(g);
  }
  n = classBound = last + 2;
  pairs = total;
  numPairs = static_cast<int>(total);
  sampleSizeFromPairs = static_cast<int>((1.0 + std::sqrt(8.0 * static_cast<double>(total) + 1.0)) * 0.5);
  for (int k = n; k < maxClasses; ++k) {
    x[k] = k - 1;
    y[k] = 0.0;
  }
}

bool ann_missmatch::allocate_class_arrays(ClassArrays& a) {
  try {
    const auto size = static_cast<std::size_t>(maxClasses + 10);
    a.x.assign(size, 0.0);
    a.y.assign(size, 0.0);
    a.e.assign(size, 0.0);
  } catch (const std::bad_alloc&) {
    if (_AOS_) *_AOS_ << "Unable to allocate enough memory for covar and alpha matrices\n" << "exiting\n";
    failed = 1;
    mark_fit_not_available();
    return false;
  }
  return true;
}

bool ann_missmatch::read_observed(ClassArrays& a, int& n, std::int64_t& pairs, const char* where,
                                  std::ostream& out) {
  read_mismatch_pop(a.x.data(), a.y.data(), n, pairs);
  if (pairs <= 0) {
    // Every pair differs at maxClasses sites or more: no class of the fit
    // holds a pair, so the shares would divide by zero.
    if (_AOS_)
      *_AOS_ << "\tMismatch distribution of sample \"" << popName.view() << "\": no pair of gene copies differs at fewer than "
             << maxClasses << " sites; the expansion model is not fitted\n";
    E.error(WARNING, where, 166);
    if (out.good())
      out << "\nNo pair of gene copies differs at fewer than " << maxClasses
          << " sites: the expansion model is not fitted (results N.A.)\n";
    failed = 1;
    mark_fit_not_available();
    return false;
  }
  for (int k = 0; k <= n; ++k) a.y[k] /= static_cast<double>(pairs);
  return true;
}

void ann_missmatch::mark_fit_not_available() {
  theta0 = theta1 = tau = kNotAvailable;
  observedSsd = observedRaggedness = kNotAvailable;
  fitResults.fill(kNotAvailable);
}

void ann_missmatch::report_no_convergence(int steps, double largest) {
  if (_AOS_ && _AOS_->good()) *_AOS_ << "\t\tno convergence after " << steps << " steps (#=" << largest << ")\n";
  notConverged = 1;
}

// ---------------------------------------------------------------- the model

bool ann_missmatch::apply_rh_guards() {
  if (theta0 <= 0.0) theta0 = 1e-7;
  if (tau <= 0.0) {
    tau = 1e-7;
    if (theta0 > theta1) theta1 = theta0;
    return true;
  }
  if (theta0 > theta1) {
    theta1 = theta0;
    return true;
  }
  return false;
}

double ann_missmatch::f_i_exp(const int& i) {
  if (apply_rh_guards()) return equilibrium_mismatch(i, theta0);
  return sudden_expansion_mismatch(i, theta0, theta1, tau);
}

void ann_missmatch::expected_classes(const double* x, double* e, int n) {
  if (n < 2) return;
  // f_i_exp class by class: the guards act at the first class alone.
  const bool firstIsEquilibrium = apply_rh_guards();
  int last = 0;
  for (int k = 1; k < n; ++k) last = std::max(last, static_cast<int>(x[k]));
  std::vector<double> shares(static_cast<std::size_t>(last) + 1);
  sudden_expansion_mismatches(last + 1, theta0, theta1, tau, shares.data());
  for (int k = 1; k < n; ++k) {
    const int i = static_cast<int>(x[k]);
    e[k] = k == 1 && firstIsEquilibrium ? equilibrium_mismatch(i, theta0) : shares[static_cast<std::size_t>(i)];
  }
}

double* ann_missmatch::expected_buffer(int count) {
  if (expected_.size() < static_cast<std::size_t>(count)) expected_.resize(static_cast<std::size_t>(count));
  return expected_.data();
}

// The expectation of every fitted class at once: the same as f_i_exp class
// by class, with the point's powers computed once. The guards act at the
// first class only, as they leave the point on the model's domain.
const double* ann_missmatch::rh_expected(const double* x, int n) {
  const bool firstIsEquilibrium = apply_rh_guards();
  const int count = n - 1;
  double* expected = expected_buffer(count);
  suddenCurve_.evaluate(theta0, theta1, tau, count, expected);
  const int first = static_cast<int>(x[1]);
  if (firstIsEquilibrium && first >= 0 && first < count) expected[first] = equilibrium_mismatch(first, theta0);
  return expected;
}

double ann_missmatch::rh_ssd(const double* x, const double* y, int n) {
  if (n < 2) return 0.0;
  return squared_deviations(x, y, n, rh_expected(x, n),
                            [this](int i) { return sudden_expansion_mismatch(i, theta0, theta1, tau); });
}

void ann_missmatch::rh_residuals(const double* x, const double* y, int n, double* r, bool ordered) {
  if (n < 2) return;
  deviations(x, y, n, rh_expected(x, n), [this](int i) { return sudden_expansion_mismatch(i, theta0, theta1, tau); },
             r, ordered);
}

bool ann_missmatch::classes_in_order(const double* x, int n) {
  for (int k = 1; k < n; ++k)
    if (x[k] != k - 1) return false;
  return true;
}

void ann_missmatch::ordered_deviations(const double* y, int n, const double* expected, double* r) {
  const auto count = static_cast<std::size_t>(std::max(n - 1, 0));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Quad e, o;
    load_lanes(e, expected + i);
    load_lanes(o, y + i + 1);
    store_lanes(r + i, e - o);
  }
  for (; i < count; ++i) r[i] = expected[i] - y[i + 1];
}

int ann_missmatch::screen_last_class(const double* y, int n) const {
  if (!replicateFit_) return n - 2;
  int k = n - 1;
  while (k > 1 && !(y[k] > 0.0)) --k;
  return k - 1;
}

double ann_missmatch::start_scale(const double* x, const double* y, int n) {
  double mean = 0.0;
  for (int k = 1; k < n; ++k) mean += x[k] * y[k];
  return std::max(mean, kSmallestScale);
}

double ann_missmatch::f_SRod_Harp(double* x, double* y, int n) { return rh_ssd(x, y, n); }

double ann_missmatch::calc_mean_mssm(const double* x, const double* y, int n) const {
  return mismatch_mean(x, y, n);
}

double ann_missmatch::compute_raggedness_index(const double* /*x*/, const double* y, int n) const {
  return raggedness_index(y, n);
}

int ann_missmatch::conj_grad(const double* x, const double* y, int n, int m, double tol) const {
  if (!x || !y) return 0;
  return static_cast<int>(x[0] + y[0] + n + m + tol);
}

// ---------------------------------------------------------------- the search

ann_missmatch::SearchOutcome ann_missmatch::pattern_search(const std::function<double()>& ssd,
                                                          std::array<double, 3> steps, const StepRule& rule,
                                                          int maxIter, double tol) {
  double& stepTheta1 = steps[0];
  double& stepTheta0 = steps[1];
  double& stepTau = steps[2];
  double largest = 1.000001;
  const auto setTheta1 = [this](double v, Move m) {
    theta1 = v;
    if (m == Move::Down && theta0 > theta1) theta0 = theta1;
  };
  const auto setTheta0 = [this](double v, Move m) {
    theta0 = v;
    if (m == Move::Up && theta0 > theta1) theta1 = theta0;
  };
  const auto setTau = [this](double v, Move) { tau = v; };

  int completed = 0;
  bool aborted = false;
  for (int k = 0;; ++k) {
    double s = ssd();
    const double saved1 = theta1;
    const double saved0 = theta0;
    const double savedTau = tau;
    aborted = !explore_coordinate(stepTheta1, s, saved1, tol, rule, [this] { return theta1; }, setTheta1, ssd) ||
              !explore_coordinate(stepTheta0, s, saved0, tol, rule, [this] { return theta0; }, setTheta0, ssd) ||
              !explore_coordinate(stepTau, s, savedTau, tol, rule, [this] { return tau; }, setTau, ssd);
    if (aborted) break;
    largest = std::max({stepTau, stepTheta0, stepTheta1 / (1.0 + theta1)});
    completed = k + 1;
    if (k + 1 >= maxIter || largest <= tol) break;
  }
  return {.converged = !aborted && largest <= tol, .steps = completed, .largest = largest, .ssd = ssd()};
}

void ann_missmatch::moment_start(const double* x, const double* y, int n) {
  double w = 0.0, m = 0.0, m2 = 0.0;
  for (int k = 1; k < n; ++k) {
    w += y[k];
    m += x[k] * y[k];
    m2 += x[k] * x[k] * y[k];
  }
  if (w > 0.0) {
    m /= w;
    m2 /= w;
  }
  const double v = m2 - m * m;
  theta0 = v > m ? std::sqrt(v - m) : kParameterFloor;
  tau = std::max(m - (v > m ? theta0 : 0.0), kParameterFloor);
  theta1 = std::max(kMomentTheta1, theta0);
}

double ann_missmatch::coordinate(double v) {
  return std::log(std::clamp(v, kParameterFloor, kParameterCap) + kCoordinateShift);
}

double ann_missmatch::parameter(double u) { return parameter_from_exp(std::exp(u)); }

double ann_missmatch::parameter_from_exp(double e) {
  return std::clamp(e - kCoordinateShift, kParameterFloor, kParameterCap);
}

LsqBox ann_missmatch::sudden_box() {
  const double lo = coordinate(kParameterFloor), hi = coordinate(kParameterCap);
  // θ1 - θ0 may be 0: the ridge of constant size.
  return {.dims = 3, .lo = {lo, std::log(kCoordinateShift), lo, 0.0}, .hi = {hi, hi, hi, 0.0}};
}

LsqBox::Point ann_missmatch::sudden_coordinates(double t0, double t1, double t) {
  t1 = std::clamp(t1, kParameterFloor, kParameterCap);
  t0 = std::clamp(t0, kParameterFloor, t1);
  return {coordinate(t0), std::log(t1 - t0 + kCoordinateShift), coordinate(t), 0.0};
}

double ann_missmatch::gap_of(double u) {
  return memo_(4, u, [](double e) { return std::max(e - kCoordinateShift, 0.0); });
}

void ann_missmatch::set_sudden_coordinates(const LsqBox::Point& u) {
  theta0 = parameter_of(0, u[0]);
  theta1 = std::min(theta0 + gap_of(u[1]), kParameterCap);
  tau = parameter_of(2, u[2]);
}

std::vector<double> ann_missmatch::screen_axis(std::vector<double> values) {
  for (double& v : values) v = coordinate(v);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

namespace {

// lo, lo f, lo f², ... up to hi (both within the box).
void add_geometric(std::vector<double>& values, double lo, double hi, double factor) {
  for (double v = lo; v <= hi * (1.0 + 1e-12); v *= factor) values.push_back(v);
}

}  // namespace

double ann_missmatch::tau_reach(double m, int lastClass) { return std::max(2.0 * lastClass + 10.0, 4.0 * m); }

std::vector<double> ann_missmatch::tau_axis(double m, int lastClass, const ScreenSteps& steps) {
  // Beyond the last class only the cap.
  const double reach = tau_reach(m, lastClass);
  std::vector<double> values{kParameterFloor, kParameterCap};
  if (steps.tauSpread <= 0.0) {
    add_geometric(values, kTauLow, reach, steps.tau);
    return screen_axis(values);
  }
  // The weights of the classes spread over about sqrt(tau) of them: where
  // that is less than the factor's step, the curve's valleys in tau are
  // that narrow.
  for (double v = kTauLow; v <= reach * (1.0 + 1e-12); v += std::min(v * (steps.tau - 1.0), steps.tauSpread * std::sqrt(v)))
    values.push_back(v);
  return screen_axis(values);
}

std::vector<double> ann_missmatch::theta_axis(double m, const ScreenSteps& steps) {
  std::vector<double> values{kParameterFloor, kParameterCap};
  if (steps.thetaReach > 0.0) {
    add_geometric(values, std::max(m / steps.thetaReach, kParameterFloor),
                  std::min(m * steps.thetaReach, kParameterCap), steps.theta);
    return screen_axis(values);
  }
  // The whole box in even steps of the coordinate from the mean's: below
  // about kCoordinateShift a factor in theta is a shorter step.
  const double lo = coordinate(kParameterFloor), hi = coordinate(kParameterCap), step = std::log(steps.theta);
  std::vector<double> u{lo, hi};
  for (double v = coordinate(m); v < hi; v += step) u.push_back(v);
  for (double v = coordinate(m) - step; v > lo; v -= step) u.push_back(v);
  std::sort(u.begin(), u.end());
  u.erase(std::unique(u.begin(), u.end()), u.end());
  return u;
}

std::vector<double> ann_missmatch::migration_axis(const ScreenSteps& steps) {
  std::vector<double> values{kParameterFloor, kParameterCap};
  add_geometric(values, 1e-3, 1e4, steps.migration);
  return screen_axis(values);
}

BoxLeastSquares::Screen ann_missmatch::screen_of(const ScreenSteps& steps, std::vector<std::vector<double>> axes) {
  return {.axes = std::move(axes),
          .sweep = {},
          .basinMargin = steps.basinMargin,
          .maxBasins = steps.maxBasins,
          .hops = steps.hops,
          .zooms = steps.zooms,
          .alongAxes = steps.alongAxes};
}

std::function<void(double*, double)> ann_missmatch::screen_sweep(const double* x, const double* y, int n,
                                                                 const std::vector<std::vector<double>>& axes,
                                                                 SweepModel model, std::function<double(double)> fixed,
                                                                 SweepPoint point, SweepBound bound) {
  for (int k = 1; k < n; ++k)
    if (x[k] != k - 1) return {};
  return [this, y, n, &axes, model, fixed = std::move(fixed), point = std::move(point),
          bound = std::move(bound)](double* sums, double reach) {
    const int d = static_cast<int>(axes.size());
    std::vector<double> taus;
    for (double u : axes[static_cast<std::size_t>(d - 1)]) taus.push_back(parameter(u));
    sweep_.set_taus(taus, y + 1, n - 1);
    sweep_.set_reach(reach);
    const std::size_t t = taus.size();
    // The outer points in the grid's order, the first axis slowest.
    std::size_t outerCount = 1;
    for (int j = 0; j < d - 1; ++j) outerCount *= axes[static_cast<std::size_t>(j)].size();
    const std::size_t perFirst = outerCount / axes[0].size();
    // The point of the other axes of outer index o.
    const auto outer_of = [&](std::size_t o) {
      LsqBox::Point outer{};
      for (int j = d - 2; j >= 0; --j) {
        const std::vector<double>& axis = axes[static_cast<std::size_t>(j)];
        outer[static_cast<std::size_t>(j)] = axis[o % axis.size()];
        o /= axis.size();
      }
      return outer;
    };
    // A row beyond the reach by its bound (taken with a margin for the
    // sums' rounding): every sum there may be left at any value above it.
    const auto beyond = [&](std::size_t o, const std::array<double, 2>& range) {
      if (!(first_class_bound(range, y[1], kSweepBoundMargin) > sweep_.cut())) return false;
      std::fill(sums + o * t, sums + (o + 1) * t, std::numeric_limits<double>::infinity());
      return true;
    };
    if (!replicateFit_) {
      // The screen of an observed sample is not repeated: its model side
      // goes straight into the sums, never into a kept table it would
      // have to allocate and fill.
      // Past the last τ α and β stay 0.
      const std::size_t lanes = static_cast<std::size_t>(sweep_.lanes());
      std::vector<double> alpha(lanes), beta(lanes);
      std::size_t ratioOf = outerCount;  // the first-axis point whose ratio is set
      for (std::size_t o = 0; o < outerCount; ++o) {
        const LsqBox::Point outer = outer_of(o);
        if (bound && beyond(o, bound(outer))) continue;
        if (o / perFirst != ratioOf) sweep_.set_fixed_ratio(fixed(outer[0]));
        ratioOf = o / perFirst;
        double h = 0.0, rho = 0.0;
        point(outer, h, rho, alpha.data(), beta.data());
        sweep_.sums(h, rho, alpha.data(), beta.data(), sums + o * t);
      }
      return;
    }
    const std::size_t lanes = static_cast<std::size_t>(sweep_.lanes());
    const auto same = [&](const SweepMemo& e) { return e.valid && e.model == model && e.axes == axes; };
    auto found = std::find_if(sweepMemos_.begin(), sweepMemos_.end(), same);
    SweepMemo& memo = found != sweepMemos_.end() ? *found : sweepMemos_[nextSweepMemo_];
    if (found == sweepMemos_.end()) {
      nextSweepMemo_ = (nextSweepMemo_ + 1) % kSweepMemos;
      memo.valid = false;
      memo.model = model;
      memo.axes = axes;
      memo.h.resize(outerCount);
      memo.rho.resize(outerCount);
      // A row of lanes per outer point, past the last τ 0 (the rest is
      // written by point()).
      memo.alpha.resize(outerCount * lanes);
      memo.beta.resize(outerCount * lanes);
      memo.ratios.resize(axes[0].size());
      memo.ranges.clear();
      for (std::size_t o = 0; o < outerCount; ++o) {
        const LsqBox::Point outer = outer_of(o);
        if (o % perFirst == 0) memo.ratios[o / perFirst] = fixed(outer[0]);
        double* rowAlpha = memo.alpha.data() + o * lanes;
        double* rowBeta = memo.beta.data() + o * lanes;
        point(outer, memo.h[o], memo.rho[o], rowAlpha, rowBeta);
        std::fill(rowAlpha + t, rowAlpha + lanes, 0.0);
        std::fill(rowBeta + t, rowBeta + lanes, 0.0);
      }
      memo.valid = true;
    }
    // The ranges of the first screen bounded over these axes.
    if (bound && memo.ranges.size() != outerCount) {
      memo.ranges.resize(outerCount);
      for (std::size_t o = 0; o < outerCount; ++o) memo.ranges[o] = bound(outer_of(o));
    }
    std::size_t ratioOf = outerCount;
    for (std::size_t o = 0; o < outerCount; ++o) {
      if (bound && beyond(o, memo.ranges[o])) continue;
      if (o / perFirst != ratioOf) sweep_.set_fixed_ratio(memo.ratios[o / perFirst]);
      ratioOf = o / perFirst;
      sweep_.sums(memo.h[o], memo.rho[o], memo.alpha.data() + o * lanes, memo.beta.data() + o * lanes, sums + o * t);
    }
  };
}

ann_missmatch::ConstantSizeFit ann_missmatch::constant_size_fit(const double* x, const double* y, int n,
                                                                 int maxIter) {
  const double m = start_scale(x, y, n);
  const LsqBox box{.dims = 1, .lo = {coordinate(kParameterFloor)}, .hi = {coordinate(kParameterCap)}};
  const bool ordered = classes_in_order(x, n);
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
    double* expected = expected_buffer(n - 1);
    const double theta = parameter(u[0]);
    equilibrium_mismatch_row(theta, n - 1, expected);
    deviations(x, y, n, expected, [theta](int i) { return equilibrium_mismatch(i, theta); }, r, ordered);
  };
  const LsqFit fit =
      leastSquares_.global_minimum(box, n - 1, residuals, {.axes = {theta_axis(m, kFineScreen)}}, {}, maxIter);
  return {.theta = parameter(fit.u[0]), .ssd = fit.outcome.ssd, .converged = fit.outcome.converged};
}

bool ann_missmatch::constant_size_worse(const double* x, const double* y, int n, double ssd) {
  if (n < 2) return false;
  std::vector<int> classes(static_cast<std::size_t>(n - 1));
  for (int k = 1; k < n; ++k) classes[static_cast<std::size_t>(k - 1)] = static_cast<int>(x[k]);
  // fits_better(ssd, s) holds for every s above this.
  const double than = (ssd + kSimplerFloor) / (1.0 - kSimplerMargin);
  return equilibrium_misfit_exceeds(classes.data(), y + 1, n - 1, than, kParameterFloor, kParameterCap,
                                    kConstantSizeBoundBudget);
}

const std::vector<std::vector<double>>& ann_missmatch::sudden_axes(double anchor, double m, int lastClass,
                                                                   const ScreenSteps& steps) {
  const double reach = tau_reach(m, lastClass);
  for (const AxesMemo& e : axesMemos_)
    if (e.steps == &steps && e.anchor == anchor && e.reach == reach) return e.axes;
  AxesMemo& e = axesMemos_[nextAxesMemo_];
  nextAxesMemo_ = (nextAxesMemo_ + 1) % axesMemos_.size();
  std::vector<double> thetas = theta_axis(anchor, steps);
  std::vector<double> gaps;  // θ1 - θ0
  for (double u : thetas) gaps.push_back(std::log(parameter(u) - kParameterFloor + kCoordinateShift));
  e.axes = {std::move(thetas), std::move(gaps), tau_axis(m, lastClass, steps)};
  e.steps = &steps;
  e.anchor = anchor;
  e.reach = reach;
  return e.axes;
}

void ann_missmatch::sudden_sweep_point(double theta0, double theta1, double& h, double& rho, double* alpha,
                                       double* beta) {
  // e^-τ (θ1 + 1) / θ1 = e^-τ e^-τ / θ1: the second factor goes into α and β.
  h = 1.0 / (theta1 + 1.0);
  rho = theta1 / (theta1 + 1.0);
  sweep_.exps(-1.0 / theta1, 1.0 / (theta0 + 1.0), alpha, h, beta);
}

LsqOutcome ann_missmatch::sudden_least_squares(double* x, double* y, int n, int maxIter, double /*tol*/,
                                               const ConstantSizeFit* known) {
  // The least-squares fit starts from the point it is given (a replicate's
  // from the observed fit), the moment estimates and the basins of a screen
  // of the whole box; a pattern search's end, which stops wherever its
  // steps shrink, adds no basin that the screen misses.
  // A replicate of the bootstrap starts from the observed fit and the
  // basins of its own screen of the whole box alone.
  std::vector<LsqBox::Point> starts{sudden_coordinates(theta0, theta1, tau)};
  if (!replicateFit_) {
    moment_start(x, y, n);
    starts.push_back(sudden_coordinates(theta0, theta1, tau));
  }
  const bool ordered = classes_in_order(x, n);
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
    set_sudden_coordinates(u);
    rh_residuals(x, y, n, r, ordered);
  };
  // A replicate of the bootstrap screens from its mean moved to the
  // nearest of kAnchorsPerStep points per step of the θ axis (a lattice of
  // the coordinate) and with its τ axis beyond the observed classes, those
  // the fit runs over: the replicates then share a few screens, whose
  // model side is computed once, over the same box in the same steps.
  const double m = start_scale(x, y, n);
  const ScreenSteps& steps = replicateFit_ ? kSuddenReplicateScreen : kFineScreen;
  const double q = std::log(steps.theta) / kAnchorsPerStep;
  const double lattice = std::round(coordinate(m) / q);
  // The grid over the box from `anchor` in `grid`, in place: its sweep
  // reads its axes where they stand.
  const auto sudden_grid = [&](BoxLeastSquares::Screen& grid, double anchor) {
    grid = screen_of(steps, sudden_axes(anchor, m, replicateFit_ ? n - 2 : screen_last_class(y, n), steps));
    grid.sweep = screen_sweep(
        x, y, n, grid.axes, SweepModel::Sudden, [](double u) { return parameter(u) / (parameter(u) + 1.0); },
        [this](const LsqBox::Point& outer, double& h, double& rho, double* alpha, double* beta) {
          const double t0 = parameter_of(0, outer[0]);
          sudden_sweep_point(t0, std::min(t0 + gap_of(outer[1]), kParameterCap), h, rho, alpha, beta);
        },
        // Class 0, whatever τ.
        [this](const LsqBox::Point& outer) {
          const double t0 = parameter_of(0, outer[0]);
          return sudden_first_class_range(t0, std::min(t0 + gap_of(outer[1]), kParameterCap));
        });
  };
  BoxLeastSquares::Screen screen;
  sudden_grid(screen, replicateFit_ ? parameter(lattice * q) : m);
  if (replicateFit_) {
    // The coarse grid of a replicate sees no basin that falls between its
    // points in θ0 and θ1 alike: a second grid half a step of θ away (on
    // the same lattice, so that its model side is kept too) adds its
    // lowest basins.
    screen.offsetGrids.resize(1);
    sudden_grid(screen.offsetGrids[0], parameter((lattice + kAnchorsPerStep / 2.0) * q));
    screen.offsetGrids[0].maxBasins = kOffsetGridBasins;
  }
  // The point of the curve at u, the guards applied as f_i_exp applies them.
  const auto curve_point = [this](const LsqBox::Point& u) {
    set_sudden_coordinates(u);
    const bool equilibriumFirst = apply_rh_guards();
    return SuddenExpansionCurve::Point{theta0, theta1, tau, equilibriumFirst};
  };
  // Classes in order: a point only compared with a lower one stops
  // summing once it reaches it.
  LsqBoundedSum bounded;
  LsqBoundedSums boundedMany;
  if (ordered) {
    bounded = [&](const LsqBox::Point& u, double bound, double* r) {
      const SuddenExpansionCurve::Point p = curve_point(u);
      return suddenCurve_.bounded_sum(p.theta0, p.theta1, p.tau, n - 1, p.equilibriumFirst, y + 1, bound, r);
    };
    boundedMany = [&](const LsqBox::Point* u, int count, double bound, double* sums) {
      curvePoints_.resize(static_cast<std::size_t>(count));
      for (std::size_t k = 0; k < curvePoints_.size(); ++k) curvePoints_[k] = curve_point(u[k]);
      suddenCurve_.bounded_sums(count, curvePoints_.data(), n - 1, y + 1, bound, sums);
    };
  }
  // Classes in order: the curve's range over a region of the box bounds
  // its sums there.
  if (ordered)
    screen.exceeds = [this, y, n](const LsqBox::Point& lo, const LsqBox::Point& hi, double than) {
      const std::array<double, 2> t0 = {parameter(lo[0]), parameter(hi[0])};
      const std::array<double, 2> t1 = {std::min(t0[0] + gap_of(lo[1]), kParameterCap),
                                        std::min(t0[1] + gap_of(hi[1]), kParameterCap)};
      return curveBound_.exceeds(sudden_ranges(t0, t1, {parameter(lo[2]), parameter(hi[2])}), y + 1, n - 1, than);
    };
  LsqFit fit = leastSquares_.global_minimum(sudden_box(), n - 1, residuals, screen, starts, maxIter,
                                            sudden_derivatives(x, n, false), bounded, boundedMany);
  if (!replicateFit_) {
    // The data tell θ1 within a per cent or so, finer than the screen's
    // steps; at the fitted θ1 a screen of θ1 - θ0 and τ shows a mild
    // growth beside the ridge of constant size, whose valley the screen of
    // θ0 and the gap crosses between its points.
    set_sudden_coordinates(fit.u);
    const double t1 = theta1;
    const auto point_of = [t1, this](const LsqBox::Point& v) {
      return sudden_coordinates(std::max(t1 - gap_of(v[0]), kParameterFloor), t1, parameter(v[1]));
    };
    const LsqBox whole = sudden_box();
    const LsqBox box{.dims = 2, .lo = {whole.lo[1], whole.lo[2]}, .hi = {whole.hi[1], whole.hi[2]}};
    const LsqResiduals slice = [&](const LsqBox::Point& v, double* r) { residuals(point_of(v), r); };
    BoxLeastSquares::Screen sliceScreen =
        screen_of(kFineScreen, {theta_axis(m, kFineScreen), tau_axis(m, screen_last_class(y, n), kFineScreen)});
    // θ0 and θ1 of a row of the grid (τ, the last axis, left out).
    const auto sizes_of = [&](double gap) {
      set_sudden_coordinates(point_of({gap, 0.0, 0.0, 0.0}));
      return std::array<double, 2>{theta0, theta1};
    };
    // The grid's rows share their terms as the whole box's do.
    sliceScreen.sweep = screen_sweep(
        x, y, n, sliceScreen.axes, SweepModel::Sudden,
        [&](double gap) {
          const double t0 = sizes_of(gap)[0];
          return t0 / (t0 + 1.0);
        },
        [&](const LsqBox::Point& outer, double& h, double& rho, double* alpha, double* beta) {
          const std::array<double, 2> t = sizes_of(outer[0]);
          sudden_sweep_point(t[0], t[1], h, rho, alpha, beta);
        },
        [&](const LsqBox::Point& outer) {
          const std::array<double, 2> t = sizes_of(outer[0]);
          return sudden_first_class_range(t[0], t[1]);
        });
    LsqBoundedSum sliceBounded;
    if (ordered) {
      sliceBounded = [&](const LsqBox::Point& v, double bound, double* r) { return bounded(point_of(v), bound, r); };
      // θ0 falls as the gap grows, θ1 held.
      sliceScreen.exceeds = [&](const LsqBox::Point& lo, const LsqBox::Point& hi, double than) {
        const std::array<double, 2> wide = sizes_of(hi[0]), narrow = sizes_of(lo[0]);
        return curveBound_.exceeds(sudden_ranges({wide[0], narrow[0]}, {std::min(wide[1], narrow[1]), std::max(wide[1], narrow[1])},
                                                 {parameter(lo[1]), parameter(hi[1])}),
                                   y + 1, n - 1, than);
      };
    }
    const LsqFit end = leastSquares_.global_minimum(box, n - 1, slice, sliceScreen, {}, maxIter, {}, sliceBounded);
    LsqBox::Point u = point_of(end.u);
    const LsqOutcome polished =
        leastSquares_.minimise(u, sudden_box(), n - 1, residuals, maxIter, sudden_derivatives(x, n, false));
    if (BoxLeastSquares::clearly_lower(polished.ssd, fit.outcome.ssd, BoxLeastSquares::kRoundingMargin))
      fit = {u, polished};
  }
  set_sudden_coordinates(fit.u);
  LsqOutcome outcome = fit.outcome;
  // A population of constant size: θ0 = θ1, where τ does not matter, or
  // τ = 0, where θ1 does not. It is reported as τ at its floor and
  // θ0 = θ1, also when an expansion fits no better. Its fit is needed only
  // where a bound over θ does not already show every constant size worse.
  if (!known && theta1 > theta0 && tau > kParameterFloor && constant_size_worse(x, y, n, fit.outcome.ssd))
    return outcome;
  const ConstantSizeFit flat = known ? *known : constant_size_fit(x, y, n, maxIter);
  if (theta1 <= theta0 || tau <= kParameterFloor || !fits_better(fit.outcome.ssd, flat.ssd)) {
    theta0 = theta1 = flat.theta;
    tau = kParameterFloor;
    outcome.converged = flat.converged;
  }
  return outcome;
}

void ann_missmatch::set_size_change_coordinates(const LsqBox::Point& u) {
  theta0 = parameter_of(0, u[0]);
  theta1 = parameter_of(1, u[1]);
  tau = parameter_of(2, u[2]);
}

std::array<double, 3> ann_missmatch::size_change_least_squares(const double* x, const double* y, int n, int maxIter) {
  const bool ordered = classes_in_order(x, n);
  const auto single = [this](int i) { return sudden_expansion_mismatch(i, theta0, theta1, tau); };
  const LsqResiduals residuals = [&](const LsqBox::Point& u, double* r) {
    set_size_change_coordinates(u);
    double* expected = expected_buffer(n - 1);
    suddenCurve_.evaluate(theta0, theta1, tau, n - 1, expected);
    deviations(x, y, n, expected, single, r, ordered);
  };
  const double m = start_scale(x, y, n);
  const std::vector<double> thetas = theta_axis(m, kFineScreen);
  BoxLeastSquares::Screen screen =
      screen_of(kFineScreen, {thetas, thetas, tau_axis(m, screen_last_class(y, n), kFineScreen)});
  screen.sweep = screen_sweep(
      x, y, n, screen.axes, SweepModel::SizeChange, [](double u) { return parameter(u) / (parameter(u) + 1.0); },
      [this](const LsqBox::Point& outer, double& h, double& rho, double* alpha, double* beta) {
        sudden_sweep_point(parameter_of(0, outer[0]), parameter_of(1, outer[1]), h, rho, alpha, beta);
      },
      [this](const LsqBox::Point& outer) {
        return sudden_first_class_range(parameter_of(0, outer[0]), parameter_of(1, outer[1]));
      });
  LsqBoundedSum bounded;
  LsqBoundedSums boundedMany;
  if (ordered) {
    bounded = [&](const LsqBox::Point& u, double bound, double* r) {
      set_size_change_coordinates(u);
      return suddenCurve_.bounded_sum(theta0, theta1, tau, n - 1, false, y + 1, bound, r);
    };
    boundedMany = [&](const LsqBox::Point* u, int count, double bound, double* sums) {
      curvePoints_.resize(static_cast<std::size_t>(count));
      for (std::size_t k = 0; k < curvePoints_.size(); ++k) {
        set_size_change_coordinates(u[k]);
        curvePoints_[k] = {theta0, theta1, tau, false};
      }
      suddenCurve_.bounded_sums(count, curvePoints_.data(), n - 1, y + 1, bound, sums);
    };
    screen.exceeds = [this, y, n](const LsqBox::Point& lo, const LsqBox::Point& hi, double than) {
      const auto range = [&](int j) { return std::array<double, 2>{parameter(lo[j]), parameter(hi[j])}; };
      return curveBound_.exceeds(sudden_ranges(range(0), range(1), range(2)), y + 1, n - 1, than);
    };
  }
  LsqBox box = sudden_box();
  box.lo[1] = coordinate(kParameterFloor);
  const LsqFit fit = leastSquares_.global_minimum(box, n - 1, residuals, screen, {}, maxIter,
                                                  sudden_derivatives(x, n, true), bounded, boundedMany);
  set_size_change_coordinates(fit.u);
  return {theta0, theta1, tau};
}

namespace {

// The sudden fit's Jacobian and the six sums of its residuals' curvature
// (θ0θ0, θ0θ1, θ0τ, θ1θ1, θ1τ, ττ) in its coordinates, from the shares'
// derivatives in the parameters; s = e^u, each parameter's derivative in
// its coordinate, free1 0 where θ1 is held at its cap, and carry 1 where
// the second coordinate is θ1 - θ0 (θ1 moves with θ0), 0 where it is θ1.
struct SuddenChain {
  const double *d0, *d1, *dt, *d00, *d01, *d0t, *d11, *d1t, *dtt, *r;
  double *j0, *j1, *j2;
  std::size_t c;
  double s0, s1, s2, free1, carry;
};

// Classes i .. (as many as V holds): their Jacobian, their terms of the
// curvature sums added to `sums` class after class, and in `finite` a
// value that stays 0 while the Jacobian is finite.
template <class V>
[[gnu::always_inline]] inline void sudden_chain(const SuddenChain& in, std::size_t i, double (&sums)[6], V& finite) {
  const double s0 = in.s0, s1 = in.s1, s2 = in.s2, free1 = in.free1, carry = in.carry;
  V d0, d1, dt, d00, d01, d0t, d11, d1t, dtt, r;
  load_lanes(d0, in.d0 + i);
  load_lanes(d1, in.d1 + i);
  load_lanes(dt, in.dt + i);
  load_lanes(d00, in.d00 + i);
  load_lanes(d01, in.d01 + i);
  load_lanes(d0t, in.d0t + i);
  load_lanes(d11, in.d11 + i);
  load_lanes(d1t, in.d1t + i);
  load_lanes(dtt, in.dtt + i);
  load_lanes(r, in.r + i);
  d1 = free1 * d1;
  d01 = free1 * d01;
  d11 = free1 * d11;
  d1t = free1 * d1t;
  const V j0 = s0 * (d0 + carry * d1), j1 = s1 * d1, j2 = s2 * dt;
  store_lanes(in.j0 + i, j0);
  store_lanes(in.j1 + i, j1);
  store_lanes(in.j2 + i, j2);
  finite += (j0 - j0) + (j1 - j1) + (j2 - j2);
  add_lanes(sums[0], r * (s0 * s0 * (d00 + 2.0 * carry * d01 + carry * d11) + s0 * (d0 + carry * d1)));
  add_lanes(sums[1], r * s0 * s1 * (d01 + carry * d11));
  add_lanes(sums[2], r * s0 * s2 * (d0t + carry * d1t));
  add_lanes(sums[3], r * (s1 * s1 * d11 + s1 * d1));
  add_lanes(sums[4], r * s1 * s2 * d1t);
  add_lanes(sums[5], r * (s2 * s2 * dtt + s2 * dt));
}

// Classes from i on, four at a time, up to the last whole four; the first
// class left.
[[gnu::always_inline]] inline std::size_t quad_chain(const SuddenChain& chain, std::size_t i, double (&sums)[6],
                                                     double& finite) {
  // Copies in registers, where the stores of the Jacobian cannot reach.
  const SuddenChain in = chain;
  double local[6];
  std::copy_n(sums, 6, local);
  Quad f{};
  for (; i + 4 <= in.c; i += 4) sudden_chain<Quad>(in, i, local, f);
  std::copy_n(local, 6, sums);
  finite += f[0] + f[1] + f[2] + f[3];
  return i;
}

#ifdef VELSUMSTAT_WIDE_LANES
// Four classes per instruction, without fused multiply-adds: the values
// equal those of the two-wide path bit for bit.
[[gnu::target("avx")]] std::size_t wide_chain(const SuddenChain& in, double (&sums)[6], double& finite) {
  return quad_chain(in, 0, sums, finite);
}
#endif

}  // namespace

LsqDerivatives ann_missmatch::sudden_derivatives(const double* x, int n, bool sizeChange) {
  if (!classes_in_order(x, n)) return {};
  return [this, n, sizeChange](const LsqBox::Point& u, const double* r, double* jacobian,
                               std::array<LsqBox::Point, LsqBox::kMaxDims>& curvature) {
    if (sizeChange)
      set_size_change_coordinates(u);
    else
      set_sudden_coordinates(u);
    const auto c = static_cast<std::size_t>(n - 1);
    slopes_.resize(10 * c);
    double* const first[3] = {slopes_.data() + c, slopes_.data() + 2 * c, slopes_.data() + 3 * c};
    double* const second[6] = {slopes_.data() + 4 * c, slopes_.data() + 5 * c, slopes_.data() + 6 * c,
                               slopes_.data() + 7 * c, slopes_.data() + 8 * c, slopes_.data() + 9 * c};
    suddenCurve_.evaluate(theta0, theta1, tau, n - 1, slopes_.data(), first, second);
    // θ0 = e^u0 - s, θ1 = θ0 + e^u1 - s below the cap (fixed at it), or
    // θ1 = e^u1 - s in the fit of a size change, τ = e^u2 - s: each
    // derivative of a parameter in its coordinate is e^u, kept from the
    // conversion of u.
    const SuddenChain in{first[0],  first[1],     first[2],         second[0],    second[1],     second[2],
                         second[3], second[4],    second[5],        r,            jacobian,      jacobian + c,
                         jacobian + 2 * c,        c,                memo_.exp_of(0, u[0]), memo_.exp_of(sizeChange ? 1 : 4, u[1]), memo_.exp_of(2, u[2]),
                         sizeChange || theta1 < kParameterCap ? 1.0 : 0.0, sizeChange ? 0.0 : 1.0};
    double sums[6] = {};
    double finite = 0.0;
    std::size_t i = 0;
#ifdef VELSUMSTAT_WIDE_LANES
    if (wide_lanes()) i = wide_chain(in, sums, finite);
#endif
    i = quad_chain(in, i, sums, finite);
    for (; i < c; ++i) sudden_chain<double>(in, i, sums, finite);
    curvature[0] = {sums[0], sums[1], sums[2], 0.0};
    curvature[1] = {sums[1], sums[3], sums[4], 0.0};
    curvature[2] = {sums[2], sums[4], sums[5], 0.0};
    return finite == 0.0;
  };
}

int ann_missmatch::hook_jeeves_rh(double* x, double* y, const int& n, const int& maxIter, const double& tol) {
  LsqOutcome outcome;
  if (fitted_before(observedFit_.y, y, n)) {
    theta0 = observedFit_.theta0;
    theta1 = observedFit_.theta1;
    tau = observedFit_.tau;
    outcome = observedFit_.outcome;
  } else {
    outcome = sudden_least_squares(x, y, n, maxIter, tol);
    if (!replicateFit_) observedFit_ = {theta0, theta1, tau, outcome, {y, y + n}};
  }
  if (!outcome.converged) report_no_convergence(outcome.iterations, outcome.lastStep);
  lastSsd = rh_ssd(x, y, n);
  return outcome.converged ? 1 : 0;
}

// ---------------------------------------------------------------- the fit

void ann_missmatch::print_fit_table(std::ostream& out, const double* x, const double* y, const double* e, int n,
                                    double P, const char* dashes, const char* heading) {
  set_fixed(out, 1);
  out << dashes << heading << dashes;
  for (int k = 1; k < n; ++k)
    out << std::setw(13) << x[k] << std::setw(13) << y[k] * P << std::setw(13) << e[k] * P << "\n";
  out << dashes;
}

void ann_missmatch::solve_least_square_rh(std::ostream& out) {
  ClassArrays a;
  if (!allocate_class_arrays(a)) return;
  int n = 0;
  std::int64_t P = 0;
  if (!read_observed(a, n, P, "ann_missmatch::solve_least_square_rh()", out)) return;

  hook_jeeves_rh(a.x.data(), a.y.data(), n, maxIterations, tolerance);
  observedSsd = lastSsd;
  if (failed == 0) {
    if (out.good()) {
      set_fixed(out, 3);
      out << "\nTau                                 : " << std::setw(12) << tau
          << "\nTheta0                              : " << std::setw(12) << theta0
          << "\nTheta1                              : " << std::setw(12) << theta1 << "\n";
      if (notConverged)
        out << "\nLeast-square procedure to fit expected and observed"
            << "\nmismatch distribution did not converge after " << maxIterations << "steps \n"
            << "\n";
    }
    observedRaggedness = raggedness_index(a.y.data(), n);
  }
  fitResults[0] = observedSsd;
  fitResults[2] = observedRaggedness;
  expected_classes(a.x.data(), a.e.data(), n);

  if (numBootstraps <= 0 || failed == 1)
    print_fit_table(out, a.x.data(), a.y.data(), a.e.data(), n, static_cast<double>(P), kSuddenTableRule,
                    kSuddenTableHeading);
  else
    make_bootstrap(a.x.data(), a.y.data(), a.e.data(), n, class_capacity(), out, static_cast<int>(P));
}

// ---------------------------------------------------------------- the bootstrap

int ann_missmatch::simulate_miss(double* x, double* y, int& /*n*/) {
  int result = 0;
  if (theta1 > 0.0 && population) {
    const double N = effectiveSize;
    const double mu = 0.5 * theta1 / N;
    numSites2 = 0;
    // Expansion time in coalescent units and the size ratio before and after it.
    const double expansionTime = 0.5 * tau / (mu * N);
    const double factor = std::max(1.0 / N, theta0 / theta1);
    population->simulate_sample_exp(mu, numSites, NEW_STATE, -1.0, 1.0, 1.0, 0.33, expansionTime, factor,
                                    effectiveSize);
    result = calc_mismatch(x, y, static_cast<int>(population->mismatch_sample_size()), class_capacity());
  }
  // The next simulation sizes the per-site hit counts afresh.
  if (population && population->genealogy().holds_nodes()) TNode::clear_hits();
  return result;
}

ann_missmatch::BootstrapModel ann_missmatch::sudden_bootstrap_model() {
  return {
      .labels = {"Tau:", "Theta0:", "Theta1:"},
      .values = [this] { return std::array<double, 3>{tau, theta0, theta1}; },
      .assign =
          [this](const std::array<double, 3>& v) {
            tau = v[0];
            theta0 = v[1];
            theta1 = v[2];
          },
      .simulate = [this](double* xs, double* ys, int& k) { return simulate_miss(xs, ys, k); },
      .refit = [this](double* xs, double* ys, int& k) { return hook_jeeves_rh(xs, ys, k, maxIterations, tolerance); },
      .percentiles = {&fitResults[4], &fitResults[8], &fitResults[12]},
      .tableTag = "mismatchDemogExp",
      .tableRule = "\n---------------------\n",
      .regionTag = "mismatchDemogExpCI",
      .regionHeading = "\nConfidence region for the observed mismatch:\n\n",
      .memoryMessage = "ann_missmatch::make_bootstrap: Unable to allocate enough memory...\n",
  };
}

void ann_missmatch::make_bootstrap(double* x, double* y, double* e, int& n, int capacity, std::ostream& out, int P) {
  if (!run_bootstrap(x, y, e, n, capacity, out, P, sudden_bootstrap_model()))
    print_fit_table(out, x, y, e, n, P, kSuddenTableRule, kSuddenTableHeading);
}
