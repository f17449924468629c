// Summary tables over samples: after every sample of a pass has run its
// analyses, the results of all samples side by side in the result document
// (one statistic per row, one column per sample, the mean and standard
// deviation over the samples), with their anchors and navigation entries;
// the per-sample families of the summary line are stored into the
// summary-statistics table as the tables are written.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "config/datatype.h"
#include "core/cstring.h"

class PopGenetics;
class TLocus;
class TSumStat;
class settings;

// What the tables read of one pass.
struct SummaryPass {
  // The samples of the pass, in pass order (not owned, none null).
  std::vector<PopGenetics*> samples;
  // True in the group pass: the samples are the pooled groups.
  bool pooledGroups = false;
  // The project profile.
  TDataType dataType = STANDARD;
  int genotypicData = 0;
  int gameticPhase = 1;
  char missingData = '?';
  // Number of haplotype definitions of the project's haplotype list.
  int numHaplotypeDefinitions = 0;
  // The allele-frequency export and the site-frequency spectra of the pass
  // (Samples::computeAndOutputAlleFreqPerPop, Samples::computeAndOutputSFS);
  // not called when empty.
  std::function<void(settings&)> exportAlleleFrequencies;
  std::function<void(settings&)> exportSiteFrequencySpectra;
};

// Writes the summary tables of the pass into `out` and the navigation script
// of the settings, fills the slots of `sumStat`, and runs the exports. The
// body of Samples::WriteSummaryStatistics.
void write_summary_statistics(const SummaryPass& pass, settings& options, std::ostream& out, TSumStat& sumStat);

// Anchor of one table in `out` and its document entry at `level` in the
// navigation script: "<run stamp>_comp_sum_<tag>", or "_gr_comp_sum_" in the
// group pass. The body of Samples::print_computation_anchor.
void print_computation_anchor(std::ostream& out, settings& options, bool pooledGroups, int level, const my_string& tag,
                              const my_string& title);

// Recounts each DNA sample's substitution sites found in no other sample of
// the pass; nothing for other data or when the first sample's transition
// weight is 0. The body of Samples::computeNumPrivateSubstSitesPerPop.
void compute_num_private_subst_sites(const std::vector<PopGenetics*>& samples, TDataType dataType);

// Unbiased heterozygosity of a pooled locus from its allele counts (every
// allele counts); 0 without a locus or with fewer than two gene copies.
double computeHeterozygosity(const TLocus* locus);
