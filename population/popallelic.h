// The frame of the distance matrix of the two allelic kinds of sample
// (microsatellite and standard data).
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "core/arrays.h"

class PopGenetics;
class settings;

// A new n x n distance matrix for the n haplotypes of the list, filled row
// by row by row(i) (false: the matrix is dropped and the result is 0)
// when the first haplotype has loci, with the log lines of the
// computation; a given stream gets the matrix. ERROR 108 from `where` for
// an empty list; 0 and no matrix on a stop request. The matrix of an
// earlier call with the same parameters, usable loci and haplotypes is
// kept.
// With `rows`, the matrix is over those rows (allelic_rows) instead, and
// stands for them (PopGenetics::distance_row_entries).
int allelic_distance_matrix(PopGenetics& p, std::fstream* stream, settings* options, const char* where,
                            std::vector<double> parameters, const std::function<bool(int)>& row,
                            const std::vector<PHaploDef>* rows = nullptr);

// The rows of a distance that adds up over the usable loci where both
// entries hold an allele, and is 0 at a locus where they hold the same
// (allele identity, size differences): a locus where every entry holds one
// allele record or none adds nothing to any pair, so entries that hold the
// same record, or none, at every other usable locus share a row. One entry
// per row, the copies of its entries summed; `representative` gets the
// entry index of each row's first entry. Empty where no two entries join.
std::vector<PHaploDef> allelic_rows(const PopGenetics& p, std::vector<int>& representative);

// In place of allelic_distance_matrix where only the gene-copy weighted sum
// of the pairwise distances is wanted: the sum from pairSum(), with the log
// lines of a matrix computation, and no matrix (an earlier one is dropped).
// None, with nothing done or written, for an empty list or where pairSum()
// gives none.
std::optional<double> allelic_pair_sum(PopGenetics& p, const std::function<std::optional<double>()>& pairSum);
