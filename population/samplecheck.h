// What every kind of sample does before its analysis: the checks of its
// sample size and number of haplotypes against its haplotype list (and for
// sequence data of the length of every haplotype), and the choice between
// the census of its haplotypes and that of its genotypes.
#pragma once

#include <functional>

#include "core/report.h"

class Population;
class PopGenetics;
class settings;

// The sample size against the summed gene copies of the list and the
// number of haplotypes against its entries. A sample size that is not
// positive, and a number of haplotypes that is 0, silently take the
// list's; a positive sample size that differs is corrected after WARNING
// 110 from `where`. A number of haplotypes that differs is corrected
// silently for known-phase genotypes, else message 111 with severity111
// from where111 (the number is kept). True when nothing was reported; an
// empty list is never checked.
bool check_sample_counts(Population& p, const char* where, const char* where111, ErrorType severity111);

// True when every haplotype's allelic content has the length of the
// first's; else message lengthMessage (a WARNING) from `where`.
bool check_equal_lengths(const Population& p, const char* where, int lengthMessage);

// The check of a sample of sequences: the counts (WARNINGs 110 from `where`
// and 111 from where111), then the lengths. 1 when consistent, else 0; 1
// for an empty list.
int check_sequence_sample(Population& p, const char* where, const char* where111, int lengthMessage);

// The census of polymorphic sites or loci of a sample: missingLevel from
// the settings, then haplotypeCensus() for haplotypic data, known gametic
// phase, or haplotypes built from genotypes (its result is the result),
// else the census of the genotypes (result 1).
int evaluate_sample_polymorphism(PopGenetics& p, const settings& options,
                                 const std::function<int()>& haplotypeCensus);
