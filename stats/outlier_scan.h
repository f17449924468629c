// The computations of the outlier-locus scan that need no project: the
// observed F-statistics and heterozygosities of the loci, the mutation rates
// of the simulated loci, the null distribution with its trackers, the files
// of scan parameters and of earlier simulations, the counts of the batch
// line and the layouts of the tables and side files.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "config/datatype.h"
#include "core/arrays.h"

namespace outlier {

// The FST of a locus whose one-locus data set could not be built.
inline constexpr double kNoLocusData = -2.0;

// Between-population heterozygosity Hw / (1 - F); 1 when F is 1 or -2.
double between_population_het(double F, double Hw);

// Mean within-sample heterozygosity of one locus over the samples of a
// structure, weighted by their sizes in gene copies; 0 without copies.
double mean_within_het(const std::vector<double>& sizes, const std::vector<double>& hets);
// Size-weighted mean of per-sample allele frequencies over a group's samples;
// the weighted sum itself when the sizes add up to 0.
double group_frequency(const std::vector<double>& sizes, const std::vector<double>& freqs);

// Per-locus values of the observed data.
struct LocusValues {
  double fst = 0.0;
  double fct = 0.0;
  double hetWithin = 0.0;
};

// The observed arrays and the heterozygosity-weighted mean F-statistics.
struct ObservedLoci {
  std::vector<double> fst, hbp, fct;
  double meanFst = 0.0, meanFct = 0.0;
};
ObservedLoci observed_loci(const std::vector<LocusValues>& loci, bool hierarchical);

// A mean F-statistic at or below this is 0 up to rounding. The mean is
// SF / S, S the sum of the loci's between-population heterozygosities and
// SF the sum of each locus's FST times its heterozygosity; a locus's FST
// is a ratio of variance components, known to some ulps of its
// denominator, so SF is known to some ulps of S: SF <= 1e-12 S (some 4500
// ulps) is rounding, far above it a measure. Such a mean would ask the
// island model for a migration rate of the order of 1e12 per generation.
inline constexpr double kFstRounding = 1e-12;
// Whether mean F-statistics give migration rates: the mean FST (and, with
// groups, the mean FCT, below it) within ]0, 1[, 0 up to rounding excluded.
bool valid_mean_statistics(double meanFst, double meanFct, bool twoLevels);

// Scaled mutation rate of a locus of target heterozygosity H. DNA and RFLP
// loci (one biallelic mutation) cannot exceed 0.5: a target of 0.5 or more
// is drawn again in [0.45, 0.5[ with `draw`.
double theta_for_het(TDataType type, double H, const std::function<double()>& draw);
// Cap of the scaled mutation rate per deme: min(1 / F - 1, 1), 0 for F <= 0.
double theta_cap(double meanFst);
// theta / demes, 0.95 * cap when above the cap.
double theta_per_deme(double theta, int demes, double cap);

// The values of a scan parameters file (thirteen lines, values on the odd
// lines from the third). Counts are read in 64 bits, a larger one as the
// largest, for the plan to refuse by its value.
struct ScanParameters {
  std::int64_t files = 1;
  std::int64_t lociPerFile = 0;
  std::int64_t groups = 0;
  std::int64_t demesPerGroup = 0;
  double fsc = 0.0;
  double fct = 0.0;
};
ScanParameters read_scan_parameters(std::istream& in);

// Simulated project files of one run, and loci in each: a file holds every
// gene copy of the project at each of its loci (some 4 bytes a copy and
// locus), and each locus is one coalescent simulation of all the demes.
inline constexpr std::int64_t kMaxSimulatedFiles = 10000;
inline constexpr std::int64_t kMaxLociPerFile = 100000;
// Loci of all files together: at some 1 ms a locus this bounds a scan to
// hours and, for a thousand gene copies, some 40 GB of projects.
inline constexpr std::int64_t kMaxSimulatedLoci = 10000000;

// A refusal of the values that size the simulations: the text naming the
// value, empty when all are usable. `largestGroup` and `structureGroups`
// describe the structure the simulations reproduce.
// The simulated demes in all (demes, or demes per group times groups) are
// at most kMaxSimulatedDemes: every deme holds its own lists.
inline constexpr std::int64_t kMaxSimulatedDemes = std::int64_t{1} << 20;
struct SimulationPlan {
  bool hierarchical = false;
  bool parameterFile = false;
  std::int64_t simulations = 0;
  std::int64_t demes = 0;  // demes, or demes per group
  std::int64_t groups = 0; // simulated groups (hierarchical)
  double hetLow = 0.0;     // bounds of the drawn target heterozygosity
  double hetHigh = 1.0;
  int largestGroup = 0;    // samples in the largest group of the structure
  int structureGroups = 0;
  ScanParameters file;     // read when parameterFile
};
std::string refused_plan(const SimulationPlan& plan);

// The null distribution and its trackers over the heterozygosities.
struct NullDistribution {
  explicit NullDistribution(long room, long step);
  void add(double fst, double het);
  MY_TArrayAsVector<double> fst;
  MY_TArrayAsVector<double> het;
  // Hierarchical rows of an earlier-simulation file: third and seventh columns.
  MY_TArrayAsVector<double> thirdColumn;
  MY_TArrayAsVector<double> seventhColumn;
  double minHet = 10000.0;
  double maxHet = -10.0;
  double maxHetFromZero = 0.0;
  // Simulations whose AMOVA gave no FST, left out.
  long withoutFst = 0;
};
// Rows of an earlier-simulation file (first line skipped, three numbers a
// row, or seven in the hierarchical model); only complete rows enter.
// The number of rows kept.
long read_earlier_simulations(std::istream& in, bool hierarchical, NullDistribution& null);

// Counts of the batch line.
struct BatchCounts {
  static constexpr double kLevels[5] = {0.001, 0.005, 0.01, 0.025, 0.05};
  long tested = 0;
  long low[5] = {};
  long high[5] = {};
  void count(double F, double meanFst, double p);
};
void write_batch_line(std::ostream& out, const std::string& projectPath, long simulations, const BatchCounts& c);

// "fdist2_simOut.txt" header and rows; "fdist2_ObsOut.txt" header.
void write_sim_header(std::ostream& out, bool hierarchical, double meanFst);
void write_sim_row(std::ostream& out, double fst, bool targetShown, double target, double hbp, double hw,
                   long mutations);
void write_obs_header(std::ostream& out);

// The p-value of a locus: -1 without heterozygosity; a zero tail becomes
// 1e-7 when simulations lie within the bandwidth and 2 (uncomputed) when
// none does.
inline constexpr double kUncomputed = 2.0;

// Heads and rows of the p-value table, and the quantile-limit table.
void write_pvalue_head(std::ostream& out, bool hierarchical, int groups, int demes, long simulations);
void write_pvalue_row(std::ostream& out, bool hierarchical, int locus, double hbp, double fst, double p, double q);
void write_pvalue_foot(std::ostream& out, bool hierarchical);
void write_limits_head(std::ostream& out);
void write_limits_row(std::ostream& out, double het, const MY_TArrayAsVector<double>& limits);
void write_limits_foot(std::ostream& out);

// Row of "fdist2_ObsOut.txt"; `widened` switches the finite-island file to
// 8 significant digits from the first computed p-value on.
void write_obs_row(std::ostream& out, bool hierarchical, int locus, double hbp, double fst, double p, double q,
                   bool& widened);

}  // namespace outlier
