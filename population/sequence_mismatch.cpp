#include "population/sequence_mismatch.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <ostream>

#include "config/glbobj.h"
#include "config/settings.h"
#include "stats/ewens.h"
#include "population/popgen.h"
#include "population/sample_driver.h"
#include "stats/sentinels.h"

namespace {

constexpr double kSmallestVariance = 1e-7;

// The pairs of n gene copies.
long long pairs_of(double n) { return static_cast<long long>(n * (n - 1.0) / 2.0); }

// One expansion block. When the fit cannot run, its results are not
// available, and `fitColumns` not-available values stand in for its batch
// columns.
void expansion_block(SampleDriver& d, std::string_view title, std::ostream* batch, const ExpansionFit& fit,
                     std::array<double, 19>& results, int fitColumns, bool lineEndAfterFit) {
  using ewens::Fixed;
  std::ostream& out = d.result();
  const PopGenetics& p = d.sample;
  out << title << "\n\nMismatch observed mean              : " << Fixed{p.mismatchMean, 12, 3}
      << "\nMismatch observed variance          : " << Fixed{p.mismatchVariance, 12, 3};
  if (batch) *batch << p.mismatchMean << "\t" << p.mismatchVariance << "\t";
  if (p.mismatchVariance > kSmallestVariance) {
    fit();
    if (lineEndAfterFit) out << std::endl;
    return;
  }
  out << "\n\n    The variance of the mismatch distribution is to small,\n"
      << "    no demographic parameters can be estimated.";
  results.fill(not_available);
  // The line keeps its columns.
  if (batch)
    for (int c = 0; c < fitColumns; ++c) *batch << not_available << "\t";
  out << std::endl;
}

}  // namespace

void write_expansion_fit_blocks(SampleDriver& d, std::string_view suddenTitle, std::string_view spatialTitle,
                                const ExpansionFit& sudden, const ExpansionFit& spatial) {
  if (d.options.MismatchDemogExp)
    expansion_block(d, suddenTitle, SampleDriver::batch(_MISMATCH_, ofs_mismatch), sudden,
                    d.sample.demographicExpansion, 3, true);
  if (d.options.MismatchSpatialExp)
    expansion_block(d, spatialTitle, SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3), spatial,
                    d.sample.spatialExpansion, 4, false);
}

void write_mismatch_class_lines(SampleDriver& d) {
  std::ostream* sudden = SampleDriver::batch(_MISMATCH_, ofs_mismatch);
  std::ostream* spatial = SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3);
  std::ostream* classes = SampleDriver::batch(_MISMATCH_, ofs_only_mismatch);
  if (!_MISMATCH_) return;
  const PopGenetics& p = d.sample;
  if (classes) d.batch_prefix(*classes);
  const int last = last_mismatch_class(p);
  const bool noClasses = last == 0 || p.observedMismatch.empty() || p.expectedMismatch.empty();
  if (noClasses) {
    if (sudden) *sudden << pairs_of(p.sampleSize);
    if (spatial) *spatial << pairs_of(p.sampleSize);
  } else {
    const int top = std::min(p.maxDistance, static_cast<int>(p.observedMismatch.size()) - 1);
    for (int k = 0; k <= top; ++k)
      for (std::ostream* os : {sudden, spatial, classes})
        if (os) *os << p.observedMismatch[static_cast<std::size_t>(k)] << "\t";
  }
  for (std::ostream* os : {sudden, spatial, classes})
    if (os) *os << "\n";
}

int last_mismatch_class(const PopGenetics& p) { return p.lastMismatchClass > 0 ? p.lastMismatchClass : p.maxDistance; }

void write_mismatch_class_table(std::ostream& os, std::span<const int> observed, std::span<const double> expected,
                                int last, double sampleSize) {
  os << std::right << std::setw(8) << "#Diff." << std::setw(8) << "Count" << std::setw(12) << "Exp. Count"
     << "\n"
     << std::setw(8) << "------" << std::setw(8) << "-----" << std::setw(12) << "----------"
     << "\n";
  if (last == 0 || observed.empty() || expected.empty()) {
    os << std::setw(8) << 0 << std::setw(8) << pairs_of(sampleSize) << std::setw(8) << 0 << "\n";
    return;
  }
  const long top =
      std::min<long>({last, static_cast<long>(observed.size()) - 1, static_cast<long>(expected.size()) - 1});
  for (long i = 0; i <= top; ++i)
    os << std::setw(8) << i << std::setw(8) << observed[static_cast<std::size_t>(i)]
       << ewens::Fixed{expected[static_cast<std::size_t>(i)], 12, 3} << "\n";
}
