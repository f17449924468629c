/*
 * Manages haplotypes as ordered lists of allele pointers that they share but do not own, together
 * with sets of such haplotypes and their frequencies. A set can hold two forms, objects in items
 * and packed rows in flat; positions count the objects first and then the rows. Lookups go through
 * a hash index over the objects, brought up to date on demand by sync_index, so code that alters
 * alleles or their order in place has to call reindex. For a bootstrap, sums_hapl_frequencies
 * takes in one replicate per call, calc_sd then turns the sums into deviations, and print writes
 * the sorted table and numbers the haplotypes. compact strips loci without variation, which print
 * can put back from the reference haplotype.
 */
#include "phase/hpopdb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>

#include "core/random.h"
#include "core/report.h"
#include "input/alldb.h"

// ---------------------------------------------------------------- TPopHaplotype

TPopHaplotype::TPopHaplotype(const char& separator) : separator(separator) { alleles.ownsElements = false; }

// n is room reserved in the allele list, not its length: the list starts empty and the caller adds
// the alleles in locus order.
TPopHaplotype::TPopHaplotype(const char& separator, int n) : alleles(n, 50), separator(separator) {
  // Several haplotypes point at the same alleles, so the list must not delete them when it is
  // flushed or destroyed.
  alleles.ownsElements = false;
}

TPopHaplotype::TPopHaplotype(const TPopHaplotype& h) : alleles(h.num_loci(), 50), separator(h.separator) {
  alleles.ownsElements = false;
  *this = h;
}

// Copies what still holds when the alleles are about to differ from those of h. The fixed flag,
// homozygote count, linkage values and output id are left alone; operator= copies them itself,
// while the builders of partial haplotypes set the linkage values to zero.
void TPopHaplotype::copy_numbers(const TPopHaplotype& h) {
  name = h.name;
  freq = h.freq;
  separator = h.separator;
  prevFreq = h.prevFreq;
  sdOrSumSquares = h.sdOrSumSquares;
  bootstrapSum = h.bootstrapSum;
}

// Replaces the whole allele list. The pointers must come in a vector of their own, because the old
// list is given up before the first Add; where only names the caller in the out-of-memory report.
void TPopHaplotype::set_alleles(const std::vector<TAllele*>& list, const char* where) {
  alleles.Reallocate(static_cast<int>(list.size()));
  for (TAllele* a : list)
    if (alleles.Add(a) == 0) report_out_of_memory(where);
}

namespace {
// A snapshot of the allele pointers that stays valid while the list of the haplotype itself is
// rebuilt.
std::vector<TAllele*> pointers_of(const TPopHaplotype& h) {
  std::vector<TAllele*> out;
  out.reserve(static_cast<std::size_t>(h.num_loci()));
  for (int i = 0; i < h.num_loci(); ++i) out.push_back(h.allele(i));
  return out;
}
}  // namespace

// Copies all the numbers and then the alleles by the cheapest of three routes: overwriting,
// refilling the present array, or reallocating. The alleles themselves are shared with h
// afterwards, not cloned.
TPopHaplotype& TPopHaplotype::operator=(const TPopHaplotype& h) {
  if (this == &h) return *this;
  copy_numbers(h);
  fixedFreq = h.fixedFreq;
  homozygoteCount = h.homozygoteCount;
  ldValue = h.ldValue;
  ldNormalized = h.ldNormalized;
  ibdShare = h.ibdShare;
  if (num_loci() == h.num_loci()) {
    // Same length: overwrite in place (the enumeration resets its working
    // haplotypes this way at every step).
    for (int i = 0; i < h.num_loci(); ++i) alleles[i] = h.allele(i);
  } else if (alleles.capacity() > h.num_loci()) {
    // Room enough (a fresh copy): refill without a new pointer array.
    alleles.Flush();
    for (int i = 0; i < h.num_loci(); ++i) alleles.Add(h.allele(i));
  } else {
    set_alleles(pointers_of(h), "TPopHaplotype::operator=()");
  }
  matched = h.matched;
  outputId = h.outputId;
  return *this;
}

// Equality is by allele address, not by name: two different allele objects with the same name make
// unequal haplotypes, although operator< then puts neither first. hash_alleles uses the same
// addresses, so the two must change together.
bool TPopHaplotype::operator==(const TPopHaplotype& h) const {
  if (num_loci() != h.num_loci()) return false;
  for (int i = 0; i < num_loci(); ++i)
    if (allele(i) != h.allele(i)) return false;
  return true;
}

// Orders by allele names, the first differing locus deciding. A null allele counts as an empty
// name and so comes before any named one. The loop covers the loci of h, and agreement over all of
// them gives false.
bool TPopHaplotype::operator<(const TPopHaplotype& h) const {
  for (int i = 0; i < h.num_loci(); ++i) {
    const TAllele* a = allele(i);
    const TAllele* b = h.allele(i);
    const std::string_view na = a ? a->name.view() : std::string_view();
    const std::string_view nb = b ? b->name.view() : std::string_view();
    if (na != nb) return na < nb;
  }
  return false;
}

// Makes a two-locus haplotype named by its number, with its frequencies, sums and linkage values
// cleared. The fixed flag and homozygote count keep what they held before.
void TPopHaplotype::build_sampled_haplo(int id, TAllele* a, TAllele* b) {
  name = id;
  freq = prevFreq = sdOrSumSquares = bootstrapSum = ldValue = ldNormalized = 0.0;
  separator = ' ';
  set_alleles({a, b}, "TPopHaplotype::build_sampled_haplo()");
}

// Keeps the alleles whose locus has a nonzero mask entry. The mask is indexed by the locus number
// stored in the allele, not by position in source: with mask {1, 0, 1}, alleles of loci 2, 1, 0
// leave those of loci 2 and 0, in that order. Null alleles and loci outside the mask are dropped.
void TPopHaplotype::build_sub_haplotype(const std::vector<int>& mask, const TPopHaplotype& source) {
  copy_numbers(source);
  ldValue = ldNormalized = 0.0;
  std::vector<TAllele*> kept;
  for (int i = 0; i < source.num_loci(); ++i) {
    TAllele* a = source.allele(i);
    if (!a || a->locus < 0 || a->locus >= static_cast<int>(mask.size()) || mask[static_cast<std::size_t>(a->locus)] == 0)
      continue;
    // This writes to the shared allele, not to this haplotype, so the next call that keeps the
    // same allele overwrites the position.
    a->sourcePosition = i;
    kept.push_back(a);
  }
  set_alleles(kept, "TPopHaplotype::build_sub_haplotype()");
}

// Picks alleles by position, in the order given by list, whose first element is a count and whose
// later elements are positions in source. The list {2, 3, 0} takes allele 3 and then allele 0.
void TPopHaplotype::copy_restricted_hapl(const std::vector<int>& list, const TPopHaplotype& source) {
  copy_numbers(source);
  ldValue = ldNormalized = 0.0;
  std::vector<TAllele*> kept;
  // The count is capped by the entries really present: {5, 1} gives min(5, 1) = 1 and takes just
  // allele 1. An empty list gives an empty haplotype.
  const int n = list.empty() ? 0 : std::min(list[0], static_cast<int>(list.size()) - 1);
  for (int k = 1; k <= n; ++k) kept.push_back(source.allele(list[static_cast<std::size_t>(k)]));
  set_alleles(kept, "TPopHaplotype::copy_restricted_hapl()");
}

// The separator follows each allele, the last one included, and a separator of 0 writes nothing. A
// null allele leaves only its separator, so the columns still show its place.
std::ostream& operator<<(std::ostream& os, const TPopHaplotype& h) {
  for (int i = 0; i < h.num_loci(); ++i) {
    if (const TAllele* a = h.allele(i)) os << a->name;
    if (h.separator) os << h.separator;
  }
  return os;
}

// ---------------------------------------------------------------- TPopHaploDB

namespace {

// Flags of the rows whose frequency is not below threshold.
std::vector<char> rows_not_below(const FlatHaplotypes& set, double threshold) {
  std::vector<char> keep(set.freq.size());
  // Written as a negated less-than so that a row equal to the threshold stays, and a NaN frequency
  // too; assign_kept and cleanDB decide in the same way for the objects.
  for (std::size_t k = 0; k < keep.size(); ++k) keep[k] = !(set.freq[k] < threshold);
  return keep;
}

}  // namespace

// No frequency is below minus infinity, so this threshold makes assign_kept copy the whole set.
TPopHaploDB& TPopHaploDB::operator=(const TPopHaploDB& db) {
  if (this != &db) assign_kept(db, -std::numeric_limits<double>::infinity());
  return *this;
}

// Copies db while leaving out haplotypes below the threshold, so the dropped ones are never
// allocated. Objects, reference and undefined allele are cloned and belong to this set; the other
// alleles stay shared with db. Frequencies are not rescaled to sum to 1.
void TPopHaploDB::assign_kept(const TPopHaploDB& db, double threshold) {
  if (this == &db) {
    // Filtering in place is needed here, since the Flush below would destroy the source before it
    // is copied.
    cleanDB(threshold);
    return;
  }
  items.Flush();
  reindex();
  for (long i = 0; i < db.items.count(); ++i)
    if (!(db.items[i]->freq < threshold)) items.Add(new TPopHaplotype(*db.items[i]));
  // The clone still points at the alleles of the source reference; the loop below redirects those
  // that db itself owns, which would dangle once db is gone.
  reference = db.reference ? std::make_unique<TPopHaplotype>(*db.reference) : nullptr;
  undefAllele.reset();
  if (db.undefAllele) {
    // The reference of init_ref_hapl points at the source's own allele.
    undefAllele = std::make_unique<TAllele>(*db.undefAllele);
    if (reference)
      for (int i = 0; i < reference->num_loci(); ++i)
        if (reference->allele(i) == db.undefAllele.get()) reference->alleles[i] = undefAllele.get();
  }
  polymorphicLocusMask = db.polymorphicLocusMask;
  flat.reset();
  if (db.flat) {
    flat = std::make_unique<FlatHaplotypes>(db.flat->kept_rows(rows_not_below(*db.flat, threshold)));
  }
  flatStorage = db.flatStorage;
}

void TPopHaploDB::empty() {
  items.Flush();
  // The storage of the list and of its index goes too, not only the
  // haplotypes: a set of millions is not kept for its next use.
  items.Reallocate(10);
  reindex();
  // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity.
  std::vector<long>().swap(slots_);
  std::vector<std::size_t>().swap(hashes_);
  polymorphicLocusMask.clear();
  reference.reset();
  flat.reset();
  flatStorage = false;
}

// Drops both forms of the haplotypes but, unlike empty(), keeps the reference, the locus mask and
// the flatStorage setting for the next filling.
void TPopHaploDB::flush_haplotypes() {
  items.Flush();
  reindex();
  flat.reset();
}

// Gives the haplotype at a position as an independent object, whichever form it has. With 3
// objects in items, position 5 is flat row 2. A position past the objects requires flat to exist
// and to have that row.
TPopHaplotype TPopHaploDB::haplotype_copy(long i) const {
  if (i < items.count()) return *items[i];
  const long r = i - items.count();
  const auto k = static_cast<std::size_t>(r);
  const FlatHaplotypes::Origin& o = flat->origin_of(r);
  TPopHaplotype h(o.separator, flat->rows.loci());
  h.name = o.name;
  h.freq = flat->freq[k];
  h.sdOrSumSquares = flat->sd_of(r);
  // Without a per-row bootstrap array, the sum recorded with the origin of the row stands in for
  // it.
  h.bootstrapSum = flat->bootstrapSum.empty() ? o.bootstrapSum : flat->bootstrapSum[k];
  h.fixedFreq = flat->fixed(r);
  h.outputId = flat->output_id(r);
  for (int l = 0; l < flat->rows.loci(); ++l) h.alleles.Add(flat->rows.allele(r, l));
  return h;
}

void TPopHaploDB::materialize() {
  if (!flat) return;
  const long first = items.count();
  for (long r = 0; r < flat->size(); ++r) {
    auto h = std::make_unique<TPopHaplotype>(haplotype_copy(first + r));
    if (items.Add(h.get()) == 0) report_out_of_memory("TPopHaploDB::materialize()");
    h.release();
  }
  flat.reset();
}

// Mixes the number of loci and the allele addresses in order, so the same alleles at other
// positions normally hash differently. The values depend on addresses and have no meaning outside
// the running process.
std::size_t hash_alleles(const TPopHaplotype& h) {
  std::uint64_t x = 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(h.num_loci());
  for (int i = 0; i < h.num_loci(); ++i) {
    x ^= reinterpret_cast<std::uintptr_t>(h.allele(i)) + 0x9e3779b97f4a7c15ULL + (x << 6) + (x >> 2);
    x *= 0xbf58476d1ce4e5b9ULL;
  }
  return static_cast<std::size_t>(x ^ (x >> 31));
}

// Only forgets the index; the next find_position builds it again. Needed after any edit that
// sync_index cannot notice, such as changed alleles in a haplotype that stays where it is.
void TPopHaploDB::reindex() const {
  slots_.clear();
  hashes_.clear();
  indexed_ = 0;
  lastIndexed_ = nullptr;
}

namespace {

// Stores position pos of hash h in the first free slot of its probe sequence.
void place(std::vector<long>& slots, std::size_t h, long pos) {
  // Masking replaces the remainder, so the table size must be a power of two. At least one slot
  // must be free or the probe would not end; sync_index sees to both.
  const std::size_t mask = slots.size() - 1;
  std::size_t i = h & mask;
  while (slots[i] >= 0) i = (i + 1) & mask;
  slots[i] = pos;
}

}  // namespace

// Brings the index up to the present length of items by hashing just the entries added since the
// last call, so a run of inserts does not rebuild it each time. It checks the length and the last
// indexed pointer; edits elsewhere in the list go unseen and need reindex.
void TPopHaploDB::sync_index() const {
  // A list that shrank or whose last indexed entry moved was edited from outside.
  if (indexed_ > items.count() || (indexed_ > 0 && items[indexed_ - 1] != lastIndexed_)) reindex();
  const long n = items.count();
  if (indexed_ == n) return;
  // Keep the table at most half full; growing re-places every position.
  if (static_cast<std::size_t>(2 * n) > slots_.size()) {
    // Growing to at least four times n leaves room for further inserts. With 32 entries a table of
    // 64 still does; the 33rd needs 66, so the size doubles from 64 until it reaches 132 or more,
    // which is 256.
    std::size_t size = 64;
    while (size < static_cast<std::size_t>(4 * n)) size *= 2;
    // A slot of -1 is free. The stored hashes allow the old entries to be placed again without
    // reading their alleles.
    slots_.assign(size, -1);
    for (long i = 0; i < indexed_; ++i) place(slots_, hashes_[static_cast<std::size_t>(i)], i);
  }
  hashes_.resize(static_cast<std::size_t>(n));
  for (; indexed_ < n; ++indexed_) {
    const std::size_t h = hash_alleles(*items[indexed_]);
    hashes_[static_cast<std::size_t>(indexed_)] = h;
    place(slots_, h, indexed_);
  }
  lastIndexed_ = items[n - 1];
}

// Returns the lowest position of an object equal to h, or -1. check_redundancy depends on getting
// the lowest one when the set holds duplicates. Flat rows are not searched.
long TPopHaploDB::find_position(const TPopHaplotype& h) const {
  sync_index();
  if (slots_.empty()) return -1;
  const std::size_t key = hash_alleles(h);
  const std::size_t mask = slots_.size() - 1;
  long best = -1;
  // The run of used slots ends at a free one, which a table at most half full is sure to have.
  // Comparing the stored hash first spares most full comparisons of alleles.
  for (std::size_t i = key & mask; slots_[i] >= 0; i = (i + 1) & mask) {
    const long pos = slots_[i];
    if (hashes_[static_cast<std::size_t>(pos)] == key && (best < 0 || pos < best) && *items[pos] == h) best = pos;
  }
  return best;
}

TPopHaplotype* TPopHaploDB::find(const TPopHaplotype& h) const {
  const long pos = find_position(h);
  return pos < 0 ? nullptr : items[pos];
}

// Adds value to the frequency of an equal object, or appends a copy of h that starts at value; the
// frequency h carries is ignored either way. The pointer returned belongs to the set, and the new
// entry is indexed by the next lookup.
TPopHaplotype* TPopHaploDB::insert(const TPopHaplotype& h, const double& value) {
  if (TPopHaplotype* found = find(h)) {
    found->freq += value;
    return found;
  }
  auto copy = std::make_unique<TPopHaplotype>(h);
  copy->freq = value;
  if (items.Add(copy.get()) == 0) report_out_of_memory("TPopHaploDB::insert()");
  // The list owns the copy from here on; until Add has succeeded the unique_ptr is responsible for
  // it.
  return copy.release();
}

void TPopHaploDB::assign_rand_init_freq(const int& range) {
  // The weights wait in freq until their sum is known.
  double sum = 0.0;
  for (long i = 0; i < items.count(); ++i) sum += items[i]->freq = random_start_weight(items[i]->fixedFreq != 0, range);
  for (long i = 0; i < items.count(); ++i) {
    items[i]->freq /= sum;
    // Gives convergence() its baseline, so that its first call measures the change from these
    // starting values.
    items[i]->prevFreq = items[i]->freq;
  }
}

// A fixed haplotype weighs 1 and takes no random number; any other weighs 1 plus a draw scaled by
// range. Range 0 therefore makes all weights equal, and the caller divides by their sum.
double random_start_weight(bool fixed, int range) {
  long seed = 1;
  return fixed ? 1.0 : 1.0 + range * ran3(&seed);
}

// Does for plain arrays what assign_rand_init_freq does for objects. An empty fixed means that no
// haplotype is fixed; otherwise it needs n entries. Weights of 1 and 3 end as 0.25 and 0.75.
void random_start_frequencies(const std::vector<char>& fixed, std::size_t n, int range, std::vector<double>& freq) {
  freq.resize(n);
  double sum = 0.0;
  {
    // The weights of random_start_weight, drawn in one sweep of the stream.
    Ran3Draw draw;
    const double r = range;
    // Fixed entries must not consume a draw, or the later haplotypes would get other numbers than
    // random_start_weight gives them.
    if (fixed.empty())
      for (std::size_t i = 0; i < n; ++i) sum += freq[i] = 1.0 + r * draw.next();
    else
      for (std::size_t i = 0; i < n; ++i) sum += freq[i] = fixed[i] != 0 ? 1.0 : 1.0 + r * draw.next();
  }
  for (double& f : freq) f /= sum;
}

// Sums the absolute changes of the object frequencies since the previous call and compares them
// with eps. Changes from 0.25 to 0.30 and from 0.75 to 0.70 add up to 0.10. It also moves prevFreq
// forward, so a second call without new estimates sees a change of 0.
bool TPopHaploDB::convergence(const double& eps) {
  double sum = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    sum += std::fabs(items[i]->freq - items[i]->prevFreq);
    items[i]->prevFreq = items[i]->freq;
  }
  return sum < eps;
}

// Walks the cumulative frequencies until they exceed u. With frequencies 0.2, 0.3, 0.5 and u =
// 0.2, the first sum is not above u and the second, 0.5, is, giving position 1. The strict
// comparison means that a zero frequency is not chosen. The result is -1 if u reaches the total,
// which rounding can leave just under 1.
long TPopHaploDB::select_index(double u) const {
  double acc = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    acc += items[i]->freq;
    if (u < acc) return i;
  }
  if (flat)
    for (std::size_t k = 0; k < flat->freq.size(); ++k) {
      acc += flat->freq[k];
      if (u < acc) return items.count() + static_cast<long>(k);
    }
  return -1;
}

// The same walk as select_index over the objects alone, giving null where u is not reached. The
// set keeps ownership of the result.
TPopHaplotype* TPopHaploDB::select_haplotype(double u) const {
  double acc = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    acc += items[i]->freq;
    if (u < acc) return items[i];
  }
  return nullptr;
}

void TPopHaploDB::reset_freq() {
  for (long i = 0; i < items.count(); ++i) items[i]->freq = 0.0;
  if (flat) std::fill(flat->freq.begin(), flat->freq.end(), 0.0);
}

void TPopHaploDB::reset_homo_count() {
  for (long i = 0; i < items.count(); ++i) items[i]->homozygoteCount = 0;
}

namespace {

// The frequency of the flat row equal to the given alleles; false when the
// set has no such row.
bool flat_frequency(const FlatHaplotypes& f, const std::vector<TAllele*>& alleles, std::vector<HaploStore::Code>& codes,
                    double& freq) {
  // Another number of loci cannot match any row, and neither can an allele that has no code at its
  // locus, so both cases end before a row is packed.
  if (static_cast<int>(alleles.size()) != f.rows.loci()) return false;
  codes.resize(alleles.size());
  for (std::size_t l = 0; l < alleles.size(); ++l)
    if (!f.rows.known_code(static_cast<int>(l), alleles[l], codes[l])) return false;
  std::vector<HaploStore::Word> row(static_cast<std::size_t>(f.rows.words()));
  // The search works on packed words, so the alleles are first brought into the layout of this
  // set.
  f.rows.pack(codes.data(), row.data());
  const long r = f.rows.find(row.data());
  if (r < 0) return false;
  freq = f.freq[static_cast<std::size_t>(r)];
  return true;
}

}  // namespace

// Adds one bootstrap replicate: for each haplotype with a frequency above x, its frequency in the
// replicate goes into the running sum and, squared, into the sum of squares. A haplotype missing
// from the replicate adds nothing, which counts as frequency 0. Until calc_sd runs, sdOrSumSquares
// holds the sum of squares, so it must start at 0.
void TPopHaploDB::sums_hapl_frequencies(const TPopHaploDB& replicate, double x) {
  // The alleles of a haplotype of this set looked up in the replicate, of
  // either form (the haplotypes of a set are distinct).
  std::vector<TAllele*> alleles;
  std::vector<HaploStore::Code> codes;
  // One query object is refilled for each row, which avoids building a haplotype per lookup.
  TPopHaplotype query(' ', flat ? flat->rows.loci() : 0);
  auto replicate_frequency = [&](double& freq) {
    if (replicate.items.count() > 0) {
      query.alleles.Flush();
      for (TAllele* a : alleles) query.alleles.Add(a);
      if (const TPopHaplotype* found = replicate.find(query)) {
        freq = found->freq;
        return true;
      }
    }
    return replicate.flat && flat_frequency(*replicate.flat, alleles, codes, freq);
  };
  for (long i = 0; i < items.count(); ++i) {
    TPopHaplotype& h = *items[i];
    if (!(h.freq > x)) continue;
    double r = 0.0;
    if (const TPopHaplotype* found = replicate.find(h)) {
      r = found->freq;
    } else {
      alleles = pointers_of(h);
      if (!(replicate.flat && flat_frequency(*replicate.flat, alleles, codes, r))) continue;
    }
    h.bootstrapSum += r;
    h.sdOrSumSquares += r * r;
  }
  if (!flat) return;
  // The per-row sums have to exist before the loop indexes them; a set may lack them until now.
  flat->bootstrap_fields();
  for (long k = 0; k < flat->size(); ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (!(flat->freq[i] > x)) continue;
    alleles.clear();
    for (int l = 0; l < flat->rows.loci(); ++l) alleles.push_back(flat->rows.allele(k, l));
    double r = 0.0;
    if (!replicate_frequency(r)) continue;
    flat->bootstrapSum[i] += r;
    flat->sd[i] += r * r;
  }
}

namespace {

// Standard deviation from n replicates' sum and sum of squares; 0 for a
// haplotype of no frequency and for fewer than two replicates, which show no
// spread (as without a bootstrap).
double bootstrap_sd(double freq, double sumSquares, double sum, int n) {
  if (n <= 1 || !(freq > 0.0)) return 0.0;
  // Sample variance with divisor n - 1. Frequencies 0.1 and 0.3 give sum 0.4 and squares 0.10, so
  // (0.10 - 0.16 / 2) / 1 = 0.02 and a deviation of about 0.141. Rounding can push equal
  // replicates slightly below zero, hence the test before the root.
  const double var = (sumSquares - sum * sum / n) / (n - 1);
  return var > 0.0 ? std::sqrt(var) : 0.0;
}

}  // namespace

// To be called once, after the last replicate, with n the number of all replicates, including
// those in which a haplotype was absent. It overwrites the sums of squares, so a second call would
// take deviations for sums.
void TPopHaploDB::calc_sd(const int& n) {
  for (long i = 0; i < items.count(); ++i) {
    TPopHaplotype& h = *items[i];
    h.sdOrSumSquares = bootstrap_sd(h.freq, h.sdOrSumSquares, h.bootstrapSum, n);
  }
  if (flat) flat->bootstrap_fields();
  if (flat)
    for (std::size_t k = 0; k < flat->sd.size(); ++k)
      flat->sd[k] = bootstrap_sd(flat->freq[k], flat->sd[k], flat->bootstrapSum[k], n);
}

// Removes haplotypes below the threshold in place, keeping the order and the addresses of the
// others, so pointers to kept objects remain usable. The remaining frequencies are not rescaled.
void TPopHaploDB::cleanDB(double& threshold) {
  std::vector<TPopHaplotype*> kept;
  for (long i = 0; i < items.count(); ++i) {
    TPopHaplotype* h = items[i];
    if (h->freq < threshold)
      delete h;
    else
      kept.push_back(h);
  }
  // Empty the list without deleting, then put the kept ones back in order.
  const bool owns = items.ownsElements;
  // While it owned its elements, Flush would delete the kept haplotypes and delete the dropped
  // ones a second time.
  items.ownsElements = false;
  items.Flush();
  items.ownsElements = owns;
  reindex();
  for (TPopHaplotype* h : kept)
    if (items.Add(h) == 0) report_out_of_memory("TPopHaploDB::cleanDB()");
  if (flat) flat->keep_rows(rows_not_below(*flat, threshold));
}

// Chooses one representative allele per locus and marks in polymorphicLocusMask the loci that have
// more than one. A locus with a single allele supplies that allele. If no locus varies, it returns
// early and leaves the reference and mask as they were.
void TPopHaploDB::build_reference_haplotype(TAlleleDB* db, const char& missing) {
  if (!db || count() == 0) return;
  const int numLoci = db->num_loci();
  int polymorphic = 0;
  for (int j = 0; j < numLoci; ++j)
    if (db->loci[j]->num_alleles() > 1) ++polymorphic;
  if (polymorphic == 0) return;
  try {
    // The reference takes its separator from the first haplotype of the set, which is why an empty
    // set is turned away above.
    const char separator = items.count() > 0 ? items[0]->separator : flat->origin_of(0).separator;
    reference = std::make_unique<TPopHaplotype>(separator, numLoci);
    polymorphicLocusMask.assign(static_cast<std::size_t>(numLoci), 0);
  } catch (const std::bad_alloc&) {
    // Both are cleared together, so the mask and the reference are not left in disagreement.
    reference.reset();
    polymorphicLocusMask.clear();
    report_out_of_memory("TPopHaploDB::build_reference_haplotype ()");
  }
  for (int j = 0; j < numLoci; ++j) {
    const TLocus& locus = *db->loci[j];
    TAllele* a = nullptr;
    if (locus.num_alleles() > 1) {
      polymorphicLocusMask[static_cast<std::size_t>(j)] = 1;
      a = locus.alleles[0];
      // The missing-data code should not represent a locus: if the first allele name begins with
      // it, the second allele is taken.
      if (a->name[0] == missing) a = locus.alleles[1];
    } else if (locus.num_alleles() == 1) {
      a = locus.alleles[0];
    }
    // A locus without alleles adds a null, which keeps index j of the reference equal to the locus
    // number.
    reference->alleles.Add(a);
  }
}

// Cuts the haplotypes down to the loci that vary. The mask is applied by position, so the
// haplotypes must still have their full length: on shortened ones it would remove the wrong
// columns. Positions beyond the mask are kept.
void TPopHaploDB::compact(TAlleleDB* db, const char& missing) {
  build_reference_haplotype(db, missing);
  if (polymorphicLocusMask.empty()) return;
  for (long i = 0; i < items.count(); ++i) {
    TPopHaplotype& h = *items[i];
    std::vector<TAllele*> kept;
    for (int j = 0; j < h.num_loci(); ++j)
      if (j >= static_cast<int>(polymorphicLocusMask.size()) || polymorphicLocusMask[static_cast<std::size_t>(j)])
        kept.push_back(h.allele(j));
    h.alleles.Reallocate(static_cast<int>(kept.size()));
    for (TAllele* a : kept) h.alleles.Add(a);
  }
  // The objects kept their addresses while their alleles changed, which sync_index cannot detect.
  reindex();
  if (flat) flat->rows = flat->rows.kept_columns(polymorphicLocusMask);
}

namespace {

// Name order of the alleles met at each locus position: a dense rank per
// allele, equal names sharing one.
class AlleleRanks {
public:
  explicit AlleleRanks(int loci) : seen_(static_cast<std::size_t>(loci)), many_(static_cast<std::size_t>(loci)) {}

  // Records a at locus l once: a short list is searched, a long one has a
  // hash set beside it.
  void see(int l, TAllele* a) {
    std::vector<TAllele*>& v = seen_[static_cast<std::size_t>(l)];
    std::unordered_set<TAllele*>& m = many_[static_cast<std::size_t>(l)];
    // Up to 32 distinct alleles a linear search is used. The first call that finds the list full
    // copies it into the hash set, and from then on the set answers and the list keeps growing
    // with it.
    if (v.size() < kShort) {
      if (std::find(v.begin(), v.end(), a) == v.end()) v.push_back(a);
      return;
    }
    if (m.empty()) m.insert(v.begin(), v.end());
    if (m.insert(a).second) v.push_back(a);
  }

  // Ranks from the alleles seen; the bits a locus needs.
  void rank() {
    bits_.clear();
    // The sets served only see(), so recording has to be finished before ranking.
    many_.clear();
    for (std::vector<TAllele*>& v : seen_) {
      // Sorting by address lets of() find an allele by binary search; the names are ordered in a
      // separate copy.
      std::sort(v.begin(), v.end());
      std::vector<TAllele*> byName = v;
      std::stable_sort(byName.begin(), byName.end(),
                       [](const TAllele* x, const TAllele* y) { return name_of(x) < name_of(y); });
      std::vector<std::uint32_t> r(v.size());
      std::uint32_t next = 0;
      for (std::size_t k = 0; k < byName.size(); ++k) {
        // The rank rises only when the name changes: A, B, B, C get 0, 1, 1, 2. The highest rank,
        // 2, needs 2 bits, while a locus with one name has rank 0 and needs none.
        if (k > 0 && name_of(byName[k]) != name_of(byName[k - 1])) ++next;
        r[static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), byName[k]) - v.begin())] = next;
      }
      ranks_.push_back(std::move(r));
      bits_.push_back(static_cast<int>(std::bit_width(next)));
    }
  }

  // Valid only after rank(), and only for an allele that see() recorded at this locus; the search
  // does not check that it found the allele itself.
  std::uint32_t of(int l, TAllele* a) const {
    const std::vector<TAllele*>& v = seen_[static_cast<std::size_t>(l)];
    return ranks_[static_cast<std::size_t>(l)][static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), a) - v.begin())];
  }
  int bits(int l) const { return bits_[static_cast<std::size_t>(l)]; }

private:
  static std::string_view name_of(const TAllele* a) { return a ? a->name.view() : std::string_view(); }
  static constexpr std::size_t kShort = 32;
  std::vector<std::vector<TAllele*>> seen_;  // distinct alleles per locus
  std::vector<std::unordered_set<TAllele*>> many_;
  std::vector<std::vector<std::uint32_t>> ranks_;
  std::vector<int> bits_;
};

// The haplotypes of a set, of either form, by position: the objects of
// `items` first, then the flat rows.
class SetRows {
public:
  // The number of objects is taken once, so objects must not be added to or removed from the set
  // while this view is in use.
  explicit SetRows(TPopHaploDB& db) : db_(db), objects_(db.items.count()) {}
  long size() const { return db_.count(); }
  int loci(long i) const { return i < objects_ ? db_.items[i]->num_loci() : db_.flat->rows.loci(); }
  TAllele* allele(long i, int l) const { return i < objects_ ? db_.items[i]->allele(l) : db_.flat->rows.allele(i - objects_, l); }
  double freq(long i) const { return i < objects_ ? db_.items[i]->freq : db_.flat->freq[flat_at(i)]; }
  double sd(long i) const { return i < objects_ ? db_.items[i]->sdOrSumSquares : db_.flat->sd_of(i - objects_); }
  const my_string& name(long i) const { return i < objects_ ? db_.items[i]->name : origin(i).name; }
  char separator(long i) const { return i < objects_ ? db_.items[i]->separator : origin(i).separator; }
  void set_output_id(long i, int id) {
    if (i < objects_)
      db_.items[i]->outputId = id;
    else
      db_.flat->outputId[flat_at(i)] = id;
  }
  bool flat_only() const { return objects_ == 0 && db_.flat; }
  // Byte order of the allele names, locus by locus over b's loci.
  bool less(long a, long b) const {
    // Loci that a lacks compare as empty names, which lets haplotypes of different lengths be
    // ordered.
    const int na = loci(a);
    for (int l = 0; l < loci(b); ++l) {
      const std::string_view x = l < na ? name_of(allele(a, l)) : std::string_view();
      const std::string_view y = name_of(allele(b, l));
      if (x != y) return x < y;
    }
    return false;
  }
  // Every allele name, each followed by the separator when it is not 0.
  void print(std::ostream& os, long i) const {
    const char sep = separator(i);
    for (int l = 0; l < loci(i); ++l) {
      if (const TAllele* a = allele(i, l)) os << a->name;
      if (sep) os << sep;
    }
  }

private:
  static std::string_view name_of(const TAllele* a) { return a ? a->name.view() : std::string_view(); }
  std::size_t flat_at(long i) const { return static_cast<std::size_t>(i - objects_); }
  const FlatHaplotypes::Origin& origin(long i) const { return db_.flat->origin_of(i - objects_); }
  TPopHaploDB& db_;
  long objects_;
};

// The positions of the haplotypes in the order of the printed table: allele
// names locus by locus, equal ones in set order. With one number of loci
// and ranks that fit in 128 bits, the order comes from packed integer keys,
// which spares the name comparisons of a large set.
std::vector<long> table_order(const SetRows& rows) {
  const long n = rows.size();
  std::vector<long> sorted(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) sorted[static_cast<std::size_t>(i)] = i;
  const auto byNames = [&sorted, &rows] {
    std::stable_sort(sorted.begin(), sorted.end(), [&rows](long a, long b) { return rows.less(a, b); });
    return sorted;
  };
  if (n < 2) return sorted;
  const int L = rows.loci(0);
  // Ranks are kept per locus position for one common length, so a set of mixed lengths is sorted
  // by names instead.
  for (long i = 1; i < n; ++i)
    if (rows.loci(i) != L) return byNames();
  AlleleRanks ranks(L);
  {
    // Consecutive haplotypes of an enumeration share most alleles: only a
    // change is looked up.
    std::vector<TAllele*> last(static_cast<std::size_t>(L));
    // The first haplotype is recorded unconditionally: last starts out null, so a null allele
    // there would look unchanged and never get a rank.
    for (int l = 0; l < L; ++l) ranks.see(l, last[static_cast<std::size_t>(l)] = rows.allele(0, l));
    for (long i = 1; i < n; ++i)
      for (int l = 0; l < L; ++l)
        if (TAllele* a = rows.allele(i, l); a != last[static_cast<std::size_t>(l)]) ranks.see(l, last[static_cast<std::size_t>(l)] = a);
  }
  ranks.rank();
  // The widths decide whether a key can hold a whole haplotype. Loci with two names need 1 bit
  // each, so 100 of them fit, while 130 exceed 128 bits and go back to sorting by names.
  int total = 0;
  for (int l = 0; l < L; ++l) total += ranks.bits(l);
  if (total > 128) return byNames();
  std::vector<TableKey> keys(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    TableKey& k = keys[static_cast<std::size_t>(i)];
    // The key carries its position through the sort, and the sorted positions are then read back
    // as the result.
    k.pos = i;
    for (int l = 0; l < L; ++l) k.push(ranks.bits(l), ranks.of(l, rows.allele(i, l)));
  }
  std::sort(keys.begin(), keys.end());
  for (long i = 0; i < n; ++i) sorted[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i)].pos;
  return sorted;
}

// A standard deviation, or "N.A." where no bootstrap gave one.
void sd_cell(std::ostream& os, int width, bool computed, double sd) {
  if (computed)
    os << std::setw(width) << sd;
  else
    os << std::setw(width) << "N.A.";
}

}  // namespace

// Writes the table in name order and gives each haplotype an output id on the way: listed ones
// count 1, 2, 3 and the others -1, -2, -3. Listing needs a frequency strictly above the threshold,
// so one equal to it is left out here although cleanDB would keep it. With withReference set, the
// loci removed by compact are shown again.
void TPopHaploDB::print(std::ostream& os, int withReference, double threshold, bool sdComputed) {
  // The output ids are all made again; their array waits for the order,
  // whose buckets are given back by then.
  if (flat) std::vector<std::int32_t>().swap(flat->outputId);
  SetRows rows(*this);
  // The table order: of flat rows by their keys in four bytes a row, else by
  // table_order.
  std::vector<std::uint32_t> flatSorted;
  std::vector<long> sorted;
  try {
    if (rows.flat_only()) {
      const RowOrder order(flat->rows);
      if (order.packs()) flatSorted = order.sorted_rows();
    }
    // Reached with an empty flatSorted when the set has objects, when the rows cannot be packed,
    // or when there are no rows; table_order handles all three.
    if (flatSorted.empty()) sorted = table_order(rows);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TPopHaploDB::print()");
  }
  // The array must have its full size again before set_output_id writes to it by row.
  if (flat) flat->outputId.assign(static_cast<std::size_t>(flat->size()), -1);

  const std::string dashes42(42, '-');
  const std::string dashes39(39, '-');
  os << "\n" << dashes42 << "\nMaximum-likelihood haplotype frequencies :\n" << dashes42 << "\n\n";
  os << "Total number of possible haplotypes      :" << std::setw(15) << count() << "\n";
  char limit[64];
  // The # flag keeps trailing zeros, so 0.001 appears as 0.00100.
  std::snprintf(limit, sizeof limit, "%#15.3g", threshold);
  os << "Minimum frequency to reach for output    :" << limit << "\n\n";
  os << dashes39 << "\n"
     << std::setw(5) << "#" << std::setw(12) << "Haplotype" << std::setw(10) << "Freq." << std::setw(10) << "s.d."
     << "\n"
     << dashes39 << "\n\n";

  // Fixed notation and six decimals stay set on the stream after the return.
  os.setf(std::ios::fixed, std::ios::floatfield);
  os << std::setprecision(6);
  // A reference from init_ref_hapl comes without a mask, so the short form of the table is used
  // unless build_reference_haplotype has filled both.
  const bool full = withReference != 0 && !polymorphicLocusMask.empty() && reference;
  int listed = 0;
  int unlisted = 0;
  double sumAll = 0.0;
  double sumListed = 0.0;
  const std::size_t n = flatSorted.empty() ? sorted.size() : flatSorted.size();
  for (std::size_t k = 0; k < n; ++k) {
    const long h = flatSorted.empty() ? sorted[k] : static_cast<long>(flatSorted[k]);
    const double freq = rows.freq(h);
    sumAll += freq;
    if (!(freq > threshold)) {
      // Frequencies 0.5, 0.001 and 0.2 with threshold 0.01 receive the ids 1, -1 and 2.
      rows.set_output_id(h, -(++unlisted));
      continue;
    }
    rows.set_output_id(h, ++listed);
    sumListed += freq;
    if (full) {
      os << std::setw(5) << listed << std::setw(12) << rows.name(h) << "\t" << std::setw(10) << freq;
      sd_cell(os, 10, sdComputed, rows.sd(h));
      os << "\t";
      // Monomorphic loci come from the reference, the others from the haplotype in turn.
      int next = 0;
      for (int j = 0; j < reference->num_loci(); ++j) {
        const bool own = j < static_cast<int>(polymorphicLocusMask.size()) && polymorphicLocusMask[static_cast<std::size_t>(j)];
        // The haplotype holds just its varying loci, so they are taken in turn through next and
        // not by j. Mask {1, 0, 1} with haplotype A B prints A, then the reference allele of locus
        // 1, then B. A haplotype that runs out leaves the column empty.
        const TAllele* a = own ? (next < rows.loci(h) ? rows.allele(h, next) : nullptr) : reference->allele(j);
        if (own) ++next;
        if (a) os << a->name;
        if (rows.separator(h)) os << rows.separator(h);
      }
      os << "\n";
    } else {
      os << std::setw(5) << listed << std::setw(12) << rows.name(h) << std::setw(10) << freq;
      sd_cell(os, 12, sdComputed, rows.sd(h));
      os << "\t";
      rows.print(os, h);
      os << "\n";
    }
  }
  os << dashes39 << "\n\n";
  os << "Sum of all " << count() << " haplotype frequencies : " << sumAll << "\n\n";
  os << "Sum of " << listed << " listed frequencies : " << sumListed << "\n\n";
}

// ---------------------------------------------------------------- operations of the older estimation variants

double TPopHaploDB::sum_homoz_inbreeding(const double& F) const {
  double sum = 0.0;
  for (long i = 0; i < items.count(); ++i) {
    const TPopHaplotype& h = *items[i];
    // Each term is the homozygote count over F + (1 - F) * freq. A count of 2 at frequency 0.5
    // gives 4 for F = 0 and 2 / 0.75, about 2.67, for F = 0.5. Skipping zero counts also avoids 0
    // / 0 when F and the frequency are both 0.
    if (h.homozygoteCount != 0) sum += h.homozygoteCount / ((1.0 - h.freq) * F + h.freq);
  }
  return sum;
}

// Overwrites the frequency of each object with the product of the expected frequencies of its
// alleles, as if the loci were independent: 0.5 and 0.2 give 0.1. A null allele leaves the product
// unchanged, and the results are not rescaled.
void TPopHaploDB::comp_link_equil_hapl_freq() {
  for (long i = 0; i < items.count(); ++i) {
    TPopHaplotype& h = *items[i];
    double p = 1.0;
    for (int l = 0; l < h.num_loci(); ++l)
      if (const TAllele* a = h.allele(l)) p *= a->expFreq;
    h.freq = p;
  }
}

// Works in two passes, because the allele frequencies must be complete before any haplotype is
// compared with them. They are summed from the haplotype frequencies, which should therefore add
// up to 1.
int TPopHaploDB::update_lk_equil() {
  // Marginal frequency of every allele at every locus over the set.
  std::vector<std::unordered_map<const TAllele*, double>> perLocus;
  for (long i = 0; i < items.count(); ++i) {
    const TPopHaplotype& h = *items[i];
    if (static_cast<int>(perLocus.size()) < h.num_loci()) perLocus.resize(static_cast<std::size_t>(h.num_loci()));
    for (int l = 0; l < h.num_loci(); ++l) perLocus[static_cast<std::size_t>(l)][h.allele(l)] += h.freq;
  }
  for (long i = 0; i < items.count(); ++i) {
    TPopHaplotype& h = *items[i];
    double product = 1.0;
    for (int l = 0; l < h.num_loci(); ++l) product *= perLocus[static_cast<std::size_t>(l)][h.allele(l)];
    // With AB 0.4, Ab 0.1, aB 0.1 and ab 0.4, each allele has frequency 0.5, so AB gives D = 0.4 -
    // 0.25 = 0.15.
    const double D = h.freq - product;
    const double pA = h.num_loci() >= 2 ? perLocus[0][h.allele(0)] : 1.0;
    const double pB = h.num_loci() >= 2 ? perLocus[1][h.allele(1)] : 1.0;
    // The largest size D can have for its sign, given the allele frequencies of the first two
    // loci; in the example min(0.25, 0.25) = 0.25, so AB is normalized to 0.6 and Ab to -0.6. With
    // more than two loci, D still covers all of them while this bound does not.
    const double dmax = D <= 0.0 ? std::min(pA * pB, (1.0 - pA) * (1.0 - pB)) : std::min(pA * (1.0 - pB), (1.0 - pA) * pB);
    h.ldValue = D;
    // A bound near zero, as with a locus that does not vary, would blow up the quotient, so 0 is
    // stored.
    h.ldNormalized = std::fabs(dmax) > 1e-6 ? D / dmax : 0.0;
  }
  return 1;
}

// Shuffles the alleles of each locus among the objects independently of the other loci. This
// breaks the association between loci while the alleles present at a locus remain the same. Each
// haplotype needs at least *numLoci alleles; a null pointer changes nothing.
void TPopHaploDB::permute(int* numLoci) {
  const long n = items.count();
  for (int i = 0; numLoci && i < *numLoci; ++i) {
    for (long j = 1; j <= n; ++j) {
      long seed = 1;
      // A Fisher-Yates step: t falls between j - 1 and n - 1. For n = 4, j = 2 and a draw of 0.5,
      // t = 1 + floor(1.5) = 2.
      const long t = (j - 1) + static_cast<long>(ran3(&seed) * static_cast<double>(n + 1 - j));
      // A draw of exactly 1 would point past the end. Alleles may have been swapped by then, so
      // the index is dropped on this way out too.
      if (t >= n) {
        report(ERROR, my_string("TPopHaploDB::permute_alleles()"), 107);
        reindex();
        return;
      }
      TAllele*& x = items[j - 1]->alleles[i];
      TAllele*& y = items[t]->alleles[i];
      std::swap(x, y);
    }
  }
  reindex();
}

// Sums ln(k!) over the objects, using lgamma(k + 1) = ln(k!), so freq has to hold counts here and
// not proportions. Counts 3 and 2 give ln 6 + ln 2, about 2.485.
double TPopHaploDB::calc_hapl_lk_dis() const {
  double sum = 0.0;
  for (long i = 0; i < items.count(); ++i) sum += std::lgamma(std::floor(items[i]->freq) + 1.0);
  return sum;
}

void TPopHaploDB::check_redundancy() {
  // Each haplotype merges into the nearest earlier equal one, from the back:
  // the first of a class ends with f1 + (f2 + (... + fn)).
  std::unordered_map<long, std::vector<long>> classes;
  std::vector<long> firsts;
  for (long i = 0; i < items.count(); ++i) {
    const long first = find_position(*items[i]);
    if (first == i) firsts.push_back(i);
    classes[first].push_back(i);
  }
  for (long f : firsts) {
    const std::vector<long>& members = classes[f];
    // Adding from the back fixes the order of the floating-point additions, which can affect the
    // last digits. Members with 0.1, 0.2 and 0.3 give 0.3, then 0.5, then 0.6, stored in the first
    // of them.
    double acc = items[members.back()]->freq;
    for (std::size_t k = members.size() - 1; k-- > 0;) acc = items[members[k]]->freq + acc;
    items[f]->freq = acc;
  }
  std::vector<bool> keep(static_cast<std::size_t>(items.count()), false);
  for (long f : firsts) keep[static_cast<std::size_t>(f)] = true;
  long pos = 0;
  // The counter pos stands for the index of the element being tested, so the predicate has to be
  // called once per element and in list order.
  items.remove_if([&](TPopHaplotype*) { return !keep[static_cast<std::size_t>(pos++)]; });
  reindex();
}

// Splits each object whose frequency is a count n into n equal objects of frequency 1, the copies
// going to the end of the list. The set then holds duplicates, which check_redundancy would merge
// again. Only the entries present at the start are visited, so copies are not split.
void TPopHaploDB::explode_base() {
  const long start = items.count();
  for (long i = 0; i < start; ++i) {
    TPopHaplotype& h = *items[i];
    // The added 0.1 absorbs rounding, so 2.99999 counts as 3. A count further than 0.0001 from the
    // frequency is reported but still used: 2.5 warns and gives 2.
    const long n = static_cast<long>(std::floor(h.freq + 0.1));
    if (std::fabs(static_cast<double>(n) - h.freq) > 1e-4)
      report(WARNING, my_string("TPopHaploDB::explode_base()"), 106);
    if (n > 1) {
      // Set before copying, so that the copies inherit the frequency 1.
      h.freq = 1.0;
      for (long k = 1; k < n; ++k) items.Add(new TPopHaplotype(h));
    }
  }
}

// Makes a reference in which each locus points at one placeholder allele owned by the set.
// assign_kept has to redirect these pointers when the set is copied. A null n gives a reference
// without loci.
void TPopHaploDB::init_ref_hapl(const int* n) {
  const int loci = n ? *n : 0;
  try {
    undefAllele = std::make_unique<TAllele>(my_string("UNDEF"), 0.0, 0);
    reference = std::make_unique<TPopHaplotype>(' ', loci);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("TPopHaploDB::init_ref_hapl()");
  }
  for (int i = 0; i < loci; ++i) reference->alleles.Add(undefAllele.get());
}

std::ostream& operator<<(std::ostream& os, const TPopHaploDB& db) {
  for (long i = 0; i < db.items.count(); ++i) os << *db.items[i] << "  " << db.items[i]->freq << "\n";
  return os;
}

// Drops the alleles whose flag is zero, by position; positions beyond the flags are kept. If h
// belongs to a set, the index of that set does not notice the change and needs reindex.
void shrink(TPopHaplotype& h, const std::vector<int>& flags) {
  std::vector<TAllele*> kept;
  for (int i = 0; i < h.num_loci(); ++i)
    if (i >= static_cast<int>(flags.size()) || flags[static_cast<std::size_t>(i)] != 0) kept.push_back(h.allele(i));
  h.alleles.Reallocate(static_cast<int>(kept.size()));
  for (TAllele* a : kept) h.alleles.Add(a);
}
