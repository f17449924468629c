// The mismatch distribution of a set of sequences: the number of pairs by
// number of differing sites.
// Rogers and Harpending (1992), Mol. Biol. Evol. 9: 552-569.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PairwiseDifferences {
public:
  // seqs holds `count` sequences of `sites` states each. Adds to
  // classes[d] the number of pairs that differ at d < numClasses sites
  // (pairs beyond the last class are left out), in one addition: the same
  // as adding 1 per pair where classes holds whole counts, as a tally that
  // starts from 0 does. Returns the number of sites at which some pair
  // differs. Working storage is kept between calls.
  int tally(const int* const* seqs, int count, int sites, double* classes, int numClasses);

private:
  // The lists of sites s .. s + 7, after those of the sites before, and
  // each sequence's count of sites off the reference; tail_block() the
  // same for the last `width` sites, fewer than eight.
  void full_block(const int* const* seqs, std::size_t n, std::size_t s);
  void tail_block(const int* const* seqs, std::size_t n, std::size_t s, std::size_t width);
  // The lists of a block's sites from offBits_, `off` sequences in each.
  void enter_block(const int* const* seqs, std::size_t n, std::size_t s, std::size_t width, const int* off);

  // An entry of a sequence off a site's reference state: where the site's
  // list of such sequences begins and where this one stands in it.
  struct Off {
    std::size_t first;
    std::size_t at;
  };
  // Per varying site, in site order, the sequences that carry another state
  // than the site's reference (that of most sequences where a site holds
  // two states), by increasing sequence, with their states.
  std::vector<int> members_;
  std::vector<std::size_t> siteStarts_;  // where each varying site's list begins, and one past the last
  std::vector<int> memberStates_;
  std::vector<unsigned char> offBits_;  // per sequence, the sites of a block where it is off the reference
  std::vector<int> own_;                // per sequence, the sites where it is off the reference
  std::vector<std::size_t> from_;       // per sequence, where its entries begin in offs_
  std::vector<Off> offs_;               // per sequence, its entries by increasing site
  std::vector<std::size_t> next_;       // per sequence, its next entry to fill
  std::vector<int> shared_;             // per earlier sequence, what its pairing with the current one gives back
  std::vector<std::uint64_t> counts_;   // pairs by difference, two interleaved tallies
};
