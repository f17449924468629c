// The per-sample driver of RFLP samples: what tells it from the DNA driver
// (its rules, its distance settings per task, its molecular diversity task,
// the distance lines and class table of its mismatch section, its Tajima
// section), and the hand-over of the mismatch distribution to the
// expansion fits. The tasks both sequence drivers share are in
// sequence_tasks.cpp and sequence_neutral.cpp, those of every data type in
// sample_tasks.cpp.
#include <iomanip>
#include <ostream>

#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "stats/ewens.h"
#include "population/expansion_fits.h"
#include "population/poprflp.h"
#include "stats/rflpdist.h"
#include "population/sample_driver.h"
#include "population/sample_tasks.h"
#include "population/sequence_mismatch.h"
#include "population/sequence_tasks.h"

namespace {

using ewens::Fixed;

// The shared sequence tasks read this table through rules_of(), so what differs for RFLP samples
// is held as data here. The initializers must follow the order in which SequenceRules declares its
// members; one moved out of order does not compile.
constexpr SequenceRules kRflpRules{
    .labels = {"No. haplotypes           : ", "haplotypes in sample     : ", "No. of polymorphic sites : "},
    .allDifferentLine = "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different",
    .thetaK = {"\t\t\t", 10},
    .logIntervalNotShown = false,
    .thetaBatchLine = false,
    .suddenFit = {"Estimated parameters from the sudden expansion model:", '-', 53, false},
    .spatialFit = {"Estimated parameters from the spatial expansion model:", '-', 53, false},
    .frequencyText = "Computing  haplotype frequencies ...\n",
    .frequencyLog = "\tComputing  haplotype frequencies ...\n",
    .frequencyDone = "\tdone!",
    .linkage = {"\tTesting linkage disequilibrium (Haplotypic data)...\n",
                "\tTesting linkage disequilibrium (Phenotypic data)...\n"},
    .hardyWeinbergDone = "\tdone !\n",
    .tajimaLog = "\tComputing Tajima's D ...\n",
    // Restriction sites: present or absent.
    .model = TWO_STATES,
    .simulatedWeightsFromSettings = false,
    .tajimaStopTests = false,
    .tajimaColumnsFrom = 1,
    .tajimaVarianceWhere = "PopulRFLP::test_methods#Tajima's test()",
    .fuVarianceWhere = "PopulRFLP::test_methods#Fu's test()",
    .reportSimulatedFs = true,
    .ewens = {"Ewens-Watterson test cannot be computed \n", "\t\tFile 500k100.bnb not found... skipping task !\n",
              "\t\t\tFile not found... skipping task !\n", "PopulRFLP::test_methods()", false},
};

// The molecular diversity indices and the theta estimators. No progress
// call, no stop test and no batch line.
bool molecular_diversity(PopulRFLP& p, SampleDriver& d) {
  // Skipped, refused and finished runs of this task all return true, since nothing in this
  // function tests the stop flag.
  if (!d.selected(settings::TASK_MOLECULAR_DIVERSITY)) return true;
  if (d.recessive()) {
    sample_tasks::refuse_recessive_molecular(d);
    return true;
  }
  settings& s = d.options;
  d.banner("Molecular diversity indices", 32);
  d.cite(RefKeys::MolecularDiversity);
  // The check and the census come before the haplotype count and the site figures below are read.
  // If an earlier task of the same run has called this already, nothing is repeated.
  d.prepare_once();
  const int haplotypes = p.haplotype_count();
  {
    d.log("\tComputing molecular diversity...\n");
    // Restarted after the preparations, so the time logged at the end leaves out the data check
    // and the site census.
    d.start_clock();
    // Method and weight have to be on the sample before either distance call below. The weight
    // goes through whole_deletion_weight() here, while set_distance() copies the setting unchanged
    // for the other tasks.
    p.distanceMethod = s.DistanceMethod;
    p.deletionWeight = whole_deletion_weight(s.DeletionWeight);
    // The listing and the network read every cell; the sums need no matrix.
    const bool everyEntry = s.PrintHaplDistMat || s.PrintMinSpannNetworkPop;
    // With both print settings off the pairs are only summed; with either one on the full matrix
    // is built. Whichever is chosen has to run before the diversity indices are computed.
    const bool matrix = (everyEntry ? p.compute_distance_matrix(nullptr, &s, 0) : p.compute_pair_distances(&s, 0)) != 0;
    p.compute_molecular_diversity(s);

    std::ostream& out = d.result();
    out << "Sample size                                  : " << p.sampleSize << "\n"
        << "No. of haplotypes                            : " << haplotypes << "\n";
    if (sequence_tasks::shows_original_haplotypes(p, s))
      out << "No. of original haplotypes in sample         : " << p.original_haplotype_count();
    // missingLevel is a fraction: 0.05 is written as 5 %.
    out << "\nAllowed level of missing data                : " << p.missingLevel * 100.0 << " %"
        << "\nNumber of observed indels                    : " << p.numIndels
        << "\nNumber of polymorphic sites                  : " << p.numPolymorphicSites
        << "\nNumber of usable nucleotide sites            : " << p.numUsableSites << "\n"
        << std::endl;

    out << "\nDistance method : " << rflp_distance_name(p.distanceMethod);
    // A matrix that could not be computed is not shown.
    if (matrix && (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop)) p.print_out_dist_mat(&out, s);
    // Pairwise differences between haplotypes are shown only for haplotypic data or known phase,
    // here by the settings' copies and not by the sample's profile. The gene diversity below is
    // written in either case.
    if (d.phase_known_in_settings())
      out << "\nMean number of pairwise differences           : " << Fixed{p.meanPairwiseDiff, 12, 6} << " +/- "
          << Fixed{p.meanPairwiseDiffSd, 12, 6} << "\n";
    out << "\nAverage gene diversity over loci              : " << Fixed{p.nucleotideDiversity, 12, 6} << " +/- "
        << Fixed{p.nucleotideDiversitySd, 12, 6} << "\n\n"
        << "(Standard deviations are for both sampling and stochastic processes)" << std::endl;

  }
  sequence_tasks::theta_estimators(p, d);
  d.log_done_timed();
  return true;
}

}  // namespace

// The argument only selects the overload for the sample type. The table has static storage, so the
// returned reference stays valid for the whole run.
const SequenceRules& rules_of(const PopulRFLP&) { return kRflpRules; }

// The sample keeps the method and weight set last, so a task that needs its own distances must
// call this before computing them.
void set_distance(PopulRFLP& p, const settings& s, DistanceUse use) {
  switch (use) {
    // Leaves the sample as it stands: molecular_diversity() sets the method and the weight for the
    // standard indices itself.
    case DistanceUse::standard_indices:
      return;
    case DistanceUse::mismatch:
      p.distanceMethod = s.MismatchDistanceMethod;
      p.deletionWeight = s.DeletionWeight;
      return;
    case DistanceUse::structure:
      p.distanceMethod = s.DistanceMethodAMOVA;
      p.deletionWeight = s.DeletionWeight;
      return;
    // Both neutrality tests use plain differences whatever distance the user chose elsewhere. The
    // fixed method text in write_tajima_statistics() relies on this.
    case DistanceUse::tajima:
    case DistanceUse::fu_fs:
      p.distanceMethod = rflp_differences;
      p.deletionWeight = s.DeletionWeight;
      return;
  }
}

// Names the method now set on the sample, so it must be called while the mismatch choice of
// set_distance() is still in force.
void write_mismatch_distance(const PopulRFLP& p, std::ostream& out) {
  out << "Distance method : " << rflp_distance_name(p.distanceMethod) << "\n\n";
  write_mismatch_class_table(out, p.observedMismatch, p.expectedMismatch, last_mismatch_class(p), p.sampleSize);
}

// Writes two columns, each ended by a tab: the method's name and a constant text. Dropping the
// second would move whatever follows on the line one column to the left.
void write_mismatch_distance_columns(const PopulRFLP& p, std::ostream& batch) {
  batch << rflp_distance_name(p.distanceMethod) << "\t inf\t";
}

// S comes from the caller, but the mean difference and D are read from the sample, so both must
// have been computed before this call.
void write_tajima_statistics(const PopulRFLP& p, std::ostream& out, int /*n*/, int S) {
  // The sample size in the stream's current notation.
  out << "Sample size                           : " << std::setw(8) << p.sampleSize << "\n"
      << "No. of segregating sites (S)          : " << std::setw(8) << S << "\n"
      << "Mean No. of pairwise differences (Pi) : " << Fixed{p.meanPairwiseDiff, 8, 4}
      << "\nDistance method                       : "
      << "Pairwise difference (no Gamma correction)\n"
      << "Tajima's D                            : " << Fixed{p.tajimaDValue, 8, 4} << std::endl;
}

// The shared run gets the RFLP version of the molecular diversity task as a function; its other
// tasks find the RFLP behaviour through overloads such as rules_of() and set_distance().
void PopulRFLP::test_methods(settings& options) { sequence_tasks::run(*this, options, molecular_diversity); }

// The fit receives a null batch pointer when the mismatch switch is off or the file is not open.
int PopulRFLP::est_demog_mis(settings& options, std::ostream& out) {
  return fit_sudden_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch));
}

// The two batch pointers have the same type, so swapping them would compile and send each output
// to the other file.
int PopulRFLP::est_spatial_mis(settings& options, std::ostream& out) {
  return fit_spatial_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3),
                               SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp4));
}
