// Least-squares fit of the sudden-expansion model to the mismatch
// distribution of one sample, with its parametric bootstrap: P-values of the
// sum of squared deviations and of the raggedness index, and percentile
// intervals of the parameters and of every class of the distribution.
//
// The class arrays x and y are indexed from 1: index k holds class k - 1
// (x[k] = k - 1, y[k] its share of pairs). With n = classBound, indexes
// 1 .. n - 1 hold the classes 0 .. last observed class and index n the class
// after it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cstring.h"
#include "core/plainfile.h"
#include "simulation/expansion/box_least_squares.h"
#include "simulation/expansion/curve_bound.h"
#include "simulation/expansion/curve_sweep.h"
#include "simulation/expansion/hnum.h"
#include "simulation/expansion/mismatch_sample.h"
#include "simulation/expansion/pair_differences.h"
#include "simulation/expansion/pattern_search.h"
#include "simulation/expansion/sudden_model.h"

class settings;

// Value of a result that could not be computed (shown as N.A.).
inline constexpr double kNotAvailable = -1.0;

class ann_missmatch {
public:
  // Bound to the analysed sample and the run's settings (both not owned).
  ann_missmatch(TMismatchSample* population, settings* runSettings);
  // Unbound; makes "glob_res.xl" in the working directory with its header
  // line when it is missing, and leaves one that is there unopened.
  ann_missmatch();
  ~ann_missmatch();
  ann_missmatch(const ann_missmatch&) = delete;
  ann_missmatch& operator=(const ann_missmatch&) = delete;

  // Start values and the fixed constants of the fit (N 4000000, 2000
  // iterations, tolerance 0.001).
  void init_data(const double& theta0, const double& theta1, const double& tau, const double& rateRatio);

  // The whole fit of the sample, printed into the result document; with
  // numBootstraps > 0 the bootstrap follows. A distribution without any pair
  // below 500 differences is refused (failed = 1, results N.A.).
  void solve_least_square_rh(std::ostream& out);

  // Fills the class arrays from the sample's mismatch counts and sets the
  // start values; n = classBound, pairs = the pairs in the classes used.
  void read_mismatch_pop(double* x, double* y, int& n, std::int64_t& pairs);

  // Expected share of class i at the current parameters; moves them onto the
  // model's domain first (θ0 > 0, τ > 0, θ0 <= θ1).
  double f_i_exp(const int& i);
  // f_i_exp at classes x[1] .. x[n - 1] into e[1] .. e[n - 1].
  void expected_classes(const double* x, double* e, int n);

  // Least-squares fit over the classes of indexes 1 .. n - 1, within
  // θ0 <= θ1 and every parameter in [kParameterFloor, kParameterCap]: the
  // lowest minimum of the box, found by local fits from the end of the
  // pattern search (from the current parameters), from the moment
  // estimates and from every basin of a screen of the box. A population of
  // constant size is reported as θ0 = θ1 and τ at its floor. 1 when the
  // fit converged, else 0 (with a log line).
  int hook_jeeves_rh(double* x, double* y, const int& n, const int& maxIter, const double& tol);

  // Σ x[k] y[k] for k = 1 .. n - 1; 0 when n < 2.
  double calc_mean_mssm(const double* x, const double* y, int n) const;
  // Raggedness index of y over indexes 1 .. n; x is not read.
  double compute_raggedness_index(const double* x, const double* y, int n) const;
  // Sum of squared deviations of the model from y over indexes 1 .. n - 1.
  double f_SRod_Harp(double* x, double* y, int n);

  // The bootstrap of the fitted parameters (x, y observed, e expected).
  void make_bootstrap(double* x, double* y, double* e, int& n, int capacity, std::ostream& out, int P);
  // One sample simulated under the current parameters, its mismatch in x
  // and y. 1, or 0 when θ1 <= 0 or the replicate is unusable.
  int simulate_miss(double* x, double* y, int& n);
  // The mismatch of the tips of the sample's genealogy into x and y (shares
  // of all pairs) and simPolymorphicSites. 1, or 0 when the genealogy does
  // not hold sampleSize tips (x and y unchanged).
  int calc_mismatch(double* x, double* y, int sampleSize, int capacity);

  // ---- the multi-rate variant: expectations through H tables of the
  // model's rate classes (model 2 or 3: two classes of numSites and
  // numSites2 sites, the first rateRatio times as fast; 4: three classes,
  // relative rates rate1, 1 and 1 / rate2; 5: the table in hFileName).

  // The whole multi-rate fit, printed into `out`: the model's table, the
  // initial and fitted parameters and SSD, the expected shares and, with
  // replicates, the bootstrap. The table of model 5 is read from `hFile`
  // when it is open, else from the file hFilePrefix + hFileName.
  void solve_least_square(std::istream* hFile, std::ostream& out, int replicates);
  // Expected share of class i under the multi-rate model: Σ_{j >= i} of
  // H(i, j) f_i_exp(j), stopped when f_i_exp(j) <= 1e-5, at the end of the
  // table's columns or when the sum stops growing; 0 beyond the table.
  double f_i_exp_2r(const int& i);
  // theta0Vector and theta1Vector with F_k(θ0), F_k(θ1) for k < 1000 while
  // either exceeds eps · 0.001, and expectedVector with f_i_exp(k); count
  // is the number of entries filled.
  void init_f_i_exp_vect(double eps, int& count);
  // SSD of the multi-rate model over indexes 1 .. n - 1, negative
  // expectations counted as 0; 10 when the table is too small.
  double f_S2Rate(double* x, double* y, int n);
  // The pattern search on f_S2Rate (start steps 5 for θ1, 1 for θ0 and τ,
  // shrink 0.5, growth 4). 1 when converged.
  int hook_jeeves(double* x, double* y, const int& n, const int& maxIter, const double& tol);
  // Prints the fitted parameters and fills e[k] with f_i_exp_2r(x[k]) for
  // k = 1 .. n; y is not read.
  void make_xl_file(double* x, double* y, double* e, int n, std::ostream& out);
  // Writes "plot_out.xl": f_S2Rate over a grid of τ, θ0 and θ1 (the
  // parameters are restored afterwards). 0 when the file cannot be written.
  int plot_fS(double* x, double* y, int n);

  // Does nothing.
  void run() {}
  // (int)(x[0] + y[0] + n + m + tol); 0 without arrays.
  int conj_grad(const double* x, const double* y, int n, int m, double tol) const;

  double theta0 = 0.0;
  double theta1 = 0.0;
  double tau = 0.0;
  double rateRatio = 0.0;
  double rate1 = 0.0;
  double rate2 = 0.0;
  double shapeAlpha = 0.0;
  Ex_HNum hTable1, hTable2, hTable3, hTableModel;
  std::string hFileName;
  std::vector<double> expectedVector = std::vector<double>(1005, 0.0);
  std::vector<double> theta0Vector = std::vector<double>(1005, 0.0);
  std::vector<double> theta1Vector = std::vector<double>(1005, 0.0);
  int classBound = 0;
  double simPolymorphicSites = 0.0;
  std::unique_ptr<PlainOFStream> traceStream;
  TMismatchSample* population = nullptr;
  settings* runSettings = nullptr;
  int maxClasses = 500;
  // The indexes of the class arrays a bootstrap fills: 1 .. maxClasses
  // hold the classes 0 .. maxClasses - 1, the last one a fit can hold.
  int class_capacity() const { return maxClasses + 1; }
  double observedRaggedness = 0.0;
  int failed = 0;
  int notConverged = 0;
  int suddenExpansionSearch = 1;
  int effectiveSize = 4000000;
  int sampleSizeFromPairs = 0;
  int numPairs = 0;
  int numSites = 400;
  int numSites2 = 0;
  int numSites3 = 0;
  double lastSsd = 0.0;
  int model = 2;
  std::string hFilePrefix;
  double transitionRatio = 0.33;
  int numPolymorphicSites = 0;
  int maxIterations = 2000;
  double tolerance = 0.001;
  int numBootstraps = 0;
  double pSsd = 0.0;
  double observedSsd = 0.0;
  double alpha = 0.0;
  // Observed SSD, P(SSD), observed raggedness, P(raggedness), then τ, θ0 and
  // θ1 at 2.5, 5, 95 and 97.5 %.
  std::array<double, 16> fitResults{};
  my_string popName;

  // The bootstrap draws at most this many simulations per requested
  // replicate in all; unusable ones are dropped.
  static constexpr int kAttemptsPerReplicate = 20;

protected:
  // The three class arrays of a fit.
  struct ClassArrays {
    std::vector<double> x, y, e;
  };

  // What a bootstrap needs of its model. The three parameters are named in
  // the order of the printed tables.
  struct BootstrapModel {
    std::array<const char*, 3> labels;
    std::function<std::array<double, 3>()> values;
    std::function<void(const std::array<double, 3>&)> assign;
    std::function<int(double*, double*, int&)> simulate;
    std::function<int(double*, double*, int&)> refit;
    std::array<double*, 3> percentiles;  // where each parameter's four percentiles go
    const char* tableTag;                // XML element of the mismatch table
    const char* tableRule;               // text under "Mismatch distributions:"
    const char* regionTag;               // XML element of the confidence regions
    const char* regionHeading;
    const char* memoryMessage;           // log line when the lists cannot be had
  };

  // Sizes the class arrays, x and y zeroed; false after the log lines and
  // failed = 1 when they cannot be had.
  bool allocate_class_arrays(ClassArrays& a);
  // read_mismatch_pop and the shares of y; a distribution with no pair in
  // the classes used is refused with a message (false, failed = 1).
  bool read_observed(ClassArrays& a, int& n, std::int64_t& pairs, const char* where, std::ostream& out);
  // Every result of the fit becomes N.A.
  void mark_fit_not_available();
  // The log line of a search that ended without converging; notConverged = 1.
  void report_no_convergence(int steps, double largest);
  // x, y · P and e · P for indexes 1 .. n - 1 between rules of `dashes`.
  static void print_fit_table(std::ostream& out, const double* x, const double* y, const double* e, int n,
                              double P, const char* dashes, const char* heading);
  // The replicate loop, the tables and the stored P-values and percentiles.
  // False when no replicate could be used (P-values and percentiles N.A.);
  // the caller then prints the plain table.
  bool run_bootstrap(double* x, double* y, double* e, int n, int capacity, std::ostream& out, int P,
                     const BootstrapModel& model);
  // One replicate's distribution (indexes 1 .. n - 1 of x and y) refitted
  // as the bootstrap refits every replicate, from the fitted point; 1 when
  // the refit can be used.
  int refit_replicate(const BootstrapModel& model, const std::array<double, 3>& fitted, double* x, double* y, int& n);
  // The bootstrap of the sudden-expansion fit.
  BootstrapModel sudden_bootstrap_model();

  CurveSweep sweep_;
  // Bounds of a curve's misfit over a region of a fit's box, which spare
  // the basins and hops of regions that fit worse than the best end.
  CurveBound curveBound_;
  // The sums of a screen over `axes`, the last one τ, through sweep_:
  // `point` sets h, ρ, α and β (one per τ) of the point of the other axes
  // at `outer`, after `fixed` has set the ratio of X(φ) of its first axis.
  // A sum beyond the screen's reach may stop short of its full value.
  // Empty unless the classes of x are 0 .. n - 2 in order.
  using SweepPoint = std::function<void(const std::array<double, LsqBox::kMaxDims>& outer, double& h, double& rho,
                                        double* alpha, double* beta)>;
  // `model` names the curve of `fixed` and `point`: the model's side of a
  // screen (h, ρ, α, β and the ratios of X(φ)) depends on the axes alone
  // and is kept, for the last kSweepMemos screens of bootstrap replicates,
  // for the next replicate screened over the same model and axes.
  enum class SweepModel { Sudden, SizeChange, OneSize, TwoSize };
  // Where given, the range of the share of class 0 over the row of τ at
  // `outer`: a row where the observed share's distance from it alone
  // (first_class_bound) is beyond the reach is left at infinity, its model
  // side not computed. It depends on the axes alone and is kept with
  // the model's side.
  using SweepBound = std::function<std::array<double, 2>(const std::array<double, LsqBox::kMaxDims>& outer)>;
  std::function<void(double*, double)> screen_sweep(const double* x, const double* y, int n,
                                                    const std::vector<std::vector<double>>& axes, SweepModel model,
                                                    std::function<double(double)> fixed, SweepPoint point,
                                                    SweepBound bound = {});
  struct SweepMemo {
    bool valid = false;
    SweepModel model = SweepModel::Sudden;
    std::vector<std::vector<double>> axes;
    std::vector<double> h, rho, alpha, beta, ratios;  // α and β: lanes per outer point
    std::vector<std::array<double, 2>> ranges;  // of class 0, per outer point, where bounded
  };
  static constexpr std::size_t kSweepMemos = 8;
  static constexpr double kSweepBoundMargin = 1e-12;
  std::array<SweepMemo, kSweepMemos> sweepMemos_;
  std::size_t nextSweepMemo_ = 0;  // the one to replace next

  // Expected shares of classes 0 .. count - 1 at a point, in a buffer kept
  // by the object (no allocation once it has grown).
  double* expected_buffer(int count);
  // expected - y[k] for indexes k = 1 .. n - 1 into r[k - 1], the expected
  // share of class x[k] taken from `expected` (classes 0 .. n - 2), or from
  // single(i) outside them.
  // `ordered` tells that classes_in_order(x, n) holds.
  template <class Single>
  static void deviations(const double* x, const double* y, int n, const double* expected, Single single, double* r,
                         bool ordered = false);
  // Whether x[k] = k - 1 for k = 1 .. n - 1, each index holding its class,
  // as a fit's classes do unless a caller gives others.
  static bool classes_in_order(const double* x, int n);
  // deviations() of classes in order: r[k - 1] = expected[k - 1] - y[k].
  static void ordered_deviations(const double* y, int n, const double* expected, double* r);
  // Σ (expected - y[k])² over the same classes.
  template <class Single>
  static double squared_deviations(const double* x, const double* y, int n, const double* expected,
                                   Single single);

  // Every parameter of the least-squares fits lies in [kParameterFloor,
  // kParameterCap]: the floor is where the guards of the expectation put
  // a parameter at 0 or below, the cap what θ1 of the sudden model and M
  // of the one-size spatial model are reported up to.
  static constexpr double kParameterCap = 99999.0;
  static constexpr double kParameterFloor = 1e-7;
  // The mean number of differences that scales the starts of a fit: the
  // observed mean over indexes 1 .. n - 1, at least kSmallestScale.
  static double start_scale(const double* x, const double* y, int n);
  static constexpr double kSmallestScale = 0.01;
  // A parameter v is the coordinate ln(v + kCoordinateShift) of the
  // least-squares polish: the scale of the steps follows v where it is
  // large, and stays finite as v nears the floor, which a step can reach.
  static double coordinate(double v);
  static double parameter(double u);
  // The parameter of the coordinate u from e^u.
  static double parameter_from_exp(double e);
  static constexpr double kCoordinateShift = 1e-3;

  // The screens of the box, in the coordinates of the fits, from the mean
  // m of the distribution fitted and its last class: thetas from m /
  // thetaReach to m * thetaReach (over the whole box from m's coordinate
  // when thetaReach is 0), M from 1e-3 to 1e4, τ from kTauLow to beyond the
  // last class, each in even steps of its logarithm (the factors below),
  // τ in steps of at most tauSpread sqrt(τ) where that is given, every axis
  // with the floor and the cap of the box. Every basin of the screen within
  // basinMargin of the lowest is fitted, at most maxBasins, each from its
  // point after `zooms` finer steps, unless the curve's bounds show its cell
  // fitting worse than the best end; then the grid's neighbours of the
  // ends, `hops` times at most from a lower end a hop finds, basins and
  // hops by the neighbours along the axes alone where alongAxes is set
  // (BoxLeastSquares::Screen).
  // An observed sample is screened finely, every basin of its grid fitted:
  // a valley narrower than the grid's steps (a decline, its share of class
  // 0 held by θ1 within a few per cent) shows its basin at a grid sum far
  // above the lowest, or in no basin near the lowest at all. A replicate of
  // the bootstrap is screened over the same box, as finely in the one-size
  // spatial model; in the sudden model, whose replicates are many and
  // cheap to draw, in coarser steps of theta, its basins and hops along
  // the axes, each basin entered by one finer step; its fit also starts
  // from the observed fit. A replicate's basins within twice the lowest
  // grid sum are fitted, the lowest 5 or 4. The box of four parameters,
  // whose fit also starts from the fits it nests, is screened coarsely.
  static constexpr double kEveryBasin = std::numeric_limits<double>::infinity();
  static constexpr std::size_t kAnyCount = std::numeric_limits<std::size_t>::max();
  struct ScreenSteps {
    double theta, migration, tau, thetaReach;
    double basinMargin;
    std::size_t maxBasins;
    int hops;
    int zooms;
    double tauSpread;
    bool alongAxes;
  };
  // M by factors of 2: two basins of the one-size fit along M, a factor 27
  // apart with a barrier 1 % above their floors, showed as one by 2.5.
  static constexpr ScreenSteps kFineScreen{2.0, 2.0, 1.4, 0.0, kEveryBasin, kAnyCount, 8, 4, 1.0, false};
  // τ by factors of 1.6 or steps of 1.5 sqrt(τ): two two-size basins of a
  // decline, at τ 2.2 and 2.7, lay within one step of 2.
  static constexpr ScreenSteps kFourParameterScreen{4.0, 10.0, 1.6, 64.0, kEveryBasin, kAnyCount, 8, 4, 1.5, false};
  static constexpr ScreenSteps kSuddenReplicateScreen{8.0, 10.0, 2.0, 0.0, 1.0, 5, 8, 1, 1.0, true};
  static constexpr ScreenSteps kOneSizeReplicateScreen{2.0, 4.0, 1.4, 0.0, 1.0, 4, 8, 2, 1.0, false};
  static constexpr double kTauLow = 0.01;
  static std::vector<double> screen_axis(std::vector<double> values);
  static std::vector<double> tau_axis(double m, int lastClass, const ScreenSteps& steps);
  // How far a screen's τ axis reaches beyond its floor: the axis depends on
  // its steps and this alone.
  static double tau_reach(double m, int lastClass);
  static std::vector<double> theta_axis(double m, const ScreenSteps& steps);
  static std::vector<double> migration_axis(const ScreenSteps& steps);
  // The screen of `axes` with the basins, approaches and hops of `steps`.
  static BoxLeastSquares::Screen screen_of(const ScreenSteps& steps, std::vector<std::vector<double>> axes);
  // Set while the bootstrap refits its replicates.
  bool replicateFit_ = false;
  // The points per step of a screen's θ axis that a replicate's mean is
  // moved to (sudden_least_squares).
  static constexpr double kAnchorsPerStep = 4.0;
  // The basins of a replicate's second, offset grid that are fitted.
  static constexpr std::size_t kOffsetGridBasins = 3;
  // The axes of the sudden fit's last screens of replicates (θ0, θ1 - θ0,
  // τ), by the anchor of θ and the reach of τ: the replicates share a few
  // screens, whose axes take logarithms and sorts to build.
  struct AxesMemo {
    const ScreenSteps* steps = nullptr;
    double anchor = 0.0, reach = 0.0;
    std::vector<std::vector<double>> axes;
  };
  std::array<AxesMemo, 4> axesMemos_;
  std::size_t nextAxesMemo_ = 0;  // the one to replace next
  const std::vector<std::vector<double>>& sudden_axes(double anchor, double m, int lastClass,
                                                      const ScreenSteps& steps);
  // The last class that the τ axis of a screen reaches beyond: the last
  // class of the observed distribution, for a replicate of the one-size
  // spatial fit its own last class that holds pairs (its fit runs over the
  // observed classes all the same).
  int screen_last_class(const double* y, int n) const;

  // Recent conversions of each coordinate to its parameter, a table
  // indexed by bits of the coordinate: a screen visits the same values of
  // each axis again and again. Slots 0 .. 3 hold parameter(u), slot 4 the
  // gap θ1 - θ0 of the sudden fit; each entry keeps e^u, from which its
  // parameter follows, for the derivatives at the point last converted.
  struct CoordinateMemo {
    static constexpr int kEntryBits = 6;
    struct Entry {
      double u = std::numeric_limits<double>::quiet_NaN();
      double e = 0.0;  // e^u
      double v = 0.0;
    };
    std::array<std::array<Entry, std::size_t{1} << kEntryBits>, LsqBox::kMaxDims + 1> entries;
    Entry& entry(int slot, double uj) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &uj, sizeof bits);
      return entries[static_cast<std::size_t>(slot)][(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kEntryBits)];
    }
    // The parameter fromExp(e^uj).
    template <class FromExp>
    double operator()(int slot, double uj, FromExp fromExp) {
      Entry& e = entry(slot, uj);
      if (!(e.u == uj)) {
        e.u = uj;
        e.e = std::exp(uj);
        e.v = fromExp(e.e);
      }
      return e.v;
    }
    // e^uj, kept where uj was converted last in its slot.
    double exp_of(int slot, double uj) {
      const Entry& e = entry(slot, uj);
      return e.u == uj ? e.e : std::exp(uj);
    }
  };
  CoordinateMemo memo_;
  double parameter_of(int slot, double u) { return memo_(slot, u, parameter_from_exp); }
  // θ1 - θ0 of the sudden fit's second coordinate (before the cap on θ1).
  double gap_of(double u);

  // Whether a fit's SSD is below that of a simpler description (fewer
  // parameters, or parameters where others no longer matter) by more than
  // kSimplerMargin of the simpler one's SSD and kSimplerFloor: where it is
  // not, the simpler one is reported, its SSD up to that margin above. The two SSDs then agree far below the 8 printed decimals,
  // and parameters whose effect is that small are not told by the data.
  static bool fits_better(double ssd, double simpler) {
    return ssd < simpler - kSimplerMargin * simpler - kSimplerFloor;
  }
  static constexpr double kSimplerMargin = 1e-7;
  static constexpr double kSimplerFloor = 1e-10;

  // Whether `kept` holds indexes 0 .. n - 1 of y: a fit kept for the
  // distribution it was made for is the fit of y.
  static bool fitted_before(const std::vector<double>& kept, const double* y, int n) {
    return kept.size() == static_cast<std::size_t>(n) && std::equal(kept.begin(), kept.end(), y);
  }

  // The least-squares fit of a population of constant size, the equilibrium
  // shares F(θ), over the classes of indexes 1 .. n - 1.
  struct ConstantSizeFit {
    double theta = 0.0;
    double ssd = 0.0;
    bool converged = false;
  };
  ConstantSizeFit constant_size_fit(const double* x, const double* y, int n, int maxIter);
  // Whether every constant size fits y worse than `ssd` by more than
  // fits_better's margin, by a bound over θ (false where the bound cannot
  // tell within kConstantSizeBoundBudget intervals of θ).
  static bool constant_size_worse(const double* x, const double* y, int n, double ssd);
  static constexpr int kConstantSizeBoundBudget = 128;

  // The sudden-expansion fit of hook_jeeves_rh, its point left in θ0, θ1
  // and τ, without its log line.
  // `flat`: the constant-size fit of the same data where the caller has it.
  LsqOutcome sudden_least_squares(double* x, double* y, int n, int maxIter, double tol,
                                  const ConstantSizeFit* flat = nullptr);

  // The sudden curve fitted with θ0 and θ1 each over the whole box, over
  // the classes of indexes 1 .. n - 1: a population that shrank (θ0 > θ1)
  // as well as one that grew, the two-size spatial curve at M = 0, whose
  // fit starts the two-size fit. Its point (θ0, θ1, τ), left in the fields.
  std::array<double, 3> size_change_least_squares(const double* x, const double* y, int n, int maxIter);

  BoxLeastSquares leastSquares_;

private:
  // Where a search ended.
  struct SearchOutcome {
    bool converged = false;
    int steps = 0;       // iterations that reached their end test
    double largest = 0;  // the largest relative step at the end
    double ssd = 0;      // at the end point
  };
  // The coordinate search of θ1, θ0 and τ (in this order) on `ssd` from
  // the current parameters with the given start steps and step rule.
  SearchOutcome pattern_search(const std::function<double()>& ssd, std::array<double, 3> steps, const StepRule& rule,
                               int maxIter, double tol);
  // Start values from the moments of the observed distribution (Rogers
  // 1995): θ0 = sqrt(v - m), τ = m - θ0 when v > m, and a large θ1.
  void moment_start(const double* x, const double* y, int n);
  static constexpr double kMomentTheta1 = 1000.0;

  // The least-squares fit works on θ0, θ1 - θ0 and τ (θ0 <= θ1 built in),
  // each as a coordinate of the polish.
  static LsqBox sudden_box();
  // The residuals' derivatives in the coordinates of the sudden fit, where
  // the classes of x are 0 .. n - 2 in order (else empty: differences).
  // `sizeChange`: in the coordinates of the fit of a size change.
  LsqDerivatives sudden_derivatives(const double* x, int n, bool sizeChange);
  static LsqBox::Point sudden_coordinates(double theta0, double theta1, double tau);
  void set_sudden_coordinates(const LsqBox::Point& u);
  // The fit of a size change works on θ0, θ1 and τ, each a coordinate.
  void set_size_change_coordinates(const LsqBox::Point& u);
  // h, ρ, α and β of the sudden curve at θ0 and θ1 for a screen's sweep.
  void sudden_sweep_point(double theta0, double theta1, double& h, double& rho, double* alpha, double* beta);

  // The guards of the expectation; true when the call that applies them
  // returns the equilibrium share of θ0.
  bool apply_rh_guards();
  // The expected shares of the classes of indexes 1 .. n - 1 at the current
  // parameters (guards applied) in the object's buffer.
  const double* rh_expected(const double* x, int n);
  double rh_ssd(const double* x, const double* y, int n);
  void rh_residuals(const double* x, const double* y, int n, double* r, bool ordered = false);

  // The sudden fit of the observed distribution, kept for it: a bootstrap
  // replicate equal to the observed distribution is that fit, so that its
  // SSD ties with the observed one. Fitted anew from the observed end it
  // would go on down a slope where the observed fit's steps ended, gaining
  // less than 1e-10 of the sum each, and end a rounding below it.
  struct ObservedSuddenFit {
    double theta0 = 0.0, theta1 = 0.0, tau = 0.0;
    LsqOutcome outcome;
    std::vector<double> y;  // indexes 0 .. n - 1 of the distribution fitted
  };
  ObservedSuddenFit observedFit_;

  SuddenExpansionCurve suddenCurve_;
  std::vector<SuddenExpansionCurve::Point> curvePoints_;  // the points summed side by side
  std::vector<double> slopes_;  // the shares and their derivatives at a point
  std::vector<double> expected_;
  PairwiseDifferences pairDifferences_;
  std::vector<const int*> tipStates_;
  std::vector<int> varyingSites_;  // sites where the simulated tips differ
  std::vector<int> tipRows_;       // the tips' states at those sites, a row per tip
};

template <class Single>
void ann_missmatch::deviations(const double* x, const double* y, int n, const double* expected, Single single,
                               double* r, bool ordered) {
  if (ordered) {
    ordered_deviations(y, n, expected, r);
    return;
  }
  for (int k = 1; k < n; ++k) {
    const int i = static_cast<int>(x[k]);
    r[k - 1] = ((i >= 0 && i < n - 1) ? expected[i] : single(i)) - y[k];
  }
}

template <class Single>
double ann_missmatch::squared_deviations(const double* x, const double* y, int n, const double* expected,
                                         Single single) {
  double s = 0.0;
  for (int k = 1; k < n; ++k) {
    const int i = static_cast<int>(x[k]);
    const double f = (i >= 0 && i < n - 1) ? expected[i] : single(i);
    s += (f - y[k]) * (f - y[k]);
  }
  return s;
}

// Writes fixed notation with the decimal point shown, right-aligned, with
// `decimals` decimals; the flags stay set on the stream.
void set_fixed(std::ostream& out, int decimals);
