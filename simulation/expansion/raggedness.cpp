/*
 * Measures the roughness and the mean of a mismatch distribution held from index 1.
 */
#include "simulation/expansion/raggedness.h"

double raggedness_index(const double* y, int n) {
  if (n < 1) return n == 0 ? y[0] * y[0] : 0.0;
  double jumps = 0.0;
  for (int k = 2; k <= n; ++k) jumps += (y[k] - y[k - 1]) * (y[k] - y[k - 1]);
  // The class past the last counts as 0, so the final drop is y[n].
  jumps += y[n] * y[n];
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) sum += y[k];
  return sum > 0.0 ? jumps / (sum * sum) : jumps;
}

double mismatch_mean(const double* x, const double* y, int n) {
  double mean = 0.0;
  for (int k = 1; k < n; ++k) mean += x[k] * y[k];
  return mean;
}
