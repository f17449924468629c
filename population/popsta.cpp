/*
 * Measures how far apart the entries of an allelic sample are, as the number of usable loci where
 * they hold different allele records, and derives the diversity indices from that. The census has
 * to settle the usable loci first. From there one route compares entries pair by pair, with or
 * without a kept matrix, and the other reaches the weighted sum from the alleles at each locus.
 * Both routes end in the same four result fields.
 */
#include "population/popsta.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "stats/copypairs.h"
#include "stats/distlist.h"
#include "stats/locuscensus.h"
#include "stats/locuscodes.h"
#include "stats/pairsum.h"
#include "population/popallelic.h"
#include "population/samplecheck.h"
#include "stats/record_alleles.h"
#include "population/samplediv.h"

// The population is copied after initialize(), so its data stand over the initial values.
PopulStandard::PopulStandard(const Population& p) {
  PopGenetics::initialize();
  Population::operator=(p);
}

// Only the Population part is replaced; the four diversity fields declared in this class keep
// their old values until they are computed again.
PopulStandard& PopulStandard::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

int PopulStandard::check_data() {
  return check_sample_counts(*this, "PopulStandard::check_data()", "PopulStandard::check_data()", WARNING) ? 1 : 0;
}

int PopulStandard::evaluate_polymorphism(const settings& options) {
  return evaluate_sample_polymorphism(*this, options, [this] {
    compare_haplotypes();
    return 1;
  });
}

int PopulStandard::compute_distance_matrix(std::fstream* stream, settings* options, int /*flag*/) {
  return identity_distances(stream, options, true);
}

int PopulStandard::compute_pair_distances(settings* options, int /*flag*/) {
  return identity_distances(nullptr, options, false);
}

int PopulStandard::identity_distances(std::fstream* stream, settings* options, bool keep) {
  const char* const where = "PopulStandard::compute_distance_matrix()";
  const char missing = profile.MissingData;
  const std::vector<double> parameters = {static_cast<double>(missing)};
  // An earlier pass may already answer the request. The missing-data character goes along as the
  // parameter the distances depend on, and the same list is handed to allelic_pass() below.
  if (const std::optional<int> done = allelic_reuse(*this, stream, where, parameters, keep)) return *done;
  // Where only the sums are wanted, entries alike at every locus that
  // tells entries apart share a row.
  const std::vector<PHaploDef> rows = keep ? std::vector<PHaploDef>{} : allelic_rows(*this);
  // A kept matrix needs a row for each haplotype, so the merged rows are left empty in that case.
  // An empty result from allelic_rows() falls back to the full list too.
  const std::vector<PHaploDef> entries = rows.empty() ? haplotype_entries() : rows;
  const int L = entries.empty() || !entries.front().def ? 0 : entries.front().def->num_loci();
  // The usable loci, and the alleles there as codes (a record is an
  // allele): thousands of rows compare with every other.
  std::vector<int> loci;
  for (int l = 0; l < L && l < static_cast<int>(usableSites.size()); ++l)
    if (usableSites[static_cast<std::size_t>(l)]) loci.push_back(l);
  // The column index counts usable loci, not loci: if loci 0, 2 and 5 are usable, column 1 reads
  // locus 2. A missing allele gets no value.
  const std::optional<LocusCodes> codes = LocusCodes::of<const TAllele*>(
      entries.size(), loci.size(), [&](std::size_t r, std::size_t k) -> std::optional<const TAllele*> {
        const TAllele* a = allele_at(entries[r].def, loci[k]);
        if (!a || is_missing_name(a->name.view(), missing)) return std::nullopt;
        return a;
      });
  return allelic_pass(*this, stream, options, where, parameters, keep, gene_copies_of(entries),
                      [&](int i, DistanceRow& out) {
    const auto row = static_cast<std::size_t>(i);
    distance_row(out, i, 1.0, maxDistance, [&](int j) {
      // Codes are optional. Without them each pair is compared directly on the allele records, and
      // an entry that has no definition counts as distance 0.
      if (codes) return PairValue{static_cast<double>(codes->differences(row, static_cast<std::size_t>(j)))};
      const HaploDef* a = entries[row].def;
      const HaploDef* b = entries[static_cast<std::size_t>(j)].def;
      return PairValue{a && b ? static_cast<double>(allele_differences(*a, *b, usableSites, L, missing)) : 0.0};
    });
    return true;
  });
}

int PopulStandard::compute_molecular_diversity(settings& options) {
  // The result fields are passed by position: the mean and its deviation, then gene diversity and
  // its deviation. molecular_diversity_from_sum() must keep the same order.
  return sample_molecular_diversity(*this, options, "PopulStandard::compute_molecular_diversity(settings& www)",
                                    "PopulStandard::compute_molecular_diversity()", 1.0,
                                    {meanLocusDifferences, meanLocusDifferencesSd, geneDiversityOverLoci,
                                     geneDiversityOverLociSd});
}

// Goes locus by locus over the entries instead of over pairs of them. Two entries with 3 and 2
// copies that differ at one locus contribute 3 x 2 = 6 differing pairs of gene copies.
std::optional<double> PopulStandard::pair_difference_sum() const {
  const std::vector<PHaploDef> entries = haplotype_entries();
  const int L = entries.empty() || !entries.front().def ? 0 : entries.front().def->num_loci();
  const char missing = profile.MissingData;
  std::vector<int> copies;
  copies.reserve(entries.size());
  for (const PHaploDef& h : entries) copies.push_back(h.count);
  PairDifferenceSum sum(std::move(copies));
  // One buffer serves all loci; the inner loop overwrites each element, so nothing carries over
  // from the locus before.
  std::vector<LocusAlleleClass> classes(entries.size());
  for (int l = 0; l < L && l < static_cast<int>(usableSites.size()); ++l) {
    if (!usableSites[static_cast<std::size_t>(l)]) continue;
    // Alleles are one record each in the database: the record is the allele.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TAllele* a = allele_at(entries[i].def, l);
      classes[i] = {!a || is_missing_name(a->name.view(), missing), reinterpret_cast<std::uintptr_t>(a)};
    }
    sum.add_locus(classes);
  }
  return sum.sum();
}

int PopulStandard::molecular_diversity_from_sum(double pairSum) {
  return sample_molecular_diversity_from_sum(*this, pairSum, 1.0,
                                             {meanLocusDifferences, meanLocusDifferencesSd, geneDiversityOverLoci,
                                              geneDiversityOverLociSd});
}
