// Molecular diversity over samples: the site census of DNA samples with the
// pooled and private substitution sites and the mean pairwise differences,
// then the theta estimators that the settings asked for.
#include <algorithm>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "config/xml.h"
#include "driver/sample_tables.h"
#include "driver/sitecount.h"
#include "input/alldb.h"
#include "population/popdna.h"
#include "stats/sentinels.h"

namespace {

// An index past the end reads as not set, so a sample whose list of usable sites is shorter than
// the pass's list just does not consider the remaining sites.
bool flag_at(const std::vector<int>& flags, long i) {
  return i >= 0 && i < static_cast<long>(flags.size()) && flags[static_cast<std::size_t>(i)] != 0;
}

// Sites of the pass holding a substitution with at least two real states in
// the project's allele database. A site needs a sample in which it is both
// polymorphic and usable; a site the database lacks does not count.
int substitution_site_total(const SummaryPass& pass) {
  // The first sample's database is taken for the whole pass, so the pass must hold at least one
  // sample. Without a database the total is 0, which is a count and not N.A.
  const MY_TArrayAsVector<bool>& sites = PopGenetics::globalSubstPolymSites;
  const TAlleleDB* db = pass.samples.front()->alleleDB;
  if (!db) return 0;
  // The sites some sample considers, marked sample by sample.
  const long n = std::min<long>(sites.count(), db->num_loci());
  // One mark per site, set as soon as one sample qualifies and never cleared. The lower bound of 0
  // keeps a negative count from turning into a huge unsigned size.
  std::vector<char> considered(static_cast<std::size_t>(std::max(n, 0L)), 0);
  // Both conditions must hold in the same sample. A site that is polymorphic but unusable in the
  // first sample, and usable but not polymorphic in the second, stays unmarked.
  for (const PopGenetics* p : pass.samples) {
    const long m = std::min<long>(n, static_cast<long>(p->polymorphicLoci.size()));
    for (long i = 0; i < m; ++i)
      if (p->polymorphicLoci[static_cast<std::size_t>(i)] != 0 && flag_at(p->usableSites, i))
        considered[static_cast<std::size_t>(i)] = 1;
  }
  int total = 0;
  std::vector<std::string_view> names;  // its room serves every site
  for (long i = 0; i < n; ++i) {
    if (!considered[static_cast<std::size_t>(i)]) continue;
    const TLocus* locus = db->locus_at(static_cast<int>(i));
    if (!locus) continue;
    names.clear();
    // A null allele enters as an empty name, so the list keeps one entry per allele of the locus
    // and site_counts_in_total decides what each entry is worth. The views point into the allele
    // names and are dropped before the next site.
    for (int a = 0; a < locus->num_alleles(); ++a)
      names.push_back(locus->alleles[a] ? locus->alleles[a]->name.view() : std::string_view());
    if (site_counts_in_total(names, pass.missingData, pass.dataType == DNA)) ++total;
  }
  return total;
}

// No sample with a usable site leaves no site to count.
void store_site_total(TableWriter& w, int total) {
  // The slot is written only when the settings want it; otherwise it keeps the value it had.
  if (!w.sumStat.wantTotS) return;
  bool sites = false;
  for (const PopGenetics* p : w.pass.samples) sites = sites || w.has_usable_site(*p);
  // Keeps "nothing could be counted" apart from "counted and found none": with a usable site in at
  // least one sample a total of 0 is stored as 0, without one the slot becomes N.A.
  w.sumStat.totS = sites ? total : kNotAvailable;
}

// Cells of a count that only PopulDNA holds. The samples come as PopGenetics, so each is cast
// first, and one that is not a PopulDNA gives N.A. instead of a wrong read.
template <class Get>
std::vector<Cell> dna_cells(const TableWriter& w, Get get) {
  return w.cells(RowForm::Plain, [&get](const PopGenetics& p) {
    const auto* d = dynamic_cast<const PopulDNA*>(&p);
    return d ? static_cast<double>(get(*d)) : kNotAvailable;
  });
}

// Writes the rows in the order in which they appear in the table and fills the slots of the pooled
// sites, the private sites and Pi on the way. Each slot takes the same cells that its row shows,
// so table and summary line agree.
void write_dna_rows(TableWriter& w) {
  const RowLayout counts = w.layout(25, -1, 3);
  const RowForm plain = RowForm::Plain;
  w.row("No. of transitions", dna_cells(w, [](const PopulDNA& d) { return d.numTransitions; }), plain, counts);
  w.row("No. of transversions", dna_cells(w, [](const PopulDNA& d) { return d.numTransversions; }), plain, counts);
  w.row("No. of substitutions", dna_cells(w, [](const PopulDNA& d) { return d.numSubstitutions; }), plain, counts);
  w.row("No. of indels", dna_cells(w, [](const PopulDNA& d) { return d.numIndels; }), plain, counts);
  w.row("No. of ts. sites", dna_cells(w, [](const PopulDNA& d) { return d.numTransitionSites; }), plain, counts);
  w.row("No. of tv. sites", dna_cells(w, [](const PopulDNA& d) { return d.numTransversionSites; }), plain, counts);
  // Written with put, which leaves the line open: the pooled total has to follow on the same line,
  // and the line break comes after the block below. Using row here would push the total onto a
  // line of its own.
  w.put("No. of subst. sites", dna_cells(w, [](const PopulDNA& d) { return d.numSubstitutionSites; }), plain, counts);
  // With no entries in the pooled site list the row ends without a total, and the slot for it is
  // not touched here.
  if (PopGenetics::globalSubstPolymSites.count() > 0) {
    const int total = substitution_site_total(w.pass);
    w.out << "  Total:";
    w.tail(total, -1);
    store_site_total(w, total);
  }
  w.out << "\n";

  // Has to run before the next cells are built, because it writes the counts into the samples and
  // the getter only reads them back.
  compute_num_private_subst_sites(w.pass.samples, w.pass.dataType);
  const std::vector<Cell> priv =
      w.over_sites(w.cells(plain, [](const PopGenetics& p) { return p.numPrivateSubstSites; }));
  w.row("No. private subst. sites", priv, plain, counts);
  store_cells(w.sumStat.privateS, priv);
  w.row("No. of indel sites", dna_cells(w, [](const PopulDNA& d) { return d.numIndelSites; }), plain, counts);

  // The row and the slots for Pi share these cells; the summary that row returns is kept so that
  // the mean and s.d. are not worked out a second time.
  const std::vector<Cell> pi = w.over_sites(w.cells(plain, [](const PopGenetics& p) { return p.meanPairwiseDiff; }));
  const RowSummary s = w.row("Pi", pi, plain, w.layout(25, 3, 5));
  w.out << "\n";
  TSumStat& ss = w.sumStat;
  store_cells(ss.allPi, pi);
  store_summary(s, ss.wantMeanPi, ss.meanPi, ss.wantSdPi, ss.sdPi);
}

void write_theta_rows(TableWriter& w) {
  // A set of bits, one per estimator: 1 for Theta_H, 2 for Theta_S, 4 for Theta_k and 8 for
  // Theta_pi. A value of 5 writes the Theta_k rows and then the Theta_H rows, since the order in
  // the table is fixed by the code and not by the bits.
  const int bits = w.options.ComputeTheta;
  const RowLayout layout = w.layout(25, 5, 5);
  const RowForm flagged = RowForm::Flagged;
  if ((bits & 4) && !w.unphased()) {
    w.row("Theta_k", w.cells(flagged, [](const PopGenetics& p) { return p.thetaK; }), flagged, layout);
    w.row("Theta_k_lower", w.cells(flagged, [](const PopGenetics& p) { return p.thetaKLow; }), flagged, layout);
    // The unbounded upper limit stands for an infinite one.
    std::vector<Cell> upper = w.cells(flagged, [](const PopGenetics& p) { return p.thetaKHigh; });
    // Only cells that hold a value are changed, so an N.A. limit stays N.A. The change must come
    // before the row is written, as an infinite cell is left out of the mean.
    for (Cell& c : upper)
      if (c.kind == CellKind::Value && c.value >= unbounded_theta_limit) c.kind = CellKind::Infinite;
    w.row("Theta_k_upper", upper, flagged, layout);
  }
  // Theta_H is written for every data type, while Theta_S and Theta_pi below also need DNA or RFLP
  // data, whatever their bits say.
  if (bits & 1) {
    w.row("Theta_H", w.cells(flagged, [](const PopGenetics& p) { return p.thetaH; }), flagged, layout);
    w.row("s.d. Theta_H", w.cells(flagged, [](const PopGenetics& p) { return p.thetaHSd; }), flagged, layout);
  }
  if ((bits & 2) && w.dna_or_rflp()) {
    w.row("Theta_S", w.cells(flagged, [](const PopGenetics& p) { return p.thetaS; }), flagged, layout);
    w.row("s.d. Theta_S", w.cells(flagged, [](const PopGenetics& p) { return p.thetaSSd; }), flagged, layout);
  }
  if ((bits & 8) && w.dna_or_rflp()) {
    w.row("Theta_pi", w.cells(flagged, [](const PopGenetics& p) { return p.thetaPi; }), flagged, layout);
    w.row("s.d. Theta_pi", w.cells(flagged, [](const PopGenetics& p) { return p.thetaPiSd; }), flagged, layout);
  }
}

}  // namespace

// DNA samples get the full site census, and the pooled total is stored while its row is written.
// Other data with pooled sites get no census rows, but the total is still counted for the summary
// slot. The theta rows follow in both cases.
void write_molecular_diversity_section(TableWriter& w) {
  const TableSpec& table = kMolecularDiversityTable;
  const int length = w.begin(table);
  if (w.pass.dataType == DNA) {
    write_dna_rows(w);
  } else if (PopGenetics::globalSubstPolymSites.count() > 0) {
    store_site_total(w, substitution_site_total(w.pass));
  }
  write_theta_rows(w);
  // This table closes its element before its last dashed line.
  w.close_element(table.element);
  w.line(length);
}
