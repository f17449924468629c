// The three expansion fits of given mismatch distributions as a run makes
// them, for holding against an independent least-squares fit of the same
// models. Not a benchmark. Reads lines "label<TAB>shape<TAB>counts" (the
// pairs with 0, 1, ... differences) from standard input and writes a line
// per sample:
//   label shape  sudden SSD theta0 theta1 tau  one-size SSD theta tau M
//                two-size SSD theta0 theta1 tau M  seconds
//
//   expansion_fits_dump [SEED] < samples.txt > fits.txt
//
// SEED (default -1789) starts the run's random stream, which the fits must
// not depend on.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/spatialexp.h"
#include "tests/support/mismatch_double.h"

int main(int argc, char** argv) {
  const long firstSeed = argc > 1 ? std::strtol(argv[1], nullptr, 10) : -1789;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string label, shape;
    std::getline(in, label, '\t');
    std::getline(in, shape, '\t');
    std::vector<int> counts;
    for (int v; in >> v;) counts.push_back(v);
    long seed = firstSeed;
    ran3(&seed);
    vs_test::MismatchDouble sample;
    sample.set_counts(counts);
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\t%s\t%.12e\t%.6g\t%.6g\t%.6g\t%.12e\t%.6g\t%.6g\t%.6g\t%.12e\t%.6g\t%.6g\t%.6g\t%.6g\t%.4f\n",
                label.c_str(), shape.c_str(), sudden.observedSsd, sudden.theta0, sudden.theta1, sudden.tau,
                spatial.observedSsd, spatial.theta1, spatial.tau, spatial.migration, two[0], two[1], two[2], two[3],
                two[4], seconds);
  }
}
