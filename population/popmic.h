// A microsatellite sample: one allele per locus, named by its size.
#pragma once

#include <fstream>
#include <optional>

#include "population/popgen.h"

class PopulMicrosat : public PopGenetics {
public:
  PopulMicrosat();
  explicit PopulMicrosat(const Population& p);
  PopulMicrosat(const PopulMicrosat& p) = default;
  PopulMicrosat& operator=(const PopulMicrosat& p) = default;
  PopulMicrosat& operator=(const Population& p);
  ~PopulMicrosat() override = default;

  // Per-sample driver: the selected within-sample tasks in their order
  // (allelic_driver.cpp).
  void test_methods(settings& options) override;
  // 1 when the sample size and the number of haplotypes agree with the
  // list (the size is corrected when it does not).
  int check_data() override;
  // Polymorphic and usable loci of the haplotypes or genotypes; 1.
  int evaluate_polymorphism(const settings& options) override;
  // distMatrix with the size distance (useSquaredSizeDifference) between
  // every pair of haplotypes over the usable loci; a given stream gets the
  // matrix. 0 for an allele size that is not a finite number, an empty list
  // or a stop request; `flag` is not read.
  int compute_distance_matrix(std::fstream* stream, settings* options, int flag) override;
  // The same distances summed pair by pair, no matrix kept, over the rows
  // of entries alike at every locus where the entries differ (allelic_rows).
  int compute_pair_distances(settings* options, int flag) override;
  // Mean number of pairwise differences and gene diversity over loci with
  // their standard deviations (0 with squared size differences).
  int compute_molecular_diversity(settings& options);
  // The gene-copy weighted sum of the pairwise distances of allele
  // identity (the number of usable loci at which two haplotypes hold
  // different alleles), from the allele counts of each locus; none where it
  // cannot be had exactly or an allele size is no finite number.
  std::optional<double> pair_difference_sum() const;
  // compute_molecular_diversity() from that sum.
  int molecular_diversity_from_sum(double pairSum);

  double geneDiversityOverLoci = 0.0;  // mean pairwise differences per usable locus
  double geneDiversityOverLociSd = 0.0;
  // 1: distance = sum of squared size differences; 0: loci of different size.
  int useSquaredSizeDifference = 1;

private:
  // The distances of either, kept in a matrix or not (`keep`).
  int size_distances(std::fstream* stream, settings* options, bool keep);
};
