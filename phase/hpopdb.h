// Multi-locus haplotypes as lists of shared alleles, and sets of them (the
// haplotypes an EM estimation discovers in a sample, with their frequencies,
// bootstrap spreads and the table that reports them). Alleles belong to an
// allele database; two haplotypes are equal when they hold the very same
// allele records, locus by locus. Allele names matter only for printing and
// for the order of the printed table.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"
#include "input/alldb.h"
#include "phase/haplo_store.h"

class TPopHaplotype {
public:
  // Name "UNKNOWN", no alleles, every number 0, outputId -1.
  explicit TPopHaplotype(const char& separator);
  // The same with room for n alleles.
  TPopHaplotype(const char& separator, int n);
  TPopHaplotype(const TPopHaplotype& h);
  // Copies the numbers, the name, the separator and the allele pointers.
  TPopHaplotype& operator=(const TPopHaplotype& h);
  ~TPopHaplotype() = default;

  // Same number of loci and the same allele record at every locus.
  bool operator==(const TPopHaplotype& h) const;
  // Byte order of the allele names, locus by locus over h's loci.
  bool operator<(const TPopHaplotype& h) const;

  // Haplotype `id` of two alleles a and b (resampled two-locus individuals).
  void build_sampled_haplo(int id, TAllele* a, TAllele* b);
  // The source's alleles whose locus has a non-zero mask entry, in source
  // order; each kept allele records its position in the source.
  void build_sub_haplotype(const std::vector<int>& mask, const TPopHaplotype& source);
  // The source's alleles at positions list[1] .. list[list[0]], in list order.
  void copy_restricted_hapl(const std::vector<int>& list, const TPopHaplotype& source);

  int num_loci() const { return static_cast<int>(alleles.count()); }
  // Allele at locus l; null outside the haplotype.
  TAllele* allele(int l) const { return alleles[l]; }

  my_string name = "UNKNOWN";
  double freq = 0.0;            // a count while genotypes are enumerated
  double prevFreq = 0.0;        // frequency of the previous EM iteration
  double sdOrSumSquares = 0.0;  // bootstrap sum of squares, then the s.d.
  double bootstrapSum = 0.0;
  MY_TIArrayAsVector<TAllele> alleles{10, 50};  // never owns its alleles
  char separator = 0;                           // printed after every allele (0: none)
  double ldValue = 0.0;
  double ldNormalized = 0.0;
  int fixedFreq = 0;
  double ibdShare = 0.0;
  int homozygoteCount = 0;
  bool matched = false;
  int outputId = -1;

private:
  // Shared by the copies: everything but the allele list.
  void copy_numbers(const TPopHaplotype& h);
  // The allele list becomes the given pointers.
  void set_alleles(const std::vector<TAllele*>& list, const char* where);
};

// Every allele name, each followed by the separator when it is not 0.
std::ostream& operator<<(std::ostream& os, const TPopHaplotype& h);

class TPopHaploDB {
public:
  TPopHaploDB() = default;
  TPopHaploDB(const TPopHaploDB& db) { *this = db; }
  // Copies of the source's haplotypes, reference haplotype and mask.
  TPopHaploDB& operator=(const TPopHaploDB& db);
  // The same without the haplotypes whose frequency is below threshold: a
  // copy then cleanDB(threshold), without copying what goes.
  void assign_kept(const TPopHaploDB& db, double threshold);
  ~TPopHaploDB() = default;

  // Deletes every haplotype, the mask and the reference haplotype, and
  // returns to storage by object.
  void empty();
  // Deletes every haplotype; mask and reference stay.
  void flush_haplotypes();
  // Asks the estimation to keep this set in flat form (`flat`): rows of
  // allele codes instead of haplotype objects, for the millions of
  // haplotypes of many loci. `items` then stays empty; count, the table,
  // the bootstrap sums and deviations, cleanDB, compact and reset_freq serve
  // both forms. The estimation falls back to objects where the flat form
  // cannot serve (materialize).
  void use_flat_storage() { flatStorage = true; }
  bool flat_storage() const { return flatStorage; }
  // The flat rows appended to `items` as haplotype objects.
  void materialize();
  // Position of the haplotype at which the running sum of frequencies first
  // passes u; -1 when u is not below the total.
  long select_index(double u) const;
  // A copy of the haplotype at position i, of either form.
  TPopHaplotype haplotype_copy(long i) const;
  // The first haplotype equal to h; null when there is none. A hash index
  // on the allele pointers answers in constant time; code that edits
  // `items` or the alleles of a haplotype of the set in place calls
  // reindex() afterwards.
  TPopHaplotype* find(const TPopHaplotype& h) const;
  void reindex() const;
  // Adds value to the frequency of the haplotype equal to h, or appends a
  // copy of h with that frequency. Returns the haplotype of the set.
  TPopHaplotype* insert(const TPopHaplotype& h, const double& value);
  // Random start of an EM: weights 1 + range U (1 for fixed haplotypes), normalised.
  void assign_rand_init_freq(const int& range);
  // Sum of |freq - prevFreq| below eps; prevFreq takes freq.
  bool convergence(const double& eps);
  // The haplotype at which the running sum of frequencies first passes u;
  // null when u is not below the total.
  TPopHaplotype* select_haplotype(double u) const;
  void reset_freq();
  void reset_homo_count();
  // Adds the frequency each haplotype (of frequency above x) has in a
  // bootstrap replicate to its sum and its square to its sum of squares.
  void sums_hapl_frequencies(const TPopHaploDB& replicate, double x);
  // Bootstrap standard deviations from n replicates (0 for n <= 1).
  void calc_sd(const int& n);
  // Deletes every haplotype whose frequency is below threshold.
  void cleanDB(double& threshold);
  // Mask of the loci of db with more than one allele and the reference
  // haplotype of one allele per locus; nothing without such a locus or
  // without a haplotype.
  void build_reference_haplotype(TAlleleDB* db, const char& missing);
  // The same, then every haplotype loses its alleles at monomorphic loci.
  void compact(TAlleleDB* db, const char& missing);
  // Sum over haplotypes with homozygotes of homozygoteCount / ((1 - p) F + p).
  double sum_homoz_inbreeding(const double& F) const;
  // Every frequency becomes the product of its alleles' expected frequencies.
  void comp_link_equil_hapl_freq();
  // D of every haplotype from the marginal allele frequencies of the set,
  // and D' over its first two loci. Returns 1.
  int update_lk_equil();
  // Shuffles the alleles of each of the first *numLoci loci among the haplotypes.
  void permute(int* numLoci);
  // Sum of ln(m!) over haplotypes, m the integer part of the frequency.
  double calc_hapl_lk_dis() const;
  // Equal haplotypes merged into the first of them, frequencies summed.
  void check_redundancy();
  // One haplotype of frequency 1 per unit of the (absolute) frequency.
  void explode_base();
  // Reference haplotype of *n loci, each holding one allele "UNDEF" that the set owns.
  void init_ref_hapl(const int* n);

  // The table "Maximum-likelihood haplotype frequencies": haplotypes above
  // threshold in the byte order of their allele names, numbered from 1 in
  // outputId; the others get -1, -2, ...
  // Without `sdComputed` (no bootstrap of at least two replicates) the s.d.
  // column shows "N.A.".
  void print(std::ostream& os, int withReference, double threshold, bool sdComputed);

  int count() const { return static_cast<int>(items.count() + (flat ? flat->size() : 0)); }

  MY_TIArrayAsVector<TPopHaplotype> items{10, 100};
  std::unique_ptr<FlatHaplotypes> flat;  // the rows of the flat form
  int cursor = 0;
  std::vector<int> polymorphicLocusMask;  // empty when none was built
  std::unique_ptr<TPopHaplotype> reference;
  std::unique_ptr<TAllele> undefAllele;  // the allele of init_ref_hapl

private:
  bool flatStorage = false;
  // Open-addressing table of positions in `items` (-1: empty slot), probed
  // linearly from the hash of the allele pointers; hashes_ holds the hash
  // of every indexed position. Items below indexed_ are in it, the last of
  // them being lastIndexed_.
  mutable std::vector<long> slots_;
  mutable std::vector<std::size_t> hashes_;
  mutable long indexed_ = 0;
  mutable const TPopHaplotype* lastIndexed_ = nullptr;
  void sync_index() const;
  long find_position(const TPopHaplotype& h) const;
};

// One line per haplotype: its alleles, two blanks and its frequency.
std::ostream& operator<<(std::ostream& os, const TPopHaploDB& db);

// Removes from h every allele whose flag (by position) is 0.
void shrink(TPopHaplotype& h, const std::vector<int>& flags);

// Hash of a haplotype's allele pointers, locus by locus.
std::size_t hash_alleles(const TPopHaplotype& h);

// Weight of a haplotype at a random EM start: 1 when its frequency is fixed,
// else 1 + range u, u the next deviate of the shared generator.
double random_start_weight(bool fixed, int range);
// The frequencies assign_rand_init_freq gives a set of n haplotypes whose
// fixedFreq flags are `fixed` (empty: none fixed), with the same draws, into
// freq.
void random_start_frequencies(const std::vector<char>& fixed, std::size_t n, int range, std::vector<double>& freq);
