// The per-sample driver of DNA samples: the tasks from the standard
// diversity indices to the internal distance matrix, the driver itself and
// the hand-over of the mismatch distribution to the expansion fits. The
// neutrality tests are in popdna_neutral.cpp.
#include <array>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>

#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "input/profile.h"
#include "population/ewens.h"
#include "population/expansion_fits.h"
#include "population/popdna.h"
#include "population/popdna_tasks.h"
#include "population/sample_driver.h"
#include "population/sample_tasks.h"
#include "population/sequence_mismatch.h"
#include "population/theta.h"

namespace {

using ewens::Fixed;

// Names and batch codes of the DNA distances by their method code.
constexpr std::array<const char*, 7> kDistanceNames{"Pairwise difference", "Jukes and Cantor", "Kimura 2P",
                                                    "Proportion of difference", "Tajima and Nei", "Tamura",
                                                    "Tamura and Nei"};
constexpr std::array<const char*, 7> kDistanceCodes{"#Diff", "JC", "K2P", "%Diff", "TajNei", "Tam", "TamNei"};

bool known_method(int method) { return method >= 0 && method < static_cast<int>(kDistanceNames.size()); }
const char* distance_name(int method) { return known_method(method) ? kDistanceNames[method] : "DIFF"; }
const char* distance_code(int method) { return known_method(method) ? kDistanceCodes[method] : "#Diff"; }

// The gamma text after a distance name, and the gamma column of a batch line.
void write_gamma(std::ostream& os, double gammaA, const char* noGamma) {
  if (gammaA == 0.0)
    os << noGamma;
  else
    os << " (Gamma correction : a=" << gammaA << ")";
}
void write_gamma_column(std::ostream& os, double gammaA) {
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

// The original haplotypes are shown for haplotypic data defined from the
// distance matrix.
bool shows_original_haplotypes(const PopulDNA& p, const settings& s) {
  return s.InferHaplotypeDefinitionFromDistanceMatrix && p.profile.GenotypicData == 0;
}

// The theta estimators that ComputeTheta selects, in their order.
void theta_estimators(PopulDNA& p, SampleDriver& d) {
  std::ostream& out = d.result();
  const settings& s = d.options;
  std::ostream* batch = SampleDriver::batch(_THETA_, ofs_theta);
  // Every theta line says which sample it is about.
  if (batch) d.batch_prefix(*batch);
  if (batch) *batch << std::setprecision(6);
  const bool allDifferent = p.numHaplotypes == p.sampleSize;
  const int n = static_cast<int>(p.sampleSize);

  if (s.ComputeTheta & 1) {
    if (!allDifferent) {
      p.calc_theta_Hom();
      sample_tasks::theta_lines(out << "\n", "Theta(Hom) : ", p.thetaH, "S.D. Theta(Hom) : ", p.thetaHSd);
      if (batch) *batch << p.thetaH << "\t(Hom)\t";
    } else {
      out << "\nUnable to compute Theta(Hom) when all gene copies are different" << std::endl;
    }
  }
  if (s.ComputeTheta & 4) {
    if (allDifferent) {
      out << "\nUnable to compute Theta(k) when all gene copies are different" << std::endl;
    } else if (d.phase_known_in_settings()) {
      const sample_tasks::ThetaKEnd end = sample_tasks::theta_k_lines(p, d);
      if (end == sample_tasks::ThetaKEnd::with_interval && batch) *batch << p.thetaK << "\t(k)\t";
      if (end == sample_tasks::ThetaKEnd::without_interval)
        d.log("\t\t\tToo many aleles or gene copies in sample to compute Theta(k)\n");
    }
  }
  if (s.ComputeTheta & 2) {
    p.theta_S(n, p.numSubstitutionSites);
    sample_tasks::theta_lines(out << "\n", "Theta(S) : ", p.thetaS, "S.D. Theta(S) : ", p.thetaSSd);
    if (batch) *batch << p.thetaS << "\t(S)\t";
  }
  if (s.ComputeTheta & 8) {
    p.theta_pi(p.meanPairwiseDiff);
    sample_tasks::theta_lines(out << "\n", "Theta(Pi) : ", p.thetaPi, "S.D. Theta(Pi) : ", p.thetaPiSd);
    if (batch) *batch << p.thetaPi << "\t(Pi)\t";
  }
  if (batch) *batch << "\n";
}

}  // namespace

namespace dna_tasks {

bool standard_indices(PopulDNA& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_STANDARD_INDICES) || d.recessive()) return true;
  settings& s = d.options;
  d.log("\tComputing standard diversity indices ...\n");
  if (!d.progress("Computing standard diversity indices ...")) return false;
  d.banner("Standard diversity indices", 31);
  d.cite(RefKeys::StandardIndices);
  weights_from_settings(p, s);
  d.prepare_once();
  sample_tasks::standard_indices_report(
      d, {"No. of sequences         : ", "sequences in sample      : ", "No. of polymorphic sites : "},
      shows_original_haplotypes(p, s));
  sample_tasks::phenotype_heterozygosity(d);
  d.log_done();
  return true;
}

bool molecular_diversity(PopulDNA& p, SampleDriver& d) {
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
  p.distanceMethod = s.DistanceMethod;
  p.gammaA = s.GammaAValue;
  weights_from_settings(p, s);
  d.prepare_once();

  out << "Sample size                                  : " << p.sampleSize << "\n"
      << "No. of haplotypes                            : " << p.numHaplotypes << "\n";
  if (shows_original_haplotypes(p, s))
    out << "No. of original haplotypes in sample         : " << p.numOriginalHaplotypes;
  out << "\nDeletion weight                              : " << p.deletionWeight
      << "\nTransition weight                            : " << p.transitionWeight
      << "\nTransversion weight                          : " << p.transversionWeight
      << "\nAllowed level of missing data                : " << p.missingLevel * 100.0 << " %"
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

  std::ostream* molDiv = SampleDriver::batch(_MOLECULAR_DIVERSITY_, ofs_mol_div);
  if (molDiv) {
    d.batch_prefix(*molDiv);
    *molDiv << std::setprecision(3) << p.deletionWeight << "\t" << p.transitionWeight << "\t"
            << p.transversionWeight << "\t" << p.missingLevel << "\t" << p.numTransitionSites << "\t"
            << p.numTransversionSites << "\t" << p.numSubstitutionSites << "\t" << p.numIndelSites << "\t"
            << p.numPolymorphicSites << "\t" << p.numObservedSites << "\t" << p.numUsableSites << "\t";
  }

  // Nucleotide composition, in percent.
  p.comp_nucl_freq();
  const auto& f = p.nucleotideFrequencies;  // C, T, A, G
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
  write_gamma(out, p.gammaA, " (no Gamma correction)");
  out << "\n";
  if (molDiv) {
    *molDiv << distance_code(p.distanceMethod) << "\t";
    write_gamma_column(*molDiv, p.gammaA);
  }

  if (p.compute_distance_matrix(nullptr, &s, 0)) {
    p.compute_molecular_diversity(s);
    if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) p.print_out_dist_mat(&out, s);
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

  theta_estimators(p, d);
  d.log_done_timed();
  return true;
}

bool mismatch(PopulDNA& p, SampleDriver& d) {
  const auto start = d.open_task({settings::TASK_MISMATCH, "Mismatch distribution cannot be computed \n",
                                  "Mismatch distribution", 26, RefKeys::Mismatch,
                                  "Computing mismatch distribution ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  settings& s = d.options;
  d.census_once();
  d.log("\tComputing mismatch distribution...\n");
  d.start_clock();
  p.distanceMethod = s.MismatchDistanceMethod;
  p.gammaA = s.MismatchGammaAValue;
  weights_from_settings(p, s);
  p.compute_distance_matrix(nullptr, &s, 1);
  {
    // The listing of the distances between gene copies is not wanted here.
    std::fstream scratch;
    scratch.setstate(std::ios::failbit);
    p.compute_mm_distr(scratch, s);
  }
  std::ostream& out = d.result();
  const int method = p.distanceMethod;
  out << "Distance method : " << (method >= 1 && method <= 6 ? kDistanceNames[method] : kDistanceNames[0]);
  write_gamma(out, p.gammaA, " (no Gamma correction)");
  out << "\n\n";

  if (_MISMATCH_) {
    // The sudden and spatial lines; the four-parameter line is left without
    // lines, as nothing completes it.
    for (std::ostream* b :
         {SampleDriver::batch(_MISMATCH_, ofs_mismatch), SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3)}) {
      if (!b) continue;
      d.batch_prefix(*b);
      *b << distance_code(p.distanceMethod) << "\t";
      write_gamma_column(*b, p.gammaA);
    }
  }
  const std::string stars(54, '*');
  write_expansion_fit_blocks(
      d, "\n\n" + stars + "\nParameters estimated under the sudden expansion model:\n" + stars,
      "\n\n" + stars + "\nParameters estimated under the spatial expansion model:\n" + stars,
      [&] { return p.est_demog_mis(s, out); }, [&] { return p.est_spatial_mis(s, out); });
  write_mismatch_class_lines(d);
  out << std::endl;
  d.log_done_timed();
  return true;
}

}  // namespace dna_tasks

void PopulDNA::test_methods(settings& options) {
  SampleDriver d(*this, options);
  d.begin();
  using namespace dna_tasks;
  for (bool (*task)(PopulDNA&, SampleDriver&) : {standard_indices, molecular_diversity, mismatch})
    if (!task(*this, d)) return;
  if (!sample_tasks::haplotype_frequencies(d, "Computing haplotype frequencies ... \n", "\tdone !")) return;
  if (!sample_tasks::linkage_disequilibrium(d, false)) return;
  if (!sample_tasks::hardy_weinberg(d, "\tTesting Hardy-Weinberg equilibrium ...\n", "\tdone !\n\n")) return;
  if (!sample_tasks::internal_distance_matrix(d, [this, &options] {
        distanceMethod = options.DistanceMethodAMOVA;
        gammaA = options.GammaAValueAMOVA;
        weights_from_settings(*this, options);
        compute_distance_matrix(nullptr, &options, options.DistanceMethodAMOVA != 0 ? 1 : 0);
      }))
    return;
  if (!tajima(*this, d)) return;

  // Lives until the driver returns, whichever test builds it.
  HaplotypeClasses classes(numHaplotypes);
  if (!ewens_watterson(*this, d, classes)) return;
  if (!chakraborty(*this, d, classes)) return;
  if (!fu_fs(*this, d, classes)) return;
  sample_tasks::export_tail(d);
}

int PopulDNA::est_demog_mis(settings& options, std::ostream& out) {
  return fit_sudden_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch));
}

int PopulDNA::est_spatial_mis(settings& options, std::ostream& out) {
  return fit_spatial_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3));
}
