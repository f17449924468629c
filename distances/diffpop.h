// Exact test of sample differentiation: a Markov chain over the contingency
// tables of samples by haplotypes (or genotypes) with the observed margins.
#pragma once

#include <functional>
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
double exact_chain_move(CountTable& table, long& seed);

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
// a pairwise one once it is < prec. `stopped` ends the test between batches.
ExactTestResult run_exact_test(const std::function<bool(CountTable&)>& build, long numPermut, long dememo,
                               double prec, bool global, const std::function<bool()>& stopped);
