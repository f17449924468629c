/*
 * Supplies the bookkeeping for Markov-chain exact tests: how a chain is cut into batches, how
 * their spread gives a standard deviation, and how restarted batches are run. run_restarted sends
 * each batch through run_chain and its hits into RestartTally, whose answer decides whether to go
 * on.
 */
#include "stats/exact_chain.h"

#include <cmath>

#include "core/random.h"

ChainLayout chain_layout(long length) {
  ChainLayout l;
  if (length < 1) return l;
  // The loops correct a rounded square root. Length 10 gives 3 batches of 10 / 3 + 1 = 4 steps, 12
  // in all.
  l.batches = static_cast<long>(std::sqrt(static_cast<double>(length)));
  while (l.batches * l.batches > length) --l.batches;
  while ((l.batches + 1) * (l.batches + 1) <= length) ++l.batches;
  l.cycle = length / l.batches + 1;
  l.counted = l.batches * l.cycle;
  return l;
}

double batch_sd(const std::vector<long>& hits, long cycle, double P) {
  const auto n = static_cast<double>(hits.size());
  if (hits.size() < 2 || cycle <= 0) return 0.0;
  double sum = 0.0;
  for (long h : hits) {
    const double d = static_cast<double>(h) / static_cast<double>(cycle) - P;
    sum += d * d;
  }
  return std::sqrt(sum / (n * (n - 1.0)));
}

bool RestartTally::add(long batchHits, long batchSteps, double precision) {
  const long b = static_cast<long>(batchP.size());
  hits += batchHits;
  steps += batchSteps;
  batchP.push_back(static_cast<double>(batchHits) / static_cast<double>(batchSteps));
  P = static_cast<double>(hits) / static_cast<double>(steps);
  if (b < 2) return false;
  double sum = 0.0;
  for (long i = 0; i < b; ++i) {
    const double d = batchP[static_cast<std::size_t>(i)] - P;
    sum += d * d;
  }
  sd = std::sqrt(sum / static_cast<double>(b * (b - 1)));
  return sd < precision;
}

int draw_index(int n, long& seed, int excluded) {
  int i = 0;
  // At least one index other than `excluded` must exist, or this never ends: n = 1 with 0 excluded
  // is such a case.
  do {
    i = static_cast<int>(ran3(&seed) * n);
  } while (i == n || i == excluded);
  return i;
}

RestartResult run_restarted(const RestartRun& run) {
  RestartResult out;
  for (long b = 0; b < run.batches; ++b) {
    if (run.stopBeforeBatch && run.stop && run.stop()) {
      out.stopped = true;
      return out;
    }
    if (!run.build()) {
      // `clear` also runs after a failed build, so it must cope with a partly built table.
      run.clear();
      out.failed = true;
      return out;
    }
    ChainControl control;
    control.dememorisation = run.dememorisation;
    control.tolerance = 1e-6;
    // No stop function is set in `control`, so a batch that has started runs to its end.
    const ChainResult r = run_chain(ChainLayout{1, run.cycle, run.cycle}, run.step, control);
    const bool precise = out.tally.add(r.hits, run.cycle, run.precision);
    if (run.afterBatch) run.afterBatch();
    run.clear();
    if (run.stop && run.stop()) {
      out.stopped = true;
      return out;
    }
    if (precise) break;
  }
  return out;
}
