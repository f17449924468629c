// The tasks that the per-sample drivers of the two sequence kinds, DNA
// sequences and RFLP haplotypes, share: the same steps in the same order,
// told apart by the rules of the kind (texts, logs, simulation model) and
// by a few operations each kind defines for itself (the distance settings
// of a task, the distance lines of the mismatch section, the statistics of
// Tajima's section). Each task runs only when its bit is set, and returns
// false when the stop flag ends the driver.
#pragma once

#include <iosfwd>

#include "population/ewens.h"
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
  const char* driver;  // the driver, for reports
  // Standard indices: the number of haplotypes and the two lines of the
  // original haplotypes.
  const char* haplotypesLine;
  const char* originalsLine;
  // Theta estimators. With all gene copies different: one line for theta(Hom)
  // and theta(k) whatever is asked, or (null) a line per estimator asked.
  const char* allDifferentLine;
  const char* stirlingIndent;  // of the Stirling-table lines of theta(k)
  int limitWidth;              // of the theta(k) interval limits
  bool logIntervalNotShown;
  bool thetaBatchLine;
  // Mismatch: the headings of the two fits.
  FitTitle suddenFit;
  FitTitle spatialFit;
  // Haplotype frequencies of haplotypic data, linkage, Hardy-Weinberg.
  const char* frequencyText;
  const char* frequencyLog;
  const char* frequencyDone;
  const char* linkageHaplotypicLog;
  const char* linkagePhenotypicLog;
  const char* hardyWeinbergDone;
  // Neutrality tests: the simulated samples (their model; differences
  // weighted as the settings say, or all alike), the stop tests and batch
  // columns of Tajima's series, where a simulated variance that is not
  // positive is reported (null: not reported), and the texts that differ.
  const char* tajimaLog;
  Mut_Type model;
  bool simulatedWeightsFromSettings;
  bool tajimaStopTests;
  int tajimaColumnsFrom;  // replicates needed for the simulation columns
  const char* tajimaVarianceWhere;
  const char* fuVarianceWhere;
  bool reportSimulatedFs;
  const char* ewensRefusal;
  const char* chakrabortyTableMissing;
  bool chakrabortyNeedsTwoHaplotypes;
};

// The rules of each kind.
const SequenceRules& rules_of(const PopulDNA&);
const SequenceRules& rules_of(const PopulRFLP&);

// What a task sets of the sample's distance before it asks for a matrix.
enum class DistanceUse { standard_indices, mismatch, structure, tajima, pooling, fu_fs };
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

// The haplotype classes of the Ewens-based tests and Fu's Fs: built by the
// first test that needs them, pooled by distance 0 when the haplotypes are
// defined from the distance matrix, and reused by the later tests.
struct HaplotypeClasses {
  explicit HaplotypeClasses(int capacity) : list(capacity, 0) {}
  HaplClassList list;
  bool pooled = false;
};

// The original haplotypes are shown for haplotypic data defined from the
// distance matrix.
bool shows_original_haplotypes(const PopGenetics& p, const settings& s);
// Recessive data: the refusal of the molecular diversity task is written
// and true returned.
bool molecular_diversity_refused(SampleDriver& d);

// Standard diversity indices, the theta estimators of the molecular
// diversity task, mismatch distribution with the expansion fits, haplotype
// frequencies, linkage disequilibrium, Hardy-Weinberg equilibrium, and the
// inter-haplotype distance matrix the genetic-structure analyses ask for.
template <class P>
bool standard_indices(P& p, SampleDriver& d);
template <class P>
void theta_estimators(P& p, SampleDriver& d);
template <class P>
bool mismatch(P& p, SampleDriver& d);
bool haplotype_frequencies(SampleDriver& d, const SequenceRules& rules);
bool linkage_disequilibrium(SampleDriver& d, const SequenceRules& rules);
bool hardy_weinberg(SampleDriver& d, const SequenceRules& rules);
template <class P>
bool distance_matrix(P& p, SampleDriver& d);

// Neutrality tests: Tajima's D and Fu's Fs with p-values from coalescent
// simulations, the Ewens-Watterson tests and Chakraborty's test.
template <class P>
bool tajima(P& p, SampleDriver& d);
template <class P>
bool ewens_watterson(P& p, SampleDriver& d, HaplotypeClasses& classes);
template <class P>
bool chakraborty(P& p, SampleDriver& d, HaplotypeClasses& classes);
template <class P>
bool fu_fs(P& p, SampleDriver& d, HaplotypeClasses& classes);

// The whole driver: the tasks in their order, the kind's own molecular
// diversity task in second place, then the export tail.
template <class P>
void run(P& p, settings& options, bool (*molecularDiversity)(P&, SampleDriver&));

}  // namespace sequence_tasks
