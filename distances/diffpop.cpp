// Exact test of population differentiation (Raymond & Rousset 1995).
#include "distances/diffpop.h"

#include <cmath>
#include <cstdint>

#include "core/random.h"

ExactChainPlan exact_chain_plan(long L) {
  if (L < 1) return {};
  if (L > 50000) return {L / 10000, 10000};
  if (L >= 20000) return {L / 5000, 5000};
  return {10, 2000};
}

namespace {

long draw_index(long n, long& seed, long avoid) {
  long i;
  do i = static_cast<long>(ran3(&seed) * static_cast<double>(n));
  while (i == n || i == avoid);
  return i;
}

}  // namespace

double exact_chain_move(CountTable& t, long& seed) {
  const long rows = static_cast<long>(t.size());
  if (rows < 2 || t[0].size() < 2) return 1.0;
  const long C = static_cast<long>(t[0].size());
  long r1 = 0, r2 = 1, c1, c2;
  if (rows == 2) {
    c1 = draw_index(C, seed, -1);
    c2 = draw_index(C, seed, c1);
  } else {
    r1 = draw_index(rows, seed, -1);
    c1 = draw_index(C, seed, -1);
    r2 = draw_index(rows, seed, r1);
    c2 = draw_index(C, seed, c1);
  }
  const std::int64_t num = static_cast<std::int64_t>(t[r1][c1]) * t[r2][c2];
  const std::int64_t den = static_cast<std::int64_t>(t[r1][c2] + 1) * (t[r2][c1] + 1);
  const double r = static_cast<double>(num) / static_cast<double>(den);
  double u = 0.0;
  if (r < 1.0) u = ran3(&seed);
  if (r > 0.0 && (r >= 1.0 || u <= r)) {
    --t[r1][c1];
    --t[r2][c2];
    ++t[r1][c2];
    ++t[r2][c1];
    return r;
  }
  return 1.0;
}

ExactTestResult run_exact_test(const std::function<bool(CountTable&)>& build, long numPermut, long dememo,
                               double prec, bool global, const std::function<bool()>& stopped) {
  ExactTestResult res;
  const ExactChainPlan plan = exact_chain_plan(numPermut);
  if (plan.batches < 1) return res;
  std::vector<double> batchP(static_cast<std::size_t>(plan.batches + 2), 0.0);
  long seed = 1;
  long hits = 0, steps = 0;
  double p = 0.0, sd = 1.0;
  for (long b = 0; b < plan.batches; ++b) {
    CountTable t;
    if (!build(t)) {
      res.impossible = true;
      res.pValue = -1.0;
      res.pValueSd = 1.0;
      return res;
    }
    if (stopped && stopped()) return res;
    long double S = 0.0L;
    for (long i = 0; i < dememo; ++i) S += std::log(static_cast<long double>(exact_chain_move(t, seed)));
    long batchHits = 0;
    for (long i = 0; i < plan.batchSize; ++i) {
      S += std::log(static_cast<long double>(exact_chain_move(t, seed)));
      ++steps;
      if (S <= 1e-6L) {
        ++batchHits;
        ++hits;
      }
    }
    batchP[b] = static_cast<double>(batchHits) / static_cast<double>(plan.batchSize);
    p = static_cast<double>(hits) / static_cast<double>(steps);
    if (b >= 2) {
      double ss = 0.0;
      for (long k = 0; k < b; ++k) ss += (batchP[k] - p) * (batchP[k] - p);
      sd = std::sqrt(ss / (static_cast<double>(b) * static_cast<double>(b - 1)));
    }
    if (global ? sd <= prec : sd < prec) break;
  }
  res.stepsDone = steps;
  res.pValue = p;
  res.pValueSd = sd;
  return res;
}
