/*
 * Turns allele frequencies into counts of derived and minor gene copies per site, bins those
 * counts into spectra of one, two or all samples, and prints the spectra as text. site_state
 * reduces a locus to a SiteState once; the spectrum builders then reread the same sites in the
 * visiting order they are given, so a resampled order needs no new frequencies. Counts serve
 * directly as cell indices, so the builders need the copies that gene_copies yields for the sizes
 * given to site_state, which clamps each count to that range. Sites with pooled missing data are
 * skipped in all spectra.
 */
#include "driver/sfs_spectra.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <ostream>

namespace sfs {

namespace {

// A count of gene copies from a frequency, rounded to the nearest integer.
double rounded_copies(double freq, double copies) { return std::floor(freq * copies + 0.5); }

// Counts stay within the cells of a sample even when frequencies stray
// outside [0, 1].
int within(long long count, int n) { return static_cast<int>(std::clamp<long long>(count, 0, n)); }

// The visited sites, in order, that enter the spectra.
template <class Visit>
void for_each_visit(const std::vector<SiteState>& sites, const std::vector<int>& order, Visit visit) {
  // A locus that occurs several times in the order is visited as many times, which is how a
  // bootstrap draw gives it more weight.
  for (int l : order) {
    // An index without a site is passed over instead of being read out of bounds.
    if (l < 0 || static_cast<std::size_t>(l) >= sites.size()) continue;
    const SiteState& site = sites[static_cast<std::size_t>(l)];
    if (!site.excluded) visit(site);
  }
}

// The two overloads let one writer template serve whole counts and counts with halves.
void put_cell(std::ostream& os, long long v) { os << v; }
// With defaultfloat, 3.0 prints as 3 and 2.5 as 2.5, whatever notation the stream had before.
void put_cell(std::ostream& os, double v) { os << std::defaultfloat << v; }

// Two lines of equal length, labels then values. Labels count samples from 1 and copies from 0: s
// = 0 with three cells gives d1_0, d1_1, d1_2.
template <class Cell>
void write_sample(std::ostream& os, int s, const std::vector<Cell>& cells) {
  os << "1 observation\n";
  for (std::size_t k = 0; k < cells.size(); ++k) os << (k ? "\t" : "") << 'd' << s + 1 << '_' << k;
  os << '\n';
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k) os << '\t';
    put_cell(os, cells[k]);
  }
  os << '\n';
}

// Columns belong to sample j and rows to sample i, so i = 1, j = 0 gives columns d1_* and rows
// d2_*.
template <class Cell>
void write_joint(std::ostream& os, int i, int j, int cols, const std::vector<Cell>& cells) {
  os << "1 observation\n";
  // Each label is preceded by a tab, which leaves the corner above the row labels empty.
  for (int k = 0; k < cols; ++k) os << "\td" << j + 1 << '_' << k;
  os << '\n';
  const std::size_t width = static_cast<std::size_t>(cols);
  // The number of rows follows from the cell count; a width of 0 gives no rows rather than a
  // division by zero.
  const std::size_t rows = width ? cells.size() / width : 0;
  for (std::size_t r = 0; r < rows; ++r) {
    os << 'd' << i + 1 << '_' << r;
    for (std::size_t k = 0; k < width; ++k) {
      os << '\t';
      put_cell(os, cells[r * width + k]);
    }
    os << '\n';
  }
}

}  // namespace

// Truncates, so 20.7 becomes 20. Zero, negative, NaN and too large sizes fail the test and give 0,
// which keeps the cast defined and leaves room in an int for the n + 1 cells of a sample.
std::vector<int> gene_copies(const std::vector<double>& sampleSizes) {
  std::vector<int> n;
  n.reserve(sampleSizes.size());
  for (double size : sampleSizes) n.push_back(size > 0 && size < 2147483647.0 ? static_cast<int>(size) : 0);
  return n;
}

// First finds the rarest allele over all samples, then derives each sample's counts from the
// frequency of the allele named "0", taken as ancestral; all other alleles together count as
// derived. With two samples of 10 copies and "0" at 0.9 and 0.5, the pooled counts are 14 and 6,
// so derived and minor are both {1, 5}. With "0" at 0.1 and 0.5 it is itself the minor allele:
// derived is {9, 5} and minor {1, 5}.
SiteState site_state(const LocusFrequencies& locus, const std::vector<double>& sampleSizes, char missing) {
  const std::vector<int> n = gene_copies(sampleSizes);
  const std::size_t S = n.size();
  const std::string missingName(1, missing);

  // The minor allele: smallest non-zero pooled count, the first on ties.
  int minor = -1;
  // Larger than any real count, so the first allele with copies replaces it. If none has copies it
  // stays, and the test for half below is then false.
  double minorCount = 1e100;
  int ancestral = -1;
  int present = 0;  // alleles with copies in the pass
  for (std::size_t a = 0; a < locus.alleles.size(); ++a) {
    const AlleleFrequencies& allele = locus.alleles[a];
    if (ancestral < 0 && allele.name == "0") ancestral = static_cast<int>(a);
    // The missing-data code is not an allele and must neither become the minor one nor make a site
    // look polymorphic.
    if (allele.name == missingName) continue;
    // Each sample's share is rounded before it is added, so the sum is a whole number and can be
    // compared exactly below.
    double pooled = 0.0;
    for (std::size_t s = 0; s < S && s < allele.freq.size(); ++s)
      pooled += rounded_copies(allele.freq[s], sampleSizes[s]);
    if (pooled > 0.0) ++present;
    if (pooled > 0.0 && pooled < minorCount) {
      minor = static_cast<int>(a);
      minorCount = pooled;
    }
  }
  long long total = 0;
  // The cast drops the fraction after each addition, so for positive sizes the total is that of
  // the truncated sizes: 10.5 and 10.5 give 20.
  for (double size : sampleSizes) total = static_cast<long long>(static_cast<double>(total) + size);

  SiteState site;
  site.excluded = locus.holdsMissing;
  // True when the minor allele holds exactly half of all copies, say 10 of 20, so that either
  // allele could be called minor. A monomorphic site with 20 of 20 does not qualify, since 0 is
  // not 20.
  site.half = static_cast<double>(total) - minorCount == minorCount;
  // The minor allele is the ancestral one (or neither exists): the minor
  // count is the ancestral count.
  const bool minorIsAncestral = minor == ancestral;
  site.derived.resize(S);
  site.minor.resize(S);
  for (std::size_t s = 0; s < S; ++s) {
    const std::vector<double>* f = ancestral >= 0 ? &locus.alleles[static_cast<std::size_t>(ancestral)].freq : nullptr;
    // Without an allele "0", or without an entry for this sample, the frequency is 0 and all
    // copies count as derived.
    const double f0 = f && s < f->size() ? (*f)[s] : 0.0;
    // The truncated size is used here, so the count fits the n + 1 cells of the sample. A
    // frequency of 0.85 in 20 copies gives 3.
    const int x = within(static_cast<long long>(rounded_copies(1.0 - f0, n[s])), n[s]);
    site.derived[s] = x;
    // A site monomorphic over the pass has no minor allele, so its minor
    // count is 0 (the first cell of a folded spectrum).
    site.minor[s] = present < 2 ? 0 : minorIsAncestral ? n[s] - x : x;
  }
  return site;
}

// The product of (n + 1) over the samples, so {20, 30} gives 651, and an empty list gives 1. Empty
// optional when the product exceeds 64 bits.
std::optional<std::uint64_t> multi_spectrum_cells(const std::vector<int>& copies) {
  std::uint64_t cells = 1;
  for (int n : copies) {
    // At least 1 even for a negative entry, so the division below is always defined.
    const std::uint64_t factor = static_cast<std::uint64_t>(n < 0 ? 0 : n) + 1;
    // Tested by division before multiplying, because an unsigned product would wrap around
    // unnoticed.
    if (cells > UINT64_MAX / factor) return std::nullopt;
    cells *= factor;
  }
  return cells;
}

// Sets strides so that the last sample's count varies fastest. Copies {2, 3, 4} give strides {20,
// 5, 1}, and counts {1, 2, 3} then lie at 20 + 10 + 3 = 33 of 60 cells.
void TSFSCoord::initDadiLike(const std::vector<int>& copies) {
  numDemes = static_cast<int>(copies.size());
  counts.assign(copies.size(), 0);
  strides.assign(copies.size(), 1);
  for (int d = numDemes - 2; d >= 0; --d)
    strides[static_cast<std::size_t>(d)] =
        strides[static_cast<std::size_t>(d) + 1] * (copies[static_cast<std::size_t>(d) + 1] + 1);
}

// The opposite layout, with the first sample varying fastest: copies {2, 3, 4} give strides {1, 3,
// 12}, and counts {1, 2, 3} lie at 1 + 6 + 36 = 43.
void TSFSCoord::init(const std::vector<int>& copies) {
  numDemes = static_cast<int>(copies.size());
  counts.assign(copies.size(), 0);
  strides.assign(copies.size(), 1);
  for (int d = 1; d < numDemes; ++d)
    strides[static_cast<std::size_t>(d)] =
        strides[static_cast<std::size_t>(d) - 1] * (copies[static_cast<std::size_t>(d) - 1] + 1);
}

// Needs the strides from one of the init methods; the result lies inside the spectrum only while
// each count is between 0 and its sample's copies.
std::int64_t TSFSCoord::position() const {
  std::int64_t p = 0;
  for (std::size_t d = 0; d < counts.size() && d < strides.size(); ++d) p += counts[d] * strides[d];
  return p;
}

// The position is not checked, so the spectrum must have been sized from the same copies as the
// coordinate.
void incMultiSFS(std::vector<double>& spectrum, const TSFSCoord& coord) {
  spectrum[static_cast<std::size_t>(coord.position())] += 1.0;
}

// Called twice for a tied site, once per choice of minor allele, so that the site still adds 1 in
// total.
void incOneHalfMultiSFS(std::vector<double>& spectrum, const TSFSCoord& coord) {
  spectrum[static_cast<std::size_t>(coord.position())] += 0.5;
}

SampleSpectra sample_spectra(const std::vector<SiteState>& sites, const std::vector<int>& order,
                             const std::vector<int>& copies, int s) {
  const std::size_t k = static_cast<std::size_t>(s);
  const int n = copies[k];
  SampleSpectra out;
  out.daf.assign(static_cast<std::size_t>(n) + 1, 0);
  out.maf.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for_each_visit(sites, order, [&](const SiteState& site) {
    const int x = site.derived[k];
    out.daf[static_cast<std::size_t>(x)] += 1;
    // For a tied site each allele is minor with weight one half. With n = 10 and x = 3, cells 3
    // and 7 get 0.5 each; with x = 5 both halves meet in cell 5.
    if (site.half) {
      out.maf[static_cast<std::size_t>(x)] += 0.5;
      out.maf[static_cast<std::size_t>(n - x)] += 0.5;
    } else {
      out.maf[static_cast<std::size_t>(site.minor[k])] += 1.0;
    }
  });
  return out;
}

JointSpectra joint_spectra(const std::vector<SiteState>& sites, const std::vector<int>& order,
                           const std::vector<int>& copies, int i, int j) {
  const std::size_t a = static_cast<std::size_t>(i);
  const std::size_t b = static_cast<std::size_t>(j);
  JointSpectra out;
  out.rows = copies[a] + 1;
  out.cols = copies[b] + 1;
  const std::size_t width = static_cast<std::size_t>(out.cols);
  // Multiplied as size_t, since the product of two int dimensions could overflow an int.
  const std::size_t cells = static_cast<std::size_t>(out.rows) * width;
  out.daf.assign(cells, 0);
  out.maf.assign(cells, 0.0);
  // Cells are stored row by row, which write_joint relies on when it splits them by width.
  auto at = [width](int r, int c) { return static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c); };
  for_each_visit(sites, order, [&](const SiteState& site) {
    const int xi = site.derived[a];
    const int xj = site.derived[b];
    out.daf[at(xi, xj)] += 1;
    if (site.half) {
      out.maf[at(xi, xj)] += 0.5;
      // Both samples are mirrored together, because the minor allele is chosen for the whole pass
      // and not per sample.
      out.maf[at(copies[a] - xi, copies[b] - xj)] += 0.5;
    } else {
      out.maf[at(site.minor[a], site.minor[b])] += 1.0;
    }
  });
  return out;
}

std::vector<double> multi_spectrum(const std::vector<SiteState>& sites, const std::vector<int>& order,
                                   const std::vector<int>& copies, Counts counts) {
  // A size that cannot be counted becomes 0 and returns an empty spectrum; any other has at least
  // one cell.
  std::vector<double> out(static_cast<std::size_t>(multi_spectrum_cells(copies).value_or(0)), 0.0);
  if (out.empty()) return out;
  TSFSCoord coord;
  // This choice fixes the cell order of the output file, since the writer prints the cells as they
  // are stored.
  coord.initDadiLike(copies);
  for_each_visit(sites, order, [&](const SiteState& site) {
    if (counts == Counts::Derived) {
      // Only the counts are replaced per site; the strides stay as set for all sites.
      coord.counts = site.derived;
      incMultiSFS(out, coord);
      return;
    }
    coord.counts = site.minor;
    if (!site.half) {
      incMultiSFS(out, coord);
      return;
    }
    incOneHalfMultiSFS(out, coord);
    // The second half goes to the complement in all samples at once: copies {4, 6} with minor {1,
    // 4} also count at {3, 2}.
    for (std::size_t d = 0; d < copies.size(); ++d) coord.counts[d] = copies[d] - site.minor[d];
    incOneHalfMultiSFS(out, coord);
  });
  return out;
}

void write_sample_spectrum(std::ostream& os, int s, const std::vector<long long>& cells) { write_sample(os, s, cells); }
void write_sample_spectrum(std::ostream& os, int s, const std::vector<double>& cells) { write_sample(os, s, cells); }

void write_joint_spectrum(std::ostream& os, int i, int j, int cols, const std::vector<long long>& cells) {
  write_joint(os, i, j, cols, cells);
}
void write_joint_spectrum(std::ostream& os, int i, int j, int cols, const std::vector<double>& cells) {
  write_joint(os, i, j, cols, cells);
}

void write_multi_spectrum(std::ostream& os, const std::vector<double>& sampleSizes, const std::vector<double>& cells,
                          bool halves) {
  os << "1 observation. No. of demes and sample sizes are on next line\n";
  os << sampleSizes.size();
  for (double size : sampleSizes) os << '\t' << std::defaultfloat << size;
  // Fixed notation keeps large counts from being printed with an exponent.
  os << '\n' << std::fixed;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k) os << '\t';
    const double v = cells[k];
    // Cells are sums of 1 and 0.5, so one decimal shows them exactly: 2.5 prints as 2.5 and 3 as
    // 3.
    os.precision(halves && v != std::floor(v) ? 1 : 0);
    os << v;
  }
  os << '\n';
  // Puts back the standard precision and notation for whatever the caller writes next.
  os.precision(6);
  os << std::defaultfloat;
}

void write_polymorphic_sites(std::ostream& os, int numSites, int numPolymorphic) {
  os << " 1 observation  (tot num. simulated sites and num. polym. sites on next line)\n";
  os << numSites << '\t' << numPolymorphic << '\n';
}

}  // namespace sfs
