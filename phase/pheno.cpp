/*
 * Holds sample records as two allele lists plus the genotypes, pairs of haplotypes from a shared
 * set, that could explain them. Enumeration turns each record into such pairs and inserts their
 * haplotypes in the set; after that, an estimation round computes genotype probabilities from
 * haplotype frequencies and adds expected counts back to those frequencies. Phasings live either
 * as genotype objects holding pointers into the set or as flat arrays of row positions, and the
 * two walks and reports mirror each other step by step. The rest derives restricted, resampled,
 * merged or permuted databases, computes statistics and prints the reports.
 */
#include "phase/pheno.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <istream>
#include <new>
#include <ostream>
#include <string>


#include "core/numtext.h"
#include "core/random.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/flat_map.h"

namespace {

// A copy of h's allele list, or none for a null h.
std::unique_ptr<TPopHaplotype> copy_list(const TPopHaplotype* h) {
  return h ? std::make_unique<TPopHaplotype>(*h) : nullptr;
}

}  // namespace

TPhenotype::TPhenotype(const my_string& name, const double& count) : name(name), count(count) {}

TPhenotype::TPhenotype(const TPhenotype& p) { *this = p; }

// The record stands for one individual: its count is 1 and its name is the text of the index. Both
// haplotypes are copied, so a and b may be temporaries of the caller, and a null one leaves that
// chromosome missing.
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

// Deep copy of lists and genotypes. The self-assignment test is essential, because both lists are
// dropped before the source's are read.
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
      // Add returns 0 on failure, and then the unique_ptr still owns the object and frees it as
      // the exception passes. Releasing only after a successful Add hands ownership to the list
      // exactly once; the same pattern recurs wherever objects are added here.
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

// Compares the unordered allele pair at each locus, so phase plays no part: A/B at a locus equals
// B/A, even if another locus is read the other way round. Alleles are compared by address, not by
// name. A record without a first chromosome is compared by its count instead.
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

// The allele lists are emptied but stay in place, so the record afterwards has zero loci rather
// than missing chromosomes. Flushing them frees no allele, since a haplotype never owns its
// alleles.
void TPhenotype::delete_pheno() {
  for (auto& list : alleles)
    if (list) list->alleles.Flush();
  name = "";
  content[0] = "";
  content[1] = "";
  genotypes.Flush();
}

// Drops the genotypes but leaves numGenotypes as it is; a later enumeration without hidden loci
// takes that number as the length of its walk.
void TPhenotype::kill_gen_list() {
  genotypes.Flush();
  // The list's storage too: a phenotype of many heterozygous loci had millions.
  genotypes.Reallocate(16);
}

// Also refreshes numHeterozygousLoci. With a chromosome missing the answer is 0, and a locus that
// only the first chromosome has counts as heterozygous unless its allele is null too.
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
  phasings = db.phasings ? std::make_unique<FlatPhasings>(*db.phasings) : nullptr;
  lastLnLikelihood = db.lastLnLikelihood;
  inbreeding = db.inbreeding;
  numMultiHeterozygous = db.numMultiHeterozygous;
  numCorrectPhase = db.numCorrectPhase;
  return *this;
}

int TPhenDB::num_loci() const { return items.count() > 0 ? items[0]->num_loci() : 0; }

// Each count is truncated before it is added, so two records of count 2.7 give 4 and not 5.
int TPhenDB::nb_individuals() const {
  int n = 0;
  for (long i = 0; i < items.count(); ++i) n += static_cast<int>(items[i]->count);
  return n;
}

// Divides each count by the sum of all counts: counts 3 and 1 give 0.75 and 0.25. A total of 0
// gives 0 everywhere instead of a division by zero.
void TPhenDB::convert_freq_to_real() {
  double total = 0.0;
  for (long i = 0; i < items.count(); ++i) total += items[i]->count;
  for (long i = 0; i < items.count(); ++i) items[i]->relativeFreq = total != 0.0 ? items[i]->count / total : 0.0;
}

// ---------------------------------------------------------------- reading one chromosome

namespace {

// Skips to the first character of `kinds` or the separator, then reads on
// while the characters are of these kinds. False at '}' or the end of the
// stream before the first such character.
bool read_run(std::istream& in, const std::string& kinds, char separator, std::string& out) {
  // The separator counts as a wanted character, so it can begin a run as well as continue one.
  auto wanted = [&](int c) { return kinds.find(static_cast<char>(c)) != std::string::npos || c == separator; };
  int c = in.get();
  while (c != EOF && c != '}' && !wanted(c)) c = in.get();
  if (c == EOF || c == '}') return false;
  while (c != EOF && wanted(c)) {
    out.push_back(static_cast<char>(c));
    c = in.get();
  }
  // The character that ended the run goes back to the stream, so the next reader sees it. With
  // kinds "01" and a blank separator, "x01 1}" gives "01 1" and leaves the '}' unread. A '}' met
  // before the run starts, however, is consumed.
  if (c != EOF) in.unget();
  return true;
}

}  // namespace

bool TPhenotype::read_data(std::istream& in, TDataType type, char separator) {
  std::string scratch;
  switch (type) {
    case DNA:
      if (!(in >> scratch) || scratch.empty()) report(ERROR, my_string("TPhenotype::read_data()"), 63);
      return true;
    case RFLP:
      if (read_run(in, "01-", separator, scratch)) return true;
      report(ERROR, my_string("TPhenotype::read_data("), 112);
      return false;
    case STANDARD:
      if (read_run(in, "01", separator, scratch)) return true;
      report(ERROR, my_string("TPhenotype::read_data()"), 112);
      return false;
    case FREQUENCY:
      return true;
    default:
      report(ERROR, my_string("TPhenotype::read_data"), 113);
      return false;
  }
}

// ---------------------------------------------------------------- compatible genotypes

void TPhenotype::binary_inc(int* digits, const int& n) {
  // Adds one to a binary number stored least significant digit first: leading ones turn to 0 and
  // the first 0 becomes 1. So 1,1,0 becomes 0,0,1, and a number of all ones wraps round to all
  // zeros.
  int i = 0;
  while (i < n && digits[i] == 1) digits[i++] = 0;
  if (i < n) digits[i] = 1;
}

namespace {

// An unordered pair of haplotypes of a set, for duplicate look-up.
struct PairKey {
  const TPopHaplotype* lo = nullptr;
  const TPopHaplotype* hi = nullptr;
  PairKey() = default;
  // Sorting the two addresses makes (a, b) and (b, a) the same key. std::less is used because the
  // plain < on pointers to unrelated objects has no guaranteed order. Addresses can serve as keys
  // because insert returns the set's own object for equal haplotypes.
  PairKey(const TPopHaplotype* a, const TPopHaplotype* b) : lo(std::min(a, b, std::less<>())), hi(std::max(a, b, std::less<>())) {}
  bool operator==(const PairKey& k) const { return lo == k.lo && hi == k.hi; }
};
struct PairHash {
  std::size_t operator()(const PairKey& k) const {
    const auto a = reinterpret_cast<std::uintptr_t>(k.lo);
    const auto b = reinterpret_cast<std::uintptr_t>(k.hi);
    return std::hash<std::uintptr_t>()(a * 0x9e3779b97f4a7c15ULL ^ (b + 0x632be59bd9b4e019ULL + (a << 6)));
  }
};

// Locus of an allele in the allele database.
int locus_of(const TAllele* a, bool bySourcePosition) { return bySourcePosition ? a->sourcePosition : a->locus; }

// The recessive (first) allele of a locus of the database; null when the
// locus is missing or empty.
TAllele* recessive_allele(const TAlleleDB* db, int locus) {
  // A locus number outside the database and a locus without alleles both give null, which callers
  // take as "nothing can be hidden here".
  if (!db || locus < 0 || locus >= db->num_loci()) return nullptr;
  const TLocus* l = db->locus_at(locus);
  return l && l->num_alleles() > 0 ? l->alleles[0] : nullptr;
}

}  // namespace

void TPhenotype::build_genotypes(TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive,
                                 bool bySourcePosition) {
  enumerate_genotypes(haplotypes, alleleDB, recessive, bySourcePosition, nullptr, "TPhenotype::build_genotypes");
}

void TPhenotype::build_compatible_genotypes(TPopHaploDB& previous, const std::vector<int>& previousMask,
                                            TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive,
                                            const double& minFreq) {
  // A phasing is kept only when both its haplotypes, cut down to the loci
  // already estimated, are known there with a frequency above minFreq.
  TPopHaplotype part(' ');
  auto known = [&](const TPopHaplotype& h) {
    // The scratch haplotype is rebuilt for each candidate. Building it also writes the source
    // position into the kept allele records, which are shared, so this test is not free of side
    // effects.
    part.build_sub_haplotype(previousMask, h);
    const TPopHaplotype* found = previous.find(part);
    // The comparison is strict: a haplotype at exactly minFreq is rejected, as is one the previous
    // set does not contain.
    return found && found->freq > minFreq;
  };
  const PhasingFilter keep = [&](const TPopHaplotype& a, const TPopHaplotype& b) { return known(a) && known(b); };
  enumerate_genotypes(haplotypes, alleleDB, recessive, false, &keep, "TPhenotype::build_compatible_genotypes");
}

namespace {

// How the full enumeration walks the phasings of one record.
struct PhasingPlan {
  std::vector<int> hetero;            // heterozygous loci, in locus order
  std::vector<int> hidden;            // loci that may hide the recessive allele
  std::vector<TAllele*> recessiveAt;  // per hidden locus, its recessive allele
  // Once this is set the plan is incomplete and its steps stay 0, so callers test it before they
  // use anything else.
  PhasingRefusal refused = PhasingRefusal::none;
  // Phasings walked: the exchanges of every heterozygous locus but the
  // first, times three states per hidden locus (as read, recessive allele on
  // the second haplotype, recessive allele on the first).
  std::int64_t steps = 0;
  // Without heterozygous locus the pair read the other way round is walked
  // too: only the first of the two is kept.
  bool mirrored = false;
};

// Decides what has to be walked without walking it, so that counting the phasings and enumerating
// them rest on the same rules. Only the loci both chromosomes have are considered.
PhasingPlan plan_phasings(const TPopHaplotype& c1, const TPopHaplotype& c2, const TAlleleDB* alleleDB,
                          const int& recessive, bool bySourcePosition) {
  PhasingPlan plan;
  const int L = std::min(c1.num_loci(), c2.num_loci());
  for (int l = 0; l < L; ++l)
    if (c1.allele(l) != c2.allele(l)) plan.hetero.push_back(l);
  const int h = static_cast<int>(plan.hetero.size());
  // A record of many phasings, or with recessive data of many loci, is
  // refused as a whole.
  if (h > kMaxPhasedHeterozygousLoci) {
    // Refusing here, before the step count is computed, also keeps the shift below within range of
    // the bound.
    plan.refused = PhasingRefusal::heterozygousLoci;
    return plan;
  }
  if (recessive != 0 && h != L && L > kMaxRecessiveLoci) {
    plan.refused = PhasingRefusal::recessiveLoci;
    return plan;
  }
  // A hidden recessive allele needs a locus that reads as homozygous, so a record heterozygous at
  // every locus is spared this search, and the limit on recessive loci does not apply to it.
  if (recessive != 0 && h != L) {
    for (int l = 0; l < L; ++l) {
      const TAllele* a = c1.allele(l);
      // A locus can hide the recessive allele only when both chromosomes show the same allele and
      // that allele is not itself the recessive one. A visible D/D may really be D/r, while r/r
      // leaves nothing to substitute.
      TAllele* r = a && a == c2.allele(l) ? recessive_allele(alleleDB, locus_of(a, bySourcePosition)) : nullptr;
      if (r && a != r) {
        plan.hidden.push_back(l);
        plan.recessiveAt.push_back(r);
      }
    }
  }
  // Exchanging every heterozygous locus at once gives the same unordered pair, hence h - 1 binary
  // choices. Three heterozygous loci and one hidden locus give 4 * 3 = 12 steps.
  std::int64_t steps = h < 2 ? 1 : std::int64_t{1} << (h - 1);
  for (std::size_t k = 0; k < plan.hidden.size(); ++k) steps *= 3;
  plan.steps = steps;
  plan.mirrored = h == 0 && !plan.hidden.empty();
  return plan;
}

}  // namespace

// Counts the phasings from the plan alone, without touching the record or a haplotype set. A
// refused record gives 0 with the reason in why, which may be null. Two hidden loci and no
// heterozygous one make 9 steps, of which (9 + 1) / 2 = 5 are kept: the pair as read and one of
// each four mirrored couples.
std::int64_t TPhenotype::num_phasings(TAlleleDB* alleleDB, const int& recessive, PhasingRefusal* why) const {
  // An empty haplotype stands in for a missing chromosome. The record then has no common loci and
  // counts as a single phasing.
  static const TPopHaplotype none(' ');
  const PhasingPlan plan =
      plan_phasings(alleles[0] ? *alleles[0] : none, alleles[1] ? *alleles[1] : none, alleleDB, recessive, false);
  if (why) *why = plan.refused;
  if (plan.refused != PhasingRefusal::none) return 0;
  // Mirror images pair off but for the pair as read.
  return plan.mirrored ? (plan.steps + 1) / 2 : plan.steps;
}

namespace {

// Walks the phasings of a plan: a and b, the two haplotypes of a phasing,
// start as the chromosomes c1 and c2 (their first L entries are rewritten at
// every step) and visit(fixedA, fixedB) sees every phasing kept, a flag
// telling a haplotype that holds a substituted recessive allele.
template <class T, class Visit>
void walk_phasings(const PhasingPlan& plan, std::int64_t steps, int L, const std::vector<T>& c1,
                   const std::vector<T>& c2, const std::vector<T>& recessiveAt, std::vector<T>& a, std::vector<T>& b,
                   Visit visit) {
  // The first heterozygous locus is never exchanged. It fixes which haplotype is called a, so no
  // pair turns up again with its two sides swapped.
  const int h = static_cast<int>(plan.hetero.size());
  // Counter of the walk, least significant first: one binary digit per
  // heterozygous locus after the first, then one ternary digit per hidden locus.
  const std::size_t exchanges = h > 0 ? static_cast<std::size_t>(h - 1) : 0;
  std::vector<int> digit(exchanges + plan.hidden.size(), 0);
  auto radix = [exchanges](std::size_t i) { return i < exchanges ? 2 : 3; };
  a = c1;
  b = c2;
  for (std::int64_t t = 0; t < steps; ++t) {
    // Advances the counter like an odometer: a digit that reaches its radix returns to 0 and
    // carries into the next. Two exchange digits run through 00, 10, 01, 11. The first step is
    // skipped so that the walk begins with the chromosomes exactly as read, which
    // percent_correct_gametic_phase depends on.
    if (t > 0)
      for (std::size_t i = 0; i < digit.size() && ++digit[i] == radix(i); ++i) digit[i] = 0;
    // Each step starts again from the chromosomes as read, since the digits describe the whole
    // difference from them and not a change from the previous step.
    std::copy(c1.begin(), c1.begin() + L, a.begin());
    std::copy(c2.begin(), c2.begin() + L, b.begin());
    bool fixedA = false;
    bool fixedB = false;
    for (std::size_t j = 0; j < exchanges; ++j)
      if (digit[j]) {
        const auto l = static_cast<std::size_t>(plan.hetero[j + 1]);
        std::swap(a[l], b[l]);
      }
    // The first hidden locus not as read puts the recessive allele on the
    // second haplotype in one of two mirror images; the other is skipped.
    bool mirror = false;
    bool decided = false;
    for (std::size_t k = 0; k < plan.hidden.size(); ++k) {
      const int d = digit[exchanges + k];
      if (d == 0) continue;
      if (!decided) {
        decided = true;
        mirror = d == 2;
      }
      (d == 1 ? b : a)[static_cast<std::size_t>(plan.hidden[k])] = recessiveAt[k];
      (d == 1 ? fixedB : fixedA) = true;
    }
    // With one hidden locus the walk meets (D, D), (D, r) and (r, D), and the last is dropped here
    // as the mirror of the second. Once a heterozygous locus exists it already tells the two
    // haplotypes apart, so both placements are different genotypes and stay.
    if (plan.mirrored && mirror) continue;
    visit(fixedA, fixedB);
  }
}

// The number of steps of a record's walk: without hidden loci a count left
// by an earlier enumeration bounds it.
std::int64_t walk_steps(const PhasingPlan& plan, std::int64_t earlier) {
  return plan.hidden.empty() && earlier != 0 ? earlier : plan.steps;
}

std::vector<TAllele*> allele_list(const TPopHaplotype& h) {
  std::vector<TAllele*> v(static_cast<std::size_t>(h.num_loci()));
  for (int l = 0; l < h.num_loci(); ++l) v[static_cast<std::size_t>(l)] = h.allele(l);
  return v;
}

}  // namespace

// Walks the phasings of the record, inserts the haplotypes of each accepted one in the set and
// lists the pair as a genotype. The genotypes point into the set, so its haplotypes must outlive
// them. A refused record is reported and keeps the genotypes it had.
void TPhenotype::enumerate_genotypes(TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive,
                                     bool bySourcePosition, const PhasingFilter* keep, const char* where) {
  static const TPopHaplotype none(' ');
  const TPopHaplotype& c1 = alleles[0] ? *alleles[0] : none;
  const TPopHaplotype& c2 = alleles[1] ? *alleles[1] : none;
  const int L = std::min(c1.num_loci(), c2.num_loci());

  const PhasingPlan plan = plan_phasings(c1, c2, alleleDB, recessive, bySourcePosition);
  const int h = static_cast<int>(plan.hetero.size());
  numHeterozygousLoci = h;
  // Two identical chromosomes allow only one genotype, and update_gen_prob then takes a short cut.
  // With recessive data this is not assumed, because a homozygous look may hide the recessive
  // allele.
  singleHomozygousGenotype = h == 0 && recessive == 0 ? 1 : 0;
  if (plan.refused != PhasingRefusal::none) {
    report(ERROR, my_string(where) + "()", 114);
    return;
  }
  // Must come before numGenotypes is cleared below, because the count of an earlier enumeration
  // may set the length of this walk.
  const std::int64_t steps = walk_steps(plan, numGenotypes);

  FlatMap<PairKey, char, PairHash> seen;
  seen.reserve(static_cast<std::size_t>(genotypes.count()) + 16);
  // Pairs already listed are entered first, so a repeated call adds only pairs that are new to the
  // record.
  for (long g = 0; g < genotypes.count(); ++g) seen.emplace(PairKey(genotypes[g]->first, genotypes[g]->second), 0);

  TPopHaplotype A(c1);
  TPopHaplotype B(c2);
  std::vector<TAllele*> a;
  std::vector<TAllele*> b;
  numGenotypes = 0;
  walk_phasings(plan, steps, L, allele_list(c1), allele_list(c2), plan.recessiveAt, a, b, [&](bool fixedA, bool fixedB) {
    for (int l = 0; l < L; ++l) {
      // A and B are working copies whose allele pointers are overwritten at each step. This does
      // not disturb the set, because insert stores a copy.
      A.alleles[l] = a[static_cast<std::size_t>(l)];
      B.alleles[l] = b[static_cast<std::size_t>(l)];
    }
    A.fixedFreq = fixedA ? 1 : 0;
    B.fixedFreq = fixedB ? 1 : 0;
    // The filter runs before the insertions, so a rejected phasing adds neither a haplotype nor a
    // count to the set.
    if (keep && !(*keep)(A, B)) return;
    // The second haplotype goes in first, which decides the position of new haplotypes in the set.
    // The flat enumeration keeps the same order, so both forms number their haplotypes alike.
    TPopHaplotype* hB = haplotypes.insert(B, 1.0);
    TPopHaplotype* hA = haplotypes.insert(A, 1.0);
    // Only the genotype is skipped for a repeated pair; the two insertions above have already
    // added 1 to each haplotype's frequency.
    if (!seen.emplace(PairKey(hA, hB), 0).second) return;
    try {
      auto g = std::make_unique<TGenotype>();
      g->first = hA;
      g->second = hB;
      if (genotypes.Add(g.get()) == 0) throw std::bad_alloc();
      g.release();
    } catch (const std::bad_alloc&) {
      report_out_of_memory(where);
    }
    ++numGenotypes;
  });
}

// Flat twin of enumerate_genotypes: haplotypes become packed rows of allele codes and genotypes
// become pairs of row positions appended to out. Both chromosomes must be present. The records
// must be passed in database order, since a block in out is found by the record's index. The map
// seen is only working storage, lent by the caller so that one allocation serves many records.
void TPhenotype::build_flat_genotypes(FlatHaplotypes& haplotypes, FlatPhasings& out, TAlleleDB* alleleDB,
                                      const int& recessive, std::uint32_t from, RowPairs& seen) {
  const TPopHaplotype& c1 = *alleles[0];
  const TPopHaplotype& c2 = *alleles[1];
  const int L = c1.num_loci();
  const PhasingPlan plan = plan_phasings(c1, c2, alleleDB, recessive, false);
  const int h = static_cast<int>(plan.hetero.size());
  numHeterozygousLoci = h;
  singleHomozygousGenotype = h == 0 && recessive == 0 ? 1 : 0;
  if (plan.refused != PhasingRefusal::none) {
    report(ERROR, my_string("TPhenotype::build_genotypes()"), 114);
    // A refused record still closes its block, which is then empty. Without this entry the blocks
    // of all later records would shift by one.
    out.start.push_back(static_cast<long>(out.first.size()));
    return;
  }
  // As in the object form, the earlier count has to be read before numGenotypes is cleared.
  const std::int64_t steps = walk_steps(plan, numGenotypes);
  const HaploStore& rows = haplotypes.rows;
  // Every allele met is in the store's lists (phasing_alleles).
  auto code = [&rows](int l, const TAllele* x) {
    HaploStore::Code c = 0;
    rows.known_code(l, x, c);
    return c;
  };
  std::vector<HaploStore::Code> k1(static_cast<std::size_t>(L));
  std::vector<HaploStore::Code> k2(static_cast<std::size_t>(L));
  for (int l = 0; l < L; ++l) {
    // Translating the chromosomes once lets the walk copy and swap small codes, with no look-up
    // per step.
    k1[static_cast<std::size_t>(l)] = code(l, c1.allele(l));
    k2[static_cast<std::size_t>(l)] = code(l, c2.allele(l));
  }
  std::vector<HaploStore::Code> recessiveAt;
  for (std::size_t k = 0; k < plan.hidden.size(); ++k) recessiveAt.push_back(code(plan.hidden[k], plan.recessiveAt[k]));
  std::vector<HaploStore::Word> rowA(static_cast<std::size_t>(rows.words()));
  std::vector<HaploStore::Word> rowB(rowA.size());
  seen.clear();
  std::vector<HaploStore::Code> a;
  std::vector<HaploStore::Code> b;
  numGenotypes = 0;
  walk_phasings(plan, steps, L, k1, k2, recessiveAt, a, b, [&](bool fixedA, bool fixedB) {
    rows.pack(b.data(), rowB.data());
    rows.pack(a.data(), rowA.data());
    // The row of the second haplotype is entered before that of the first, as in
    // enumerate_genotypes. The tag from belongs to the first chromosome and from + 1 to the
    // second.
    const long hB = haplotypes.insert(rowB.data(), from + 1, fixedB, 1.0);
    const long hA = haplotypes.insert(rowA.data(), from, fixedA, 1.0);
    const auto lo = static_cast<std::uint64_t>(std::min(hA, hB));
    const auto hi = static_cast<std::uint64_t>(std::max(hA, hB));
    // Packs the unordered pair into one 64-bit key with the smaller position in the upper half:
    // positions 5 and 3 give 3 * 2^32 + 5 in either order. Positions must fit 31 bits, because
    // they are stored as signed 32-bit numbers just below.
    if (!seen.emplace(lo << 32 | hi, 0).second) return;
    out.first.push_back(static_cast<std::int32_t>(hA));
    out.second.push_back(static_cast<std::int32_t>(hB));
    ++numGenotypes;
  });
  out.start.push_back(static_cast<long>(out.first.size()));
}

// Gathers, per locus position, each allele that a phasing of these records can contain, once and
// in order of first appearance. The flat enumeration looks its codes up in lists that must cover
// all of them, including recessive alleles that no record shows.
std::vector<std::vector<TAllele*>> phasing_alleles(const TPhenDB& db, TAlleleDB* alleleDB, int recessive) {
  struct AlleleHash {
    std::size_t operator()(const TAllele* a) const { return reinterpret_cast<std::uintptr_t>(a); }
  };
  std::vector<std::vector<TAllele*>> out;
  std::vector<FlatMap<const TAllele*, char, AlleleHash>> seen;
  auto add = [&](std::size_t l, TAllele* a) {
    // The two tables grow together, so an index valid in one is valid in the other even when
    // records differ in length.
    if (l >= out.size()) {
      out.resize(l + 1);
      seen.resize(l + 1);
    }
    if (seen[l].emplace(a, 0).second) out[l].push_back(a);
  };
  for (long r = 0; r < db.items.count(); ++r)
    for (const auto& c : db.items[r]->alleles) {
      if (!c) continue;
      for (int l = 0; l < c->num_loci(); ++l) {
        TAllele* a = c->allele(l);
        add(static_cast<std::size_t>(l), a);
        // The recessive allele is added for each allele seen, whether or not a record can hide it,
        // so the list may hold more than the walks use. It is looked up by the allele's own locus,
        // as in the flat enumeration.
        if (recessive != 0 && a)
          if (TAllele* hidden = recessive_allele(alleleDB, a->locus)) add(static_cast<std::size_t>(l), hidden);
      }
    }
  return out;
}

int TPhenDB::build_all_genotypes(TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive) {
  for (long i = 0; i < items.count(); ++i) items[i]->build_genotypes(haplotypes, alleleDB, recessive, false);
  return 1;
}

// ---------------------------------------------------------------- probabilities and statistics

void TPhenotype::update_gen_prob() {
  // Expectation step for one record: the probability of each genotype under random union of
  // haplotypes, then its share of the record's total. Genotype probabilities 0.30 and 0.10 give a
  // total of 0.40 and shares 0.75 and 0.25.
  probability = 0.0;
  if (singleHomozygousGenotype && genotypes.count() > 0) {
    TGenotype& g = *genotypes[0];
    g.probability = g.first->freq * g.first->freq;
    probability = g.probability;
  } else {
    for (long i = 0; i < genotypes.count(); ++i) {
      TGenotype& g = *genotypes[i];
      // Equal pointers mean a homozygote, p squared; two different haplotypes can combine in two
      // ways, hence the factor 2. Frequencies 0.5 and 0.3 give 0.30.
      g.probability = g.first == g.second ? g.first->freq * g.first->freq : 2.0 * g.first->freq * g.second->freq;
      probability += g.probability;
    }
  }
  // Guards the division: when no genotype is possible under the current frequencies, the shares
  // are left untouched.
  if (probability != 0.0)
    for (long i = 0; i < genotypes.count(); ++i) genotypes[i]->relativeProbability = genotypes[i]->probability / probability;
}

// Adds this record's expected haplotype counts to the frequencies without clearing them first; the
// caller must do that once per round. A homozygote adds its share twice to the same haplotype, as
// it should for two copies.
void TPhenotype::update_hapl_freq_in_genotypes() {
  for (long i = 0; i < genotypes.count(); ++i) {
    TGenotype& g = *genotypes[i];
    g.first->freq += count * g.relativeProbability;
    g.second->freq += count * g.relativeProbability;
  }
}

// Multiplies over the loci the probability of the visible pair: the product of the two allele
// counts, doubled for a heterozygote. Counts of 0.6 and 0.4 give 0.48. The result is a probability
// only while the alleles' counts hold relative frequencies.
double TPhenotype::link_equil_pheno_prob() const {
  double p = 1.0;
  const int L = num_loci();
  for (int l = 0; l < L; ++l) {
    const TAllele* a1 = alleles[0]->allele(l);
    const TAllele* a2 = alleles[1] ? alleles[1]->allele(l) : nullptr;
    // An allele that is not selected brings a warning and leaves its count out of the product,
    // though the factor 2 below still applies. A missing second allele makes the whole product 0.
    if (a1 && a1->selected) {
      p *= a1->count * (a2 ? a2->count : 0.0);
    } else {
      report(WARNING, my_string("TPhenotype::link_equil_pheno_prob()"), 115);
    }
    if (a1 != a2) p *= 2.0;
  }
  return p;
}

double TPhenDB::calc_ln_likelihood() {
  double sum = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    const TPhenotype& p = *items[i];
    // Written as a negated comparison so that a probability that is not a number is caught along
    // with 0. One such record replaces the whole sum by the sentinel, since its logarithm has no
    // finite value.
    if (!(p.probability > 0.0)) {
      sum = LN_LIKELIHOOD_SENTINEL;
      break;
    }
    sum += p.count * std::log(p.probability);
  }
  lastLnLikelihood = sum;
  return sum;
}

void TPhenDB::update_genotypes() {
  for (long i = 0; i < items.count(); ++i) items[i]->update_gen_prob();
}

void TPhenDB::update_hapl_freq(TPopHaploDB& haplotypes) {
  // Maximisation step. The frequencies are cleared once and then collect the expected counts of
  // all records, so they end as counts and not as proportions: records totalling 10 individuals,
  // each with shares summing to 1, leave a sum of 20. The genotype shares must be up to date, so
  // update_genotypes comes first.
  haplotypes.reset_freq();
  for (long i = 0; i < items.count(); ++i) {
    const TPhenotype& p = *items[i];
    for (long k = 0; k < p.genotypes.count(); ++k) {
      const TGenotype& g = *p.genotypes[k];
      g.second->freq += p.count * g.relativeProbability;
      g.first->freq += p.count * g.relativeProbability;
    }
  }
}

// Unlike calc_ln_likelihood this stores nothing in the database, so the last likelihood of the
// estimation survives the comparison.
double TPhenDB::link_equil_ln_likelihood() const {
  double sum = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    const double p = items[i]->link_equil_pheno_prob();
    if (!(p > 0.0)) return LN_LIKELIHOOD_SENTINEL;
    sum += items[i]->count * std::log(p);
  }
  return sum;
}

// Logarithm of the multinomial coefficient, with lgamma(n + 1) as ln(n!) so that large samples do
// not overflow. Counts 2 and 1 give ln(3!) - ln(2!) - ln(1!) = ln 3, about 1.099.
double TPhenDB::calc_ln_multinom() const {
  double total = 0.0;
  double parts = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    const double n = std::trunc(items[i]->count);
    total += n;
    parts += std::lgamma(n + 1.0);
  }
  return std::lgamma(total + 1.0) - parts;
}

// Degrees of freedom of a two-locus table, from the distinct alleles seen at the first two loci: 3
// and 4 alleles give 2 * 3 = 6. The answer is 1 as soon as a record has a missing chromosome or
// fewer than two loci.
int TPhenDB::get_num_of_deg_freed() const {
  std::vector<const TAllele*> k1;
  std::vector<const TAllele*> k2;
  auto add = [](std::vector<const TAllele*>& seen, const TAllele* a) {
    if (std::find(seen.begin(), seen.end(), a) == seen.end()) seen.push_back(a);
  };
  for (long i = 0; i < items.count(); ++i) {
    const TPhenotype& p = *items[i];
    if (!p.alleles[0] || !p.alleles[1] || p.alleles[0]->num_loci() < 2 || p.alleles[1]->num_loci() < 2) return 1;
    add(k1, p.alleles[0]->allele(0));
    add(k2, p.alleles[0]->allele(1));
    add(k1, p.alleles[1]->allele(0));
    add(k2, p.alleles[1]->allele(1));
  }
  return (static_cast<int>(k1.size()) - 1) * (static_cast<int>(k2.size()) - 1);
}

// Likelihood-ratio statistic for Hardy-Weinberg proportions at one locus. Each record must be a
// different genotype with its count, because the observed part sums count * ln(count) per record;
// check_pheno_redundancy brings a database into that shape. A record that does not have exactly
// one locus on both chromosomes ends the test with -1000 and degrees 0.
double TPhenDB::hw_chi_stat(TAlleleDB* alleleDB, int locus, char missing, int& degrees) const {
  degrees = 0;
  for (long i = 0; i < items.count(); ++i) {
    const TPhenotype& p = *items[i];
    if (!p.alleles[0] || !p.alleles[1] || p.alleles[0]->num_loci() != 1 || p.alleles[1]->num_loci() != 1) {
      report(ERROR, my_string("TPhenDB::hw_chi_stat()"), 118);
      return -1000.0;
    }
  }
  const TLocus* lc = alleleDB && locus >= 0 && locus < alleleDB->num_loci() ? alleleDB->locus_at(locus) : nullptr;
  std::vector<double> counters;
  try {
    counters.assign(static_cast<std::size_t>(lc ? lc->num_alleles() : 0), 0.0);
  } catch (const std::bad_alloc&) {
    report(ERROR, my_string("TPhenDB::hw_chi_stat(AllDB, sel_loci,   miss_data)"), 0);
    return 0.0;
  }
  auto isMissing = [missing](const TAllele* a) { return !a || (!a->name.is_null() && a->name[0] == missing); };
  double N = 0.0;
  double H = 0.0;
  double G1 = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    const TPhenotype& p = *items[i];
    const TAllele* a = p.alleles[0]->allele(0);
    const TAllele* b = p.alleles[1]->allele(0);
    // One missing allele removes the whole record, so the number of individuals and the allele
    // counts refer to the same people.
    if (isMissing(a) || isMissing(b)) continue;
    N += p.count;
    if (a != b) H += p.count;
    G1 += p.count * std::log(p.count);
    for (const TAllele* x : {a, b}) {
      const int pos = lc ? lc->find_allele_pos_by_name(x->name) : -1;
      if (pos >= 0) counters[static_cast<std::size_t>(pos)] += p.count;
    }
  }
  int k = 0;
  double G2 = 0.0;
  for (double m : counters)
    if (m > 0.0) {
      ++k;
      G2 += m * std::log(m);
    }
  // With fewer than two alleles there is nothing to test: the statistic is 0 and degrees stays 0.
  if (k < 2) return 0.0;
  degrees = k * (k - 1) / 2;
  // Twice the log-likelihood of the observed genotype proportions minus that of the proportions
  // expected from allele frequencies. With AA, AB, BB counted 1, 2, 1 both parts are about -4.159,
  // so the statistic is 0, with 2 * 1 / 2 = 1 degree of freedom.
  return 2.0 * ((G1 - N * std::log(N)) - (H * std::log(2.0) + G2 - 2.0 * N * std::log(2.0 * N)));
}

// Similarity of the haplotype frequencies read directly from the records and those of the given
// set: 1 minus half the sum of absolute differences. Each record weighs as one individual whatever
// its count, so grouped records have to be exploded first. The set is walked through its items, so
// it must be in object form.
double TPhenDB::compute_IF_coeff(TPopHaploDB* haplotypes) {
  TPopHaploDB own;
  for (long i = 0; i < items.count(); ++i) {
    for (const auto& list : items[i]->alleles)
      if (list) own.insert(*list, 1.0);
  }
  const double n2 = 2.0 * static_cast<double>(items.count());
  // Only frequencies change here, so the index of own that find uses stays valid without a
  // reindex.
  for (long i = 0; i < own.items.count(); ++i) own.items[i]->freq /= n2;

  const long total = haplotypes ? haplotypes->items.count() : 0;
  // Marks of an earlier comparison would hide haplotypes from this one.
  for (long i = 0; i < total; ++i) haplotypes->items[i]->matched = false;
  double x = 0.0;
  long matches = 0;
  for (long i = 0; i < own.items.count(); ++i) {
    const TPopHaplotype& t = *own.items[i];
    if (TPopHaplotype* g = haplotypes ? haplotypes->find(t) : nullptr) {
      x += std::fabs(g->freq - t.freq);
      g->matched = true;
      ++matches;
    } else {
      x += t.freq;
    }
  }
  if (matches != total) {
    for (long i = 0; i < total; ++i) {
      TPopHaplotype& g = *haplotypes->items[i];
      if (g.matched) continue;
      // Haplotypes left unmarked are either absent from the records or repeats of an equal one,
      // because find returns only the first. Repeats are compared separately, and absent ones add
      // their whole frequency.
      if (const TPopHaplotype* t = own.find(g)) {
        x += std::fabs(g.freq - t->freq);
        g.matched = true;
      } else {
        x += g.freq;
      }
    }
  }
  // If the records have A 0.5 and B 0.5 and the set has A 0.7 and C 0.3, the differences are 0.2 +
  // 0.5 + 0.3 = 1.0 and the result is 0.5. Equal sets give 1, sets without a common haplotype 0.
  frequencyOverlap = 1.0 - x / 2.0;
  return frequencyOverlap;
}

// ---------------------------------------------------------------- derived records and databases

namespace {

// A fresh allele list as the restricted copies and the resample make them.
std::unique_ptr<TPopHaplotype> blank_list(const char* where) {
  // There is no return after the catch: report_out_of_memory is relied on not to come back.
  try {
    return std::make_unique<TPopHaplotype>(' ');
  } catch (const std::bad_alloc&) {
    report_out_of_memory(where);
  }
}

// Allele drawn for deviate u from a cumulative table cum[0..m] over the
// one-locus haplotypes of a set: the haplotype i with cum[i] < u <= cum[i+1].
// A deviate of 0 takes the first haplotype, one beyond the table the last
// haplotype of non-zero frequency, so no draw leaves an individual without an allele.
TAllele* draw_allele(double u, const double* cum, int m, const TPopHaploDB& set) {
  if (m <= 0) return nullptr;
  int pick = -1;
  // With the table 0, 0.2, 0.2, 1 a deviate of 0.2 picks haplotype 0 and one of 0.5 picks
  // haplotype 2. Haplotype 1, whose interval is empty, cannot be reached.
  if (u <= cum[0]) {
    pick = 0;
  } else {
    for (int i = 0; i < m; ++i)
      if (cum[i] < u && u <= cum[i + 1]) {
        pick = i;
        break;
      }
    // Rounding can leave the last table entry slightly below 1, and resample tolerates a gap of
    // 0.001, so a deviate may lie beyond the table.
    if (pick < 0)
      for (int i = m - 1; i >= 0 && pick < 0; --i)
        if (cum[i + 1] > cum[i]) pick = i;
    if (pick < 0) pick = m - 1;
  }
  const TPopHaplotype* h = set.items[pick];
  return h && h->num_loci() > 0 ? h->allele(0) : nullptr;
}

// A visible allele paired with the recessive one shows as its homozygote.
void mask_recessive(TAllele*& x, TAllele*& y, const TAllele* r) {
  // With r recessive, (r, D) and (D, r) both become (D, D), and (r, r) stays as it is. Without a
  // known recessive allele the pair is left alone.
  if (!r) return;
  if (x == r) x = y;
  if (y == r) y = x;
}

}  // namespace

// Common part of the two restricted copies: fill writes the chosen loci into fresh lists. The
// source must be another record, since the lists are replaced before the source's are read. A
// chromosome missing in the source becomes an empty list rather than a null one. The callers set
// numHeterozygousLoci themselves.
void TPhenotype::restrict_from(const TPhenotype& source, const char* where,
                               const std::function<void(TPopHaplotype&, const TPopHaplotype&)>& fill) {
  for (std::size_t c = 0; c < 2; ++c) {
    alleles[c] = blank_list(where);
    if (source.alleles[c]) fill(*alleles[c], *source.alleles[c]);
  }
  name = source.name;
  count = source.count;
  relativeFreq = source.relativeFreq;
  probability = source.probability;
  content = source.content;
  // The genotypes of the full record do not fit the restricted loci, so they go. The count is
  // cleared with them, or the next enumeration would take it as the length of its walk.
  numGenotypes = 0;
  redundant = 0;
  genotypes.Flush();
}

TPhenotype& TPhenotype::build_sub_phenotype(const std::vector<int>& mask, const TPhenotype& source) {
  restrict_from(source, "TPhenotype::build_sub_phenotype()",
                [&mask](TPopHaplotype& to, const TPopHaplotype& from) { to.build_sub_haplotype(mask, from); });
  // Unknown until the genotypes are built, whereas copy_restricted_pheno takes over the source's
  // number.
  numHeterozygousLoci = 0;
  return *this;
}

TPhenotype& TPhenotype::copy_restricted_pheno(const std::vector<int>& list, const TPhenotype& source) {
  restrict_from(source, "TPhenotype::copy_restricted_pheno()",
                [&list](TPopHaplotype& to, const TPopHaplotype& from) { to.copy_restricted_hapl(list, from); });
  numHeterozygousLoci = source.numHeterozygousLoci;
  return *this;
}

void TPhenotype::build_resam_pheno(const int& n, const int& id, const double* cum1, const int& m1, const double* cum2,
                                   const int& m2, TPopHaploDB& locus1, TPopHaploDB& locus2, long& seed,
                                   TAlleleDB* /*alleleDB*/, TAllele* recessive1, TAllele* recessive2) {
  // Makes an individual from four independent draws, two per locus, so in the population sampled
  // from the two loci are in linkage equilibrium. Recessive alleles are then masked as an observer
  // would see them. The haplotypes are numbered id and id + 1, which is why callers advance id by
  // 2.
  alleles[0] = blank_list("TPhenotype::build_resam_pheno()");
  alleles[1] = blank_list("TPhenotype::build_resam_pheno()");
  name = id;
  count = 1.0;
  relativeFreq = n != 0 ? 1.0 / n : 0.0;
  probability = 0.0;
  numGenotypes = 0;
  numHeterozygousLoci = 2;
  // The four draws are separate statements because their order fixes which deviate goes to which
  // allele. Reordering them would change the samples a given seed produces.
  TAllele* a1 = draw_allele(ran3(&seed), cum1, m1, locus1);
  TAllele* b1 = draw_allele(ran3(&seed), cum2, m2, locus2);
  TAllele* a2 = draw_allele(ran3(&seed), cum1, m1, locus1);
  TAllele* b2 = draw_allele(ran3(&seed), cum2, m2, locus2);
  mask_recessive(a1, a2, recessive1);
  mask_recessive(b1, b2, recessive2);
  alleles[0]->build_sampled_haplo(id, a1, b1);
  alleles[1]->build_sampled_haplo(id + 1, a2, b2);
  content[0] = "";
  content[1] = "";
}

TPhenDB::TPhenDB(const int& n, const TPopHaploDB& haplotypes) : items(10, 10) {
  int made = 0;
  int failures = 0;
  while (made < n) {
    long seed = 1;
    const double u1 = ran3(&seed);
    const double u2 = ran3(&seed);
    const long i1 = haplotypes.select_index(u1);
    const long i2 = haplotypes.select_index(u2);
    if (i1 >= 0 && i2 >= 0) {
      try {
        const TPopHaplotype h1 = haplotypes.haplotype_copy(i1);
        const TPopHaplotype h2 = haplotypes.haplotype_copy(i2);
        auto p = std::make_unique<TPhenotype>(&h1, &h2, made);
        if (items.Add(p.get()) == 0) throw std::bad_alloc();
        p.release();
      } catch (const std::bad_alloc&) {
        report_out_of_memory("TPhenDB::create_random_list()");
      }
      ++made;
    } else {
      report(ERROR, my_string("TPhenDB::create_random_list()"), 116);
      if (++failures > 100) break;
    }
  }
}

void TPhenDB::resample(const int& n, TPopHaploDB& locus1, TPopHaploDB& locus2, long& seed, TAlleleDB* alleleDB) {
  // The old records go before the frequencies are checked, so a failed check leaves the database
  // empty.
  items.Flush();
  const int m1 = locus1.count();
  const int m2 = locus2.count();
  auto recessiveOf = [alleleDB](const TPopHaploDB& set) -> TAllele* {
    // The first haplotype of the one-locus set tells which locus it describes. An empty set gives
    // null, and nothing is masked.
    const TPopHaplotype* h = set.count() > 0 ? set.items[0] : nullptr;
    const TAllele* a = h && h->num_loci() > 0 ? h->allele(0) : nullptr;
    return a ? recessive_allele(alleleDB, a->locus) : nullptr;
  };
  TAllele* r1 = recessiveOf(locus1);
  TAllele* r2 = recessiveOf(locus2);
  auto cumulative = [](const TPopHaploDB& set) {
    // The table has one entry more than the set and starts at 0: frequencies 0.2, 0.3 and 0.5 give
    // 0, 0.2, 0.5, 1. Entry i + 1 closes the interval of haplotype i, as draw_allele expects.
    std::vector<double> cum(static_cast<std::size_t>(set.count()) + 1, 0.0);
    for (int i = 0; i < set.count(); ++i) cum[static_cast<std::size_t>(i) + 1] = cum[static_cast<std::size_t>(i)] + set.items[i]->freq;
    return cum;
  };
  const std::vector<double> cum1 = cumulative(locus1);
  const std::vector<double> cum2 = cumulative(locus2);
  // An empty set or a total further than 0.001 from 1 stops the resampling, because the draws
  // would not follow the intended distribution.
  if (m1 == 0 || std::fabs(cum1.back() - 1.0) > 0.001 || m2 == 0 || std::fabs(cum2.back() - 1.0) > 0.001) {
    log_stream() << "     TPhenDB::resample:  summ of freqs is not 1\n";
    return;
  }
  for (int k = 0; k < n; ++k) {
    try {
      auto p = std::make_unique<TPhenotype>();
      p->build_resam_pheno(n, 2 * k, cum1.data(), m1, cum2.data(), m2, locus1, locus2, seed, alleleDB, r1, r2);
      if (items.Add(p.get()) == 0) throw std::bad_alloc();
      p.release();
    } catch (const std::bad_alloc&) {
      report_out_of_memory("TPhenotype::build_resam_pheno()");
    }
  }
}

void TPhenDB::resample(const int& /*n*/, TPopHaploDB& /*haplotypes*/, long& /*seed*/, TAlleleDB* /*alleleDB*/) {
  if (items.count() > 0) items.Flush();
}

// Rebuilds this database record by record, with restrict writing each shortened record into one
// reused scratch that is then copied into the list.
template <class Restrict>
void TPhenDB::copy_restricted(const TPhenDB& source, Restrict restrict) {
  // When source and target are the same, the flush below would destroy the records still to be
  // read, so the work is done from a copy. The nested call has two different databases and goes no
  // deeper.
  if (this == &source) {
    const TPhenDB copy(source);
    copy_restricted(copy, restrict);
    return;
  }
  items.Flush();
  TPhenotype scratch;
  for (long i = 0; i < source.items.count(); ++i) {
    restrict(scratch, *source.items[i]);
    try {
      auto p = std::make_unique<TPhenotype>(scratch);
      if (items.Add(p.get()) == 0) throw std::bad_alloc();
      p.release();
    } catch (const std::bad_alloc&) {
      report_out_of_memory("TPhenDB::create_temp_PhenDB()");
    }
  }
  lastLnLikelihood = source.lastLnLikelihood;
}

TPhenDB& TPhenDB::build_sub_PhenDB(const std::vector<int>& mask, const TPhenDB& source) {
  copy_restricted(source, [&mask](TPhenotype& to, const TPhenotype& from) { to.build_sub_phenotype(mask, from); });
  return *this;
}

TPhenDB& TPhenDB::create_temp_PhenDB(const std::vector<int>& list, const TPhenDB& source) {
  copy_restricted(source, [&list](TPhenotype& to, const TPhenotype& from) { to.copy_restricted_pheno(list, from); });
  return *this;
}

void TPhenDB::explode_base() {
  // The starting size is fixed here, so the copies appended below are not exploded in their turn.
  const long start = items.count();
  long expected = 0;
  for (long i = 0; i < start; ++i) {
    TPhenotype& p = *items[i];
    // The small addition keeps a count such as 2.99999 from being truncated to 2.
    const long m = static_cast<long>(p.count + 0.0001);
    expected += m;
    // The relative frequency is shared out and the count set to 1 before copying, so the copies
    // inherit both: count 3 with relative frequency 0.3 becomes three records of count 1 and 0.1.
    if (m > 1) p.relativeFreq /= static_cast<double>(m);
    p.count = 1.0;
    for (long k = 1; k < m; ++k) {
      auto copy = std::make_unique<TPhenotype>(p);
      if (items.Add(copy.get()) == 0) report_out_of_memory("TPhenDB::explode_base()");
      copy.release();
    }
  }
  // A record whose count truncates to 0 stays in the list but adds nothing to the expected number,
  // so it shows up here as a mismatch.
  if (items.count() != expected) report(ERROR, my_string("TPhenDB::explode_base()"), 120);
}

// Folds each later equal record into the first one, adding counts and relative frequencies: three
// equal records of counts 1, 2 and 1 leave one of count 4. Equality ignores phase. Record
// positions change, so flat phasings, which are found by record index, must be built after this.
// The pairwise comparison takes quadratic time in the number of distinct records.
void TPhenDB::check_pheno_redundancy() {
  const long n = items.count();
  for (long i = 0; i < n; ++i) items[i]->redundant = 0;
  for (long i = 0; i < n; ++i) {
    TPhenotype& r = *items[i];
    if (r.redundant) continue;
    for (long j = i + 1; j < n; ++j) {
      TPhenotype& s = *items[j];
      if (s.redundant || !(r == s)) continue;
      r.count += s.count;
      r.relativeFreq += s.relativeFreq;
      s.redundant = 1;
    }
  }
  // Merged records leave the list; the others keep their order.
  items.remove_if([](TPhenotype* p) { return p->redundant != 0; });
}

void TPhenDB::permute_alleles(const std::vector<int>& list, long& seed) {
  const int k = list.empty() ? 0 : list[0];
  if (k != 1 && k != 2) {
    report(ERROR, my_string("TPhenDB::permute_alleles()"), 118);
    if (k <= 0) return;
  }
  // Shuffles the first-locus alleles of all chromosomes among the records. This breaks any
  // association with the other loci while the pool of alleles stays the same.
  const long n = items.count();
  std::vector<TAllele*> pool;
  pool.reserve(static_cast<std::size_t>(2 * n));
  // A missing chromosome still takes a slot, so that slots 2i and 2i + 1 belong to record i when
  // the pool is written back.
  for (long i = 0; i < n; ++i)
    for (const auto& chromosome : items[i]->alleles) pool.push_back(chromosome ? chromosome->allele(0) : nullptr);
  const long size = 2 * n;
  for (long i = 0; i < size; ++i) {
    // Picks a position from i to the end, so each slot is settled once: with 10 slots, i = 4 and a
    // deviate of 0.5, j is 3 + 4 = 7.
    const long j = static_cast<long>(ran3(&seed) * static_cast<double>(size - i)) + i;
    // A deviate of 1 would point past the pool. Leaving here keeps the records as they were,
    // because nothing has been written back yet.
    if (j >= size) {
      report(ERROR, my_string("TPhenDB::permute_alleles()"), 107);
      return;
    }
    std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(j)]);
  }
  for (long i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 2; ++c) {
      TPopHaplotype* chromosome = items[i]->alleles[c].get();
      if (chromosome && chromosome->num_loci() > 0) chromosome->alleles[0] = pool[static_cast<std::size_t>(2 * i) + c];
    }
}

// ---------------------------------------------------------------- genotype-frequency report

namespace {

void fixed_right(std::ostream& os) { os.setf(std::ios::fixed | std::ios::right | std::ios::showpoint); }

}  // namespace

// Prints one genotype over two lines, the second carrying only the other haplotype under the same
// columns. P is the record's total probability and must not be 0. The ids are those assigned by
// the printing of the haplotype table, which therefore has to come first.
void TGenotype::printGenotFreqs(std::ostream& os, const int& index, const double& P) const {
  fixed_right(os);
  os << std::setw(5) << index + 1 << "\t" << std::setw(12) << std::setprecision(6) << probability / P << "\t"
     << std::setw(12) << std::setprecision(6) << probability << "\t" << std::setw(12) << first->outputId << "\t"
     << *first << "\n";
  os << std::setw(5) << ' ' << "\t" << std::setw(12) << ' ' << "\t" << std::setw(12) << ' ' << "\t" << std::setw(12)
     << second->outputId << "\t" << *second << "\n";
}

std::ostream& operator<<(std::ostream& os, const TGenotype& g) {
  fixed_right(os);
  os << std::setw(13) << std::setprecision(5) << g.probability << ' ' << *g.first << "\n";
  return os << std::setw(13) << ' ' << ' ' << *g.second << "\n";
}

void TGenotype::print_genot(std::ostream& os, const double& P) const {
  fixed_right(os);
  os << std::setw(13) << std::setprecision(5) << probability / P << ' ' << *first << "\n";
  os << std::setw(13) << ' ' << ' ' << *second << std::endl;
}

// Recomputes the genotype probabilities from the current frequencies, sorts the genotypes in place
// and prints those above the threshold. The record's probability and genotype order are changed
// for good, while the relative probabilities of the last estimation round stay.
void TPhenotype::printGenotypeFreqs(std::ostream& os, const int& index, const double& threshold, const double& F) {
  fixed_right(os);
  if (genotypes.count() == 0) {
    probability = 0.0;
    os << "\nGenotypes are undefined for this phenotype...\n";
    return;
  }
  // The fitted model's genotype frequencies under inbreeding F (0: random union).
  double P = 0.0;
  for (long i = 0; i < genotypes.count(); ++i) {
    TGenotype& g = *genotypes[i];
    const double p1 = g.first->freq;
    const double p2 = g.second->freq;
    // Inbreeding F shifts weight from heterozygotes to homozygotes. With F = 0.1, a homozygote at
    // frequency 0.5 gets 0.05 + 0.225 = 0.275, and a heterozygote at 0.5 and 0.3 gets 2 * 0.9 *
    // 0.15 = 0.27.
    g.probability = g.first == g.second ? F * p1 + (1.0 - F) * p1 * p1 : 2.0 * (1.0 - F) * p1 * p2;
    P += g.probability;
  }
  probability = P;
  const int W = static_cast<int>(name.view().size()) + 2;
  os << "\n================\n" << "Phenotype #" << std::setw(5) << index + 1 << "\n" << "================\n";
  os << std::setw(W) << "Name" << "\t" << std::setw(12) << "Abs. Freq." << "\t" << std::setw(12) << "Rel. Freq.\n";
  os << std::setw(W) << name << "\t" << std::setw(7) << static_cast<long>(count) << "\t" << std::setw(18)
     << std::setprecision(6) << P << "\n\n";
  // Most probable first: the first maximum to the front, then the rest by a heap sort.
  long best = 0;
  for (long i = 1; i < genotypes.count(); ++i)
    if (genotypes[i]->probability > genotypes[best]->probability) best = i;
  // After this swap the first genotype is no longer the pair as read, so
  // percent_correct_gametic_phase has to run before this report.
  std::swap(genotypes[0], genotypes[best]);
  // The sort counts positions from 1 and so never touches position 0, which is why the maximum had
  // to be moved there beforehand.
  MY_TIArrayAsVector<TGenotype>::heapsort(static_cast<int>(genotypes.count() - 1), genotypes.data());
  os << "List of genotypes (" << std::setw(5) << genotypes.count() << ")\n" << "-------------------------\n";
  os << std::setw(5) << "Gen. #" << "\t" << std::setw(12) << "Rel. Freq." << "\t" << std::setw(12) << "Exp. Freq."
     << "\t" << std::setw(12) << "Hapl. IDs" << "\t" << "Haplotypes\n";
  // The numbers printed are ranks in the full sorted list. If the total P is 0 the ratio is not a
  // number, the comparison fails and no line appears.
  for (long i = 0; i < genotypes.count(); ++i)
    if (genotypes[i]->probability / P > threshold) genotypes[i]->printGenotFreqs(os, static_cast<int>(i), P);
}

void TPhenotype::print_detailed_genotypes(std::ostream& os) {
  if (genotypes.count() == 0) {
    os << *this;
    return;
  }
  fixed_right(os);
  os << name << std::setw(15) << std::setprecision(3) << count << "\n";
  // Skipping genotypes of probability 0 also means that the total is positive whenever it is used
  // as divisor, provided it was computed from these same probabilities.
  for (long i = 0; i < genotypes.count(); ++i)
    if (genotypes[i]->probability > 0.0) genotypes[i]->print_genot(os, probability);
}

namespace {

// The phasings of record r when they are flat, ordered for the
// genotype-frequency report as TPhenotype::printGenotypeFreqs orders its
// genotypes, in place, with their probabilities in that order in `prob`;
// the record's probability becomes their sum.
void order_flat_block(TPhenotype& record, FlatPhasings& ph, long r, double F, std::vector<double>& prob) {
  const long n = ph.count(r);
  prob.resize(static_cast<std::size_t>(n));
  if (n == 0) {
    record.probability = 0.0;
    return;
  }
  const FlatHaplotypes& set = *ph.haplotypes;
  const auto g0 = static_cast<std::size_t>(ph.start[static_cast<std::size_t>(r)]);
  struct Entry {
    double probability;
    std::int32_t first;
    std::int32_t second;
  };
  // Each probability travels with its pair of positions, so one sort keeps the three arrays in
  // step.
  std::vector<Entry> e(static_cast<std::size_t>(n));
  double P = 0.0;
  for (std::size_t k = 0; k < e.size(); ++k) {
    Entry& x = e[k];
    x.first = ph.first[g0 + k];
    x.second = ph.second[g0 + k];
    const double p1 = set.freq[static_cast<std::size_t>(x.first)];
    const double p2 = set.freq[static_cast<std::size_t>(x.second)];
    // Same formula, and same order of input to the sort, as in the object form. A heap sort does
    // not keep ties in order, so equal output for ties depends on both.
    x.probability = x.first == x.second ? F * p1 + (1.0 - F) * p1 * p1 : 2.0 * (1.0 - F) * p1 * p2;
    P += x.probability;
  }
  record.probability = P;
  // Most probable first: the first maximum to the front, then the rest by a heap sort.
  std::size_t best = 0;
  for (std::size_t k = 1; k < e.size(); ++k)
    if (e[k].probability > e[best].probability) best = k;
  std::swap(e[0], e[best]);
  // The comparison puts the larger probability first. Position 0 is outside the range sorted, as
  // in the object form.
  heapsort_one_based(n - 1, e.data(), [](const Entry& x, const Entry& y) { return x.probability > y.probability; });
  for (std::size_t k = 0; k < e.size(); ++k) {
    ph.first[g0 + k] = e[k].first;
    ph.second[g0 + k] = e[k].second;
    prob[k] = e[k].probability;
  }
}

// The block of record r in the genotype-frequency report when the phasings
// are flat: as TPhenotype::printGenotypeFreqs, the record's entries ordered
// in place the same way; `prob` holds the block's probabilities.
void print_flat_block(std::ostream& os, TPhenotype& record, FlatPhasings& ph, long r, double threshold, double F,
                      std::vector<double>& prob) {
  // Has to come first: it sets the record's probability, fills prob and rearranges the pairs that
  // the lines below read.
  order_flat_block(record, ph, r, F, prob);
  fixed_right(os);
  const long n = ph.count(r);
  if (n == 0) {
    os << "\nGenotypes are undefined for this phenotype...\n";
    return;
  }
  const FlatHaplotypes& set = *ph.haplotypes;
  const auto g0 = static_cast<std::size_t>(ph.start[static_cast<std::size_t>(r)]);
  const double P = record.probability;
  const int W = static_cast<int>(record.name.view().size()) + 2;
  os << "\n================\n" << "Phenotype #" << std::setw(5) << r + 1 << "\n" << "================\n";
  os << std::setw(W) << "Name" << "\t" << std::setw(12) << "Abs. Freq." << "\t" << std::setw(12) << "Rel. Freq.\n";
  os << std::setw(W) << record.name << "\t" << std::setw(7) << static_cast<long>(record.count) << "\t" << std::setw(18)
     << std::setprecision(6) << P << "\n\n";
  os << "List of genotypes (" << std::setw(5) << n << ")\n" << "-------------------------\n";
  os << std::setw(5) << "Gen. #" << "\t" << std::setw(12) << "Rel. Freq." << "\t" << std::setw(12) << "Exp. Freq."
     << "\t" << std::setw(12) << "Hapl. IDs" << "\t" << "Haplotypes\n";
  fixed_right(os);
  // The genotype table of many loci has millions of cells: each line is
  // built in memory and written at once.
  const char fill = os.fill();
  TextLine line;
  std::string haplotype;
  // Writes the id, the haplotype and the line end, so it closes both the first and the second line
  // of a genotype.
  auto haplotype_cell = [&](long h) {
    line.integer(set.output_id(h), 12, fill);
    line.right("\t", 0, fill);
    haplotype.clear();
    set.append(haplotype, h);
    line.right(haplotype, 0, fill);
    line.right("\n", 0, fill);
  };
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
    const std::size_t g = g0 + k;
    // The negated comparison also skips a ratio that is not a number, as happens when the total is
    // 0.
    if (!(prob[k] / P > threshold)) continue;
    line.clear();
    line.integer(static_cast<long long>(k + 1), 5, fill);
    line.right("\t", 0, fill);
    line.fixed(prob[k] / P, 12, 6, fill);
    line.right("\t", 0, fill);
    line.fixed(prob[k], 12, 6, fill);
    line.right("\t", 0, fill);
    haplotype_cell(ph.first[g]);
    // Blank cells of the same widths as the number and the two frequencies bring the second
    // haplotype under the first.
    line.right(" ", 5, fill);
    line.right("\t", 0, fill);
    line.right(" ", 12, fill);
    line.right("\t", 0, fill);
    line.right(" ", 12, fill);
    line.right("\t", 0, fill);
    haplotype_cell(ph.second[g]);
    put_text(os, line.view());
  }
}

}  // namespace

int TPhenDB::printGenotypeFrequencies(std::ostream& os, const double& threshold) {
  os << "\n\n-------------------------------------------" << "\nMaximum-likelihood frequencies of genotypes"
     << "\n-------------------------------------------\n\n"
     << "(Haplotypes that are not listed above have a negative id)\n\n";
  // Flat phasings come without probabilities: each block makes its own, in
  // a place that serves every block.
  std::vector<double> prob;
  for (long i = 0; i < items.count(); ++i) {
    // The form is chosen for the database as a whole; in flat form the loop index i is what
    // locates a record's block.
    if (phasings && phasings->haplotypes)
      print_flat_block(os, *items[i], *phasings, i, threshold, inbreeding, prob);
    else
      items[i]->printGenotypeFreqs(os, static_cast<int>(i), threshold, inbreeding);
  }
  return count();
}

std::ostream& operator<<(std::ostream& os, const TPhenDB& db) {
  for (long i = 0; i < db.items.count(); ++i) os << *db.items[i] << "\n";
  return os;
}

void TPhenDB::print_all_genotypes(std::ostream& os) {
  os << "\n\nList of detailed genotypes" << "\n==========================\n\n";
  for (long i = 0; i < items.count(); ++i) items[i]->print_detailed_genotypes(os);
}

// Compares the most probable genotype of each record with the chromosomes as read, which are taken
// as the true phase. The result is a fraction between 0 and 1, weighted by the records' truncated
// counts. It works on genotype objects in the order of enumeration, so it must run before a report
// sorts them. A stream that is not good suppresses the text but not the statistics.
double TPhenDB::percent_correct_gametic_phase(std::ostream& os) {
  numMultiHeterozygous = 0;
  numCorrectPhase = 0;
  long correct = 0;
  long total = 0;
  for (long r = 0; r < items.count(); ++r) {
    TPhenotype& p = *items[r];
    const long n = static_cast<long>(p.count);
    if (p.genotypes.count() > 0 && p.alleles[0] && p.alleles[1]) {
      double S = 0.0;
      long best = 0;
      for (long i = 0; i < p.genotypes.count(); ++i) {
        S += p.genotypes[i]->probability;
        // Only a strictly larger probability wins, so in a tie the earliest genotype stays; when
        // that is the pair as read, the phase counts as correct.
        if (p.genotypes[i]->probability > p.genotypes[best]->probability) best = i;
      }
      const TGenotype& M = *p.genotypes[best];
      if (os.good()) {
        os.setf(std::ios::fixed);
        // The first genotype is printed as the correct one because an unfiltered enumeration
        // starts with the chromosomes as read.
        os << "Phenotype : " << r + 1 << " (freq: " << p.count << ")\n" << "\tCorrect genotype      : \t"
           << std::setprecision(5) << p.genotypes[0]->probability / S << "\t[" << *p.alleles[0] << "] & ["
           << *p.alleles[1] << "]" << "\n\tMost likely genotype  : \t" << M.probability / S << "\t[" << *M.first
           << "] & [" << *M.second << "]\t";
      }
      // Phase is ambiguous only from two heterozygous loci on, so these records are also counted
      // apart, and trivially correct ones do not inflate that count.
      const bool multi = p.count_hetero_loci() > 1;
      if (multi) numMultiHeterozygous += static_cast<int>(n);
      // Which haplotype comes first in a genotype has no meaning, so both orders are accepted.
      const bool ok = (*M.first == *p.alleles[0] && *M.second == *p.alleles[1]) ||
                      (*M.first == *p.alleles[1] && *M.second == *p.alleles[0]);
      if (ok) {
        correct += n;
        if (multi) numCorrectPhase += static_cast<int>(n);
      }
      if (os.good()) os << (ok ? "Phase OK\n" : "Bad phase\n");
    }
    // Records without genotypes or with a missing chromosome count in the total too, and so lower
    // the fraction: one correct record of count 3 and one such record of count 1 give 0.75.
    total += n;
  }
  return total > 0 ? static_cast<double>(correct) / static_cast<double>(total) : 0.0;
}
