/*
 * Writes the mismatch results of one sample to its result stream and to up to four tab-separated
 * batch lines. The two batch writers append to the same open lines: write_expansion_fit_blocks
 * puts the mean, the variance and the fit columns, then write_mismatch_class_lines adds the
 * observed classes and the line end. They have to run in that order, after the caller has put the
 * line prefix on the three fit lines. The fits come in as callbacks, so nothing here depends on
 * the kind of sequence.
 */
#include "population/sequence_mismatch.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iomanip>
#include <ostream>

#include "config/glbobj.h"
#include "config/settings.h"
#include "stats/ewens.h"
#include "population/expansion_fits.h"
#include "population/popgen.h"
#include "population/sample_driver.h"
#include "stats/sentinels.h"

namespace {

// The test against it is a strict "greater than", so a variance of exactly 1e-7, of zero or NaN
// also skips the fit.
constexpr double kSmallestVariance = 1e-7;

// The pairs of n gene copies.
long long pairs_of(double n) { return static_cast<long long>(n * (n - 1.0) / 2.0); }

// The mismatch batch lines of the sample: sudden, three- and four-parameter
// spatial fits.
std::array<std::ostream*, 3> fit_lines() {
  // Callers unpack these by position, so the order must stay. An entry can be null, which is why
  // callers test it before writing.
  return {SampleDriver::batch(_MISMATCH_, ofs_mismatch), SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp3),
          SampleDriver::batch(_MISMATCH_, ofs_mismatch_sp4)};
}

// `columns` not-available values on a batch line.
void not_available_columns(std::ostream* batch, int columns) {
  // Each value ends with a tab, like the mean and variance before it, so the class counts that
  // follow stay in their columns.
  if (batch)
    for (int c = 0; c < columns; ++c) *batch << not_available << "\t";
}

// One expansion block. When the fit cannot run, its results are not
// available, and not-available values stand in for its columns on its
// batch lines, so that every line keeps the columns its header names.
void expansion_block(SampleDriver& d, std::string_view title, std::initializer_list<std::ostream*> batches,
                     const ExpansionFit& fit, std::array<double, 19>& results, int fitColumns, bool lineEndAfterFit) {
  using ewens::Fixed;
  std::ostream& out = d.result();
  const PopGenetics& p = d.sample;
  out << title << "\n\nMismatch observed mean              : " << Fixed{p.mismatchMean, 12, 3}
      << "\nMismatch observed variance          : " << Fixed{p.mismatchVariance, 12, 3};
  if (p.mismatchVariance > kSmallestVariance) {
    // Nothing on this path fills the batch columns, so the fit has to write them itself.
    fit();
    if (lineEndAfterFit) out << std::endl;
    return;
  }
  out << "\n\n    The variance of the mismatch distribution is to small,\n"
      << "    no demographic parameters can be estimated.";
  // Overwrites all 19 entries, so no earlier estimate remains beside the text above.
  results.fill(not_available);
  for (std::ostream* batch : batches) not_available_columns(batch, fitColumns);
  out << std::endl;
}

}  // namespace

void write_expansion_fit_blocks(SampleDriver& d, std::string_view suddenTitle, std::string_view spatialTitle,
                                const ExpansionFit& sudden, const ExpansionFit& spatial) {
  const auto [suddenLine, spatial3Line, spatial4Line] = fit_lines();
  const PopGenetics& p = d.sample;
  // The mean and variance go out even when neither fit is asked for.
  for (std::ostream* batch : {suddenLine, spatial3Line, spatial4Line})
    if (batch) *batch << p.mismatchMean << "\t" << p.mismatchVariance << "\t";
  if (d.options.MismatchDemogExp)
    expansion_block(d, suddenTitle, {suddenLine}, sudden, d.sample.demographicExpansion, kSuddenBatchColumns, true);
  else
    not_available_columns(suddenLine, kSuddenBatchColumns);
  if (d.options.MismatchSpatialExp) {
    expansion_block(d, spatialTitle, {spatial3Line, spatial4Line}, spatial, d.sample.spatialExpansion,
                    kSpatialBatchColumns, false);
  } else {
    not_available_columns(spatial3Line, kSpatialBatchColumns);
    not_available_columns(spatial4Line, kSpatialBatchColumns);
  }
}

void write_mismatch_class_lines(SampleDriver& d) {
  const auto [sudden, spatial3, spatial4] = fit_lines();
  std::ostream* classes = SampleDriver::batch(_MISMATCH_, ofs_only_mismatch);
  if (!_MISMATCH_) return;
  const PopGenetics& p = d.sample;
  // Only the classes line starts here; the three fit lines had their prefix before the fit
  // columns.
  if (classes) d.batch_prefix(*classes);
  const int last = last_mismatch_class(p);
  const bool noClasses = last == 0 || p.observedMismatch.empty() || p.expectedMismatch.empty();
  if (noClasses) {
    // Ten gene copies give 10 * 9 / 2 = 45. The classes line then holds its prefix alone.
    for (std::ostream* os : {sudden, spatial3, spatial4})
      if (os) *os << pairs_of(p.sampleSize);
  } else {
    // The bound is maxDistance, not `last`, cut to the list: with maxDistance 12 and 8 observed
    // classes, top is 7.
    const int top = std::min(p.maxDistance, static_cast<int>(p.observedMismatch.size()) - 1);
    for (int k = 0; k <= top; ++k)
      for (std::ostream* os : {sudden, spatial3, spatial4, classes})
        if (os) *os << p.observedMismatch[static_cast<std::size_t>(k)] << "\t";
  }
  for (std::ostream* os : {sudden, spatial3, spatial4, classes})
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
  // The smallest bound keeps both indexes in range: last 20 with 15 observed and 12 expected
  // classes stops at 11. A negative `last` prints the heading alone.
  const long top =
      std::min<long>({last, static_cast<long>(observed.size()) - 1, static_cast<long>(expected.size()) - 1});
  for (long i = 0; i <= top; ++i)
    os << std::setw(8) << i << std::setw(8) << observed[static_cast<std::size_t>(i)]
       << ewens::Fixed{expected[static_cast<std::size_t>(i)], 12, 3} << "\n";
}
