// The entries a sample held before haplotypes at distance 0 were merged
// (Population::siteEntries), shown in place of the merged ones while what is
// computed over sites runs: which sites are usable, the polymorphic sites
// and the distances between gene copies rest on the sequences as read,
// missing data where they were; the haplotype count stays the merged one.
#pragma once

#include <memory>

#include "population/popgen.h"

class SiteEntriesShown {
public:
  // Nothing changes for a sample without such entries, or while another
  // guard already shows them.
  explicit SiteEntriesShown(Population& p);
  ~SiteEntriesShown();
  SiteEntriesShown(const SiteEntriesShown&) = delete;
  SiteEntriesShown& operator=(const SiteEntriesShown&) = delete;

private:
  // The merged side, put back on leaving: its entries and count (its
  // distances wait in PopGenetics::otherDistances).
  struct Kept {
    PHaploDefList entries{10, 100};
    int numHaplotypes = 0;
  };
  static void swap_distances(Population& p);

  Population* p_ = nullptr;
  Kept kept_;
};
