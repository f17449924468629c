// The frame of the distance matrix of the two allelic kinds of sample
// (microsatellite and standard data).
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/arrays.h"
#include "stats/distlist.h"

class PopGenetics;
class settings;

// The distances between the haplotypes of the list in two steps. First the
// request alone: 0 (ERROR 108 from `where`) for an empty list; 1 when the
// current distances are those of these parameters, usable loci and
// haplotypes and serve (a kept matrix where `keep`, else their sums), with
// the log lines of a computation and, where kept, the matrix to a given
// stream; none when they must be computed.
std::optional<int> allelic_reuse(PopGenetics& p, std::fstream* stream, const char* where,
                                 const std::vector<double>& parameters, bool keep);
// Then the pass over the rows with `copies` gene copies (the entries, or
// rows of entries alike where nothing is kept), filled by row(i, r) (false:
// nothing is left and the result is 0) when the first haplotype has loci,
// every distance 0 otherwise: kept in a new matrix where `keep` (a given
// stream gets it), summed over pairs of gene copies in every case, with the
// log lines of the computation. 0 and nothing left on a stop request.
int allelic_pass(PopGenetics& p, std::fstream* stream, settings* options, const char* where,
                 std::vector<double> parameters, bool keep, std::span<const int> copies,
                 const std::function<bool(int, DistanceRow&)>& row);

// The rows of a distance that adds up over the usable loci where both
// entries hold an allele, and is 0 at a locus where they hold the same
// (allele identity, size differences): a locus where every entry holds one
// allele record or none adds nothing to any pair, so entries that hold the
// same record, or none, at every other usable locus share a row. One entry
// per row (the row's first), the copies of its entries summed. Empty where
// no two entries join.
std::vector<PHaploDef> allelic_rows(const PopGenetics& p);

// In place of allelic_distance_matrix where only the gene-copy weighted sum
// of the pairwise distances is wanted: the sum from pairSum(), with the log
// lines of a matrix computation, and no matrix (an earlier one is dropped).
// None, with nothing done or written, for an empty list or where pairSum()
// gives none.
std::optional<double> allelic_pair_sum(PopGenetics& p, const std::function<std::optional<double>()>& pairSum);
