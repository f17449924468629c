// A sample of standard allelic data (also frequency data and any other data
// type): one allele per locus, compared by identity.
#pragma once

#include <fstream>
#include <optional>

#include "population/popgen.h"

class PopulStandard : public PopGenetics {
public:
  PopulStandard() = default;
  explicit PopulStandard(const Population& p);
  PopulStandard(const PopulStandard& p) = default;
  PopulStandard& operator=(const PopulStandard& p) = default;
  PopulStandard& operator=(const Population& p);
  ~PopulStandard() override = default;

  // Per-sample driver: the selected within-sample tasks in their order
  // (allelic_driver.cpp).
  void test_methods(settings& options) override;
  // 1 when the sample size and the number of haplotypes agree with the
  // list (the size is corrected when it does not).
  int check_data() override;
  // Polymorphic and usable loci of the haplotypes or genotypes; 1.
  int evaluate_polymorphism(const settings& options) override;
  // distMatrix with the number of usable loci at which two haplotypes carry
  // different alleles, for every pair; a given stream gets the matrix. 0 for
  // an empty list or a stop request; `flag` is not read.
  int compute_distance_matrix(std::fstream* stream, settings* options, int flag) override;
  // The same distances summed pair by pair, no matrix kept, over the rows
  // of entries alike at every locus where the entries differ (allelic_rows).
  int compute_pair_distances(settings* options, int flag) override;
  // Mean number of pairwise differences and gene diversity over loci with
  // their standard deviations.
  int compute_molecular_diversity(settings& options);
  // The gene-copy weighted sum of the pairwise distances of allele
  // identity (the number of usable loci at which two haplotypes hold
  // different alleles), from the allele counts of each locus; none where it
  // cannot be had exactly.
  std::optional<double> pair_difference_sum() const;
  // compute_molecular_diversity() from that sum.
  int molecular_diversity_from_sum(double pairSum);

  double geneDiversityOverLoci = 0.0;  // mean pairwise differences per usable locus
  double geneDiversityOverLociSd = 0.0;
  double meanLocusDifferences = 0.0;   // mean number of pairwise differences
  double meanLocusDifferencesSd = 0.0;

private:
  // The distances of either, kept in a matrix or not (`keep`).
  int identity_distances(std::fstream* stream, settings* options, bool keep);
};
