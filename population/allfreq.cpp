/*
 * Small helpers for allele frequencies that share no state: the standard deviation of a frequency,
 * the size an allele name stands for, and whether a name counts as copies.
 */
#include "population/allfreq.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

double frequency_sd(double p, double n) {
  // The divisor is at least 1, so n of 0 or 1 is harmless; p = 0.5 and n = 26 give 0.5 / 5 = 0.1.
  const double d = n - 1.0 > 1.0 ? std::sqrt(n - 1.0) : 1.0;
  const double v = p * (1.0 - p);
  return (v > 0.0 ? std::sqrt(v) : 0.0) / d;
}

int allele_size(std::string_view name) {
  const std::string text(name);
  // Reads the leading number, 0 if there is none; "12.5" ends as 13.
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return 0;
  // Sizes beyond the int range stay at its ends.
  const double size = std::trunc(value + 0.5);
  if (size >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (size <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(size);
}

bool allele_has_copies(std::string_view name, char missing, bool countMissing, bool dna) {
  if (countMissing || name.empty()) return true;
  const char first = name.front();
  if (first == missing) return false;
  // For DNA, a name starting with an ambiguity code counts as no copies.
  return !(dna && std::string_view("BDHKMNRSVWY").find(first) != std::string_view::npos);
}
