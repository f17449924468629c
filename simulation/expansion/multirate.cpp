// The multi-rate variant of the sudden-expansion fit: the expected mismatch
// of sites that mutate at different rates, from the single-rate expectation
// of the number of hits and the H table of the rate classes.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <istream>
#include <ostream>

#include "core/report.h"
#include "core/plainfile.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/sudden_model.h"

namespace {

// The theta0, theta1 and expected vectors must each hold this many entries, as init_f_i_exp_vect
// may fill them all.
constexpr int kVectorLength = 1000;

void trace_line(std::ostream* trace, const char* text) {
  if (trace && trace->good()) *trace << text << "\n";
}

}  // namespace

// Sums over the hits j that could have produced i differing sites, starting at j = i because fewer
// hits cannot reach i sites. Calls f_i_exp afresh for each j instead of using expectedVector.
double ann_missmatch::f_i_exp_2r(const int& i) {
  const Ex_HNum& H = hTableModel;
  if (i < 0 || i >= H.usedRows) return 0.0;
  double sum = 0.0;
  for (int j = i; j < H.columns; ++j) {
    const double f = f_i_exp(j);
    if (f <= 1e-5) break;
    const double next = sum + H.at(i, j) * f;
    // Stops once a term no longer raises the sum; the first term is exempt, so a zero there does
    // not end the loop.
    if (j > i && !(next > sum)) break;
    sum = next;
  }
  return sum;
}

// Stops at the first class where both equilibrium terms are at or below eps / 1000, 5e-9 for the
// 5e-6 used here. That class is included in count; entries from count on may be left from an
// earlier call.
void ann_missmatch::init_f_i_exp_vect(double eps, int& count) {
  const double floor = eps * 0.001;
  count = 0;
  for (int k = 0; k < kVectorLength; ++k) {
    theta0Vector[k] = equilibrium_mismatch(k, theta0);
    theta1Vector[k] = equilibrium_mismatch(k, theta1);
    expectedVector[k] = f_i_exp(k);
    count = k + 1;
    if (theta0Vector[k] <= floor && theta1Vector[k] <= floor) return;
  }
  trace_line(traceStream.get(), "Watterson vector too small");
}

double ann_missmatch::f_S2Rate(double* x, double* y, int n) {
  int count = 0;
  init_f_i_exp_vect(5e-6, count);
  const Ex_HNum& H = hTableModel;
  // The inner sum runs over columns below count, so the table must have that many: a count of 150
  // fits the 200 columns of a two-rate table but not the 100 of a three-rate one. The 10.0 reaches
  // the caller like any other SSD.
  if (H.columns < count || H.usedRows < n - 1) {
    trace_line(traceStream.get(), "The H matrices are not big enough  ");
    return 10.0;
  }
  double s = 0.0;
  for (int k = 1; k < n; ++k) {
    const int i = static_cast<int>(x[k]);
    double e = 0.0;
    for (int j = i; j < count; ++j) e += H.at(i, j) * expectedVector[static_cast<std::size_t>(j)];
    e = std::max(e, 0.0);
    s += (e - y[k]) * (e - y[k]);
  }
  return s;
}

// The objective takes no arguments: f_S2Rate reads the parameters from the object, so the search
// works by changing them in place. lastSsd is set even without convergence.
int ann_missmatch::hook_jeeves(double* x, double* y, const int& n, const int& maxIter, const double& tol) {
  const StepRule rule{.grow = 4.0, .shrink = 0.5};
  const SearchOutcome r =
      pattern_search([&] { return f_S2Rate(x, y, n); }, {5.0, 1.0, 1.0}, rule, maxIter, tol);
  if (!r.converged) report_no_convergence(r.steps, r.largest);
  lastSsd = r.ssd;
  return r.converged ? 1 : 0;
}

// Also fills e[1] to e[n] from the current parameters, so it has to follow the fit and precede the
// bootstrap that receives e.
void ann_missmatch::make_xl_file(double* x, double* /*y*/, double* e, int n, std::ostream& out) {
  set_fixed(out, 5);
  out << "Estimated parameters:\n"
      << "Tau=\t" << tau << "\n"
      << "Theta0=\t" << theta0 << "\n"
      << "Theta1=\t" << theta1 << "\n";
  for (int k = 1; k <= n; ++k) e[k] = f_i_exp_2r(static_cast<int>(x[k]));
}

// Evaluates 20 * 20 * 20 = 8000 grid points and then restores the parameters; the vectors filled
// by init_f_i_exp_vect stay at the last point.
int ann_missmatch::plot_fS(double* x, double* y, int n) {
  PlainOFStream plot("plot_out.xl");
  if (!plot) return 0;
  const double saved0 = theta0, saved1 = theta1, savedTau = tau;
  for (int i = 1; i <= 20; ++i) {
    plot << "tau=\t" << 0.4 * i << "\n";
    for (int j = 1; j <= 20; ++j)
      for (int k = 1; k <= 20; ++k) {
        tau = 0.4 * i;
        theta0 = 0.05 * j;
        theta1 = 0.05 * k;
        const double t0 = theta0, t1 = theta1;
        plot << t0 << "\t" << t1 << "\t" << f_S2Rate(x, y, n) << "\n";
      }
  }
  theta0 = saved0;
  theta1 = saved1;
  tau = savedTau;
  return plot.good() ? 1 : 0;
}

namespace {

void print_parameters(std::ostream& out, double tau, double theta0, double theta1, double ssd) {
  set_fixed(out, 5);
  out << "Tau    : " << tau << "\n"
      << "Theta0 : " << theta0 << "\n"
      << "Theta1 : " << theta1 << "\n"
      << "SSD    : " << ssd << "\n";
}

}  // namespace

void ann_missmatch::solve_least_square(std::istream* hFile, std::ostream& out, int replicates) {
  // Reading the observed distribution sets the single-rate defaults; the
  // model chosen by the caller is kept.
  const int chosenModel = model;
  const int m1 = numSites, m2 = numSites2, m3 = numSites3;
  const double r = rateRatio;
  ClassArrays a;
  if (!allocate_class_arrays(a)) return;
  int n = 0;
  std::int64_t P = 0;
  if (!read_observed(a, n, P, "ann_missmatch::solve_least_square()", out)) return;
  model = chosenModel;
  numSites = m1;
  numSites2 = m2;
  numSites3 = m3;
  rateRatio = r;
  // Widens the fit by ten classes, capped because make_xl_file writes e[n] itself: with maxClasses
  // = 100, n = 95 becomes 99.
  n = std::min(n + 10, maxClasses - 1);

  bool built = false;
  // Models 2 and 3 build the same table and differ only in the text printed. A model outside 2 to
  // 5 leaves built false and ends in the failure branch.
  if (model == 2 || model == 3) {
    out << (model == 2 ? "\nBuilding the two-rate matrix with:" : "\nBuilding the tree-rate matrix with:") << "\nm1 = " << m1
        << "\nm2 = " << m2 << "\nr  = " << r << "\n";
    // The && order matters: both class tables must be loaded before they are combined.
    built = hTable1.create(m1, hFilePrefix) && hTable2.create(m2, hFilePrefix) &&
            hTableModel.create(m1 + m2, m1, m2, r, hTable1, hTable2);
  } else if (model == 4) {
    out << "\nBuilding the four-rate matrix with:" << "\nm1 = " << m1 << "\nm2 = " << m2 << "\nm3 = " << m3
        << "\nr1 = " << rate1 << "\nr2 = " << rate2 << "\n";
    built = hTable1.create(m1, hFilePrefix) && hTable2.create(m2, hFilePrefix) && hTable3.create(m3, hFilePrefix) &&
            hTableModel.create(m1 + m2 + m3, m1, m2, m3, rate1, rate2, hTable1, hTable2, hTable3);
  } else if (model == 5) {
    built = (hFile && *hFile) ? hTableModel.read(*hFile, 300, hFileName) != 0
                              : hTableModel.create(hFileName, hFilePrefix) != 0;
  }
  if (!built) {
    if (_AOS_) *_AOS_ << "\tThe H table of the " << model << "-rate model could not be built; the model is not fitted\n";
    out << "\nThe H table of the model could not be built: the multi-rate fit is not possible\n";
    failed = 1;
    mark_fit_not_available();
    return;
  }
  if (model == 5)
    out << "We used the gamma-rate model with the H file " << hFilePrefix << hFileName << "\n";
  else
    out << "We used the " << model << "-rate model\n";

  double* x = a.x.data();
  double* y = a.y.data();
  out << "Initial parameter values:\n";
  print_parameters(out, tau, theta0, theta1, f_S2Rate(x, y, n));
  hook_jeeves(x, y, n, maxIterations, tolerance);
  // Copied at once, since any later hook_jeeves call overwrites lastSsd.
  observedSsd = lastSsd;
  out << "After estimation:\n";
  print_parameters(out, tau, theta0, theta1, observedSsd);
  observedRaggedness = compute_raggedness_index(x, y, n);
  fitResults[0] = observedSsd;
  fitResults[2] = observedRaggedness;
  make_xl_file(x, y, a.e.data(), n, out);
  if (replicates > 0) {
    numBootstraps = replicates;
    make_bootstrap(x, y, a.e.data(), n, class_capacity(), out, static_cast<int>(P));
  }
}
