// The allele frequencies of the samples of a pass as the exports read them:
// each allele of the project's database keeps its frequency in a sample at
// that sample's position in the project, and the pooled database of the pass
// lists the alleles met, locus by locus.
#pragma once

#include <vector>

class PopGenetics;
class TAllele;
class TLocus;

// The frequency of `allele` in each sample, in pass order: 0 without an
// allele, or where the allele holds no frequency at the sample's position.
std::vector<double> frequencies_in_samples(const TAllele* allele, const std::vector<PopGenetics*>& samples);

// Sorts the alleles of the locus by name in increasing byte order, in place;
// empty entries go last.
void sort_alleles_by_name(TLocus& locus);
