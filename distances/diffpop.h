// Exact test of sample differentiation: a Markov chain over the contingency
// tables of samples by haplotypes (or genotypes) with the observed margins.
#pragma once

#include <functional>
#include <iosfwd>
#include <unordered_map>
#include <utility>
#include <vector>

// Counted steps of a chain: `batches` batches of `batchSize` moves.
struct ExactChainPlan {
  long batches = 0;
  long batchSize = 0;
};

// L < 1: no chain. L > 50000: batches of 10000; 20000 <= L <= 50000:
// batches of 5000; below: 10 batches of 2000, whatever L is.
ExactChainPlan exact_chain_plan(long numPermut);

using CountTable = std::vector<std::vector<long>>;

// One move: two cells of two rows (only columns are drawn on a two-row
// table) exchange one count. Returns the probability ratio of the new table
// to the old when accepted, 1.0 when rejected (table unchanged). Products
// are formed in 64 bits: the counts of large samples overflow an int.
// `drawRows` draws the two rows as well (the table of all samples).
double exact_chain_move(CountTable& table, long& seed, bool drawRows = false);
// The same move; an accepted one with a ratio other than 1 adds ln of the
// ratio to S as ln a + ln b - ln c - ln d read from `logs` (ln k at k), which
// must reach the table's total plus one.
double exact_chain_move(CountTable& table, long& seed, bool drawRows, const std::vector<long double>& logs,
                        long double& S);
// Grows `logs` to ln k for k = 0 .. the table's total + 1 (ln 0 stored as 0).
void extend_log_table(std::vector<long double>& logs, const CountTable& table);

struct ExactTestResult {
  double pValue = -1.0;  // -1: no chain ran or the table could not be built
  double pValueSd = 1.0;
  long stepsDone = 0;
  bool impossible = false;  // the builder failed
};

// Runs the batches: each rebuilds the observed table with `build` (false:
// the test is impossible), runs `dememo` moves then the batch's counted
// moves, and counts the tables at most as probable as the observed one.
// The global test stops once the s.d. of the earlier batches is <= prec,
// a pairwise one once it is < prec. `stopped` ends the test between batches;
// `batchDone` hears the size of every finished batch (progress).
ExactTestResult run_exact_test(const std::function<bool(CountTable&)>& build, long numPermut, long dememo,
                               double prec, bool global, const std::function<bool()>& stopped,
                               const std::function<void(long)>& batchDone = {});

// Contingency table of samples (rows) by classes: each row lists (class key,
// count) entries, columns are numbered in order of first appearance. `same`
// decides identity (null: the keys themselves). False, with `out` empty,
// when fewer than two columns exist: such a table cannot be tested.
using TableEntries = std::vector<std::vector<std::pair<const void*, long>>>;
bool build_contingency_table(const TableEntries& rows, const std::function<bool(const void*, const void*)>& same,
                             CountTable& out);

class HaploDef;
class Population;
class Samples;
class settings;

// The global and pairwise exact tests of the samples of a pass, with their
// report in the result document.
class DiffInterPop {
public:
  DiffInterPop(settings* options, Samples* passSamples) : runSettings(options), samples(passSamples) {}

  void make_all_tests();
  // The test of all samples / of popI against popJ: pValue, pValueSd and
  // stepsDone, or -1 and 1.0 when the table cannot be built.
  void make_sample_test();
  void make_diff_test();

  // Tables of haplotype counts (pointer identity of the definitions, read
  // through countedAs) or of genotype counts (unordered allele pairs), of
  // all samples or of two.
  // 1 with `table` and `numColumns` set, 0 with no table.
  int build_all_table();
  int build_all_table(Population* first, Population* second);
  int build_pheno_table();
  int build_pheno_table(Population* first, Population* second);

  // One chain step on the two-row table / the table of all samples.
  double swap_in_table(long& seed, long const& columns);
  double swap_in_table2(long& seed, long const& columns);
  void clean_table() { table.clear(); }
  void clean_big_table() { table.clear(); }

  CountTable table;  // empty while no table exists
  int popI = 0;
  int popJ = 0;
  long numColumns = 0;
  double pValue = -1.0;
  double pValueSd = 1.0;
  long stepsDone = 0;
  int testImpossible = 0;
  settings* runSettings;  // not owned
  Samples* samples;       // not owned
  // Definitions that count as another one, the haplotype they stand for
  // (those merged as one by distance); any other counts as itself. Not owned.
  const std::unordered_map<const HaploDef*, const HaploDef*>* countedAs = nullptr;

private:
  bool genotype_columns() const;
  int build_from(const std::vector<Population*>& rows, bool genotypes, const char* where);
  void run_test(bool global, const char* where);
  void write_significance(std::ostream& doc, const std::vector<std::vector<double>>& p) const;
};
