#include "simulation/expansion/pair_differences.h"

int PairwiseDifferences::tally(const int* const* seqs, int count, int sites, double* classes, int numClasses) {
  members_.clear();
  memberStates_.clear();
  if (count < 2) return 0;
  const auto n = static_cast<std::size_t>(count);
  own_.assign(n, 0);
  // Most sequences carry a site's commonest state, so listing only the
  // others keeps the work near the pairs plus the sum of the squared sizes
  // of these lists, not pairs times sites.
  siteStarts_.clear();
  int varying = 0;
  for (int s = 0; s < sites; ++s) {
    int reference = seqs[0][s];
    int votes = 0;
    for (int t = 0; t < count; ++t) {
      const int state = seqs[t][s];
      if (votes == 0) {
        reference = state;
        votes = 1;
      } else {
        votes += state == reference ? 1 : -1;
      }
    }
    const std::size_t before = members_.size();
    for (int t = 0; t < count; ++t)
      if (seqs[t][s] != reference) {
        members_.push_back(t);
        memberStates_.push_back(seqs[t][s]);
        ++own_[static_cast<std::size_t>(t)];
      }
    if (members_.size() == before) continue;  // every sequence alike here
    ++varying;
    siteStarts_.push_back(before);
  }
  siteStarts_.push_back(members_.size());
  // Each sequence's entries, site by site.
  from_.assign(n + 1, 0);
  for (std::size_t t = 0; t < n; ++t) from_[t + 1] = from_[t] + static_cast<std::size_t>(own_[t]);
  offs_.resize(members_.size());
  next_.assign(from_.begin(), from_.end() - 1);
  for (std::size_t k = 0; k + 1 < siteStarts_.size(); ++k)
    for (std::size_t m = siteStarts_[k]; m < siteStarts_[k + 1]; ++m)
      offs_[next_[static_cast<std::size_t>(members_[m])]++] = {siteStarts_[k], m};
  // Sequences i and j differ by own_i + own_j less, for each site where
  // both are off the reference, 2 when they carry the same state and 1
  // when not.
  shared_.assign(n, 0);
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t e = from_[i]; e < from_[i + 1]; ++e) {
      const Off off = offs_[e];
      const int state = memberStates_[off.at];
      // The site's list is by increasing sequence: those before i's entry.
      for (std::size_t m = off.first; m < off.at; ++m)
        shared_[static_cast<std::size_t>(members_[m])] += 1 + static_cast<int>(memberStates_[m] == state);
    }
    const int own = own_[i];
    for (std::size_t j = 0; j < i; ++j) {
      const int d = own + own_[j] - shared_[j];
      shared_[j] = 0;
      if (d < numClasses) classes[d] += 1.0;
    }
  }
  return varying;
}
