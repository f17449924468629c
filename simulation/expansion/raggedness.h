// Raggedness index of a mismatch distribution.
// Harpending (1994), Hum. Biol. 66: 591-600.
#pragma once

// Over y[1..n] (index 1 is class 0): the squared differences between
// successive classes plus y[n]², divided by the squared sum of y[1..n] when
// that sum is positive. For n < 1 it is y[n]² (0 for a negative n, which
// has no cell).
double raggedness_index(const double* y, int n);

// Mean number of differences, Σ x[k] y[k] for k = 1 .. n - 1; 0 when n < 2.
double mismatch_mean(const double* x, const double* y, int n);
