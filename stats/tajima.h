// Tajima's D: the scaled difference between the two estimates of theta from
// the mean number of pairwise differences and from the segregating sites.
#pragma once

// The constants of the statistic for n gene copies.
struct TajimaConstants {
  double a1 = 0.0, a2 = 0.0;
  double b1 = 0.0, b2 = 0.0;
  double c1 = 0.0, c2 = 0.0;
  double e1 = 0.0, e2 = 0.0;
};
TajimaConstants tajima_constants(int n);

// D of an observed sample. `available` is false when D cannot be computed
// (no segregating site, fewer than two gene copies, a variance that is not
// positive, or a non-positive e2): D is then 0 and its p-value must read
// N.A. When pi equals S/a1 (to 1e-15) D is 0 and stays available unless e2
// is not positive.
struct TajimaD {
  double D = 0.0;
  bool available = true;
};
TajimaD tajima_d(int n, double pi, double S);
// The same for the simulated samples of its null distribution, without the
// two tests on pi = S/a1 and on e2.
TajimaD fast_tajima_d(int n, double pi, double S);

// Beta density of D on [lower, upper] with shapes alpha and beta; 0 at
// either end or on an empty interval.
double Tajima_D_density(double alpha, double beta, double lower, double upper, double D);
