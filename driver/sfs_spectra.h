// Site-frequency spectra of sites coded as ancestral ("0") and derived
// states: per sample, for pairs of samples and over all samples, of derived
// and of minor-allele counts, and the files that hold them.
// Joint and multidimensional spectra: Gutenkunst et al. 2009, PLoS Genet. 5: e1000695.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace sfs {

// One allele of a locus: its name and its frequency in each sample of the pass.
struct AlleleFrequencies {
  std::string name;
  std::vector<double> freq;
};

// One locus: its alleles in database order, and whether the pooled alleles
// of the pass hold the missing-data allele (such a site enters no spectrum).
struct LocusFrequencies {
  std::vector<AlleleFrequencies> alleles;
  bool holdsMissing = false;
};

// A site as the spectra count it.
struct SiteState {
  std::vector<int> derived;  // derived-allele count in each sample
  std::vector<int> minor;    // minor-allele count in each sample
  // The two alleles each hold half of all gene copies: the minor-allele
  // spectra split the site between both orientations.
  bool half = false;
  bool excluded = false;
};

// Gene copies of each sample: its size truncated to an integer (none below 0).
std::vector<int> gene_copies(const std::vector<double>& sampleSizes);

// The derived and minor-allele counts of one locus in every sample.
// `sampleSizes` are the samples' sizes in gene copies; `missing` names the
// missing-data allele, which never counts as the minor allele.
SiteState site_state(const LocusFrequencies& locus, const std::vector<double>& sampleSizes, char missing);

// Spectra of one sample: n + 1 cells each.
struct SampleSpectra {
  std::vector<long long> daf;
  std::vector<double> maf;
};

// Spectra of a pair of samples i and j: (n_i + 1) rows of (n_j + 1) cells.
struct JointSpectra {
  int rows = 0;
  int cols = 0;
  std::vector<long long> daf;
  std::vector<double> maf;
};

// Largest number of cells a joint or multidimensional spectrum may have.
constexpr std::uint64_t kMaxSpectrumCells = std::uint64_t{1} << 28;

// Largest number of pairs of samples whose joint spectra are written, two
// files each per replicate: every pair among 100 samples.
constexpr int kMaxJointSpectra = 4950;

// Cells of the spectrum over samples of `copies` gene copies: the product of
// (n + 1); none when it passes 64 bits.
std::optional<std::uint64_t> multi_spectrum_cells(const std::vector<int>& copies);

// Address of one cell of a multidimensional spectrum.
struct TSFSCoord {
  std::vector<int> counts;            // one count per deme
  std::vector<std::int64_t> strides;  // one stride per deme
  int numDemes = 0;

  // Last deme varying fastest.
  void initDadiLike(const std::vector<int>& copies);
  // First deme varying fastest.
  void init(const std::vector<int>& copies);
  std::int64_t position() const;
};

// Add 1, respectively 0.5, to the cell the coordinate addresses.
void incMultiSFS(std::vector<double>& spectrum, const TSFSCoord& coord);
void incOneHalfMultiSFS(std::vector<double>& spectrum, const TSFSCoord& coord);

// The spectra over the sites visited in `order` (site numbers; a site drawn
// several times counts once per draw). `copies` are the gene copies of the
// samples. The multidimensional spectrum, of derived or of minor-allele
// counts, lists its cells in flat order, the last sample varying fastest; its
// number of cells is the caller's to check against kMaxSpectrumCells.
SampleSpectra sample_spectra(const std::vector<SiteState>& sites, const std::vector<int>& order,
                             const std::vector<int>& copies, int s);
JointSpectra joint_spectra(const std::vector<SiteState>& sites, const std::vector<int>& order,
                           const std::vector<int>& copies, int i, int j);
enum class Counts { Derived, Minor };
std::vector<double> multi_spectrum(const std::vector<SiteState>& sites, const std::vector<int>& order,
                                   const std::vector<int>& copies, Counts counts);

// File layouts. `s`, `i` and `j` count samples from 0; the labels count from 1.
void write_sample_spectrum(std::ostream& os, int s, const std::vector<long long>& cells);
void write_sample_spectrum(std::ostream& os, int s, const std::vector<double>& cells);
void write_joint_spectrum(std::ostream& os, int i, int j, int cols, const std::vector<long long>& cells);
void write_joint_spectrum(std::ostream& os, int i, int j, int cols, const std::vector<double>& cells);
// `halves`: cells that are not whole numbers (half counts) get one decimal.
void write_multi_spectrum(std::ostream& os, const std::vector<double>& sampleSizes, const std::vector<double>& cells,
                          bool halves);
void write_polymorphic_sites(std::ostream& os, int numSites, int numPolymorphic);

}  // namespace sfs
