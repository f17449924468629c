/*
 * Reads per-sample frequencies out of an allele's popFreq table and orders the pointer array of a
 * locus in place.
 */
#include "driver/pass_freqs.h"

#include <algorithm>

#include "input/alldb.h"
#include "population/popgen.h"

std::vector<double> frequencies_in_samples(const TAllele* allele, const std::vector<PopGenetics*>& samples) {
  std::vector<double> freq(samples.size(), 0.0);
  if (!allele) return freq;
  for (std::size_t s = 0; s < samples.size(); ++s) {
    const int position = samples[s]->sampleIndex;
    if (position >= 0 && static_cast<std::size_t>(position) < allele->popFreq.size())
      freq[s] = allele->popFreq[static_cast<std::size_t>(position)];
  }
  return freq;
}

void sort_alleles_by_name(TLocus& locus) {
  TAllele** first = locus.alleles.data();
  std::stable_sort(first, first + locus.alleles.count(), [](const TAllele* a, const TAllele* b) {
    // With b null the result is true just for a non-null a, so two nulls compare equal and the
    // ordering stays strict weak.
    if (!a || !b) return a && !b;
    return *a < *b;
  });
}
