/*
 * Measures distances between microsatellite haplotypes from their allele sizes and derives mean
 * pairwise differences and gene diversity over loci. Both distance methods run size_distances(),
 * which returns early when earlier distances can be reused and otherwise fills the rows through
 * allelic_pass(). pair_difference_sum() takes another path, locus by locus over allele classes,
 * and its sum can feed molecular_diversity_from_sum(). Both paths read usableSites, so the
 * polymorphism evaluation belongs before them.
 */
#include "population/popmic.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "stats/copypairs.h"
#include "stats/distlist.h"
#include "stats/pairsum.h"
#include "population/popallelic.h"
#include "population/samplecheck.h"
#include "population/samplediv.h"
#include "stats/sizedist.h"

PopulMicrosat::PopulMicrosat() {
  meanPairwiseDiff = 0.0;
  meanPairwiseDiffSd = 0.0;
}

PopulMicrosat::PopulMicrosat(const Population& p) : PopulMicrosat() { Population::operator=(p); }

// Replaces the Population part only; useSquaredSizeDifference and the gene diversity fields of
// this class keep their values.
PopulMicrosat& PopulMicrosat::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

int PopulMicrosat::check_data() {
  return check_sample_counts(*this, "PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR) ? 1 : 0;
}

int PopulMicrosat::evaluate_polymorphism(const settings& options) {
  return evaluate_sample_polymorphism(*this, options, [this] {
    compare_haplotypes();
    return 1;
  });
}

int PopulMicrosat::compute_distance_matrix(std::fstream* stream, settings* options, int /*flag*/) {
  return size_distances(stream, options, true);
}

int PopulMicrosat::compute_pair_distances(settings* options, int /*flag*/) {
  return size_distances(nullptr, options, false);
}

int PopulMicrosat::size_distances(std::fstream* stream, settings* options, bool keep) {
  const char* const where = "PopulMicrosat::compute_distance_matrix()";
  const bool squared = useSquaredSizeDifference != 0;
  // Whatever changes a distance belongs in this list, as it is what the reuse check gets to tell
  // one set of distances from another.
  const std::vector<double> parameters = {static_cast<double>(squared), static_cast<double>(profile.MissingData)};
  if (const std::optional<int> done = allelic_reuse(*this, stream, where, parameters, keep)) return *done;
  const std::vector<PHaploDef> entries = haplotype_entries();
  const int L = entries.empty() || !entries.front().def ? 0 : entries.front().def->num_loci();
  // Built over all entries first, because finite() must be known before entries may share rows.
  SizeTable sizes(entries, usableSites, L, profile.MissingData);
  // Where only the sums are wanted, entries alike at every locus that tells
  // entries apart share a row; not where a size that is no number must fail
  // the pairs it enters.
  const std::vector<PHaploDef> rows = !keep && sizes.finite() ? allelic_rows(*this) : std::vector<PHaploDef>{};
  // Rebuilt so that table row i is again entry i of the list whose gene copies are passed below;
  // the two must stay in step.
  if (!rows.empty()) sizes = SizeTable(rows, usableSites, L, profile.MissingData);
  return allelic_pass(*this, stream, options, where, parameters, keep, gene_copies_of(rows.empty() ? entries : rows),
                      [&](int i, DistanceRow& out) {
    const auto row = static_cast<std::size_t>(i);
    const int failed = distance_row(out, i, 1.0, maxDistance,
                                    [&](int j) { return sizes.distance(row, static_cast<std::size_t>(j), squared); });
    // A negative result means that the whole row was filled; otherwise the error is reported and
    // the pass is told to stop.
    if (failed < 0) return true;
    report(ERROR, my_string(where), 121);
    return false;
  });
}

int PopulMicrosat::compute_molecular_diversity(settings& options) {
  // Squared size differences make no number of differences.
  const char* const where = "PopulMicrosat::compute_molecular_diversity()";
  return sample_molecular_diversity(*this, options, where, where, useSquaredSizeDifference == 0 ? 1.0 : 0.0,
                                    {meanPairwiseDiff, meanPairwiseDiffSd, geneDiversityOverLoci,
                                     geneDiversityOverLociSd});
}

std::optional<double> PopulMicrosat::pair_difference_sum() const {
  const std::vector<PHaploDef> entries = haplotype_entries();
  const int L = entries.empty() || !entries.front().def ? 0 : entries.front().def->num_loci();
  std::vector<int> copies;
  copies.reserve(entries.size());
  // Copies and classes follow the order of `entries`, so position i means the same haplotype in
  // both.
  for (const PHaploDef& h : entries) copies.push_back(h.count);
  PairDifferenceSum sum(std::move(copies));
  // One buffer serves all loci: each position is overwritten before the locus is added. Sizes 10,
  // 10 and 12 give the first two entries equal bit patterns and the third a different one.
  std::vector<LocusAlleleClass> classes(entries.size());
  for (int l = 0; l < L; ++l) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const LocusSize s = locus_size(entries[i].def, usableSites, l, profile.MissingData);
      // The matrix reports such a size; let it.
      if (!s.missing && !std::isfinite(s.size)) return std::nullopt;
      // Alleles of equal size are one allele, 0 and -0 included.
      classes[i] = {s.missing, std::bit_cast<std::uint64_t>(s.size == 0 ? 0.0 : s.size)};
    }
    sum.add_locus(classes);
  }
  return sum.sum();
}

// Uses the same factor and result fields as compute_molecular_diversity(), so either route leaves
// its results in the same places.
int PopulMicrosat::molecular_diversity_from_sum(double pairSum) {
  return sample_molecular_diversity_from_sum(*this, pairSum, useSquaredSizeDifference == 0 ? 1.0 : 0.0,
                                             {meanPairwiseDiff, meanPairwiseDiffSd, geneDiversityOverLoci,
                                              geneDiversityOverLociSd});
}
