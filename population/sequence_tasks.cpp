// The tasks the DNA and RFLP drivers share beyond those of every data type:
// the standard diversity indices, the theta estimators of their molecular
// diversity tasks, the mismatch distribution, and the driver itself. The
// neutrality tests with simulations are in sequence_neutral.cpp.
#include "population/sequence_tasks.h"

#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>

#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "population/popdna.h"
#include "population/poprflp.h"
#include "population/sample_driver.h"
#include "population/sequence_mismatch.h"

namespace {

std::string fit_title(const FitTitle& t) {
  // The length must not be negative, since the cast would turn it into a huge count.
  const std::string rule(static_cast<std::size_t>(t.length), t.rule);
  // With rule '-', length 5 and text "Title", this gives two line ends, "Title" and "-----" on the
  // next line; ruleAbove puts a second "-----" before the text.
  return "\n\n" + (t.ruleAbove ? rule + "\n" : std::string()) + t.text + "\n" + rule;
}

}  // namespace

namespace sequence_tasks {

bool shows_original_haplotypes(const PopGenetics& p, const settings& s) {
  return s.InferHaplotypeDefinitionFromDistanceMatrix && p.profile.GenotypicData == 0;
}

// Returns true when the task is not selected or the data are recessive, so that run goes on to the
// next task; false comes only from progress and ends the run.
template <class P>
bool standard_indices(P& p, SampleDriver& d) {
  if (!d.selected(settings::TASK_STANDARD_INDICES) || d.recessive()) return true;
  settings& s = d.options;
  d.log("\tComputing standard diversity indices ...\n");
  if (!d.progress("Computing standard diversity indices ...")) return false;
  d.banner("Standard diversity indices", 31);
  d.cite(RefKeys::StandardIndices);
  set_distance(p, s, DistanceUse::standard_indices);
  d.prepare_once();
  sample_tasks::standard_indices_report(d, rules_of(p).labels, shows_original_haplotypes(p, s));
  sample_tasks::phenotype_heterozygosity(d);
  d.log_done();
  return true;
}

// ComputeTheta is a set of bits: 1 for Hom, 2 for S, 4 for k and 8 for Pi, so 5 asks for Hom and
// k. The output order is Hom, k, S, Pi, not the order of the bits. The estimators S and Pi read
// numSubstitutionSites and meanPairwiseDiff from the sample, so the diversity computation must
// have run before this.
template <class P>
void theta_estimators(P& p, SampleDriver& d) {
  const SequenceRules& rules = rules_of(p);
  std::ostream& out = d.result();
  const settings& s = d.options;
  std::ostream* batch = rules.thetaBatchLine ? SampleDriver::batch(_THETA_, ofs_theta) : nullptr;
  // Every theta line says which sample it is about.
  if (batch) d.batch_prefix(*batch);
  // The precision stays set on the stream after this function returns.
  if (batch) *batch << std::setprecision(6);
  const bool allDifferent = p.haplotype_count() == p.sampleSize;
  const int n = static_cast<int>(p.sampleSize);
  if (allDifferent && rules.allDifferentLine) out << rules.allDifferentLine << std::endl;
  // When all gene copies differ, Hom and k are left out, explained either by the one line of the
  // kind's rules above or by a line for each estimator asked for. S and Pi are still computed.
  const bool linePerEstimator = allDifferent && !rules.allDifferentLine;

  if (s.ComputeTheta & 1) {
    if (!allDifferent) {
      p.calc_theta_Hom();
      sample_tasks::theta_lines(out << "\n", "Theta(Hom) : ", p.thetaH, "S.D. Theta(Hom) : ", p.thetaHSd);
      // The label after each value tells which estimator it is, since one that is left out leaves
      // no empty column.
      if (batch) *batch << p.thetaH << "\t(Hom)\t";
    } else if (linePerEstimator) {
      out << "\nUnable to compute Theta(Hom) when all gene copies are different" << std::endl;
    }
  }
  if (s.ComputeTheta & 4) {
    if (linePerEstimator) {
      out << "\nUnable to compute Theta(k) when all gene copies are different" << std::endl;
    } else if (!allDifferent && d.phase_known_in_settings()) {
      const sample_tasks::ThetaKEnd end = sample_tasks::theta_k_lines(p, d, rules.thetaK);
      // Theta(k) reaches the batch line only when its interval was obtained, though theta_k_lines
      // is called in either case.
      if (end == sample_tasks::ThetaKEnd::with_interval && batch) *batch << p.thetaK << "\t(k)\t";
      if (end == sample_tasks::ThetaKEnd::without_interval && rules.logIntervalNotShown)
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

// Computes the distribution, then builds each batch line in steps: prefix and distance columns
// here, mean, variance and fit columns from write_expansion_fit_blocks, classes and line end from
// write_mismatch_class_lines.
template <class P>
bool mismatch(P& p, SampleDriver& d) {
  const auto start = d.open_task({settings::TASK_MISMATCH, "Mismatch distribution cannot be computed \n",
                                  "Mismatch distribution", 26, RefKeys::Mismatch,
                                  "Computing mismatch distribution ..."});
  // A skipped task counts as success, so run continues; any other outcome that is not a start
  // returns false and ends it.
  if (start != SampleDriver::TaskStart::started) return start == SampleDriver::TaskStart::skipped;
  const SequenceRules& rules = rules_of(p);
  settings& s = d.options;
  d.census_once();
  d.log("\tComputing mismatch distribution...\n");
  d.start_clock();
  set_distance(p, s, DistanceUse::mismatch);
  p.compute_pair_distances(&s, 1);
  {
    // The listing of the distances between gene copies is not wanted here.
    std::fstream scratch;
    // With failbit set, insertions into this unopened stream do nothing, so the listing is dropped
    // without a file.
    scratch.setstate(std::ios::failbit);
    p.compute_mm_distr(scratch, s);
  }
  std::ostream& out = d.result();
  write_mismatch_distance(p, out);

  if (_MISMATCH_) {
    // The lines of the sudden and of the three- and four-parameter spatial fits.
    for (std::ostream* b : {SampleDriver::batch(_MISMATCH_, ofs_mismatch), SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3),
                            SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp4)}) {
      if (!b) continue;
      d.batch_prefix(*b);
      write_mismatch_distance_columns(p, *b);
    }
  }
  // The callbacks capture by reference and are called before this statement ends, so `p`, `s` and
  // `out` outlive them.
  write_expansion_fit_blocks(
      d, fit_title(rules.suddenFit), fit_title(rules.spatialFit), [&] { return p.est_demog_mis(s, out); },
      [&] { return p.est_spatial_mis(s, out); });
  // Ends the batch lines begun above. A return placed between the two would leave them open, and
  // the next sample's prefix would land on the same line.
  write_mismatch_class_lines(d);
  out << std::endl;
  d.log_done_timed();
  return true;
}

// Runs the tasks of one sample in a fixed order on one driver. Each task returns false to end the
// run, and a task that is merely skipped must return true or the later ones would be lost. The
// molecular diversity task differs by kind and is passed in as a function.
template <class P>
void run(P& p, settings& options, bool (*molecularDiversity)(P&, SampleDriver&)) {
  SampleDriver d(p, options);
  d.begin();
  const SequenceRules& rules = rules_of(p);
  if (!standard_indices(p, d) || !molecularDiversity(p, d) || !mismatch(p, d)) return;
  if (!sample_tasks::haplotype_frequencies(d, rules.frequencyText, rules.frequencyDone, rules.frequencyLog)) return;
  if (!sample_tasks::linkage_disequilibrium(d, false, rules.linkage)) return;
  if (!sample_tasks::hardy_weinberg(d, "\tTesting Hardy-Weinberg equilibrium ...\n", rules.hardyWeinbergDone)) return;
  // Conventional F-statistics tell the merged haplotypes apart, the
  // distances the sequences.
  const auto ownMatrix = [&] {
    // The distance choice is set inside the callback because the earlier tasks each set their own
    // on the same sample. Any nonzero DistanceMethodAMOVA is passed on as 1.
    return sample_tasks::internal_distance_matrix(d, [&p, &options] {
      set_distance(p, options, DistanceUse::structure);
      return p.compute_distance_matrix(nullptr, &options, options.DistanceMethodAMOVA != 0 ? 1 : 0) != 0;
    });
  };
  // The matrix comes before tajima, which sets another distance and computes the pair distances
  // anew.
  if (!ownMatrix() || !tajima(p, d)) return;

  if (!sample_tasks::ewens_watterson(d, rules.ewens)) return;
  if (!sample_tasks::chakraborty(d, rules.ewens)) return;
  if (!fu_fs(p, d)) return;
  // Reached only when every task above returned true, so a stopped run does not get this far.
  sample_tasks::export_tail(d);
}

// The two sequence kinds.
template void theta_estimators(PopulDNA&, SampleDriver&);
template void theta_estimators(PopulRFLP&, SampleDriver&);
// The template bodies are in this source file, so other sources can link only to the kinds listed
// here; a new kind needs its own lines. The standard_indices and mismatch templates are
// instantiated through run.
template void run(PopulDNA&, settings&, bool (*)(PopulDNA&, SampleDriver&));
template void run(PopulRFLP&, settings&, bool (*)(PopulRFLP&, SampleDriver&));

}  // namespace sequence_tasks
