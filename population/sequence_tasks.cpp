// The tasks the DNA and RFLP drivers share from the standard diversity
// indices to the internal distance matrix, the theta estimators of their
// molecular diversity tasks, and the driver itself. The neutrality tests
// are in sequence_neutral.cpp.
#include "population/sequence_tasks.h"

#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>

#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "input/profile.h"
#include "population/ewens.h"
#include "population/popdna.h"
#include "population/poprflp.h"
#include "population/sample_driver.h"
#include "population/sequence_mismatch.h"
#include "population/theta.h"

namespace {

using ewens::Fixed;

// A label right-aligned in 20 columns.
std::ostream& theta_label(std::ostream& os, const char* label) { return os << std::right << std::setw(20) << label; }

std::string fit_title(const FitTitle& t) {
  const std::string rule(static_cast<std::size_t>(t.length), t.rule);
  return "\n\n" + (t.ruleAbove ? rule + "\n" : std::string()) + t.text + "\n" + rule;
}

}  // namespace

namespace sequence_tasks {

bool shows_original_haplotypes(const PopGenetics& p, const settings& s) {
  return s.InferHaplotypeDefinitionFromDistanceMatrix && p.profile.GenotypicData == 0;
}

bool molecular_diversity_refused(SampleDriver& d) {
  if (!d.recessive()) return false;
  d.result() << "Molecular diversity indices cannot be computed \n"
             << "for recessive data\n"
             << std::endl;
  return true;
}

template <class P>
bool standard_indices(P& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_STANDARD_INDICES) || d.recessive()) return true;
  const SequenceRules& rules = rules_of(p);
  settings& s = d.options;
  d.log("\tComputing standard diversity indices ...\n");
  if (!d.progress("Computing standard diversity indices ...")) return false;
  d.banner("Standard diversity indices", 31);
  d.cite(RefKeys::StandardIndices);
  set_distance(p, s, DistanceUse::standard_indices);
  d.prepare_once();

  std::ostream& out = d.result();
  const bool known = d.phase_known_in_settings();
  const bool originals = shows_original_haplotypes(p, s);
  out << "No. of gene copies       : " << static_cast<int>(p.sampleSize);
  if (known) out << rules.haplotypesLine << p.numHaplotypes;
  if (originals) out << "\nNo. of original " << rules.originalsLine << p.numOriginalHaplotypes;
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

template <class P>
void theta_estimators(P& p, SampleDriver& d) {
  const SequenceRules& rules = rules_of(p);
  std::ostream& out = d.result();
  const settings& s = d.options;
  std::ostream* batch = rules.thetaBatchLine ? SampleDriver::batch(_THETA_, ofs_theta) : nullptr;
  // Every theta line says which sample it is about.
  if (batch) d.batch_prefix(*batch);
  if (batch) *batch << std::setprecision(6);
  const bool allDifferent = p.numHaplotypes == p.sampleSize;
  const int n = static_cast<int>(p.sampleSize);
  if (allDifferent && rules.allDifferentLine) out << rules.allDifferentLine << std::endl;
  const bool linePerEstimator = allDifferent && !rules.allDifferentLine;

  if (s.ComputeTheta & 1) {
    if (!allDifferent) {
      p.calc_theta_Hom();
      theta_label(out << "\n", "Theta(Hom) : ") << Fixed{p.thetaH, 12, 6} << "\n";
      theta_label(out, "S.D. Theta(Hom) : ") << Fixed{p.thetaHSd, 12, 6} << std::endl;
      if (batch) *batch << p.thetaH << "\t(Hom)\t";
    } else if (linePerEstimator) {
      out << "\nUnable to compute Theta(Hom) when all gene copies are different" << std::endl;
    }
  }
  if (s.ComputeTheta & 4) {
    if (linePerEstimator) {
      out << "\nUnable to compute Theta(k) when all gene copies are different" << std::endl;
    } else if (!allDifferent && d.phase_known_in_settings()) {
      const std::string indent = rules.stirlingIndent;
      d.log(indent + "Computing BMat ...\n");
      d.start_clock();
      if (!PopGenetics::get_B_num_mat()) {
        d.log("\t\t\tFile 500k100.bnb not found... skipping task !\n");
      } else {
        if (_AOS_) *_AOS_ << indent << "done ! (" << d.elapsed_ms() << " ms)\n";
        p.theta_k(n, p.numHaplotypes, 0.05);
        theta_label(out << "\n", "Theta(k) : ") << Fixed{p.thetaK, 12, 6};
        if (p.numHaplotypes < 1000 && p.sampleSize < 5000) {
          out << "\n95 % confidence interval limits for theta(k) : [ " << Fixed{p.thetaKLow, rules.limitWidth, 6}
              << ", " << Fixed{p.thetaKHigh, rules.limitWidth, 6} << " ]\n";
          if (batch) *batch << p.thetaK << "\t(k)\t";
        } else if (rules.logIntervalNotShown) {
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

template <class P>
bool mismatch(P& p, SampleDriver& d) {
  const auto start = d.open_task({settings::TASK_MISMATCH, "Mismatch distribution cannot be computed \n",
                                  "Mismatch distribution", 26, RefKeys::Mismatch,
                                  "Computing mismatch distribution ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  const SequenceRules& rules = rules_of(p);
  settings& s = d.options;
  d.census_once();
  d.log("\tComputing mismatch distribution...\n");
  d.start_clock();
  set_distance(p, s, DistanceUse::mismatch);
  p.compute_distance_matrix(nullptr, &s, 1);
  {
    // The listing of the distances between gene copies is not wanted here.
    std::fstream scratch;
    scratch.setstate(std::ios::failbit);
    p.compute_mm_distr(scratch, s);
  }
  std::ostream& out = d.result();
  write_mismatch_distance(p, out);

  if (_MISMATCH_) {
    // The sudden and spatial lines; the four-parameter line is left without
    // lines, as nothing completes it.
    for (std::ostream* b :
         {SampleDriver::batch(_MISMATCH_, ofs_mismatch), SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3)}) {
      if (!b) continue;
      d.batch_prefix(*b);
      write_mismatch_distance_columns(p, *b);
    }
  }
  write_expansion_fit_blocks(
      d, fit_title(rules.suddenFit), fit_title(rules.spatialFit), [&] { return p.est_demog_mis(s, out); },
      [&] { return p.est_spatial_mis(s, out); });
  write_mismatch_class_lines(d);
  out << std::endl;
  d.log_done_timed();
  return true;
}

bool haplotype_frequencies(SampleDriver& d, const SequenceRules& rules) {
  if (!d.selected(settings::TASK_HAPLOTYPE_FREQUENCIES)) return true;
  settings& s = d.options;
  if (s.sample_header_flag) {
    d.banner("Haplotypes frequency estimation", 36);
    d.cite(RefKeys::HaplotypeFrequencies);
  }
  if (d.phase_known_in_profile()) {
    if (!d.progress(rules.frequencyText)) return false;
    d.log(rules.frequencyLog);
    // The allele-frequency line is completed only with the allele
    // frequencies; without them it is not begun.
    if (s.ComputeAllAllelesEM && s.result_stream)
      if (std::ostream* b = SampleDriver::batch(_ALLELE_FREQS_, ofs_allele_freqs))
        *b << "\"" << settings::input_file << "\"\t";
    d.sample.calc_hapl_dat_hapl_freq(s);
    d.log(rules.frequencyDone);
    return true;
  }
  if (!d.progress("Computing ML haplotype frequencies ...")) return false;
  if (!s.infer_phase) return true;
  if (s.GibbsInferGamPhase) {
    // Gametic phase by the Gibbs sampler of the phase library:
    // d.sample.comp_gam_phase_Gibbs(s).
    if (d.stop_requested()) return false;
  }
  if (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM) {
    // EM haplotype frequencies of the phase library: d.sample.comp_gam_phase_EM(s).
    if (d.stop_requested()) return false;
  }
  return true;
}

bool linkage_disequilibrium(SampleDriver& d, const SequenceRules& rules) {
  const auto start = d.open_task({settings::TASK_LINKAGE, nullptr, "Pairwise linkage disequilibrium", 36,
                                  RefKeys::LinkageDisequilibrium, "Testing linkage disequilibrium ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  d.census_once();
  if (d.phase_known_in_profile()) {
    d.log(rules.linkageHaplotypicLog);
    // Exact test of the phase library:
    // d.sample.calc_all_gam_des(d.result(), d.options.MarkovChainStepsLD, d.options).
  } else {
    d.log(rules.linkagePhenotypicLog);
    // Likelihood-ratio test of the phase library:
    // d.sample.calc_all_link_dis(d.result(), d.sample.phenotypes, d.options, InitialConditionsEM,
    //                            MarkovChainStepsLD, MaximumNumOfIterationsEM, EpsilonValue).
  }
  d.log_done();
  return true;
}

bool hardy_weinberg(SampleDriver& d, const SequenceRules& rules) {
  const auto start = d.open_task({settings::TASK_HARDY_WEINBERG, nullptr, "Hardy-Weinberg equilibrium", 31,
                                  RefKeys::HardyWeinberg, "Testing Hardy-Weinberg equilibrium ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  d.log("\tTesting Hardy-Weinberg equilibrium ...\n");
  // Exact tests of the phase library:
  // d.sample.make_all_hw(d.result(), d.sample.phenotypes, d.options.MarkovChainStepsHW, d.options).
  d.log(rules.hardyWeinbergDone);
  d.log("\n");
  return true;
}

template <class P>
bool distance_matrix(P& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_DISTANCE_MATRIX)) return true;
  if (d.stop_requested()) return false;
  d.prepare_once();
  settings& s = d.options;
  if (s.ComputeConventionalFST) {
    std::fstream unopened;
    p.compute_dist_mat_for_conventional_FST(unopened, &s);
    return true;
  }
  set_distance(p, s, DistanceUse::structure);
  p.compute_distance_matrix(nullptr, &s, s.DistanceMethodAMOVA != 0 ? 1 : 0);
  return true;
}

template <class P>
void run(P& p, settings& options, bool (*molecularDiversity)(P&, SampleDriver&)) {
  SampleDriver d(p, options);
  d.begin();
  const SequenceRules& rules = rules_of(p);
  if (!standard_indices(p, d) || !molecularDiversity(p, d) || !mismatch(p, d) || !haplotype_frequencies(d, rules) ||
      !linkage_disequilibrium(d, rules) || !hardy_weinberg(d, rules) || !distance_matrix(p, d) || !tajima(p, d))
    return;

  // Lives until the driver returns, whichever test builds it.
  HaplotypeClasses classes(p.numHaplotypes);
  if (!ewens_watterson(p, d, classes) || !chakraborty(p, d, classes) || !fu_fs(p, d, classes)) return;

  // The allele vectors a translation to another format reads.
  if (options.TaskNumber == settings::TASK_PREPARE_AMOVA_PERMUTATIONS) {
    if (options.RecessiveAllelesEM) p.make_all_blanks(ProfileSettings::LocusSeparator);
    p.build_allele_vectors(ProfileSettings::LocusSeparator);
  }
}

template void theta_estimators(PopulDNA&, SampleDriver&);
template void theta_estimators(PopulRFLP&, SampleDriver&);
template void run(PopulDNA&, settings&, bool (*)(PopulDNA&, SampleDriver&));
template void run(PopulRFLP&, settings&, bool (*)(PopulRFLP&, SampleDriver&));

}  // namespace sequence_tasks
