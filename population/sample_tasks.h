// Tasks and printed blocks that the per-sample drivers of the different data
// types share, apart from a few words of their texts: the counts of the
// standard diversity indices, the theta lines, the haplotype frequencies,
// the linkage and Hardy-Weinberg tests, the internal distance matrix and the
// Ewens-based neutrality tests on haplotype classes. Each task runs only
// when its bit is set, and returns false when the stop flag ends the driver.
#pragma once

#include <functional>
#include <ostream>

#include "stats/ewens.h"

class PopGenetics;
class SampleDriver;

namespace sample_tasks {

// ---- standard diversity indices

// The labels that name the haplotypes, the original haplotypes and the
// polymorphic loci or sites.
struct IndexLabels {
  const char* haplotypes;   // after "\n"
  const char* originals;    // second line, after "\nNo. of original "
  const char* polymorphic;  // after "\n"
};
// The counts of the sample, its per-locus table, the haplotype-level gene
// diversity (haplotypes or known phase), a line end, and the gene-diversity
// batch line. The preparations must have run.
void standard_indices_report(SampleDriver& d, const IndexLabels& labels, bool originals);
// Heterozygosity of genotypes of known phase (sample profile).
void phenotype_heterozygosity(SampleDriver& d);

// The molecular indices' refusal for recessive data.
void refuse_recessive_molecular(SampleDriver& d);

// ---- theta estimators

// "<label>" right-aligned in 20 and the value fixed 12, 6, a line end, then
// the same for the standard deviation.
void theta_lines(std::ostream& out, const char* label, double value, const char* sdLabel, double sd);

enum class ThetaKEnd { no_table, without_interval, with_interval };
// The indent of the table step's log lines and the width of the limits.
struct ThetaKLayout {
  const char* tableIndent = "\t\t";
  int limitWidth = 12;
};
// Theta(k) of the sample's number of haplotypes with its 95 % interval when
// the Stirling table can be had: the table step on the log, then "\n",
// "Theta(k) : " and the value, and the interval line when the sample has at
// most 999 haplotypes and fewer than 5000 gene copies.
ThetaKEnd theta_k_lines(PopGenetics& p, SampleDriver& d, const ThetaKLayout& layout = {});

// ---- haplotype frequencies, linkage, Hardy-Weinberg, distances

// Haplotype frequencies (haplotypes or known phase), or the phase estimation
// of genotypes of unknown phase when the settings ask for it. `progressText`
// is the task text of haplotypic data, `startLog` and `doneLog` what the log
// shows at its start and at its end (before a line end).
bool haplotype_frequencies(SampleDriver& d, const char* progressText, const char* doneLog,
                           const char* startLog = "\tComputing haplotype frequencies ...\n");

// The log lines of the two linkage tests.
struct LinkageLogs {
  const char* haplotypic = "\tTesting linkage disequilibrium (haplotypic data)...\n";
  const char* phenotypic = "\tTesting linkage disequilibrium (phenotypic data)...\n";
};
// Pairwise linkage disequilibrium; `timed` ends the haplotypic test with the
// timing line and the genotype test with an empty log line.
bool linkage_disequilibrium(SampleDriver& d, bool timed, const LinkageLogs& logs = {});

// Hardy-Weinberg equilibrium: `startLog` on the log, the tests, then
// `doneLog`, or the timing line (measured from before `startLog`) when
// `doneLog` is null.
bool hardy_weinberg(SampleDriver& d, const char* startLog, const char* doneLog);

// The inter-haplotype distance matrix the genetic-structure analyses ask
// for: the conventional-FST matrix, or the sample's own computed by
// `ownDistance`; no output. A computation that fails leaves no matrix, so
// that a half-filled one is never taken for the distances.
bool internal_distance_matrix(SampleDriver& d, const std::function<bool()>& ownDistance);

// ---- Ewens-based neutrality tests

// The words in which the drivers differ.
struct EwensWording {
  const char* ewensRefusal;        // first refusal line of the Ewens-Watterson tests
  const char* ewensSkip;           // log line when the table cannot be had or there is one haplotype
  const char* chakrabortySkip;     // log line when the table cannot be had
  const char* where;               // reporter of an allocation failure
  bool chakrabortySingleWarning;   // pooled classes: warn of a single haplotype
};

// The Stirling-table step of a test; the clock restarts before it. False
// when the table cannot be had.
bool stirling_table(SampleDriver& d);
void log_table_done(SampleDriver& d);
// The warning pair of a test that needs two haplotypes.
void single_haplotype_warning(SampleDriver& d, const char* test);

// Both tests count the sample's haplotypes, the classes of the haplotype
// key where it is on (Population::haplotype_class_counts).
bool ewens_watterson(SampleDriver& d, const EwensWording& words);
bool chakraborty(SampleDriver& d, const EwensWording& words);

// The allele vectors a translation to another format reads (TaskNumber
// exactly 0x1000).
void export_tail(SampleDriver& d);

}  // namespace sample_tasks
