/*
 * Runs single analyses on the sample that a SampleDriver holds, printing results to its result
 * stream, progress to the log and tab-separated rows to batch files. A task that is not selected
 * returns true, so the driver moves on to the next one. The driver's clock is shared: start_clock
 * has to precede the step whose time elapsed_ms or log_done_timed reports. The neutrality tests
 * first obtain the Stirling table, then work on the sample or on a class list filled from its
 * haplotype counts.
 */
#include "population/sample_tasks.h"

#include <fstream>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>

#include "config/escape.h"
#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "core/report.h"
#include "input/profile.h"
#include "population/popgen.h"
#include "population/sample_driver.h"
#include "stats/theta.h"

namespace sample_tasks {

using ewens::Fixed;

// The phase flag decides the extent of the report: without known phase, the haplotype count and
// the haplotype-level block are left out, while the locus counts and the per-locus table are still
// printed.
void standard_indices_report(SampleDriver& d, const IndexLabels& labels, bool originals) {
  PopGenetics& p = d.sample;
  settings& s = d.options;
  std::ostream& out = d.result();
  const bool known = d.phase_known_in_settings();
  out << "No. of gene copies       : " << static_cast<int>(p.sampleSize);
  if (known) out << "\n" << labels.haplotypes << p.haplotype_count();
  if (originals) out << "\nNo. of original " << "\n" << labels.originals << p.original_haplotype_count();
  out << "\nNo. of loci              : " << p.num_loci();
  // missingLevel is a fraction, so 0.05 is shown as 5.00 %.
  out << "\nNo. of usable loci       : " << p.numUsableSites << " loci with less than "
      << Fixed{p.missingLevel * 100.0, 5, 2} << " % missing data";
  out << "\n" << labels.polymorphic << p.numPolymorphicSites << "\n";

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

  // A null stream means no batch row, and the homozygosity is then not computed. It is worked out
  // afresh here because the calculations above run only for known phase. The last column is its
  // complement: 0.3 gives 0.700000.
  if (std::ostream* b = SampleDriver::batch(_GENE_DIVERSITY_, ofs_gen_div)) {
    // The homozygosity of the haplotype list, whatever the kind of data.
    const Homozygosity h =
        sample_homozygosity(p.haplotype_count(), p.sampleSize, p.haplotype_class_counts());
    d.batch_prefix(*b);
    *b << static_cast<int>(p.sampleSize) << "\t" << p.haplotype_count() << "\t";
    // This optional column shifts the ones after it by one, so rows written with and without
    // originals do not line up.
    if (originals) *b << p.original_haplotype_count() << "\t";
    *b << p.num_loci() << "\t" << p.numUsableSites << "\t" << p.numPolymorphicSites << "\t"
       << Fixed{1.0 - h.homozygosity, 0, 6} << "\n";
  }
}

void phenotype_heterozygosity(SampleDriver& d) {
  PopGenetics& p = d.sample;
  // Both flags come from the sample's own profile, not from the settings that
  // standard_indices_report asks.
  if (p.profile.GenotypicData && p.profile.GameticPhase) p.compute_phenotype_heterozygosity(d.options, p.phenotypes);
}

void refuse_recessive_molecular(SampleDriver& d) {
  d.result() << "Molecular diversity indices cannot be computed \n"
             << "for recessive data\n"
             << std::endl;
}

// ---------------------------------------------------------------- theta

void theta_lines(std::ostream& out, const char* label, double value, const char* sdLabel, double sd) {
  // setw holds for the next item only, so it pads the label and must be set again for the second
  // line; the value carries its own width in Fixed.
  out << std::right << std::setw(20) << label << Fixed{value, 12, 6} << "\n";
  out << std::right << std::setw(20) << sdLabel << Fixed{sd, 12, 6} << std::endl;
}

ThetaKEnd theta_k_lines(PopGenetics& p, SampleDriver& d, const ThetaKLayout& layout) {
  const std::string indent = layout.tableIndent;
  d.start_clock();
  d.log(indent + "Computing BMat ...\n");
  // Without the table the function leaves before anything reaches the result stream; only the log
  // tells of it.
  if (!PopGenetics::get_B_num_mat()) {
    d.log("\t\t\tFile 500k100.bnb not found... skipping task !\n");
    return ThetaKEnd::no_table;
  }
  if (_AOS_) *_AOS_ << indent << "done ! (" << d.elapsed_ms() << " ms)\n";
  // 0.05 is the error level that matches the 95 % interval printed below.
  p.theta_k(static_cast<int>(p.sampleSize), p.haplotype_count(), 0.05);
  std::ostream& out = d.result();
  out << "\n" << std::right << std::setw(20) << "Theta(k) : " << Fixed{p.thetaK, 12, 6};
  // A sample of 999 haplotypes and 4999 copies still gets its interval; 1000 haplotypes or 5000
  // copies do not. This exit leaves the value's line open, and the return value lets the caller
  // know that it must end it.
  if (p.haplotype_count() > 999 || p.sampleSize >= 5000) return ThetaKEnd::without_interval;
  out << "\n95 % confidence interval limits for theta(k) : [ " << Fixed{p.thetaKLow, layout.limitWidth, 6} << ", "
      << Fixed{p.thetaKHigh, layout.limitWidth, 6} << " ]" << std::endl;
  return ThetaKEnd::with_interval;
}

// ---------------------------------------------------------------- frequencies, linkage, Hardy-Weinberg

bool haplotype_frequencies(SampleDriver& d, const char* progressText, const char* doneLog, const char* startLog) {
  // An unselected task counts as success; false is kept for ending the driver.
  if (!d.selected(settings::TASK_HAPLOTYPE_FREQUENCIES)) return true;
  settings& s = d.options;
  if (s.sample_header_flag) {
    d.banner("Haplotypes frequency estimation", 36);
    d.cite(RefKeys::HaplotypeFrequencies);
  }
  // Known phase needs a direct count only and returns from this branch; the estimation below is
  // for genotypes of unknown phase.
  if (d.phase_known_in_profile()) {
    if (!d.progress(progressText)) return false;
    d.log(startLog);
    // The allele-frequency line is completed only with the allele
    // frequencies; without them it is not begun.
    if (s.ComputeAllAllelesEM && s.result_stream)
      if (std::ostream* b = SampleDriver::batch(_ALLELE_FREQS_, ofs_allele_freqs))
        *b << "\"" << esc::batch_field(settings::input_file.view(), true) << "\"\t";
    d.sample.calc_hapl_dat_hapl_freq(s);
    d.log(doneLog);
    d.log("\n");
    return true;
  }
  if (!d.progress("Computing ML haplotype frequencies ...")) return false;
  if (!s.infer_phase) return true;
  // Gibbs sampling and EM are independent choices and may both run, in this order. The stop flag
  // is read after each, so a stop during the sampling keeps EM from starting.
  if (s.GibbsInferGamPhase) {
    d.sample.comp_gam_phase_Gibbs(s);
    if (d.stop_requested()) return false;
  }
  if (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM) {
    d.sample.comp_gam_phase_EM(s);
    if (d.stop_requested()) return false;
  }
  return true;
}

bool linkage_disequilibrium(SampleDriver& d, bool timed, const LinkageLogs& logs) {
  const auto start = d.open_task({settings::TASK_LINKAGE, nullptr, "Pairwise linkage disequilibrium", 36,
                                  RefKeys::LinkageDisequilibrium, "Testing linkage disequilibrium ..."});
  // Only a started task goes on. A skipped one returns true, and the remaining outcome returns
  // false to end the driver.
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  d.census_once();
  if (d.phase_known_in_profile()) {
    d.log(logs.haplotypic);
    if (timed) d.start_clock();
    d.sample.calc_all_gam_des(d.result(), d.options.MarkovChainStepsLD, d.options);
    if (timed)
      d.log_done_timed();
    else
      d.log_done();
    return true;
  }
  d.log(logs.phenotypic);
  const settings& s = d.options;
  d.sample.calc_all_link_dis(d.result(), d.sample.phenotypes, d.options, s.InitialConditionsEM, s.MarkovChainStepsLD,
                             s.MaximumNumOfIterationsEM, s.EpsilonValue);
  if (timed)
    d.log("\tdone !\n\n");
  else
    d.log_done();
  return true;
}

bool hardy_weinberg(SampleDriver& d, const char* startLog, const char* doneLog) {
  const auto start = d.open_task({settings::TASK_HARDY_WEINBERG, nullptr, "Hardy-Weinberg equilibrium", 31,
                                  RefKeys::HardyWeinberg, "Testing Hardy-Weinberg equilibrium ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  d.start_clock();
  d.log(startLog);
  d.sample.make_all_hw(d.result(), d.sample.phenotypes, d.options.MarkovChainStepsHW, d.options);
  if (doneLog)
    d.log(doneLog);
  else
    d.log_done_timed();
  return true;
}

bool internal_distance_matrix(SampleDriver& d, const std::function<bool()>& ownDistance) {
  if (!d.selected(settings::TASK_DISTANCE_MATRIX)) return true;
  // No open_task or progress call is made here, so the stop flag has to be read directly before
  // the work begins.
  if (d.stop_requested()) return false;
  d.prepare_once();
  settings& s = d.options;
  if (s.ComputeConventionalFST) {
    // The call wants a stream, but the matrix is for internal use; a stream that was never opened
    // lets nothing reach a file.
    std::fstream unopened;
    if (!d.sample.compute_dist_mat_for_conventional_FST(unopened, &s)) d.sample.distMatrix.reset();
    return true;
  }
  // ownDistance is called only when the conventional matrix is not wanted, and its false has the
  // same effect as a failure there: the matrix is dropped.
  if (!ownDistance()) d.sample.distMatrix.reset();
  return true;
}

// ---------------------------------------------------------------- Ewens-based tests

bool stirling_table(SampleDriver& d) {
  d.start_clock();
  d.log("\t\tComputing BMat ...\n");
  return PopGenetics::get_B_num_mat() != 0;
}

void log_table_done(SampleDriver& d) {
  if (_AOS_) *_AOS_ << "\t\tdone ! (" << d.elapsed_ms() << " ms)\n";
}

void single_haplotype_warning(SampleDriver& d, const char* test) {
  // The same two lines go to the log, each indented by two tabs, and to the results without
  // indent. The log may be absent, hence the null check.
  const std::string first = std::string("Warning: ") + test + " of selective neutrality cannot be performed \n";
  const char* const second = "when there is a single haplotype in the sample. Skipping task...\n";
  if (_AOS_) *_AOS_ << "\t\t" << first << "\t\t" << second << std::endl;
  d.result() << first << second << std::endl;
}

namespace {

// One class per haplotype, with its gene copies: the entries, or the
// classes of the haplotype key.
void classes_of_haplotypes(const PopGenetics& p, HaplClassList& list, const char* where) {
  try {
    // Flushed first so that the list holds this sample's classes alone.
    list.Flush();
    for (double count : p.haplotype_class_counts()) ewens::add_class(list, count);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(where);
  }
}

}  // namespace

bool ewens_watterson(SampleDriver& d, const EwensWording& words) {
  const auto start = d.open_task({settings::TASK_EWENS_WATTERSON, words.ewensRefusal,
                                  "Ewens-Watterson tests of selective neutrality", 50, RefKeys::EwensWatterson,
                                  "Testing neutrality: Ewens-Watterson tests ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  PopGenetics& p = d.sample;
  settings& s = d.options;
  const bool single = p.haplotype_count() < 2;
  if (single) single_haplotype_warning(d, "Ewens-Watterson's test");
  // The table step stands first in the condition, so it runs and logs even for a single haplotype,
  // whose warning is already printed. Swapping the operands would drop those log lines.
  if (!stirling_table(d) || single) {
    d.log(words.ewensSkip);
    return true;
  }
  log_table_done(d);
  // Restarted after the table step, so the time logged at the end is that of the test alone.
  d.start_clock();
  d.log("\tTesting neutrality (Ewens-Watterson )...\n");
  HaplClassList classes(p.haplotype_count() + 1, 0);
  classes_of_haplotypes(p, classes, words.where);
  p.EW_neutrality_tests(s, d.result(), classes);
  d.log_done_timed();
  return true;
}

bool chakraborty(SampleDriver& d, const EwensWording& words) {
  const auto start = d.open_task({settings::TASK_CHAKRABORTY, "Chakraborty's test cannot be computed \n",
                                  "Chakraborty's test of selective neutrality", 47, RefKeys::Chakraborty,
                                  "Testing neutrality: Chakraborty's test ..."});
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  PopGenetics& p = d.sample;
  if (!stirling_table(d)) {
    d.log(words.chakrabortySkip);
    return true;
  }
  log_table_done(d);
  d.log("\tPerforming Chakraborty's neutrality and amalgamation test ...\n");
  // With the option off, the test takes its counts from the sample itself. With it on, the classes
  // are gathered in a list first and passed along.
  if (!d.options.InferHaplotypeDefinitionFromDistanceMatrix) {
    p.Chakraborty_neutr_test(d.result());
  } else {
    HaplClassList classes(p.haplotype_count() + 1, 0);
    classes_of_haplotypes(p, classes, words.where);
    // The number of classes is tested, not that of the list entries: pooling may leave one class
    // where the sample has several haplotypes.
    if (words.chakrabortySingleWarning && classes.count() < 2)
      single_haplotype_warning(d, "Chakraborty's test");
    else
      p.Chakraborty_neutr_test(d.result(), classes);
  }
  // The clock was last started in stirling_table, so unlike in ewens_watterson there is no restart
  // between table and test.
  d.log_done_timed();
  return true;
}

void export_tail(SampleDriver& d) {
  if (d.options.TaskNumber != settings::TASK_PREPARE_AMOVA_PERMUTATIONS) return;
  // For recessive data the blanks are made before the vectors are built; the other order would
  // build them from the sample as it was before.
  if (d.options.RecessiveAllelesEM) d.sample.make_all_blanks(ProfileSettings::LocusSeparator);
  d.sample.build_allele_vectors(ProfileSettings::LocusSeparator);
}

}  // namespace sample_tasks
