/*
 * Arithmetic around the likelihood-ratio test: it splits replicates into batches, decides which
 * count as extreme, turns batch values into P with its standard deviation, and tallies linked
 * loci.
 */
#include "stats/ld_genotypic.h"

#include <cmath>

LdBatchPlan ld_batch_plan(long R) {
  LdBatchPlan plan;
  if (R < 1) return plan;
  plan.batches = static_cast<long>(std::floor(std::sqrt(static_cast<double>(R))));
  // sqrt may land a hair below an exact square.
  while ((plan.batches + 1) * (plan.batches + 1) <= R) ++plan.batches;
  // The extra 1 makes the batches cover more than R: R = 10 gives 3 batches of 4, so 12
  // replicates.
  plan.length = R / plan.batches + 1;
  return plan;
}

bool ld_at_least_as_extreme(double observedS, double replicateS) {
  return observedS > replicateS || std::fabs(replicateS - observedS) < kLdTie;
}

LdPValue ld_batch_p_value(const std::vector<double>& values) {
  LdPValue r;
  const auto n = static_cast<double>(values.size());
  if (values.empty()) return r;
  double sum = 0.0;
  for (double v : values) sum += v;
  r.P = sum / n;
  if (values.size() < 2) return r;
  double squares = 0.0;
  for (double v : values) squares += (v - r.P) * (v - r.P);
  // Dividing by n (n - 1) gives the standard error of the mean, not the spread of single batches.
  r.sd = std::sqrt(squares / (n * (n - 1.0)));
  return r;
}

std::vector<int> ld_linked_counts(int numLoci, const std::vector<LdPairP>& tested, double level) {
  std::vector<int> linked(static_cast<std::size_t>(numLoci > 0 ? numLoci : 0), 0);
  for (const LdPairP& t : tested) {
    // Negating P < level also skips a NaN P.
    if (!(t.P < level) || t.a < 0 || t.b < 0 || t.a >= numLoci || t.b >= numLoci) continue;
    ++linked[static_cast<std::size_t>(t.a)];
    ++linked[static_cast<std::size_t>(t.b)];
  }
  return linked;
}
