#include "phase/pheno.h"

#include <iomanip>
#include <new>
#include <ostream>

#include "core/report.h"

namespace {

// A copy of h's allele list, or none for a null h.
std::unique_ptr<TPopHaplotype> copy_list(const TPopHaplotype* h) {
  return h ? std::make_unique<TPopHaplotype>(*h) : nullptr;
}

}  // namespace

TPhenotype::TPhenotype(const my_string& name, const double& count) : name(name), count(count) {}

TPhenotype::TPhenotype(const TPhenotype& p) { *this = p; }

TPhenotype::TPhenotype(const TPopHaplotype* a, const TPopHaplotype* b, const int& index) : count(1.0) {
  name = index;
  try {
    alleles[0] = copy_list(a);
    alleles[1] = copy_list(b);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TPhenotype::TPhenotype(TPopHaplotype* , TPopHaplotype* , int)");
  }
}

TPhenotype::~TPhenotype() { delete_pheno(); }

TPhenotype& TPhenotype::operator=(const TPhenotype& p) {
  if (this == &p) return *this;
  name = p.name;
  count = p.count;
  numGenotypes = p.numGenotypes;
  relativeFreq = p.relativeFreq;
  numHeterozygousLoci = p.numHeterozygousLoci;
  singleHomozygousGenotype = p.singleHomozygousGenotype;
  probability = p.probability;
  alleles[0].reset();
  alleles[1].reset();
  try {
    alleles[0] = copy_list(p.alleles[0].get());
    alleles[1] = copy_list(p.alleles[1].get());
    genotypes.Flush();
    for (long i = 0; i < p.genotypes.count(); ++i) {
      auto g = std::make_unique<TGenotype>(*p.genotypes[i]);
      if (genotypes.Add(g.get()) == 0) throw std::bad_alloc();
      g.release();
    }
  } catch (const std::bad_alloc&) {
    alleles[0].reset();
    alleles[1].reset();
    report_out_of_memory("TPhenotype::operator=()");
  }
  content = p.content;
  redundant = p.redundant;
  return *this;
}

bool TPhenotype::operator==(const TPhenotype& p) const {
  if (!alleles[0]) return count == p.count;
  const int loci = alleles[0]->num_loci();
  for (int l = 0; l < loci; ++l) {
    const TAllele* a1 = alleles[0]->allele(l);
    const TAllele* a2 = alleles[1] ? alleles[1]->allele(l) : nullptr;
    const TAllele* b1 = p.alleles[0] ? p.alleles[0]->allele(l) : nullptr;
    const TAllele* b2 = p.alleles[1] ? p.alleles[1]->allele(l) : nullptr;
    if (!((a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1))) return false;
  }
  return true;
}

void TPhenotype::delete_pheno() {
  for (auto& list : alleles)
    if (list) list->alleles.Flush();
  name = "";
  content[0] = "";
  content[1] = "";
  genotypes.Flush();
}

void TPhenotype::kill_gen_list() { genotypes.Flush(); }

int TPhenotype::count_hetero_loci() {
  int n = 0;
  if (alleles[0] && alleles[1]) {
    for (int l = 0; l < alleles[0]->num_loci(); ++l)
      if (alleles[0]->allele(l) != alleles[1]->allele(l)) ++n;
  }
  numHeterozygousLoci = n;
  return n;
}

void TPhenotype::set_pseudo_hapl(const TPopHaplotype& h, const int& which) {
  if (which != 0 && which != 1) return;
  auto& list = alleles[static_cast<std::size_t>(which)];
  list.reset();
  try {
    list = std::make_unique<TPopHaplotype>(h);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TPhenotype::set_pseudo_hapl()");
  }
}

int TPhenotype::num_loci() const { return alleles[0] ? alleles[0]->num_loci() : 0; }

std::ostream& operator<<(std::ostream& os, const TPhenotype& p) {
  os.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
  os << std::setw(15) << p.name << std::setw(13) << std::setprecision(3) << p.count << ' ';
  if (p.alleles[0]) os << *p.alleles[0];
  os << '\n' << std::setw(15) << ' ' << std::setw(13) << ' ' << ' ';
  if (p.alleles[1]) os << *p.alleles[1];
  return os << std::endl;
}

// ---------------------------------------------------------------- TPhenDB

TPhenDB& TPhenDB::operator=(const TPhenDB& db) {
  if (this == &db) return *this;
  items.Flush();
  for (long i = 0; i < db.items.count(); ++i) {
    auto p = std::make_unique<TPhenotype>(*db.items[i]);
    if (items.Add(p.get()) == 0) report_out_of_memory("TPhenDB::operator=()");
    p.release();
  }
  lastLnLikelihood = db.lastLnLikelihood;
  inbreeding = db.inbreeding;
  numMultiHeterozygous = db.numMultiHeterozygous;
  numCorrectPhase = db.numCorrectPhase;
  return *this;
}

int TPhenDB::num_loci() const { return items.count() > 0 ? items[0]->num_loci() : 0; }

int TPhenDB::nb_individuals() const {
  int n = 0;
  for (long i = 0; i < items.count(); ++i) n += static_cast<int>(items[i]->count);
  return n;
}

void TPhenDB::convert_freq_to_real() {
  double total = 0.0;
  for (long i = 0; i < items.count(); ++i) total += items[i]->count;
  for (long i = 0; i < items.count(); ++i) items[i]->relativeFreq = total != 0.0 ? items[i]->count / total : 0.0;
}
