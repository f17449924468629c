// The mismatch distribution of a set of sequences: the number of pairs by
// number of differing sites.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
#pragma once

#include <cstdint>
#include <vector>

class PairwiseDifferences {
public:
  // seqs holds `count` sequences of `sites` states each. Adds 1 to
  // classes[d] for every pair that differs at d < numClasses sites (pairs
  // beyond the last class are left out) and returns the number of sites at
  // which some pair differs. Working storage is kept between calls.
  int tally(const int* const* seqs, int count, int sites, double* classes, int numClasses);

private:
  // The states of the varying sites recoded per site as 0, 1, ... in the
  // order the states appear; false when a site has more than 256 states.
  bool recode(const int* const* seqs, int count);

  std::vector<int> varying_;      // sites where some sequence differs from the first
  std::vector<int> seen_;         // the states of one site met so far
  std::vector<std::uint64_t> packed_;  // one byte per varying site, 8 per word, a row per sequence
  int words_ = 0;                 // words per row
};
