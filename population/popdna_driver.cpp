// The per-sample driver of DNA samples: what tells it from the RFLP driver
// (its rules, its distance settings per task, its molecular diversity task
// with the nucleotide composition), and the hand-over of the mismatch
// distribution to the expansion fits. The tasks both sequence drivers share
// are in sequence_tasks.cpp and sequence_neutral.cpp, those of every data
// type in sample_tasks.cpp.
#include <array>
#include <iomanip>
#include <ostream>

#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "core/numtext.h"
#include "stats/ewens.h"
#include "stats/nucdist.h"
#include "population/expansion_fits.h"
#include "population/popdna.h"
#include "population/sample_driver.h"
#include "population/sample_tasks.h"
#include "population/sequence_tasks.h"

namespace {

using ewens::Fixed;

// Names and batch codes of the DNA distances by their method code.
constexpr std::array<const char*, 7> kDistanceNames{"Pairwise difference", "Jukes and Cantor", "Kimura 2P",
                                                    "Proportion of difference", "Tajima and Nei", "Tamura",
                                                    "Tamura and Nei"};
constexpr std::array<const char*, 7> kDistanceCodes{"#Diff", "JC", "K2P", "%Diff", "TajNei", "Tam", "TamNei"};

bool known_method(int method) { return method >= 0 && method < static_cast<int>(kDistanceNames.size()); }
// A code outside the table prints as DIFF, which sets it apart from method 0, Pairwise difference;
// in the batch code of distance_code() both read #Diff.
const char* distance_name(int method) { return known_method(method) ? kDistanceNames[method] : "DIFF"; }
const char* distance_code(int method) { return known_method(method) ? kDistanceCodes[method] : "#Diff"; }

// The gamma shape a distance applies: 0 (none) for the methods that take
// none, whatever the setting holds.
double applied_gamma(const PopulDNA& p) { return takes_gamma(p.distanceMethod) ? p.gammaA : 0.0; }

// The gamma text after a distance name, and the gamma column of a batch line.
void write_gamma(std::ostream& os, const PopulDNA& p, const char* noGamma) {
  // This is the shape in effect, so a method that takes no gamma prints noGamma even if gammaA
  // holds 0.5. Comparing with exactly 0.0 works because the value is assigned, not calculated.
  const double gammaA = applied_gamma(p);
  if (gammaA == 0.0)
    os << noGamma;
  else
    os << " (Gamma correction : a=" << gammaA << ")";
}
void write_gamma_column(std::ostream& os, const PopulDNA& p) {
  const double gammaA = applied_gamma(p);
  // No correction is written as inf because a gamma distribution with an infinite shape gives
  // every site the same rate; a 0 in this column would suggest the opposite.
  if (gammaA == 0.0)
    os << " inf\t";
  else
    os << gammaA << "\t";
}

void weights_from_settings(PopulDNA& p, const settings& s) {
  p.transitionWeight = s.TransitionWeight;
  p.transversionWeight = s.TranversionWeight;
  p.deletionWeight = s.DeletionWeight;
}

// The initializers must follow the order in which SequenceRules declares its members. Spaces and
// newlines inside the texts are part of the output's layout.
constexpr SequenceRules kDnaRules{
    .labels = {"No. of sequences         : ", "sequences in sample      : ", "No. of polymorphic sites : "},
    .allDifferentLine = nullptr,
    .thetaK = {},
    .logIntervalNotShown = true,
    .thetaBatchLine = true,
    .suddenFit = {"Parameters estimated under the sudden expansion model:", '*', 54, true},
    .spatialFit = {"Parameters estimated under the spatial expansion model:", '*', 54, true},
    .frequencyText = "Computing haplotype frequencies ... \n",
    .frequencyLog = "\tComputing haplotype frequencies ...\n",
    .frequencyDone = "\tdone !",
    .linkage = {},
    .hardyWeinbergDone = "\tdone !\n\n",
    .tajimaLog = "\n\t\tComputing Tajima's D ...\n",
    .model = FOUR_STATES,
    .simulatedWeightsFromSettings = true,
    .tajimaStopTests = true,
    .tajimaColumnsFrom = 2,
    .tajimaVarianceWhere = nullptr,
    .fuVarianceWhere = nullptr,
    .reportSimulatedFs = false,
    .ewens = {"Ewens-Watterson tests cannot be computed \n", "\t\tFile 500k100.bnb not found... skipping task !\n",
              "\t\tFile not found... skipping task !\n", "PopulDNA::test_methods()", true},
};

// The molecular diversity indices with the nucleotide composition, then
// the theta estimators.
bool molecular_diversity(PopulDNA& p, SampleDriver& d) {
  // Every path returns true, also when the task is not selected, is refused or meets an undefined
  // distance: none of these is a reason to end the driver.
  if (!d.selected(settings::TASK_MOLECULAR_DIVERSITY)) return true;
  std::ostream& out = d.result();
  if (d.recessive()) {
    sample_tasks::refuse_recessive_molecular(d);
    return true;
  }
  settings& s = d.options;
  d.log("\tComputing molecular diversity indices ...\n");
  d.progress("Computing molecular diversity indices ...");
  d.start_clock();
  d.banner("Molecular diversity indices", 32);
  d.cite(RefKeys::MolecularDiversity);
  // The distance choice is copied into the sample first, because the report lines, the distance
  // pass and the diversity indices read it from there. compute_molecular_diversity() takes no
  // method from the settings.
  p.distanceMethod = s.DistanceMethod;
  p.gammaA = s.GammaAValue;
  weights_from_settings(p, s);
  d.prepare_once();
  {

    out << "Sample size                                  : " << p.sampleSize << "\n"
        << "No. of haplotypes                            : " << p.haplotype_count() << "\n";
    // This optional line has no newline of its own, as the next text begins with one; when it is
    // left out, that newline makes an empty line instead.
    if (sequence_tasks::shows_original_haplotypes(p, s))
      out << "No. of original haplotypes in sample         : " << p.original_haplotype_count();
    // missingLevel is a fraction: 0.05 is shown as 5 % here, while the batch line below keeps
    // 0.05.
    out << "\nDeletion weight                              : " << StreamDouble{p.deletionWeight}
        << "\nTransition weight                            : " << StreamDouble{p.transitionWeight}
        << "\nTransversion weight                          : " << StreamDouble{p.transversionWeight}
        << "\nAllowed level of missing data                : " << StreamDouble{p.missingLevel * 100.0} << " %"
        << "\nNumber of observed transitions               : " << p.numTransitions
        << "\nNumber of observed transversions             : " << p.numTransversions
        << "\nNumber of substitutions                      : " << p.numSubstitutions
        << "\nNumber of observed indels                    : " << p.numIndels
        << "\nNumber of polymorphic sites                  : " << p.numPolymorphicSites
        << "\nNumber of observed sites with transitions    : " << p.numTransitionSites
        << "\nNumber of observed sites with transversions  : " << p.numTransversionSites
        << "\nNumber of observed sites with substitutions  : " << p.numSubstitutionSites
        << "\nNumber of observed sites with indels         : " << p.numIndelSites
        << "\nNumber of observed nucleotide sites          : " << p.numObservedSites
        << "\nNumber of usable nucleotide sites            : " << p.numUsableSites << "\n";

    // The stream may be null and is tested before each use. Its line is put together in stages and
    // closed by whichever branch follows the distance computation, so an early return in between
    // would leave half a line.
    std::ostream* molDiv = SampleDriver::batch(_MOLECULAR_DIVERSITY_, ofs_mol_div);
    if (molDiv) {
      // After the prefix, the manipulators replace whatever format earlier output left on the
      // stream. Three significant digits without trailing zeros write 1.0 as 1 and 0.33333 as
      // 0.333.
      d.batch_prefix(*molDiv);
      *molDiv << std::defaultfloat << std::noshowpoint << std::setprecision(3) << p.deletionWeight << "\t" << p.transitionWeight << "\t"
              << p.transversionWeight << "\t" << p.missingLevel << "\t" << p.numTransitionSites << "\t"
              << p.numTransversionSites << "\t" << p.numSubstitutionSites << "\t" << p.numIndelSites << "\t"
              << p.numPolymorphicSites << "\t" << p.numObservedSites << "\t" << p.numUsableSites << "\t";
    }

    // Nucleotide composition, in percent.
    p.comp_nucl_freq();
    const auto& f = p.nucleotideFrequencies;  // C, T, A, G
    // About 1 once nucleotides have been counted and 0 when none were, so the total below reads
    // 100 or 0 percent.
    const double total = f[0] + f[1] + f[2] + f[3];
    out << "\nNucleotide composition (Relative values)";
    const char* const labels[] = {"\n   C :", "\n   T :", "\n   A :", "\n   G :"};
    for (int i = 0; i < 4; ++i) out << labels[i] << Fixed{f[static_cast<std::size_t>(i)] * 100.0, 6, 2} << "%";
    out << "\n   Total :" << Fixed{total * 100.0, 6, 2} << "%" << "\n" << std::endl;
    if (std::ostream* b = SampleDriver::batch(_NUCLEOTIDE_COMPOSITION_, ofs_nuc_comp)) {
      d.batch_prefix(*b);
      for (double v : f) *b << Fixed{v * 100.0, 0, 2} << "\t";
      *b << Fixed{total * 100.0, 0, 2} << "\n";
    }

    out << "\nDistance method                              : " << distance_name(p.distanceMethod);
    write_gamma(out, p, " (no Gamma correction)");
    out << "\n";
    if (molDiv) {
      *molDiv << distance_code(p.distanceMethod) << "\t";
      write_gamma_column(*molDiv, p);
    }

    // The listing and the network read every cell; the sums need no matrix.
    const bool everyEntry = s.PrintHaplDistMat || s.PrintMinSpannNetworkPop;
    // Either call leaves the sums over pairs that compute_molecular_diversity() picks up next. The
    // flag is 0, so distances per site stay per site.
    if (everyEntry ? p.compute_distance_matrix(nullptr, &s, 0) : p.compute_pair_distances(&s, 0)) {
      p.compute_molecular_diversity(s);
      if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) p.print_out_dist_mat(&out, s);
      // The report shows the mean only when the settings say that the phase is known; the batch
      // line below holds it in either case.
      if (d.phase_known_in_settings())
        out << "\nMean number of pairwise differences          : " << Fixed{p.meanPairwiseDiff, 12, 6} << " +/- "
            << Fixed{p.meanPairwiseDiffSd, 12, 6} << "\n";
      out << "\nNucleotide diversity (average over loci)     : " << Fixed{p.nucleotideDiversity, 12, 6} << " +/- "
          << Fixed{p.nucleotideDiversitySd, 12, 6} << "\n\n"
          << "(Standard deviations are for both the sampling and the stochastic processes)"
          << "\n";
      if (molDiv) *molDiv << Fixed{p.meanPairwiseDiff, 0, 6} << "\t" << Fixed{p.nucleotideDiversity, 0, 6} << "\n";
    } else if (molDiv) {
      // The line ends whatever became of the matrix.
      *molDiv << "N.A.\tN.A.\n";
    }

  }
  sequence_tasks::theta_estimators(p, d);
  d.log_done_timed();
  return true;
}

}  // namespace

// The argument serves only to choose the overload by sample type. The rules have static storage,
// so the reference stays valid for the whole run.
const SequenceRules& rules_of(const PopulDNA&) { return kDnaRules; }

// A case sets just the fields its use calls for and leaves the rest as an earlier task set them.
// There is no default, so a value without a case would change nothing.
void set_distance(PopulDNA& p, const settings& s, DistanceUse use) {
  switch (use) {
    case DistanceUse::standard_indices:
      weights_from_settings(p, s);
      return;
    case DistanceUse::mismatch:
      p.distanceMethod = s.MismatchDistanceMethod;
      p.gammaA = s.MismatchGammaAValue;
      weights_from_settings(p, s);
      return;
    case DistanceUse::structure:
      p.distanceMethod = s.DistanceMethodAMOVA;
      p.gammaA = s.GammaAValueAMOVA;
      weights_from_settings(p, s);
      return;
    case DistanceUse::tajima:
      // Indels are not counted.
      p.gammaA = 0.0;
      p.distanceMethod = 0;
      weights_from_settings(p, s);
      // Must follow weights_from_settings(), which would put the setting's weight back. With the
      // other weights at 1, a pair with 3 substitutions and 2 indels counts as 3 differences.
      p.deletionWeight = 0.0;
      return;
    case DistanceUse::fu_fs:
      // The same plain count as for Tajima's D, but the deletion weight of the settings stays:
      // with all weights at 1, 3 substitutions and 2 indels count as 5.
      p.gammaA = 0.0;
      p.distanceMethod = 0;
      weights_from_settings(p, s);
      return;
  }
}

void write_mismatch_distance(const PopulDNA& p, std::ostream& out) {
  const int method = p.distanceMethod;
  // Codes outside 1 to 6 take the name of method 0, where distance_name() would print DIFF for an
  // unknown one.
  out << "Distance method : " << (method >= 1 && method <= 6 ? kDistanceNames[method] : kDistanceNames[0]);
  write_gamma(out, p, " (no Gamma correction)");
  out << "\n\n";
}

void write_mismatch_distance_columns(const PopulDNA& p, std::ostream& batch) {
  batch << distance_code(p.distanceMethod) << "\t";
  write_gamma_column(batch, p);
}

void write_tajima_statistics(const PopulDNA& p, std::ostream& out, int n, int S) {
  // A width set by setw holds for one value only, hence the repeats. The distance text is fixed
  // and fits only a sample set up by the tajima case of set_distance(), with method 0, no gamma
  // and a deletion weight of 0; a change there needs one here.
  out << "Sample size                           : " << std::setw(8) << n << "\n"
      << "No. of sites with substitutions (S)   : " << std::setw(8) << S << "\n"
      << "Mean No. of pairwise differences (Pi) : " << Fixed{p.meanPairwiseDiff, 8, 5}
      << "\nDistance method                       : "
      << "Pairwise difference (no Gamma correction, indels not taken into account)\n"
      << "\nTajima's D                            : " << Fixed{p.tajimaDValue, 8, 5} << "\n";
}

void PopulDNA::test_methods(settings& options) { sequence_tasks::run(*this, options, molecular_diversity); }

int PopulDNA::est_demog_mis(settings& options, std::ostream& out) {
  return fit_sudden_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch));
}

int PopulDNA::est_spatial_mis(settings& options, std::ostream& out) {
  // This fit takes two batch streams where the sudden-expansion fit takes one; both depend on the
  // same _MISMATCH_ switch.
  return fit_spatial_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3),
                               SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp4));
}
