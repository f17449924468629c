/*
 * Works site by site without state between calls: one function credits a pooled site to its sole
 * carrier, the other tests how many states remain.
 */
#include "driver/sitecount.h"

#include <cstddef>

#include "stats/nucdist.h"

namespace {

bool flagged(std::span<const int> flags, std::size_t i) { return i < flags.size() && flags[i] != 0; }

}  // namespace

std::vector<int> private_substitution_sites(const std::vector<bool>& pooled, std::span<const SampleSiteFlags> samples) {
  std::vector<int> counts(samples.size(), 0);
  for (std::size_t i = 0; i < pooled.size(); ++i) {
    if (!pooled[i]) continue;
    std::size_t carriers = 0;
    std::size_t last = 0;
    for (std::size_t s = 0; s < samples.size(); ++s) {
      if (flagged(samples[s].transitions, i) || flagged(samples[s].transversions, i)) {
        ++carriers;
        last = s;
      }
    }
    // With several carriers `last` is merely the highest index, so nobody is credited.
    if (carriers == 1) ++counts[last];
  }
  return counts;
}

bool site_counts_in_total(std::span<const std::string_view> alleleNames, char missing, bool dna) {
  const std::size_t a = alleleNames.size();
  if (a <= 2) return false;
  std::size_t b = 0;
  for (std::size_t j = 1; j < a; ++j) {
    const std::string_view name = alleleNames[j];
    if (name == "-" || (!name.empty() && name.front() == missing) || (dna && is_ambiguity_code(name))) ++b;
  }
  // Position 0 stays in a: four names with one left out give 3 and pass. As b is at most a - 1,
  // the unsigned difference cannot wrap.
  return a - b >= 3;
}
