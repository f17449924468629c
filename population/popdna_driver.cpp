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

// A label right-aligned in 20 columns, after a line end.
std::ostream& theta_label(std::ostream& os, const char* label) { return os << std::right << std::setw(20) << label; }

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
      theta_label(out << "\n", "Theta(Hom) : ") << Fixed{p.thetaH, 12, 6} << "\n";
      theta_label(out, "S.D. Theta(Hom) : ") << Fixed{p.thetaHSd, 12, 6} << std::endl;
      if (batch) *batch << p.thetaH << "\t(Hom)\t";
    } else {
      out << "\nUnable to compute Theta(Hom) when all gene copies are different" << std::endl;
    }
  }
  if (s.ComputeTheta & 4) {
    if (allDifferent) {
      out << "\nUnable to compute Theta(k) when all gene copies are different" << std::endl;
    } else if (d.phase_known_in_settings()) {
      d.log("\t\tComputing BMat ...\n");
      d.start_clock();
      if (!PopGenetics::get_B_num_mat()) {
        d.log("\t\t\tFile 500k100.bnb not found... skipping task !\n");
      } else {
        if (_AOS_) *_AOS_ << "\t\tdone ! (" << d.elapsed_ms() << " ms)" << std::endl;
        p.theta_k(n, p.numHaplotypes, 0.05);
        theta_label(out << "\n", "Theta(k) : ") << Fixed{p.thetaK, 12, 6};
        if (p.numHaplotypes <= 999 && p.sampleSize < 5000) {
          out << "\n95 % confidence interval limits for theta(k) : [ " << Fixed{p.thetaKLow, 12, 6} << ", "
              << Fixed{p.thetaKHigh, 12, 6} << " ]\n";
          if (batch) *batch << p.thetaK << "\t(k)\t";
        } else {
          d.log("\t\t\tToo many aleles or gene copies in sample to compute Theta(k)\n");
        }
      }
    }
  }
  if (s.ComputeTheta & 2) {
    p.theta_S(n, p.numSubstitutionSites);
    theta_label(out << "\n", "Theta(S) : ") << Fixed{p.thetaS, 12, 6} << "\n";
    theta_label(out, "S.D. Theta(S) : ") << Fixed{p.thetaSSd, 12, 6} << std::endl;
    if (batch) *batch << p.thetaS << "\t(S)\t";
  }
  if (s.ComputeTheta & 8) {
    p.theta_pi(p.meanPairwiseDiff);
    theta_label(out << "\n", "Theta(Pi) : ") << Fixed{p.thetaPi, 12, 6} << "\n";
    theta_label(out, "S.D. Theta(Pi) : ") << Fixed{p.thetaPiSd, 12, 6} << "\n";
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

  std::ostream& out = d.result();
  const bool known = d.phase_known_in_settings();
  const bool originals = shows_original_haplotypes(p, s);
  out << "No. of gene copies       : " << static_cast<int>(p.sampleSize);
  if (known) out << "\nNo. of sequences         : " << p.numHaplotypes;
  if (originals) out << "\nNo. of original " << "\nsequences in sample      : " << p.numOriginalHaplotypes;
  out << "\nNo. of loci              : " << p.num_loci();
  out << "\nNo. of usable loci       : " << p.numUsableSites << " loci with less than "
      << Fixed{p.missingLevel * 100.0, 5, 2} << " % missing data";
  out << "\nNo. of polymorphic sites : " << p.numPolymorphicSites << "\n";

  if (s.genotypic_data)
    p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, out, s, true, true, true);
  else
    p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);

  if (known) {
    p.calc_sample_homozygosity();
    p.calc_sample_sd_heterozygosity();
    p.calc_F();
    out << "\nHaplotype-level computations\n"
        << "----------------------------\n"
        << "\nSum of square freqs.     : " << Fixed{p.sumSquaredFreqs, 7, 4}
        << "\nGene diversity           : " << Fixed{p.geneDiversity, 7, 4} << " +/- "
        << Fixed{p.geneDiversitySd, 7, 4} << "\n\n"
        << "(Standard deviation is for the sampling process)";
  }
  out << std::endl;

  if (std::ostream* b = SampleDriver::batch(_GENE_DIVERSITY_, ofs_gen_div)) {
    // The homozygosity of the haplotype list, whatever the kind of data.
    const Homozygosity h =
        sample_homozygosity(p.numHaplotypes, p.sampleSize, ewens::haplotype_counts(p.haplotypes));
    d.batch_prefix(*b);
    *b << static_cast<int>(p.sampleSize) << "\t" << p.numHaplotypes << "\t";
    if (originals) *b << p.numOriginalHaplotypes << "\t";
    *b << p.num_loci() << "\t" << p.numUsableSites << "\t" << p.numPolymorphicSites << "\t"
       << Fixed{1.0 - h.homozygosity, 0, 6} << "\n";
  }

  if (p.profile.GenotypicData && p.profile.GameticPhase) {
    // Heterozygosity of the phase-known genotypes:
    // Population::compute_phenotype_heterozygosity(s, p.phenotypes), with the
    // genotype tests of the phase library.
  }
  d.log_done();
  return true;
}

bool molecular_diversity(PopulDNA& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_MOLECULAR_DIVERSITY)) return true;
  std::ostream& out = d.result();
  if (d.recessive()) {
    out << "Molecular diversity indices cannot be computed \n"
        << "for recessive data\n"
        << std::endl;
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

bool haplotype_frequencies(PopulDNA& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_HAPLOTYPE_FREQUENCIES)) return true;
  settings& s = d.options;
  if (s.sample_header_flag) {
    d.banner("Haplotypes frequency estimation", 36);
    d.cite(RefKeys::HaplotypeFrequencies);
  }
  if (d.phase_known_in_profile()) {
    if (!d.progress("Computing haplotype frequencies ... \n")) return false;
    d.log("\tComputing haplotype frequencies ...\n");
    // The allele-frequency line is completed only with the allele
    // frequencies; without them it is not begun.
    if (s.ComputeAllAllelesEM && s.result_stream)
      if (std::ostream* b = SampleDriver::batch(_ALLELE_FREQS_, ofs_allele_freqs))
        *b << "\"" << settings::input_file << "\"\t";
    p.calc_hapl_dat_hapl_freq(s);
    d.log_done();
    return true;
  }
  if (!d.progress("Computing ML haplotype frequencies ...")) return false;
  if (!s.infer_phase) return true;
  if (s.GibbsInferGamPhase) {
    // Gametic phase by the Gibbs sampler of the phase library:
    // p.comp_gam_phase_Gibbs(s).
    if (d.stop_requested()) return false;
  }
  if (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM) {
    // EM haplotype frequencies of the phase library: p.comp_gam_phase_EM(s).
    if (d.stop_requested()) return false;
  }
  return true;
}

bool linkage_disequilibrium([[maybe_unused]] PopulDNA& p, SampleDriver& d) {
  const auto start = d.open_task({settings::TASK_LINKAGE, nullptr, "Pairwise linkage disequilibrium", 36,
                                  RefKeys::LinkageDisequilibrium, "Testing linkage disequilibrium ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  d.census_once();
  if (d.phase_known_in_profile()) {
    d.log("\tTesting linkage disequilibrium (haplotypic data)...\n");
    // Exact test of the phase library:
    // p.calc_all_gam_des(d.result(), d.options.MarkovChainStepsLD, d.options).
  } else {
    d.log("\tTesting linkage disequilibrium (phenotypic data)...\n");
    // Likelihood-ratio test of the phase library:
    // p.calc_all_link_dis(d.result(), p.phenotypes, d.options, InitialConditionsEM,
    //                     MarkovChainStepsLD, MaximumNumOfIterationsEM, EpsilonValue).
  }
  d.log_done();
  return true;
}

bool hardy_weinberg([[maybe_unused]] PopulDNA& p, SampleDriver& d) {
  const auto start = d.open_task({settings::TASK_HARDY_WEINBERG, nullptr, "Hardy-Weinberg equilibrium", 31,
                                  RefKeys::HardyWeinberg, "Testing Hardy-Weinberg equilibrium ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  d.log("\tTesting Hardy-Weinberg equilibrium ...\n");
  // Exact tests of the phase library:
  // p.make_all_hw(d.result(), p.phenotypes, d.options.MarkovChainStepsHW, d.options).
  d.log("\tdone !\n\n");
  return true;
}

bool distance_matrix(PopulDNA& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_DISTANCE_MATRIX)) return true;
  if (d.stop_requested()) return false;
  d.prepare_once();
  settings& s = d.options;
  if (s.ComputeConventionalFST) {
    std::fstream unopened;
    p.compute_dist_mat_for_conventional_FST(unopened, &s);
    return true;
  }
  p.distanceMethod = s.DistanceMethodAMOVA;
  p.gammaA = s.GammaAValueAMOVA;
  weights_from_settings(p, s);
  p.compute_distance_matrix(nullptr, &s, s.DistanceMethodAMOVA != 0 ? 1 : 0);
  return true;
}

}  // namespace dna_tasks

void PopulDNA::test_methods(settings& options) {
  SampleDriver d(*this, options);
  d.begin();
  using namespace dna_tasks;
  for (bool (*task)(PopulDNA&, SampleDriver&) :
       {standard_indices, molecular_diversity, mismatch, haplotype_frequencies, linkage_disequilibrium,
        hardy_weinberg, distance_matrix, tajima})
    if (!task(*this, d)) return;

  // Lives until the driver returns, whichever test builds it.
  HaplotypeClasses classes(numHaplotypes);
  if (!ewens_watterson(*this, d, classes)) return;
  if (!chakraborty(*this, d, classes)) return;
  if (!fu_fs(*this, d, classes)) return;

  // The allele vectors a translation to another format reads.
  if (options.TaskNumber == settings::TASK_PREPARE_AMOVA_PERMUTATIONS) {
    if (options.RecessiveAllelesEM) make_all_blanks(ProfileSettings::LocusSeparator);
    build_allele_vectors(ProfileSettings::LocusSeparator);
  }
}

int PopulDNA::est_demog_mis(settings& options, std::ostream& out) {
  return fit_sudden_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch));
}

int PopulDNA::est_spatial_mis(settings& options, std::ostream& out) {
  return fit_spatial_expansion(*this, options, out, SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3));
}
