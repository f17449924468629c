// The tasks that the per-sample drivers of the two sequence kinds, DNA
// sequences and RFLP haplotypes, share beyond those of every data type
// (sample_tasks.h): the same steps in the same order, told apart by the
// rules of the kind (texts, logs, simulation model) and by a few operations
// each kind defines for itself (the distance settings of a task, the
// distance lines of the mismatch section, the statistics of Tajima's
// section). Each task runs only when its bit is set, and returns false when
// the stop flag ends the driver.
#pragma once

#include <iosfwd>

#include "population/sample_tasks.h"
#include "simulation/genealogy/mutation.h"

class PopGenetics;
class PopulDNA;
class PopulRFLP;
class SampleDriver;
class settings;

// The heading of an expansion fit: the title line, with a rule of `length`
// `rule` characters under it and, when ruleAbove, over it too.
struct FitTitle {
  const char* text;
  char rule;
  int length;
  bool ruleAbove;
};

// What tells the sequence drivers apart in the tasks they share.
struct SequenceRules {
  // Standard indices: the number of haplotypes and the two lines of the
  // original haplotypes.
  sample_tasks::IndexLabels labels;
  // Theta estimators. With all gene copies different: one line for theta(Hom)
  // and theta(k) whatever is asked, or (null) a line per estimator asked.
  const char* allDifferentLine;
  sample_tasks::ThetaKLayout thetaK;
  bool logIntervalNotShown;
  bool thetaBatchLine;
  // Mismatch: the headings of the two fits.
  FitTitle suddenFit;
  FitTitle spatialFit;
  // Haplotype frequencies of haplotypic data, linkage, Hardy-Weinberg.
  const char* frequencyText;
  const char* frequencyLog;
  const char* frequencyDone;
  sample_tasks::LinkageLogs linkage;
  const char* hardyWeinbergDone;
  // Neutrality tests: the simulated samples (their model; differences
  // weighted as the settings say, or all alike), the stop tests and batch
  // columns of Tajima's series, where a simulated variance that is not
  // positive is reported (null: not reported), and the words of the
  // Ewens-based tests.
  const char* tajimaLog;
  Mut_Type model;
  bool simulatedWeightsFromSettings;
  bool tajimaStopTests;
  int tajimaColumnsFrom;  // replicates needed for the simulation columns
  const char* tajimaVarianceWhere;
  const char* fuVarianceWhere;
  bool reportSimulatedFs;
  sample_tasks::EwensWording ewens;
};

// The rules of each kind.
const SequenceRules& rules_of(const PopulDNA&);
const SequenceRules& rules_of(const PopulRFLP&);

// What a task sets of the sample's distance before it asks for a matrix.
enum class DistanceUse { standard_indices, mismatch, structure, tajima, fu_fs };
void set_distance(PopulDNA& p, const settings& s, DistanceUse use);
void set_distance(PopulRFLP& p, const settings& s, DistanceUse use);

// The distance line (and what else the kind prints) of the mismatch
// section, and the distance columns of its batch lines.
void write_mismatch_distance(const PopulDNA& p, std::ostream& out);
void write_mismatch_distance(const PopulRFLP& p, std::ostream& out);
void write_mismatch_distance_columns(const PopulDNA& p, std::ostream& batch);
void write_mismatch_distance_columns(const PopulRFLP& p, std::ostream& batch);

// The observed statistics of Tajima's section, up to Tajima's D.
void write_tajima_statistics(const PopulDNA& p, std::ostream& out, int n, int S);
void write_tajima_statistics(const PopulRFLP& p, std::ostream& out, int n, int S);

namespace sequence_tasks {

// The original haplotypes are shown for haplotypic data defined from the
// distance matrix.
bool shows_original_haplotypes(const PopGenetics& p, const settings& s);

// Standard diversity indices, the theta estimators of the molecular
// diversity task, and the mismatch distribution with the expansion fits.
template <class P>
bool standard_indices(P& p, SampleDriver& d);
template <class P>
void theta_estimators(P& p, SampleDriver& d);
template <class P>
bool mismatch(P& p, SampleDriver& d);

// Neutrality tests with p-values from coalescent simulations: Tajima's D
// and Fu's Fs.
template <class P>
bool tajima(P& p, SampleDriver& d);
template <class P>
bool fu_fs(P& p, SampleDriver& d);

// The whole driver: the tasks in their order, the kind's own molecular
// diversity task in second place, then the export tail.
template <class P>
void run(P& p, settings& options, bool (*molecularDiversity)(P&, SampleDriver&));

}  // namespace sequence_tasks
