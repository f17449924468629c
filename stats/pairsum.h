// The sum over pairs of gene copies of the number of loci at which the two
// copies hold different alleles, from the allele counts of each locus: the
// numerator of the mean number of pairwise differences of allelic data
// without a matrix over pairs of haplotypes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The allele of one haplotype at one locus: missing data, or an allele that
// equals another exactly when their keys are equal.
struct LocusAlleleClass {
  bool missing = true;
  std::uint64_t key = 0;
};

// Accumulates, locus by locus, the sum over pairs of haplotypes i < j of
// n_i n_j [both present and of different allele], n_i the gene copies of
// haplotype i. Per locus it costs a sort of the haplotypes present.
class PairDifferenceSum {
public:
  // The gene copies of each haplotype, in the order of the classes given to
  // add_locus().
  explicit PairDifferenceSum(std::vector<int> copies);

  // One locus: the class of each haplotype (as many as copies).
  void add_locus(std::span<const LocusAlleleClass> classes);

  // The sum; none where it cannot be had exactly as a double (more than
  // 2^53, or a negative count of copies, whose products a matrix would add
  // in another order).
  std::optional<double> sum() const;

private:
  std::vector<int> copies_;
  std::vector<std::pair<std::uint64_t, std::int64_t>> present_;  // scratch: key, copies
  std::int64_t total_ = 0;
  bool exact_ = true;
};

// The sum over all loci of a table of classes, locus after locus
// (classes[l * copies.size() + i] is haplotype i at locus l).
std::optional<double> pair_difference_sum(std::span<const int> copies, std::span<const LocusAlleleClass> classes);
