// The expansion fits of given mismatch distributions as a run makes them,
// for holding against an independent least-squares fit of the same models.
// Not a benchmark.
//
//   expansion_fits_dump [SEED] < samples.txt > fits.txt
//
// reads lines "label<TAB>shape<TAB>counts" (the pairs with 0, 1, ...
// differences) and writes a line per sample:
//   label shape  sudden SSD theta0 theta1 tau  one-size SSD theta tau M
//                two-size SSD theta0 theta1 tau M  seconds
//
//   expansion_fits_dump --replicates K [SEED] < samples.txt > replicates.txt
//
// fits the sudden and the one-size model to each sample, draws K bootstrap
// replicates of each fit as the bootstrap draws them and refits each as the
// bootstrap does. A line per replicate:
//   label-MODEL-k shape MODEL shares counts  SSD parameters  seconds
// MODEL is sudden (parameters theta0 theta1 tau) or one (theta M tau);
// shares are the replicate's shares of the observed classes, as refitted,
// counts the observed sample's.
//
//   expansion_fits_dump --refit [SEED] < replicates.txt > refits.txt
//
// refits the shares of such lines as replicates of the fit of their
// sample's counts: label MODEL SSD parameters seconds.
//
// SEED (default -1789) starts the run's random stream, which the fits must
// not depend on.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <type_traits>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatialexp.h"
#include "tests/support/mismatch_double.h"
#include "tests/support/replicate_refit.h"

namespace {

using vs_test::Replicates;
using vs_test::observe;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v;
}

std::string joined(const std::vector<int>& counts) {
  std::string s;
  for (std::size_t i = 0; i < counts.size(); ++i) s += (i ? " " : "") + std::to_string(counts[i]);
  return s;
}

template <class Base>
void draw_replicates(const std::string& label, const std::string& shape, const std::vector<int>& counts, int k,
                     const char* model) {
  vs_test::MismatchDouble sample;
  observe(sample, counts);
  Replicates<Base> fit(&sample);
  if (!fit.fit_observed()) return;
  for (int r = 0; r < k; ++r) {
    if (!fit.draw()) continue;
    const std::string shares = fit.shares();
    const auto start = Clock::now();
    fit.refit();
    const double seconds = seconds_since(start);
    std::printf("%s-%s-%d\t%s\t%s\t%s\t%s\t%s\t%.6f\n", label.c_str(), model, r, shape.c_str(), model, shares.c_str(),
                joined(counts).c_str(), fit.result().c_str(), seconds);
  }
}

template <class Base>
void refit_given(Replicates<Base>& fit, const std::string& label, const char* model,
                 const std::vector<double>& shares) {
  fit.take(shares);
  const auto start = Clock::now();
  fit.refit();
  std::printf("%s\t%s\t%s\t%.6f\n", label.c_str(), model, fit.result().c_str(), seconds_since(start));
}

void fit_all(const std::string& label, const std::string& shape, const std::vector<int>& counts) {
  vs_test::MismatchDouble sample;
  sample.set_counts(counts);
  std::ostringstream out;
  const auto start = Clock::now();
  ann_missmatch sudden(&sample, nullptr);
  sudden.init_data(0, 0, 0, 1.0);
  sudden.numBootstraps = 0;
  sudden.solve_least_square_rh(out);
  mismatchSpatialExpansion spatial(&sample, nullptr);
  spatial.init_data(0, 0, 0, 0, 1.0);
  spatial.numBootstraps = 0;
  spatial.solve_least_square_spatial_expansion_4_par(out);
  const double two[] = {spatial.observedSsd, spatial.theta0, spatial.theta1, spatial.tau, spatial.migration};
  spatial.solve_least_square_spatial_expansion_3_par(out);
  const double seconds = seconds_since(start);
  std::printf("%s\t%s\t%.12e\t%.6g\t%.6g\t%.6g\t%.12e\t%.6g\t%.6g\t%.6g\t%.12e\t%.6g\t%.6g\t%.6g\t%.6g\t%.4f\n",
              label.c_str(), shape.c_str(), sudden.observedSsd, sudden.theta0, sudden.theta1, sudden.tau,
              spatial.observedSsd, spatial.theta1, spatial.tau, spatial.migration, two[0], two[1], two[2], two[3],
              two[4], seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  enum class Mode { Fits, Replicates, Refit } mode = Mode::Fits;
  int replicates = 0;
  if (arg < argc && std::strcmp(argv[arg], "--replicates") == 0 && arg + 1 < argc) {
    mode = Mode::Replicates;
    replicates = std::atoi(argv[arg + 1]);
    arg += 2;
  } else if (arg < argc && std::strcmp(argv[arg], "--refit") == 0) {
    mode = Mode::Refit;
    ++arg;
  }
  const long firstSeed = arg < argc ? std::strtol(argv[arg], nullptr, 10) : -1789;
  // Refits reuse the observed fits of one sample's lines.
  std::string lastCounts;
  std::unique_ptr<vs_test::MismatchDouble> sample;
  std::unique_ptr<Replicates<ann_missmatch>> sudden;
  std::unique_ptr<Replicates<mismatchSpatialExpansion>> oneSize;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    if (fields.size() < 3) continue;
    long seed = firstSeed;
    ran3(&seed);
    if (mode == Mode::Refit) {
      if (fields.size() < 5) continue;
      if (fields[4] != lastCounts) {
        lastCounts = fields[4];
        std::vector<int> counts;
        for (double v : numbers(fields[4])) counts.push_back(static_cast<int>(v));
        sample = std::make_unique<vs_test::MismatchDouble>();
        observe(*sample, counts);
        sudden = std::make_unique<Replicates<ann_missmatch>>(sample.get());
        sudden->fit_observed();
        oneSize = std::make_unique<Replicates<mismatchSpatialExpansion>>(sample.get());
        oneSize->fit_observed();
      }
      const std::vector<double> shares = numbers(fields[3]);
      // A replicate's shares of pairs: a screen's axes reach as far as
      // their mean, which shares beyond 1 can take past any memory.
      if (std::any_of(shares.begin(), shares.end(), [](double v) { return !(v >= 0.0 && v <= 1.0); })) {
        std::fprintf(stderr, "expansion_fits_dump: %s: shares must lie in [0, 1]; line skipped\n", fields[0].c_str());
        continue;
      }
      if (fields[2] == "sudden")
        refit_given(*sudden, fields[0], "sudden", shares);
      else
        refit_given(*oneSize, fields[0], "one", shares);
      continue;
    }
    std::vector<int> counts;
    for (double v : numbers(fields[2])) counts.push_back(static_cast<int>(v));
    if (mode == Mode::Fits) {
      fit_all(fields[0], fields[1], counts);
    } else {
      draw_replicates<ann_missmatch>(fields[0], fields[1], counts, replicates, "sudden");
      draw_replicates<mismatchSpatialExpansion>(fields[0], fields[1], counts, replicates, "one");
    }
  }
}
