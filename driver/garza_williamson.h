// The Garza-Williamson index over samples (Garza and Williamson 2001): the
// allelic size range of a locus pooled over the samples, and each sample's
// index rescaled to that pooled range.
#pragma once

#include <optional>
#include <span>

// Largest maximum size minus smallest minimum size over the samples of a
// locus; none when no sample holds an allele there (a sample without one
// carries a minimum above its maximum).
std::optional<long long> pooled_size_range(std::span<const int> minSizes, std::span<const int> maxSizes);

// A sample's index gw at a locus of size range `range`, scaled to the pooled
// range R: gw (range + 1) / (R + 1).
double modified_garza_williamson(double gw, int range, long long pooledRange);
