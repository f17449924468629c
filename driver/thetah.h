// Theta from the expected heterozygosity of a locus: under the infinite-allele
// model (Kimura and Crow 1964) and under the stepwise mutation model (Ohta and
// Kimura 1973).
#pragma once

#include <optional>

// theta = h / (1 - h); none for h = 1 (infinite) or h outside [0, 1].
std::optional<double> theta_h_infinite_alleles(double h);
// theta = ((1 / (1 - h))^2 - 1) / 2; none for h = 1 or h outside [0, 1].
std::optional<double> theta_h_stepwise(double h);
