// Markov-chain exact tests on contingency tables: P is the share of chain
// steps whose table is at most as probable as the observed one, followed as
// the running sum S of the logarithms of the accepted probability ratios,
// with a standard deviation from interleaved batches of the chain. The steps
// themselves (Hardy-Weinberg genotype tables, two-locus haplotype tables)
// live with their tests.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

// n = floor(sqrt(L)) batches of c = floor(L / n) + 1 steps: T = n c counted
// steps, slightly more than L. Every field 0 for L < 1.
struct ChainLayout {
  long batches = 0;
  long cycle = 0;
  long counted = 0;
};
ChainLayout chain_layout(long length);

// sqrt(sum over batches of (p(b) - P)^2 / (n (n - 1))), p(b) = hits(b) / cycle;
// 0 for fewer than two batches.
double batch_sd(const std::vector<long>& hits, long cycle, double P);

struct ChainResult {
  double P = 1.0;
  double sd = 0.0;
  long steps = 0;
  long hits = 0;
  bool stopped = false;
};

// One chain: `dememorisation` steps, then the counted steps of `layout`;
// step t (0-based) falls in batch t mod n and counts when S <= tolerance.
// `step` returns the probability ratio of an accepted move and 1 for a
// refused one (whose logarithm is not taken). `everyBatchRound` runs after
// every n counted steps; `stop` is read before the first counted step and
// after every step (everyStep) or after every round only.
struct ChainControl {
  long dememorisation = 0;
  double tolerance = 1e-6;
  bool everyStep = false;
  std::function<void()> everyBatchRound;
  std::function<bool()> stop;
};
template <class Step>
ChainResult run_chain(const ChainLayout& layout, Step&& step, const ChainControl& control) {
  ChainResult r;
  // The logarithms summed in extended precision: millions of small terms.
  long double S = 0.0L;
  auto advance = [&S, &step]() {
    const double ratio = step();
    if (ratio != 1.0) S += std::log(ratio);
  };
  for (long i = 0; i < control.dememorisation; ++i) advance();
  if (control.stop && control.stop()) {
    r.stopped = true;
    return r;
  }
  std::vector<long> hits(static_cast<std::size_t>(layout.batches), 0);
  long total = 0;
  const auto tolerance = static_cast<long double>(control.tolerance);
  long batch = 0;
  for (long t = 0; t < layout.counted; ++t) {
    advance();
    if (S <= tolerance) {
      ++hits[static_cast<std::size_t>(batch)];
      ++total;
    }
    const bool roundDone = ++batch == layout.batches;
    if (roundDone) {
      batch = 0;
      if (control.everyBatchRound) control.everyBatchRound();
    }
    if ((control.everyStep || roundDone) && control.stop && control.stop()) {
      r.stopped = true;
      return r;
    }
  }
  if (layout.counted <= 0) return r;
  r.P = static_cast<double>(total) / static_cast<double>(layout.counted);
  r.sd = batch_sd(hits, layout.cycle, r.P);
  r.steps = layout.counted;
  r.hits = total;
  return r;
}

// Restarted batches: P over every batch so far and, from the third batch
// on, the s.d. of the earlier batches' P about it (1 before).
struct RestartTally {
  std::vector<double> batchP;
  long hits = 0;
  long steps = 0;
  double P = 1.0;
  double sd = 1.0;
  // Adds a batch; true when its s.d. has fallen below `precision`.
  bool add(long batchHits, long batchSteps, double precision);
};

// floor(u n) for a deviate u of the stream, drawn again while it is n or `excluded`.
int draw_index(int n, long& seed, int excluded = -1);

// A test as restarted batches of `cycle` counted steps, each on a table that
// `build` makes anew from the data and `clear` frees: the dememorisation,
// the batch, the tally, `afterBatch` (work counter, progress), then the stop
// flag; it ends early once the s.d. is below `precision`. A batch whose
// table cannot be built ends the test with `failed` set.
struct RestartRun {
  long batches = 0;
  long cycle = 0;
  long dememorisation = 0;
  double precision = 0.0;
  bool stopBeforeBatch = false;
  std::function<bool()> build;
  std::function<double()> step;
  std::function<void()> clear;
  std::function<void()> afterBatch;
  std::function<bool()> stop;
};
struct RestartResult {
  RestartTally tally;
  bool failed = false;
  bool stopped = false;
};
RestartResult run_restarted(const RestartRun& run);
