// PopGenetics members over the inter-haplotype distance matrix: the
// mismatch distribution, the matrix report of the result document, and the
// matrix of conventional F-statistics.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "config/datatype.h"
#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "stats/distlist.h"
#include "stats/locuscensus.h"
#include "stats/mismatch.h"
#include "population/popgen.h"
#include "config/sample_element.h"

// ---------------------------------------------------------------- mismatch distribution

int PopGenetics::compute_mm_distr(std::fstream& stream, const settings& /*options*/) {
  // Swapping with a fresh vector gives the memory back, which clear() need not do, and it comes
  // before every return so no classes of an earlier sample survive.
  std::vector<int>().swap(observedMismatch);
  std::vector<double>().swap(expectedMismatch);
  const int M = maxDistance;
  if (M <= 0) {
    // Every gene copy alike.
    mismatchMean = mismatchVariance = mismatchTheta0 = mismatchTau = 0.0;
    return 1;
  }
  // Classes run from 0 to 2M, so M = 3 gives 7 of them. The cast comes before the doubling so that
  // a large M does not overflow int.
  const std::size_t classes = 2 * static_cast<std::size_t>(M) + 1;
  try {
    observedMismatch.assign(classes, 0);
    expectedMismatch.assign(classes, 0.0);
  } catch (const std::bad_alloc&) {
    // The first assign may have succeeded before the second failed; both vectors are emptied so
    // that they keep equal length.
    std::vector<int>().swap(observedMismatch);
    std::vector<double>().swap(expectedMismatch);
    report_out_of_memory("PopGenetics::compute_mm_distr()");
  }
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopGenetics::compute_mm_distr()"), 108);
    return 0;
  }
  // The pair sums come as an optional. Without them an error is reported, yet the return value is
  // still 1; 0 is kept for a sample with no haplotypes.
  const std::optional<CopyPairSums> pairs = current_pair_sums();
  if (!pairs) {
    report(ERROR, my_string("PopGenetics::compute_mm_distr(ofstream ofs)"), 122);
    return 1;
  }
  const std::vector<PHaploDef> entries = haplotype_entries();
  if (!entries.front().def || entries.front().def->content.is_null()) return 1;

  // The result is built in a local, so the members are overwritten only once the whole computation
  // has succeeded.
  MismatchDistribution d = mismatch_distribution(pairs->mismatch(M), M);
  // The listing needs both a usable stream and a stored matrix. Lacking either, it is skipped and
  // the distribution is stored all the same.
  if (stream.good() && distMatrix) write_mismatch_listing(stream, entries, *distMatrix);
  // The moves replace the zero-filled vectors set up above, and the remaining members of d stay
  // readable afterwards.
  observedMismatch = std::move(d.observed);
  expectedMismatch = std::move(d.expected);
  mismatchMean = d.moments.mean;
  mismatchVariance = d.moments.variance;
  mismatchTheta0 = d.moments.theta0;
  mismatchTau = d.moments.tau;
  raggedness = d.moments.raggedness;
  lastMismatchClass = d.lastClass;
  mismatchChi2 = d.fit.chi2;
  mismatchDf = d.fit.df;
  mismatchPValue = d.fit.pValue;
  return 1;
}

// ---------------------------------------------------------------- distance-matrix report

void PopGenetics::print_out_dist_mat(std::ostream* os, const settings& options) {
  const int H = static_cast<int>(haplotypes.count());
  // Stored before the null test on os, so a call without a stream still refreshes the count, which
  // compute_dist_mat_for_conventional_FST() uses as its matrix size.
  numHaplotypes = H;
  std::size_t longest = 0;
  for (int i = 0; i < H; ++i)
    if (haplotypes[i]->def) longest = std::max(longest, static_cast<std::size_t>(haplotypes[i]->def->id.len()));
  // Four blanks beyond the longest id, and never under 8 columns: ids of up to 10 characters give
  // 14, ids of up to 3 give 8.
  const int w = std::max(8, static_cast<int>(longest) + 4);
  if (!os) return;
  std::ostream& out = *os;
  // An entry without a definition yields an empty label, so its row and column keep their place.
  auto id = [this](int i) { return haplotypes[i]->def ? haplotypes[i]->def->id : my_string(); };
  out.setf(std::ios::right, std::ios::adjustfield);

  if (options.PrintHaplDistMat && distMatrix) {
    if (_AOS_) *_AOS_ << "\t\t\tWriting matrix to file ...\n";
    out << "\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n";
    SampleElement element(out, "interHapDistMatrix", name);
    element.open();
    out << std::setw(w) << "";
    for (int i = 0; i < H; ++i) out << std::setw(w) << id(i);
    out << "\n" << std::endl;
    add_fixed_notation(out);
    out.precision(4);
    // Allelic data have no standard deviations to show.
    const bool sd = ProfileSettings::DataType != MICROSAT && ProfileSettings::DataType != STANDARD;
    const RectMat& m = *distMatrix;
    // Row i holds i distances, then a blank diagonal cell and the H - i - 1 values above the
    // diagonal when sd is set. With H = 4, row 1 has one distance, the blank and two deviations;
    // without sd the row ends after its distances.
    for (int i = 0; i < H; ++i) {
      out << std::setw(w) << id(i);
      for (int j = 0; j < i; ++j) write_matrix_cell(out, m(i, j), w);
      if (sd) {
        out << std::setw(w) << "";
        for (int j = i + 1; j < H; ++j) write_matrix_cell(out, m(i, j), w);
      }
      out << "\n";
    }
    out << "\n";
    element.close();
  }

  out << "\nList of Haplotypes:\n\n";
  SampleElement labels(out, "interHapDistMatrixLabels", name);
  labels.open();
  for (int i = 0; i < H; ++i) {
    const HaploDef* def = haplotypes[i]->def;
    out << std::setw(w) << id(i) << " : " << (def ? def->content : my_string()) << "\n" << std::flush;
  }
  out << "\n";
  labels.close();

  // The minimum spanning tree and network: written by the spanning network
  // once it is installed.
  if (options.PrintMinSpannNetworkPop && distMatrix && spanningTreeWriter) spanningTreeWriter(out, *this, w);
}

// ---------------------------------------------------------------- conventional F-statistics

int PopGenetics::compute_dist_mat_for_conventional_FST(std::fstream& out, settings* options) {
  const char* const where = "PopGenetics::compute_dist_mat_for_conventional_FST()";
  if (haplotypes.count() == 0) {
    report(ERROR, my_string(where), 108);
    return 0;
  }
  // Earlier distances are dropped before the data type is looked at, so both branches below start
  // from nothing.
  forget_distances();
  try {
    if (ProfileSettings::DataType == FREQUENCY) {
      // Only frequencies count: one value off the diagonal, whatever the indexes.
      distMatrix = std::make_unique<RectMat>(2, 2);
      // With uniform set, two values describe the matrix, so this branch returns without computing
      // any row or writing the listing.
      distMatrix->uniform = 1;
      distMatrix->diagonalValue = 0.0;
      distMatrix->offDiagonalValue = 1.0;
      return 1;
    }
    // The old matrix is freed first; otherwise it would live until the new one had been allocated,
    // and both would be held at once.
    distMatrix.reset();
    if (numHaplotypes <= 0) {
      report(ERROR, my_string(where), 108);
      return 0;
    }
    distMatrix = std::make_unique<RectMat>(numHaplotypes, numHaplotypes);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(where);
  }
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  long start = get_sys_clock();
  const std::vector<PHaploDef> entries = haplotype_entries();
  const bool sequenceData = ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP;
  // Rows beyond the matrix have nowhere to go.
  const int rows = std::min(static_cast<int>(entries.size()), numHaplotypes);
  // A stop is honoured between rows: the function returns 0 and distMatrix keeps the rows filled
  // so far.
  for (int i = 0; i < rows; ++i) {
    conventional_distance_row(entries, i, sequenceData, usableSites, profile.MissingData, *distMatrix);
    settings::print_message();
    if (options && options->stop_requested) return 0;
  }
  if (_AOS_) *_AOS_ << "\t\tdone ! (" << elapsed_ms(start) << " ms)\n";
  if (out.good()) {
    if (_AOS_) *_AOS_ << "\t\tWriting matrix to file ...\n";
    // The clock restarts so that the second time reported covers the writing alone.
    start = get_sys_clock();
    write_distance_listing(out, *distMatrix, numHaplotypes);
    if (_AOS_) *_AOS_ << "\t\tdone ! (" << elapsed_ms(start) << " ms)\n";
  }
  return 1;
}

int test_fun19(const PHaploDef& /*entry*/, void* /*context*/) { return 1; }
