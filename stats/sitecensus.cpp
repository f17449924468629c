#include "stats/sitecensus.h"

void close_census_site(SiteMask& c, std::string_view reference, std::size_t k, bool polymorphic) {
  if (polymorphic) {
    c.polymorphic[k] = 1;
    ++c.numPolymorphicSites;
  }
  ++c.numUsableSites;
  // A gap in the reference that no haplotype contradicts is no site at all.
  if (reference[k] == '-' && !c.indelFlags[k]) {
    --c.numUsableSites;
    --c.numObservedSites;
    c.usable[k] = 0;
  }
}
