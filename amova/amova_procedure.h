// What every AMOVA design does alike: the check of its degrees of freedom,
// the report frame (banner, citations, table, fixation indices), the
// summary-statistic values, the batch line, the permutation tests with
// their p-values, null-distribution files and histogram.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "amova/amova.h"
#include "core/report.h"

namespace amova_procedure {

// Number of batches s and permutations run for a requested count: s is the
// integer square root, the count becomes s x (count / s + 1); 0 stays 0 (no
// test). A count whose plan exceeds kMaxPermutations is refused.
inline constexpr long kMaxPermutations = 2147483647;  // the null stores are indexed by int
// The largest count whose plan stays within kMaxPermutations: 46340 batches
// of 46341; every larger count is refused.
inline constexpr long kMaxPermutationRequest = 2147441939;
// Why a count above kMaxPermutationRequest is refused, naming both limits.
std::string permutations_beyond_limit();
// What a refused count of the AMOVA skips.
inline constexpr const char* kAmovaTests = "the permutation test of the AMOVA";
struct PermutationPlan {
  long permutations = 0;
  int batches = 0;
  int histogramClasses = 0;  // square root of the permutations, within 3 .. 20
  bool refused = false;
};
PermutationPlan plan_permutations(long requested);

// Memory that the null distributions of the permutation tests may take in
// one run; a count that would need more is refused before anything is
// allocated.
inline constexpr long long kMaxNullStoreBytes = 4LL << 30;
// Bytes of `copies` null distributions of `components` components, each
// of `permutations` values.
long long null_store_bytes(long permutations, int components, long copies);

// p-value and its standard error from the per-batch counts of equal or
// extreme permutations (Excoffier, Smouse and Quattro 1992).
struct PValue {
  double p = 0.0;
  double standardError = 0.0;
};
PValue p_value(const std::vector<float>& batchCounts, long extremeOrEqual, long permutations);

// One component's test.
struct ComponentTest {
  int component = 0;             // 0 .. 3 for Va .. Vd
  double observed = 0.0;
  bool lowerIsExtreme = false;   // the within-population component
  double workStep = 1.0;         // added per 100 permutations
  const char* firstLine = "";    // "Va and FST : P(rand. value > obs. value)  = "
  std::function<double()> permute;  // one permutation, its recomputed component
  // Written after the file heading: 0 nothing, 1 the list of populations,
  // 2 the list of populations and one line per arrangement.
  int fileExtra = 0;
  // Severity of the report of a missing file name.
  ErrorType missingFile = WARNING;
  // The log line after the file breaks after " ms)".
  bool logBreak = false;
};

class Run {
public:
  Run(Amova& amova, const char* name);
  // ERROR 2 from the design's name when one of `dfs` is 0.
  bool dfs_defined(std::initializer_list<int> dfs) const;
  // Banner, citations and the head of the table (when printing).
  void report_head();
  // One source: label lines (the last carries the numbers), its d.f. in
  // `dfWidth`, sum of squares, component and component name.
  void row(std::initializer_list<const char*> labels, int df, int dfWidth, double ssd, double sigma,
           const char* name, bool last);
  // The total row, then the fixation indices given as (text, value): one
  // index on a line of its own (its text the whole lead, " Fixation Index
  // ...") or several under " Fixation Indices".
  void total_and_indices(bool single, std::initializer_list<std::pair<const char*, double>> indices);
  // First part of the batch line: 12 fields.
  void batch_first(std::initializer_list<double> fields);
  // numPermutations 0: the batch line ends here. Otherwise the plan is made
  // and the record's stores of `components` emptied; false when no test is
  // to run.
  bool prepare_tests(std::initializer_list<int> components);
  // The null stores of the tested components, sized for the plan; false,
  // with a numbered warning and nothing held, when that memory is beyond
  // kMaxNullStoreBytes or cannot be allocated.
  bool hold_null_stores(std::initializer_list<int> components);
  // One test; false when the design must stop (missing file name, stop).
  bool run_test(ComponentTest& test);
  // Second part of the batch line and the histogram of the tested
  // components, in the order given.
  void finish(std::initializer_list<int> components);
  void batch_second();
  void histogram(std::initializer_list<int> components);
  // The population-specific FIS table, with the p-values when tests ran.
  void fis_table(const std::vector<double>& fis, const std::vector<double>* pValues);
  // After the tests: the counts of permuted FIS at least the observed ones
  // become p-values, and the table with them is printed.
  void fis_after_tests(const std::vector<double>& fis, std::vector<double>& counts);

  Amova& a;
  std::string name;
  PermutationPlan plan;
  double pValues[4] = {0, 0, 0, 0};
  std::vector<double> nulls[4];
  bool significanceHeadWritten = false;

private:
  std::ostream* doc() const;
  void write_null_file(const ComponentTest& test, long ms, std::vector<FloatsAndPops>* arrangements);
};

// FIS of one population from its gene copies, its within-population sum of
// squares per copy and its within-individual sum of squares; -9.99999 when
// undefined. `defined` tells whether Vc + Vd was not 0.
double population_fis(double copies, double perCopy, double withinIndividuals, bool* defined = nullptr);
constexpr double undefined_fis = -9.99999;

// Sorts arrangements ascending by value: the smallest (first such) to the
// front, then a heap sort of the rest.
void sort_arrangements(std::vector<FloatsAndPops>& records);

}  // namespace amova_procedure
