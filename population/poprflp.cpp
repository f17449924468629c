/*
 * Compares RFLP haplotypes site by site, takes the site census of a sample and derives pairwise
 * distances and molecular diversity. The census needs a reference haplotype, so
 * evaluate_polymorphism() builds that first and then stores the usable sites that the comparisons
 * read. Both distance methods run build_distances(), which calls the selected comparison through a
 * member pointer. Each comparison leaves its numbers in the shared pair fields, where the next one
 * overwrites them.
 */
#include "population/poprflp.h"

#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string_view>

#include "config/settings.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "stats/copypairs.h"
#include "stats/distlist.h"
#include "stats/nucdist.h"
#include "population/samplecheck.h"
#include "population/samplediv.h"
#include "population/census_store.h"

PopulRFLP::PopulRFLP() { initialize_RFLP(); }

PopulRFLP::PopulRFLP(const Population& p) : PopulRFLP() { Population::operator=(p); }

PopulRFLP& PopulRFLP::operator=(const Population& p) {
  Population::operator=(p);
  return *this;
}

void PopulRFLP::initialize_RFLP() {
  // Runs first so that the values set below stand over whatever the base class assigns.
  PopGenetics::initialize();
  meanPairwiseDiff = 0.0;
  nucleotideDiversity = nucleotideDiversitySd = 0.0;
  deletionWeight = 1.0;
  numObservedSites = numIndels = numIndelSites = numSubstitutionSites = 0;
  // Swapping with an empty temporary releases the memory as well; clear() would keep the capacity.
  std::vector<int>().swap(substitutionFlags);
  std::vector<int>().swap(indelFlags);
  pairDifferences = pairSites = 0;
  pairDistance = pairVariance = 0.0;
  distanceMethod = 0;
  distanceFunction = nullptr;
}

// ---------------------------------------------------------------- comparisons

RflpPair PopulRFLP::compare_pair(int method, const char* s1, const char* s2) {
  // A null text is compared as an empty one. deletionWeight acts only as a switch here, so 0.5 and
  // 1.0 give the same result.
  const RflpPair r = rflp_compare(s1 ? s1 : "", s2 ? s2 : "", usableSites, numUsableSites, profile.MissingData,
                                  deletionWeight > 0, method);
  pairDifferences = r.differences;
  pairSites = r.sites;
  pairDistance = r.distance;
  pairVariance = r.variance;
  return r;
}

int PopulRFLP::diff_no_weight(const char* s1, const char* s2) {
  return compare_pair(rflp_differences, s1, s2).ok() ? 1 : 0;
}

int PopulRFLP::p_diff(const char* s1, const char* s2) { return compare_pair(rflp_proportion, s1, s2).ok() ? 1 : 0; }

PopulRFLP::DistanceFunction PopulRFLP::distance_function_of(int method) {
  return method == rflp_proportion ? &PopulRFLP::p_diff : &PopulRFLP::diff_no_weight;
}

// ---------------------------------------------------------------- checks and site census

int PopulRFLP::check_data() {
  return check_sequence_sample(*this, "PopulRFLP::check_data()", "PopulRFLP::check_data", 139);
}

int PopulRFLP::build_arbitrary_haplotype() {
  // Site states are plain symbols: only missing data is passed over.
  return build_reference_haplotype(*this, '\0', false, "PopulRFLP::build_arbitrary_haplotype()");
}

int PopulRFLP::compare_RFLP_haplotypes() {
  const std::string_view reference = arbitraryHaplotype.content.view();
  // There is no census without a reference, so build_arbitrary_haplotype() must have succeeded
  // before.
  if (reference.empty()) return 0;
  RflpSiteCensus c;
  try {
    c = rflp_site_census(reference, haplotype_entries(), profile.MissingData, ProfileSettings::LocusSeparator,
                         sampleSize, missingLevel, deletionWeight > 0);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PopulRFLP::compare_RFLP_haplotypes()");
  }
  // The flags and counters are taken out before store_site_census() receives the rest by move; `c`
  // must not be read after that.
  substitutionFlags = std::move(c.substitutionFlags);
  indelFlags = std::move(c.indelFlags);
  numIndels = c.numIndels;
  numIndelSites = c.numIndelSites;
  numSubstitutionSites = c.numSubstitutionSites;
  numObservedSites = c.numObservedSites;
  store_site_census(*this, std::move(c));
  return 1;
}

int PopulRFLP::evaluate_polymorphism(const settings& options) {
  return evaluate_sample_polymorphism(*this, options, [this] {
    // A reference that cannot be built ends the evaluation with 0 before the census runs.
    if (!build_arbitrary_haplotype()) return 0;
    compare_RFLP_haplotypes();
    return 1;
  });
}

// ---------------------------------------------------------------- distance matrix and molecular diversity

int PopulRFLP::compute_distance_matrix(std::fstream* stream, settings* options, int flag) {
  return build_distances(stream, options, flag, true);
}

int PopulRFLP::compute_pair_distances(settings* options, int flag) {
  return build_distances(nullptr, options, flag, false);
}

int PopulRFLP::build_distances(std::fstream* stream, settings* options, int flag, bool keep) {
  // Proportions become numbers of sites only when `flag` is set: 0.1 over 50 usable sites is
  // scaled by 50 to 5. Counts of differences keep the scale 1.
  const double scale = flag != 0 && distanceMethod == rflp_proportion ? numUsableSites : 1.0;
  // The code below reads the first sequence without a check, so an empty list has to leave here.
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopulRFLP::compute_distance_matrix()"), 108);
    return 0;
  }
  distanceFunction = distance_function_of(distanceMethod);
  numHaplotypes = static_cast<int>(haplotypes.count());
  // Everything that alters a distance goes into these inputs, scale included; a value left out
  // could let distances made under another setting be reused.
  DistanceInputs inputs =
      distance_inputs({static_cast<double>(distanceMethod), deletionWeight, static_cast<double>(numUsableSites),
                       static_cast<double>(profile.MissingData), scale});
  auto write = [&] {
    // A pass that keeps no matrix has nothing to write, even if a stream is given.
    if (!stream || !distMatrix) return;
    write_distance_matrix(*stream, *distMatrix, distMatrix->nRows);
    *stream << "\n";
  };
  // Reused distances are still written out, so the stream gets its matrix whether or not anything
  // is computed.
  if (reuse_distances(inputs, keep)) {
    write();
    return 1;
  }
  const std::vector<PHaploDef> entries = haplotype_entries();
  // Views of the definitions' texts, which end in a NUL.
  const std::vector<std::string_view> texts = sequences_of(entries);
  // Where only the sums are wanted, entries that every count of differences
  // sees alike share a row.
  std::vector<PHaploDef> rows;
  // Rows are shared only under the count of differences; with proportions each entry keeps a row
  // of its own. `rows` then stays empty and `over` falls back to the entries.
  if (!keep && distanceMethod == rflp_differences && !texts.front().empty())
    rows = entries_of_rows(entries, difference_rows(texts, usableSites,
                                                    rflp_symbol_differences(profile.MissingData, deletionWeight > 0)));
  const std::vector<PHaploDef>& over = rows.empty() ? entries : rows;
  const std::vector<std::string_view> seqs = sequences_of(over);
  const DistanceFunction compare = distanceFunction;
  std::function<bool(int, DistanceRow&)> row;
  // With an empty first sequence `row` stays an empty function, and distance_pass() receives it in
  // that state.
  if (!seqs.front().empty())
    row = [&](int i, DistanceRow& out) {
      const char* const si = seqs[static_cast<std::size_t>(i)].data();
      const int failed = distance_row(out, i, scale, maxDistance, [&](int j) {
        RflpPair r;
        // The comparison must run before the four reads below, which copy the pair fields it has
        // just set. As these fields belong to the sample, two rows of one sample cannot be
        // computed at the same time.
        r.comparable = (this->*compare)(si, seqs[static_cast<std::size_t>(j)].data()) != 0;
        r.differences = pairDifferences;
        r.sites = pairSites;
        r.distance = pairDistance;
        r.variance = pairVariance;
        return r;
      });
      if (failed < 0) return true;
      report(ERROR, my_string("PopulRFLP::compute_distance_matrix(ofstream)"), 136);
      return false;
    };
  // The inputs are remembered only after a complete pass, so a failed or stopped one is not
  // recorded as reusable.
  if (!distance_pass(gene_copies_of(over), keep, "PopulRFLP::compute_distance_matrix()", row, options)) return 0;
  remember_distances(std::move(inputs));
  write();
  return 1;
}

int PopulRFLP::compute_molecular_diversity(settings& options) {
  // Sums that are still current were made under the present deletionWeight, so it stays; the
  // option takes effect only when the distances are to be computed anew.
  if (!current_pair_sums()) deletionWeight = options.DeletionWeight;
  // Proportions are turned back into numbers of differences.
  const double factor = distanceMethod == rflp_proportion ? numUsableSites : 1.0;
  return sample_molecular_diversity(*this, options, "PopulRFLP::compute_molecular_diversity(settings& www)",
                                    "PopulRFLP::compute_molecular_diversity()", factor,
                                    {meanPairwiseDiff, meanPairwiseDiffSd, nucleotideDiversity, nucleotideDiversitySd});
}
