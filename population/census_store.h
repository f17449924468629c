// What a site census leaves in a sequence sample (DNA or RFLP): its
// reference haplotype and its usable and polymorphic sites.
#pragma once

#include "stats/sitecensus.h"

class PopGenetics;

// The sample's reference haplotype (reference_sequence of its haplotypes),
// built once: id "Arbitrary reference haplotype". 0 for an empty list, else
// 1; an allocation failure is reported as out of memory from `where`.
int build_reference_haplotype(PopGenetics& p, char separator, bool ambiguityUnknown, const char* where);

// The census's usable and polymorphic sites and missing shares into the
// sample, and its substitution sites into the pass-wide mask, which starts
// again with L sites of false when it holds fewer.
void store_site_census(PopGenetics& p, SiteMask&& c);
