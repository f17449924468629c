// Assignment of individuals by the likelihood of their genotypes
// (Paetkau et al. 1995).
#include "distances/indlik.h"

#include <cmath>
#include <iomanip>
#include <ostream>

#include "config/escape.h"
#include "config/html_out.h"
#include "config/references.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"

namespace {
// ln 0.95, the logarithm of the chance that an allele at the returned frequency stays unseen.
constexpr double kLn095 = -0.05129329438755058;
constexpr double kSmallest = 1e-15;
}  // namespace

// Solves (1 - p)^(2n) = 0.95 for p, which gives p = 1 - exp(ln 0.95 / 2n). Ten individuals carry
// 20 gene copies, so p = 1 - exp(-0.0025647), about 0.00256; the value falls as the sample grows.
double unseen_allele_freq(long individuals) {
  if (individuals < 1) return 1.0;
  return 1.0 - std::exp(kLn095 / (2.0 * static_cast<double>(individuals)));
}

double genotype_log_likelihood(const std::vector<GenotypeFactor>& factors, double unseen) {
  const double lnTwo = std::log(2.0);
  double sum = 0.0;
  for (const GenotypeFactor& f : factors) {
    // The replacement happens before the logarithm, so an absent allele contributes ln of `unseen`
    // and not minus infinity. With the 1.0 of an empty sample it contributes 0.
    sum += std::log(f.first < kSmallest ? unseen : f.first);
    sum += std::log(f.second < kSmallest ? unseen : f.second);
    // Two different alleles can be inherited in two orders, hence 2·p1·p2: frequencies 0.5 and
    // 0.25 give ln 0.25, about -1.386.
    if (f.heterozygous) sum += lnTwo;
  }
  return sum;
}

// The samples hold raw pointers to the lists owned here and outlive this object, so those pointers
// must be cleared before the lists go.
IndLikelihood::~IndLikelihood() { drop_assign_lists(); }

bool IndLikelihood::unknown_phase() const {
  return samples->profile.GenotypicData == 1 && samples->profile.GameticPhase == 0;
}

// Each sample receives a bare pointer in assignFreqs while assignLists_ keeps the ownership. The
// earlier lists are dropped first, so a second call leaves no sample pointing at a freed one.
void IndLikelihood::make_assign_lists() {
  drop_assign_lists();
  for (int i = 0; i < samples->count(); ++i) {
    auto list = std::make_unique<MY_TIArrayAsVector<TPopHaplotype>>(10, 10);
    list->ownsElements = false;  // the records' own chromosomes
    (*samples)[i]->assignFreqs = list.get();
    assignLists_.push_back(std::move(list));
  }
}

// Clears only pointers to lists made here; an assignFreqs set elsewhere stays as it is. The lists
// are freed last, because the comparison needs their addresses.
void IndLikelihood::drop_assign_lists() {
  for (int i = 0; i < samples->count(); ++i) {
    Population* p = (*samples)[i];
    for (const auto& list : assignLists_)
      if (p->assignFreqs == list.get()) p->assignFreqs = nullptr;
  }
  assignLists_.clear();
}

void IndLikelihood::calc_alleles_freqs() {
  if (unknown_phase())
    unknown_phase_freqs();
  else
    known_phase_freqs();
}

void IndLikelihood::calc_alleles_freqs_without_one_individual(int const& /*sample*/, int const& /*individual*/) {
  calc_alleles_freqs();
}

// Estimates the frequencies one locus at a time from the genotypes and stores them in the alleles
// themselves: slot p of popFreq belongs to sample p, the index log_likelihood later reads as q.
void IndLikelihood::unknown_phase_freqs() {
  const int R = samples->count();
  TAlleleDB* db = runSettings->allele_db;
  if (!db && R > 0) db = (*samples)[0]->alleleDB;
  if (!db) return;
  db->create_pop_freq_vector(R);
  settings& s = *runSettings;
  const int L = db->num_loci();
  for (int p = 0; p < R; ++p) {
    Population& sample = *(*samples)[p];
    if (sample.phenotypes.count() == 0) continue;
    for (int l = 0; l < L; ++l) {
      // Only locus l enters the temporary database, so each estimated haplotype is a single allele
      // and allele(0) below is the allele itself.
      TPhenDB oneLocus;
      oneLocus.create_temp_PhenDB({1, l}, sample.phenotypes);
      TPopHaploDB estimates;
      int maxima = 0;
      double F = 0.0;
      sample.calc_ML_hapl_freq_hill95_LD(oneLocus, estimates, s, maxima, 0, F, 0, s.InitialConditionsEM,
                                         s.MaximumNumOfIterationsEM, 1e-7);
      for (int h = 0; h < estimates.count(); ++h) {
        TAllele* a = estimates.items[h]->allele(0);
        if (a && static_cast<int>(a->popFreq.size()) > p) a->popFreq[static_cast<std::size_t>(p)] = estimates.items[h]->freq;
      }
    }
  }
}

// Counts the distinct haplotypes of each sample by gene counting. The first chromosome of each
// kind serves as its counter, and the counts are then divided by their total. A record of 3
// individuals with A and B and one of 1 individual with A and A give A = 3 + 1 + 1 = 5 and B = 3,
// hence 0.625 and 0.375.
void IndLikelihood::known_phase_freqs() {
  for (int p = 0; p < samples->count(); ++p) {
    Population& sample = *(*samples)[p];
    sample.haploDB.reset_freq();
    std::vector<TPopHaplotype*> list;
    for (int g = 0; g < sample.phenotypes.count(); ++g) {
      const TPhenotype& record = *sample.phenotypes.items[g];
      for (const auto& chromosome : record.alleles) {
        // A missing chromosome adds to no count, so the frequencies are shares of the chromosomes
        // present.
        if (!chromosome) continue;
        TPopHaplotype* same = nullptr;
        for (TPopHaplotype* h : list)
          if (*h == *chromosome) {
            same = h;
            break;
          }
        if (same) {
          same->freq += record.count;
        } else {
          // Assigned, not added: this overwrites whatever frequency the chromosome still carried
          // from an earlier computation.
          chromosome->freq = record.count;
          list.push_back(chromosome.get());
        }
      }
    }
    double total = 0.0;
    for (const TPopHaplotype* h : list) total += h->freq;
    if (list.empty() || total <= 0.0) {
      report(ERROR, "IndLikelihood::calc_alleles_freqs()", 170);
      return;
    }
    for (TPopHaplotype* h : list) {
      h->freq /= total;
      if (sample.assignFreqs) sample.assignFreqs->Add(h);
    }
  }
}

// Builds one factor per locus when the phase is unknown, or a single factor from the two whole
// haplotypes when it is known. The frequencies must have been computed before.
double IndLikelihood::log_likelihood(const Population& sample, int g, int q) const {
  const TPhenotype& record = *sample.phenotypes.items[g];
  std::vector<GenotypeFactor> factors;
  if (unknown_phase()) {
    // Without both chromosomes no locus can be read; the single factor of two zeros then yields
    // 2·ln(unseen).
    if (!record.alleles[0] || !record.alleles[1]) return genotype_log_likelihood({{0.0, 0.0, false}}, unseenAlleleFreq);
    const int loci = record.alleles[0]->num_loci();
    auto freq = [q](const TAllele* a) {
      return a && static_cast<int>(a->popFreq.size()) > q ? a->popFreq[static_cast<std::size_t>(q)] : 0.0;
    };
    for (int k = 0; k < loci; ++k) {
      const TAllele* a = record.alleles[0]->allele(k);
      const TAllele* b = record.alleles[1]->allele(k);
      // Alleles are compared by address here, whereas the haplotypes of the other branch are
      // compared by content, since each record has its own chromosome objects.
      factors.push_back({freq(a), freq(b), a != b});
    }
  } else {
    const Population& column = *(*samples)[q];
    auto freq = [&column](const TPopHaplotype* h) {
      if (!h || !column.assignFreqs) return 0.0;
      for (long i = 0; i < column.assignFreqs->count(); ++i)
        if (*(*column.assignFreqs)[i] == *h) return (*column.assignFreqs)[i]->freq;
      return 0.0;
    };
    const TPopHaplotype* a = record.alleles[0].get();
    const TPopHaplotype* b = record.alleles[1].get();
    // With one chromosome missing the pointers differ and the record counts as heterozygous; with
    // both missing they are equal and it does not.
    const bool differ = a && b ? !(*a == *b) : a != b;
    factors.push_back({freq(a), freq(b), differ});
  }
  return genotype_log_likelihood(factors, unseenAlleleFreq);
}

void IndLikelihood::likelihood_in_a_pop(Population* sample) {
  if (!sample || samples->profile.GenotypicData == 0 || !runSettings->result_stream) return;
  std::ostream& doc = *runSettings->result_stream;
  const int R = samples->count();
  for (int g = 0; g < sample->phenotypes.count(); ++g) {
    doc << std::setw(width) << esc::xml_text(sample->phenotypes.items[g]->name.view()) << "\t";
    for (int q = 0; q < R; ++q) {
      // Individuals, not records: a record stands for `count` of them.
      unseenAlleleFreq = unseen_allele_freq((*samples)[q]->phenotypes.nb_individuals());
      // log_likelihood reads the member set just above, so the unseen frequency must be renewed
      // for each column: it depends on the size of the sample being compared with, not on that of
      // the individual's own sample.
      doc << std::setw(width) << std::fixed << std::setprecision(3) << log_likelihood(*sample, g, q);
    }
    doc << std::endl;
  }
}

int IndLikelihood::run() {
  if (!runSettings->result_stream) return 1;
  settings& s = *runSettings;
  std::ostream& doc = *s.result_stream;
  const int R = samples->count();
  width = 0;
  make_assign_lists();
  width = 10;
  print_js_doc_entry(s, 1, "_genot_assignment", "Genotype assignment");
  doc << "\n===========================================================\n"
      << "== LIKELIHOOD OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS ==\n"
      << "===========================================================\n\n";
  write_references(doc, RefKeys::Assignment);
  doc << "\nList of labels for population samples used below:\n" << std::string(49, '=') << "\n";
  const TXmlTag labels("genotPopLabels");
  if (xmlOutput) doc << labels.open();
  doc << "Sample label  \tSample name\n"
      << "------------  \t----------\n";
  for (int i = 0; i < R; ++i) doc << "       " << i + 1 << ":\t" << esc::xml_text((*samples)[i]->name.view()) << "\n";
  if (xmlOutput) doc << labels.close();
  // Needs the lists of make_assign_lists, which known_phase_freqs fills, and must precede the
  // tables, which only read the frequencies.
  calc_alleles_freqs();
  doc << "\n";
  for (int i = 0; i < R; ++i) {
    Population* sample = (*samples)[i];
    TXmlTag table("genotypeLikelihoodMatrix");
    table.attributeName = "pop";
    table.attributeValue = sample->name;
    if (xmlOutput) doc << table.open();
    doc << "Sample" << i + 1 << "\n" << std::string(10, '-') << "\n" << std::string(10, ' ');
    for (int q = 1; q <= R; ++q) doc << std::setw(10) << q;
    doc << "\n";
    likelihood_in_a_pop(sample);
    doc << "\n";
    if (xmlOutput) doc << table.close();
  }
  TAlleleDB* db = s.allele_db;
  if (!db && R > 0) db = (*samples)[0]->alleleDB;
  // The per-sample frequencies sit in the alleles of a database that outlasts this run, so they
  // are cleared here. The database is chosen as in unknown_phase_freqs, so that the one filled is
  // the one reset.
  if (db) db->reset_all_pop_freqs();
  drop_assign_lists();
  return 1;
}
