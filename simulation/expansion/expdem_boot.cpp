// The parametric bootstrap shared by the expansion fits: replicates
// simulated under the fitted model and refitted, the goodness-of-fit
// P-values, percentile intervals and the confidence region of the observed
// mismatch distribution.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <new>
#include <numeric>
#include <ostream>
#include <string>

#include "config/settings.h"
#include "config/xml.h"
#include "core/report.h"
#include "simulation/expansion/expdem.h"
#include "simulation/expansion/percentile.h"
#include "simulation/expansion/raggedness.h"

namespace {

const char* const kRule53 = "-----------------------------------------------------\n";
const char* const kRule65 = "-----------------------------------------------------------------\n";
const char* const kRule91 =
    "-------------------------------------------------------------------------------------------\n";

// The three confidence levels and their quantiles.
struct Level {
  // The two quantiles cut alpha / 2 off each tail, so alpha 0.05 pairs with 0.025 and 0.975 and
  // leaves 95% of the replicates between the bounds.
  double alpha;
  double low;
  double high;
};
constexpr Level kLevels[] = {{0.01, 0.005, 0.995}, {0.05, 0.025, 0.975}, {0.1, 0.05, 0.95}};
// The order fixes the slots of each percentile array that run_bootstrap fills: 0 and 3 hold the
// bounds at alpha 0.05, 1 and 2 those at alpha 0.1.
constexpr double kStoredQuantiles[] = {0.025, 0.05, 0.95, 0.975};

// An empty vector gives 0 instead of a division by zero.
double mean_of(const std::vector<double>& v) {
  return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The opening of an XML element of the result document named after the sample.
TXmlTag sample_tag(const std::string& name, const my_string& popName) {
  TXmlTag tag(name.c_str());
  tag.attributeName = "pop";
  tag.attributeValue = popName;
  return tag;
}

}  // namespace

// Fills x and y from slot 1: x[i] is the number of differences i - 1, and y[i] is the share of tip
// pairs that differ at that many sites. Slot 0 is left untouched. Returns 1 on success and 0 when
// the genealogy gives nothing to compare.
int ann_missmatch::calc_mismatch(double* x, double* y, int sampleSize, int capacity) {
  if (!population) return 0;
  TTree& tree = population->genealogy();
  // On a size mismatch x and y keep their old contents, because the clearing loop comes later.
  if (tree.numTips != sampleSize) {
    if (_AOS_) *_AOS_ << "Problem with population sample size in simulation\n";
    return 0;
  }
  for (int i = 1; i < capacity; ++i) {
    x[i] = i - 1;
    y[i] = 0.0;
  }
  const int tips = tree.numTips;
  if (tips < 2 || !tree.pool_fits()) return 0;  // no pair to compare

  // Only the sites where the tips differ matter: a tip's sequence is its
  // pass root's with the mutations above it.
  const int sites = tree.varying_tip_states(0, tips, varyingSites_, tipRows_);
  tipStates_.clear();
  // The rows lie end to end in tipRows_, so with 5 varying sites the states of tip 2 start at
  // entry 10. With no varying site there are no states to point to, and each tip gets a null
  // pointer.
  for (int t = 0; t < tips; ++t)
    tipStates_.push_back(sites > 0 ? tipRows_.data() + static_cast<std::size_t>(t) * sites : nullptr);
  // Passing y + 1 and capacity - 1 maps the tally's class 0 to slot 1 and keeps it inside the
  // array.
  const int varying = pairDifferences_.tally(tipStates_.data(), tips, sites, y + 1, capacity - 1);
  // Pairs beyond the last class count in the total but in no class. No
  // pair differs at more sites than vary: the classes beyond stay 0.
  const double pairs = 0.5 * tips * (tips - 1.0);
  // With 3 varying sites the possible differences are 0 to 3, in slots 1 to 4, so the loop stops
  // before 5. For 10 tips each count is divided by 45 pairs.
  const int filled = std::min(capacity, varying + 2);
  for (int i = 1; i < filled; ++i) y[i] /= pairs;
  // run_bootstrap reads this member for each replicate it accepts.
  simPolymorphicSites = varying;
  return 1;
}

// Refits the model to one simulated distribution. It starts from the estimates of the real data,
// so no replicate's refit depends on where the previous one ended.
int ann_missmatch::refit_replicate(const BootstrapModel& m, const std::array<double, 3>& fitted, double* x, double* y,
                                   int& n) {
  // The destructor clears the flag on every way out, an exception included, so replicateFit_ is
  // set only while a refit runs. Copying is deleted because a copy's destructor would clear it too
  // early.
  struct ReplicateScope {
    bool& flag;
    explicit ReplicateScope(bool& f) : flag(f) { flag = true; }
    ~ReplicateScope() { flag = false; }
    ReplicateScope(const ReplicateScope&) = delete;
    ReplicateScope& operator=(const ReplicateScope&) = delete;
  } replicate(replicateFit_);
  m.assign(fitted);
  return m.refit(x, y, n);
}

// x and y serve as working arrays for the replicates, while e is only read. Returns false only
// when no replicate could be used; a failed allocation and a requested stop both return true, the
// former with failed set to 1.
bool ann_missmatch::run_bootstrap(double* x, double* y, double* e, int n, int capacity, std::ostream& out, int P,
                                  const BootstrapModel& m) {
  const int requested = numBootstraps;
  // Refits write their estimates into the same parameters, so this copy is what every replicate
  // and every exit restores from.
  const std::array<double, 3> fitted = m.values();
  std::vector<double> observed, ssds, raggs, polySites, means, classSum;
  std::array<std::vector<double>, 3> params;
  std::vector<std::vector<double>> classValues;
  try {
    // The simulations overwrite y, and the tables still need the observed frequencies afterwards.
    observed.assign(y, y + capacity);
    // Reserving room for every replicate here makes a memory shortage surface inside this try
    // block, not at a push_back in the middle of the loop.
    for (auto* v : {&ssds, &raggs, &polySites, &means, &params[0], &params[1], &params[2]})
      v->reserve(static_cast<std::size_t>(requested) + 1);
    classSum.assign(static_cast<std::size_t>(n), 0.0);
    classValues.resize(static_cast<std::size_t>(n));
    for (auto& v : classValues) v.reserve(static_cast<std::size_t>(requested) + 1);
  } catch (const std::bad_alloc&) {
    if (_AOS_) *_AOS_ << m.memoryMessage << "exiting\n";
    failed = 1;
    fitResults[1] = fitResults[3] = kNotAvailable;
    for (double* p : m.percentiles) std::fill(p, p + 4, kNotAvailable);
    return true;
  }
  // This has to be computed before the loop, while x and y still hold the observed distribution.
  const double observedMean = mismatch_mean(x, y, capacity);
  // Without a genealogy of the sample's size no replicate can be drawn.
  if (population && !allocate_genealogy(population->genealogy(), static_cast<int>(population->mismatch_sample_size()),
                                        "ann_missmatch::run_bootstrap()")) {
    failed = 1;
    fitResults[1] = fitResults[3] = kNotAvailable;
    for (double* p : m.percentiles) std::fill(p, p + 4, kNotAvailable);
    return true;
  }

  int accepted = 0;
  int attempts = 0;
  // The cap ends the loop even if every simulation or refit fails. A negative request counts as
  // zero and leads to the branch without replicates.
  const long maxAttempts = static_cast<long>(kAttemptsPerReplicate) * std::max(requested, 0);
  while (accepted < requested && attempts < maxAttempts) {
    ++attempts;
    settings::global_work_done += 1.0;
    settings::print_message();
    if (runSettings && runSettings->stop_requested) {
      // A stop leaves the fitted parameters in place and writes no P-values or intervals.
      m.assign(fitted);
      return true;
    }
    m.assign(fitted);
    bool usable = m.simulate(x, y, n) != 0;
    double ragg = 0.0;
    if (usable) {
      // The raggedness is that of the simulated distribution, so it is taken before the refit is
      // handed the arrays.
      ragg = raggedness_index(y, n);
      usable = refit_replicate(m, fitted, x, y, n) != 0;
    }
    if (!usable) continue;  // drawn again while attempts remain
    // These vectors grow only for accepted replicates, so each ends with exactly as many entries
    // as were accepted.
    ssds.push_back(lastSsd);
    raggs.push_back(ragg);
    const std::array<double, 3> refitted = m.values();
    for (int p = 0; p < 3; ++p) params[p].push_back(refitted[p]);
    polySites.push_back(simPolymorphicSites);
    means.push_back(mismatch_mean(x, y, capacity));
    // A frequency above 1, or one that is not a number, is skipped, so a class may hold fewer
    // values than there are accepted replicates.
    for (int k = 1; k < n; ++k)
      if (y[k] <= 1.0) {
        classValues[k].push_back(y[k]);
        classSum[k] += y[k];
      }
    ++accepted;
  }
  m.assign(fitted);

  const int B = accepted;
  // From here on the member holds the number of replicates used, not the number requested.
  numBootstraps = B;
  const int dropped = attempts - accepted;
  if (dropped > 0 && _AOS_)
    *_AOS_ << "\t" << dropped << " bootstrap replicates dropped (no usable simulation or fit); " << B << " of "
           << requested << " used after " << attempts << " attempts\n";
  if (B == 0) {
    if (_AOS_) *_AOS_ << "\tNo bootstrap replicate of sample \"" << popName.view() << "\" could be used\n";
    if (out.good()) out << "\nNo bootstrap replicate could be used: P-values and confidence intervals are N.A.\n";
    pSsd = kNotAvailable;
    fitResults[0] = observedSsd;
    fitResults[2] = observedRaggedness;
    fitResults[1] = fitResults[3] = kNotAvailable;
    for (double* p : m.percentiles) std::fill(p, p + 4, kNotAvailable);
    std::copy(observed.begin(), observed.end(), y);  // the caller shows the observed distribution
    return false;
  }

  // Percentiles are read by rank, so these must be in ascending order. Each vector is sorted on
  // its own, and equal indexes no longer belong to the same replicate.
  for (auto* v : {&params[0], &params[1], &params[2], &polySites, &means}) std::sort(v->begin(), v->end());
  // The P-value is the share of replicates that fit at least as badly as the data: 30 of 1000
  // gives 0.03. The cast avoids integer division, and B is above zero here.
  pSsd = static_cast<double>(count_at_least(ssds, observedSsd)) / B;
  const double pRagg = static_cast<double>(count_at_least(raggs, observedRaggedness)) / B;

  set_fixed(out, 8);
  out << "\nTest of goodness-of-fit:"
      << "\n------------------------\n"
      << "\n         Sum of Squared deviation: " << std::setw(10) << observedSsd
      << "\n          P(Sim. Ssd >= Obs. Ssd): " << std::setw(10) << pSsd
      << "\n    Harpending's Raggedness index: " << std::setw(10) << observedRaggedness
      << "\n        P(Sim. Rag. >= Obs. Rag.): " << std::setw(10) << pRagg << "\n";
  if (dropped > 0)
    out << "\nBased on " << B << " replicates; " << dropped << " dropped (no usable simulation or fit)\n";

  out << "\nMismatch distributions:" << m.tableRule;
  const TXmlTag tableTag = sample_tag(m.tableTag, popName);
  if (xmlOutput) out << tableTag.open() << "\n";
  set_fixed(out, 1);
  out << kRule53 << "        #Diff     Observed    Simulated   Model Freq.\n" << kRule53;
  for (int k = 1; k < n; ++k) {
    // The mean covers only the values kept for the class. A class without any shows its sum, which
    // is still 0.
    const double simulated = classValues[k].empty() ? classSum[k] : classSum[k] / classValues[k].size();
    out << std::setw(13) << x[k] << std::setw(13) << observed[k] * P << std::setw(13) << simulated * P
        << std::setw(13) << e[k] * P << "\n";
  }
  out << kRule53;
  if (xmlOutput) out << tableTag.close() << "\n";

  fitResults[0] = observedSsd;
  fitResults[1] = pSsd;
  fitResults[2] = observedRaggedness;
  fitResults[3] = pRagg;
  // The region below looks its bounds up by rank, which needs each class in ascending order.
  for (auto& v : classValues) std::sort(v.begin(), v.end());

  for (const Level& level : kLevels) {
    alpha = level.alpha;
    // The indexes are derived from B, the length of the sorted parameter vectors, and are used on
    // them directly.
    const PercentileBounds b = percentile_bounds(B, level.low, level.high);
    set_fixed(out, 3);
    out << "\n\nConfidence intervals (Percentile method):\t alpha=\t" << alpha << "\nBased on " << B << " replicates\n"
        << "\n";
    out << kRule91 << "                  Variable:       Est. val:     Low. bound:      Up. bound:     Mean Value:\n"
        << kRule91;
    const auto row = [&out](const char* label, double estimate, const std::vector<double>& sorted, int lo, int hi) {
      out << std::setw(26) << label << std::setw(16) << estimate << std::setw(16) << sorted[lo] << std::setw(16)
          << sorted[hi] << std::setw(16) << mean_of(sorted) << "\n";
    };
    for (int p = 0; p < 3; ++p) row(m.labels[p], fitted[p], params[p], b.lo, b.hi);
    row("Mean No. of pairwise diff.", observedMean, means, b.lo, b.hi);
    // Site numbers are whole, so the bounds are printed as integers while the mean keeps its
    // decimals.
    out << std::setw(26) << "No. pol. sites:" << std::setw(16) << numPolymorphicSites << std::setw(16)
        << static_cast<int>(polySites[b.lo]) << std::setw(16) << static_cast<int>(polySites[b.hi]) << std::setw(16)
        << mean_of(polySites) << "\n";
    out << kRule91;

    out << m.regionHeading;
    char levelText[32];
    // The level becomes part of the element name with six decimals, for example _0.050000, which
    // keeps the three regions apart.
    std::snprintf(levelText, sizeof levelText, "_%f", alpha);
    const TXmlTag regionTag = sample_tag(std::string(m.regionTag) + levelText, popName);
    if (xmlOutput) out << regionTag.open() << "\n";
    set_fixed(out, 1);
    out << kRule65 << "        #Diff     Observed    Low. bound  Up. bound   Model Freq.\n" << kRule65;
    for (int k = 1; k < n; ++k) {
      const std::vector<double>& v = classValues[k];
      // A class with skipped values is shorter than B, so the index is clamped to its last entry:
      // index 974 in a class of 900 values reads entry 899.
      const double low = v.empty() ? 0.0 : v[std::min<std::size_t>(b.lo, v.size() - 1)];
      const double high = v.empty() ? 0.0 : v[std::min<std::size_t>(b.hi, v.size() - 1)];
      out << std::setw(13) << x[k] << std::setw(13) << observed[k] * P << std::setw(13) << low * P << std::setw(13)
          << high * P << std::setw(13) << e[k] * P << "\n";
    }
    out << kRule65;
    if (xmlOutput) out << regionTag.close() << "\n";
  }

  for (int q = 0; q < 4; ++q) {
    // The index is valid for each parameter because all three vectors hold B sorted values.
    const int index = stored_percentile_index(kStoredQuantiles[q], B);
    for (int p = 0; p < 3; ++p) m.percentiles[p][q] = params[p][index];
  }
  out << "\n" << std::flush;
  return true;
}
