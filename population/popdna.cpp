/*
 * Turns aligned DNA sequences into site counts, pairwise distances and diversity indices, and
 * keeps the results in the sample's fields. The census compares each haplotype with one reference
 * haplotype, which has to be built first. Distances take their weights, gamma shape and
 * composition from the object, so callers set those fields beforehand. A pass over the pairs
 * records its inputs once it has finished, which lets an unchanged request reuse its distances.
 * The diversity indices are then derived from the sums that the pass left behind.
 */
#include "population/popdna.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "stats/copypairs.h"
#include "stats/distlist.h"
#include "stats/moldiv.h"
#include "stats/nucpack.h"
#include "population/census_store.h"
#include "population/samplecheck.h"

PopulDNA::PopulDNA() { initialize_DNA(); }

PopulDNA::PopulDNA(const Population& p) : PopulDNA() { Population::operator=(p); }

PopulDNA& PopulDNA::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

void PopulDNA::initialize_DNA() {
  PopGenetics::initialize();
  nucleotideDiversity = nucleotideDiversitySd = 0.0;
  meanPairwiseDiff = 0.0;
  transitionWeight = transversionWeight = deletionWeight = 1.0;
  numTransitions = numTransversions = numSubstitutions = numIndels = 0;
  numTransitionSites = numTransversionSites = numSubstitutionSites = numIndelSites = 0;
  numObservedSites = 0;
  ambiguityCodes.Reallocate(11);
  for (char code : {'R', 'Y', 'M', 'K', 'S', 'W', 'H', 'B', 'V', 'D', 'N'}) ambiguityCodes.Add(code);
  std::vector<int>().swap(transitionFlags);
  std::vector<int>().swap(transversionFlags);
  std::vector<int>().swap(indelFlags);
  std::vector<int>().swap(undeterminedFlags);
  nucleotideFrequencies.fill(0.0);
  for (auto& row : pairCounts) row.fill(0.0);
  pairSites = pairDifferences = pairTransitions = pairTransversions = 0;
  pairDistance = pairVariance = 0.0;
  gcFraction = 0.0;
  gammaA = 0.0;
  distanceFunction = nullptr;
  distanceMethod = 0;
}

// ---------------------------------------------------------------- nucleotide comparison and distances

int PopulDNA::compare_nucleotides(const char& a, const char& b) const { return nucleotide_code(a, b); }

bool PopulDNA::isAmbiguous(const my_string& text) { return is_ambiguity_code(text.view()); }

// The stored frequencies double as the mark of a finished count: after a change of the haplotypes
// they must be set back to 0, as initialize_DNA() does, or the old composition stays. The GC share
// comes from the same count.
int PopulDNA::comp_nucl_freq() {
  // The composition of a sample is formed once.
  for (double f : nucleotideFrequencies)
    if (f > 0) return 1;
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopulDNA::comp_nucl_freq()"), 108);
    return 0;
  }
  const NucleotideComposition c = nucleotide_composition(haplotype_entries());
  nucleotideFrequencies = c.freq;
  gcFraction = c.gcFraction;
  return 1;
}

std::array<double, 4> PopulDNA::compute_pairwise_nucl_freq(const char* s1, const char* s2) const {
  // A null pointer counts as an empty sequence. The helper answers in the order A, C, G, T and the
  // assignments below move each share to its own slot: in the order C, T, A, G the share of A goes
  // from index 0 to index 2.
  const std::array<double, 4> acgt = pairwise_nucleotide_frequencies(s1 ? s1 : "", s2 ? s2 : "", usableSites);
  std::array<double, 4> f{};
  f[comp_A] = acgt[0];
  f[comp_C] = acgt[1];
  f[comp_G] = acgt[2];
  f[comp_T] = acgt[3];
  return f;
}

// Copies the fields as they stand now. A method that needs the composition gets zeros unless
// comp_nucl_freq() has run before; build_distances() sees to that, the single-pair functions do
// not.
DnaDistanceSettings PopulDNA::distance_settings(int method) const {
  DnaDistanceSettings s;
  s.method = method;
  s.gammaA = gammaA;
  s.weights = {transitionWeight, transversionWeight, deletionWeight};
  s.missing = profile.MissingData;
  s.composition = {nucleotideFrequencies, gcFraction};
  return s;
}

int PopulDNA::pair_distance(int method, const char* s1, const char* s2) {
  const PairTally t = tally_pair(s1 ? s1 : "", s2 ? s2 : "", usableSites, profile.MissingData);
  const PairDistance d = dna_pair_distance(t, distance_settings(method));
  // The pair fields are written before the fault is tested, so after a return of 0 they belong to
  // the failed pair and not to the one before it.
  pairDistance = d.distance;
  pairVariance = d.variance;
  pairSites = d.sites;
  pairDifferences = d.differences;
  pairTransitions = d.transitions;
  pairTransversions = d.transversions;
  if (method == dist_tajima_nei) pairCounts = tajima_nei_pair_shares(t);
  if (!d.ok()) {
    report_distance_fault(d.fault);
    return 0;
  }
  return 1;
}

int PopulDNA::diff_dist(const char* s1, const char* s2) { return pair_distance(dist_differences, s1, s2); }
int PopulDNA::p_dist(const char* s1, const char* s2) { return pair_distance(dist_proportion, s1, s2); }
int PopulDNA::jk_dist(const char* s1, const char* s2) { return pair_distance(dist_jukes_cantor, s1, s2); }
int PopulDNA::kim2p_dist(const char* s1, const char* s2) { return pair_distance(dist_kimura_2p, s1, s2); }
int PopulDNA::tajnei_dist(const char* s1, const char* s2) { return pair_distance(dist_tajima_nei, s1, s2); }
int PopulDNA::tamura_dist(const char* s1, const char* s2) { return pair_distance(dist_tamura, s1, s2); }
int PopulDNA::tamnei_dist(const char* s1, const char* s2) { return pair_distance(dist_tamura_nei, s1, s2); }

PopulDNA::DistanceFunction PopulDNA::distance_function_of(int method) {
  switch (method) {
    case dist_jukes_cantor: return &PopulDNA::jk_dist;
    case dist_kimura_2p: return &PopulDNA::kim2p_dist;
    case dist_proportion: return &PopulDNA::p_dist;
    case dist_tajima_nei: return &PopulDNA::tajnei_dist;
    case dist_tamura: return &PopulDNA::tamura_dist;
    case dist_tamura_nei: return &PopulDNA::tamnei_dist;
    default: return &PopulDNA::diff_dist;
  }
}

// ---------------------------------------------------------------- checks and site census

int PopulDNA::check_data() {
  return check_sequence_sample(*this, "PopulDNA::check_data()", "PopulDNA::check_data()", 161);
}

int PopulDNA::build_arbitrary_haplotype() {
  return build_reference_haplotype(*this, ProfileSettings::LocusSeparator, true,
                                   "PopulDNA::build_arbitrary_haplotype()");
}

int PopulDNA::compare_DNA_sequences() {
  // The view looks into arbitraryHaplotype without copying it, so the reference must not change
  // while the census runs. The census also receives the weights in force, which have to be set by
  // now.
  const std::string_view reference = arbitraryHaplotype.content.view();
  if (reference.empty()) return 0;
  SiteCensus c;
  try {
    c = dna_site_census(reference, haplotype_entries(), profile.MissingData, ProfileSettings::LocusSeparator,
                        sampleSize, missingLevel, {transitionWeight, transversionWeight, deletionWeight});
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PopulDNA::compare_DNA_sequences()");
  }
  // The four flag vectors are moved out first, so the census handed to store_site_census() below
  // comes without them, while its counts are still in place.
  transitionFlags = std::move(c.transitionFlags);
  transversionFlags = std::move(c.transversionFlags);
  indelFlags = std::move(c.indelFlags);
  undeterminedFlags = std::move(c.undeterminedFlags);
  numTransitions = c.numTransitions;
  numTransversions = c.numTransversions;
  numSubstitutions = c.numSubstitutions;
  numIndels = c.numIndels;
  numTransitionSites = c.numTransitionSites;
  numTransversionSites = c.numTransversionSites;
  numSubstitutionSites = c.numSubstitutionSites;
  numIndelSites = c.numIndelSites;
  numObservedSites = c.numObservedSites;
  store_site_census(*this, std::move(c));
  return 1;
}

int PopulDNA::evaluate_polymorphism(const settings& options) {
  return evaluate_sample_polymorphism(*this, options, [this] {
    if (!build_arbitrary_haplotype()) return 0;
    compare_DNA_sequences();
    return 1;
  });
}

// ---------------------------------------------------------------- distance matrix and molecular diversity

int PopulDNA::compute_distance_matrix(std::fstream* stream, settings* options, int flag) {
  return build_distances(stream, options, flag, true);
}

int PopulDNA::compute_pair_distances(settings* options, int flag) {
  return build_distances(nullptr, options, flag, false);
}

int PopulDNA::build_distances(std::fstream* stream, settings* options, int flag, bool keep) {
  // The scale matters only for methods that give a distance per site: with flag set and 200 usable
  // sites it is 200, so 0.05 per site stands for 10 differences. Otherwise it is 1.
  const double scale = flag != 0 && is_per_site_method(distanceMethod) ? numUsableSites : 1.0;
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopulDNA::compute_distance_matrix()"), 108);
    return 0;
  }
  distanceFunction = distance_function_of(distanceMethod);
  // The composition has to exist before the inputs and the settings below are put together, since
  // both copy the frequencies.
  if (needs_composition(distanceMethod)) comp_nucl_freq();
  numHaplotypes = static_cast<int>(haplotypes.count());
  // These values are the key under which finished distances are reused. A further setting that
  // alters a distance must be added here, or a change of it would bring back old distances.
  DistanceInputs inputs = distance_inputs(
      {static_cast<double>(distanceMethod), gammaA, transitionWeight, transversionWeight, deletionWeight,
       static_cast<double>(profile.MissingData), scale, nucleotideFrequencies[0], nucleotideFrequencies[1],
       nucleotideFrequencies[2], nucleotideFrequencies[3], gcFraction});
  if (reuse_distances(inputs, keep)) {
    if (_AOS_) *_AOS_ << "\t\t\tBeginning distance computations ...\n";
    if (keep)
      finish_distance_matrix(stream, *distMatrix, distMatrix->nRows, get_sys_clock(), "\t\t\t");
    else
      log_distances_done(get_sys_clock(), "\t\t\t");
    return 1;
  }
  const std::vector<PHaploDef> entries = haplotype_entries();
  const bool sequences = !sequence_of(entries.front()).empty();
  // Where only the sums are wanted, entries that every count of differences
  // sees alike share a row, their copies summed: the pairs grow with the
  // distinct sequences, not with the lines.
  const DnaDistanceSettings s = distance_settings(distanceMethod);
  // Stays empty when entries are not merged, and the full list is used then. Ten lines in three
  // distinct sequences leave 3 pairs of different rows in place of 45. Per-site methods are not
  // merged, since missing data changes the number of sites they divide by.
  std::vector<PHaploDef> rows;
  if (!keep && sequences && distanceMethod == dist_differences)
    rows = entries_of_rows(entries, difference_rows(sequences_of(entries), usableSites,
                                                    dna_symbol_differences(s.method, s.weights)));
  const std::vector<PHaploDef>& over = rows.empty() ? entries : rows;
  if (_AOS_) *_AOS_ << "\t\t\tBeginning distance computations ...\n";
  const long start = get_sys_clock();
  // Each distinct pair is compared once, on the packed sequences.
  const std::vector<std::string_view> texts = sequences_of(over);
  // Filled only when there are sequences. The row function that dereferences it is set under the
  // same condition; otherwise distance_pass() receives an empty function.
  std::optional<EncodedSequences> packed;
  if (sequences) packed.emplace(texts, usableSites, profile.MissingData);
  PairDistanceMemo memo(s);
  std::vector<PairTally> tallies;
  std::function<bool(int, DistanceRow&)> row;
  if (sequences)
    row = [&](int i, DistanceRow& out) {
      const DistanceFault fault = dna_distance_row(*packed, memo, scale, i, out, maxDistance, tallies);
      if (fault == DistanceFault::none) return true;
      report_distance_fault(fault);
      report(ERROR, my_string("PopulDNA::compute_distance_matrix(ofstream)"), 136);
      return false;
    };
  // Returning here on failure skips remember_distances(), so the inputs of an unfinished pass are
  // not recorded for reuse.
  if (!distance_pass(gene_copies_of(over), keep, "PopulDNA::compute_distance_matrix()", row, options)) return 0;
  remember_distances(std::move(inputs));
  if (keep)
    finish_distance_matrix(stream, *distMatrix, distMatrix->nRows, start, "\t\t\t");
  else
    log_distances_done(start, "\t\t\t");
  return 1;
}

int PopulDNA::compute_molecular_diversity(settings& options) {
  const char* const where = "PopulDNA::compute_molecular_diversity()";
  // Existing sums are taken as they are, whatever weights the options hold. Only when there are
  // none are the weights copied and the distances computed; method and gamma shape come from the
  // fields in both cases.
  std::optional<CopyPairSums> pairs = current_pair_sums();
  if (!pairs) {
    transitionWeight = options.TransitionWeight;
    transversionWeight = options.TranversionWeight;
    deletionWeight = options.DeletionWeight;
    if (!compute_pair_distances(&options, 0)) {
      report(ERROR, my_string(where), 136);
      return 0;
    }
    pairs = current_pair_sums();
  }
  if (haplotypes.count() == 0) {
    report(ERROR, my_string(where), 108);
    return 0;
  }
  if (!pairs) {
    report(ERROR, my_string(where), 122);
    return 1;
  }
  // Haplotypes without sequence content count as success and leave the diversity fields as they
  // were.
  if (sequence_of(haplotype_entries().front()).empty()) return 1;
  // The method goes along because it tells whether the sums count differences or are already per
  // site. In the first case, a mean of 4 differences over 200 usable sites is a nucleotide
  // diversity of 0.02.
  const MolecularDiversity d = molecular_diversity(pairs->weightedSum, distanceMethod, numUsableSites, sampleSize);
  meanPairwiseDiff = d.meanPairwiseDiff;
  meanPairwiseDiffSd = d.meanPairwiseDiffSd;
  nucleotideDiversity = d.nucleotideDiversity;
  nucleotideDiversitySd = d.nucleotideDiversitySd;
  return 1;
}
