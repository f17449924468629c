/*
 * Hands the results of a site census to a sample and builds that sample's reference haplotype on
 * first demand. Usable and polymorphic sites are moved into the sample, but substitution sites go
 * to a static mask shared by every sample.
 */
#include "population/census_store.h"

#include <new>
#include <string>
#include <utility>

#include "population/popgen.h"
#include "stats/moldiv.h"

void store_site_census(PopGenetics& p, SiteMask&& c) {
  // The sites polymorphic in some sample of the pass.
  MY_TArrayAsVector<bool>& global = PopGenetics::globalSubstPolymSites;
  const long L = static_cast<long>(c.substitutionSites.size());
  if (global.count() < L) {
    global.Reallocate(static_cast<int>(L));
    for (long k = 0; k < L; ++k) global.Add(false);
  }
  // Sites are only switched on here, so flags from earlier samples survive: a census of 3 sites
  // leaves entry 4 of a longer mask alone.
  for (long k = 0; k < L; ++k)
    if (c.substitutionSites[static_cast<std::size_t>(k)]) global[k] = true;
  p.usableSites = std::move(c.usable);
  p.polymorphicLoci = std::move(c.polymorphic);
  p.missingFraction = std::move(c.missingFraction);
  p.numPolymorphicSites = c.numPolymorphicSites;
  p.numUsableSites = c.numUsableSites;
}

int build_reference_haplotype(PopGenetics& p, char separator, bool ambiguityUnknown, const char* where) {
  if (p.haplotypes.count() == 0) return 0;
  // Non-null content marks the haplotype as built; later calls ignore their separator and
  // ambiguity arguments.
  if (!p.arbitraryHaplotype.content.is_null()) return 1;
  try {
    const std::vector<PHaploDef> entries = p.haplotype_entries();
    const std::string ref =
        reference_sequence(sequences_of(entries), p.profile.MissingData, separator, ambiguityUnknown);
    p.arbitraryHaplotype.id = "Arbitrary reference haplotype";
    p.arbitraryHaplotype.content = my_string::whole(ref);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(where);
  }
  return 1;
}
