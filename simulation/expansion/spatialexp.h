// Least-squares fits of the range (spatial) expansion model to the mismatch
// distribution of one sample: the 3-parameter model with one deme size
// (τ, θ, M), with a parametric bootstrap, and the 4-parameter model with
// deme sizes before and after the expansion (τ, θ0, θ1, M). Both fit the
// whole box from fixed starts: the same data give the same fit.
#pragma once

#include <array>
#include <iosfwd>
#include <vector>

#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatial_model.h"

class mismatchSpatialExpansion : public ann_missmatch {
public:
  // Bound to the analysed sample and the run's settings. Creates
  // "glob_res.xl" in the working directory with its header line when the
  // file does not exist yet, and writes nothing more to it.
  mismatchSpatialExpansion(TMismatchSample* population, settings* runSettings);

  // Start values and the fixed constants of the fits.
  void init_data(const double& theta0, const double& theta1, const double& tau, const double& M,
                 const double& rateRatio);

  // The 3-parameter fit, printed, with its bootstrap when numBootstraps > 0.
  void solve_least_square_spatial_expansion_3_par(std::ostream& out);
  // The 4-parameter fit, printed.
  void solve_least_square_spatial_expansion_4_par(std::ostream& out);

  // Expected share of class i at the current parameters, moved onto the
  // model's domain first (θ, M, τ > 0).
  double f_i_spatial_exp_3p(const int& i);
  double f_i_spatial_exp_4p(const int& i);

  // Least-squares fits over the classes of indexes 1 .. n - 1, every
  // parameter in [kParameterFloor, kParameterCap] (θ0 may exceed θ1 in the
  // 4-parameter model): the lowest minimum of the box, found by local fits
  // from every basin of a screen of the box and from the end of the pattern
  // search; the 4-parameter fit also from the fits of the models it
  // contains, the 3-parameter fit (θ0 = θ1) and a change of size without
  // migration (M = 0, θ0 above or below θ1), so that its least-squares end
  // is no higher. The random starts of the pattern searches' restarts are
  // still drawn from the run's stream, which later simulations go on from,
  // but not used. Where a simpler description fits as well (a population
  // of constant size; θ1 and M at their cap; one deme size) it is
  // reported: the 4-parameter SSD can so be above the 3-parameter one, by
  // at most the margin of fits_better().
  // 1 when the fit converged, else 0 (with a log line for the 4-parameter
  // model).
  int hook_jeeves_spatial_exp_3_par(double* x, double* y, const int& n, const int& maxIter, const double& tol);
  int hook_jeeves_spatial_exp_4_par(double* x, double* y, const int& n, const int& maxIter, const double& tol);

  // One sample simulated under the current θ1, τ and M, its mismatch in x
  // and y. 1, or 0 when θ1 <= 0 or the replicate is unusable.
  int simulate_spatial_exp(double* x, double* y, int& n);
  // The bootstrap of the 3-parameter fit.
  void make_bootstrap_spatial_exp(double* x, double* y, double* e, int& n, int capacity, std::ostream& out, int P);

  // Sums of squared deviations of each model over indexes 1 .. n - 1.
  double f_S_Spatial_Exp_3p(double* x, double* y, int n);
  double f_S_Spatial_Exp_4p(double* x, double* y, int n);

  double migration = 0.0;
  // M at 2.5, 5, 95 and 97.5 % from the bootstrap.
  std::array<double, 4> migrationPercentiles{};

protected:
  // The bootstrap of the one-size fit.
  BootstrapModel spatial_bootstrap_model();

private:
  SpatialPoint point() const { return {theta0, theta1, migration, tau}; }
  void set_point(const SpatialPoint& p);
  void apply_guards_3p();
  void apply_guards_4p();
  // The current point, the model's guards applied.
  SpatialPoint guarded_point(bool fourParams);
  // The expected shares of the classes of indexes 1 .. n - 1 at the
  // current parameters (guards applied) in the object's buffer.
  const double* spatial_expected(const double* x, int n, bool fourParams);
  double spatial_ssd(const double* x, const double* y, int n, bool fourParams);
  // The least-squares fits work on the logarithms of (θ, M, τ) and of
  // (θ0, θ1, M, τ).
  static LsqBox spatial_box(bool fourParams);
  static LsqBox::Point spatial_coordinates(const SpatialPoint& p, bool fourParams);
  void set_spatial_coordinates(const LsqBox::Point& u, bool fourParams);
  // The lowest minimum of a model's box from `starts` and the basins of a
  // screen of the box.
  LsqFit least_squares_fit(const double* x, const double* y, int n, int maxIter, bool fourParams,
                           const std::vector<LsqBox::Point>& starts);
  LsqResiduals spatial_residuals(const double* x, const double* y, int n, bool fourParams);
  // Where the classes are in order (else none): the sum at a point, ended
  // once it reaches a bound, and the curve's bound over a region of the box.
  struct SumBounds {
    LsqBoundedSum bounded;
    LsqRegionBound exceeds;
  };
  SumBounds sum_bounds(const double* x, const double* y, int n, bool fourParams);
  // The sums of a grid of the box (τ its last axis) from shared terms,
  // where the classes are in order (else none); `axes` are read when it runs.
  std::function<void(double*, double)> spatial_sweep(const double* x, const double* y, int n,
                                                     const std::vector<std::vector<double>>& axes, bool fourParams);
  // The fit of the one-size curve long after the expansion, where it no
  // longer depends on τ: θ^i / (θ + M + 1)^(i + 1), the shares of a
  // population of constant size of which 1 / (1 + M) fall in the classes.
  // Its point, with τ at the cap, starts the one-size fit: on the screen of
  // the whole box its valley, narrower than the grid's steps, shows no
  // basin of its own.
  LsqBox::Point long_ago_start(const double* x, const double* y, int n, int maxIter, const ScreenSteps& steps);
  // The lowest minimum of a model over two of its coordinates, `free`,
  // screened on `axes` over the whole box with the basins and hops of
  // `steps`, the others held at `at`; `at`
  // with those two moved there. The two-size fit starts from θ0 and τ so
  // fitted at the one-size θ1 and M: a decline keeps the deme's size and
  // migrants of the one-size fit and moves the size before and the time of
  // the change, where the screen of four parameters (θ1 by factors of 4,
  // where the data tell θ1 within a few per cent) shows no basin.
  LsqBox::Point slice_minimum(const double* x, const double* y, int n, int maxIter, bool fourParams, LsqBox::Point at,
                              std::array<int, 2> free, const ScreenSteps& steps,
                              std::vector<std::vector<double>> axes);
  // A population of constant size as a point of the models: θ0 = θ1 = the
  // fitted θ, M and τ at their floor.
  static SpatialPoint constant_size_point(const ConstantSizeFit& flat);
  // The pattern searches of the two models, one restart each from the
  // middle of the ranges of their random starts.
  void one_size_search(double* x, double* y, int n, int maxIter, double tol);
  void two_size_search(double* x, double* y, int n, int maxIter, double tol);

  // The one-size fit of the observed distribution, kept for it: the
  // two-size fit starts from it, the setting 2 reports it after the
  // two-size fit, and a bootstrap replicate equal to the observed
  // distribution is that fit, whatever replicates came before it.
  struct NestedFit {
    SpatialPoint point{};
    LsqOutcome outcome;
    std::vector<double> y;  // indexes 0 .. n - 1 of the distribution fitted
  };
  // `flat`: the constant-size fit of the same data where the caller has it.
  NestedFit one_size_fit(double* x, double* y, int n, int maxIter, double tol, const ConstantSizeFit* flat = nullptr);
  NestedFit oneSize_;

  // The observed distribution of a fit, or false with N.A. results.
  bool prepare_fit(ClassArrays& a, int& n, std::int64_t& P, const char* where, std::ostream& out);
  void print_estimates(std::ostream& out, bool fourParams);
  // The observed SSD and raggedness into the results, and the expected
  // shares at the fitted point into e.
  void record_fit(ClassArrays& a, int n, bool fourParams);

  SpatialExpansionCurve spatialCurve_;
};
