// Counts of substitution sites over the samples of a pass: the sites where
// exactly one sample carries a substitution, and the pooled total of sites
// with at least two real states.
#pragma once

#include <span>
#include <string_view>
#include <vector>

// A sample's transition and transversion flags per site; a site beyond a
// list counts as not substituted.
struct SampleSiteFlags {
  std::span<const int> transitions;
  std::span<const int> transversions;
};

// For each sample, the number of substitution sites of the pass (`pooled`)
// at which it is the only sample with a transition or transversion.
std::vector<int> private_substitution_sites(const std::vector<bool>& pooled, std::span<const SampleSiteFlags> samples);

// Whether a site whose pooled states are `alleleNames` (in database order,
// position 0 the locus's blank) keeps at least three entries once the states
// from the second on that are a gap "-", begin with the missing-data
// character or, for DNA, are an ambiguity code are left out.
bool site_counts_in_total(std::span<const std::string_view> alleleNames, char missing, bool dna);
