// The allele database: loci owning their alleles, in the order in which the
// data first meet them. Everything else holds borrowed TAllele pointers, so
// two haplotypes carry the same allele at a locus exactly when they hold the
// same pointer there. Position 0 of every locus is the blank (recessive)
// allele once the samples have made their blanks.
#pragma once

#include <array>
#include <iosfwd>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/block_pool.h"
#include "core/cstring.h"

class TAllele : public PooledRecord<TAllele> {
public:
  // A few entries (one per sample or group) for each of many alleles.
  using FrequencyList = std::vector<double, SmallBlockAllocator<double>>;

  TAllele() = default;
  TAllele(const my_string& alleleName, double alleleCount, int alleleLocus);
  TAllele(my_string&& alleleName, double alleleCount, int alleleLocus);
  TAllele(const TAllele& a) { *this = a; }
  // Copies every field; each frequency array keeps the length of its source.
  TAllele& operator=(const TAllele& a);
  ~TAllele() = default;

  // Byte order of the names (sorting of allele lists).
  bool operator<(const TAllele& a) const { return name.view() < a.name.view(); }

  my_string name;
  double count = 0;
  int locus = 0;
  // Position of the allele in a full haplotype, stamped by the code that
  // builds sub-haplotypes; the database itself leaves it at -1.
  int sourcePosition = -1;
  // 1 at creation; an estimation that meets 0 refuses to compute.
  int selected = 1;
  // Per-population and per-group frequencies; empty until created. Their
  // length is their own: read size() rather than numPop / numGroup.
  FrequencyList popFreq;
  FrequencyList groupFreq;
  double expFreq = 0;
  double inbreedAcc = 0;

  // Length of the frequency arrays last created in any database.
  static int numPop;
  static int numGroup;
};

// Writes the allele's name only.
std::ostream& operator<<(std::ostream& os, const TAllele& a);

class TLocus : public PooledRecord<TLocus> {
public:
  static constexpr int NUM_STATS = 12;

  TLocus() = default;
  explicit TLocus(const my_string& locusName) : name(locusName) {}
  // Storage for `room` alleles set aside from the start.
  TLocus(my_string&& locusName, long room) : alleles{0, 5, room}, name(std::move(locusName)) {}
  TLocus(const TLocus& l) { *this = l; }
  TLocus& operator=(const TLocus& l);
  ~TLocus() = default;

  // First allele whose name begins with c / is exactly `n`; null when none.
  TAllele* find_allele_by_name(const char& c) const;
  TAllele* find_allele_by_name(const my_string& n) const;
  // The same searches giving the position, -1 when none.
  int find_allele_pos_by_name(const char& c) const {
    for (long i = 0; i < alleles.count(); ++i)
      if (alleles[i]->name[0] == c) return static_cast<int>(i);
    return -1;
  }
  int find_allele_pos_by_name(const my_string& n) const {
    const std::string_view want = n.view();
    for (long i = 0; i < alleles.count(); ++i) {
      const std::string_view have = alleles[i]->name.view();
      // Most names are one character (bases): compared without a call.
      if (have.size() == want.size() && (want.size() == 1 ? have[0] == want[0] : have == want))
        return static_cast<int>(i);
    }
    return -1;
  }
  // Position of that very record, -1 when it is not one of this locus.
  int get_allele_index(TAllele* a) const;

  // Whether the locus is worth a locus-by-locus analysis: beside the blank
  // allele at position 0 it must hold two alleles that are not missing data.
  bool is_polymorph(char missing) const;
  // More than one allele that is neither missing data nor the recessive allele.
  bool is_polymorph(char missing, const my_string& recessive) const;

  // Appends a new allele record; returns its position.
  int append_allele(const my_string& alleleName, double alleleCount, int alleleLocus);
  int append_allele(my_string&& alleleName, double alleleCount, int alleleLocus);
  // An allele named by one character.
  int append_allele(char alleleName, double alleleCount, int alleleLocus);

  int num_alleles() const { return static_cast<int>(alleles.count()); }

  MY_TIArrayAsVector<TAllele> alleles{0, 5};
  my_string name;
  int nameWidth = 1;
  std::array<double, NUM_STATS> stats{};
  // This locus's own AMOVA in a locus-by-locus analysis: components Va..Vd
  // and their total, then FIS, FST, FSC, FCT, FIT.
  double sigmaA = 0, sigmaB = 0, sigmaC = 0, sigmaD = 0, sigmaTotal = 0;
  double fis = 0, fst = 0, fsc = 0, fct = 0, fit = 0;
  // Mean within-sample heterozygosity over the samples of a structure,
  // weighted by their sizes (the outlier-locus scan).
  double hetWithin = 0;
  // Everything but the alleles: name, statistics and AMOVA values.
  void assign_values(const TLocus& l);
  // All ten at one value (-2 for a locus whose one-locus data failed).
  void set_amova_values(double v) { sigmaA = sigmaB = sigmaC = sigmaD = sigmaTotal = fis = fst = fsc = fct = fit = v; }
};

class TAlleleDB {
public:
  TAlleleDB();
  explicit TAlleleDB(const int& n);
  TAlleleDB(const TAlleleDB& db);
  // Deep copy of the loci and blanksMade; the spare allele stays.
  TAlleleDB& operator=(const TAlleleDB& db);
  ~TAlleleDB() = default;

  // The values of every locus and allele of `db` into the records of this
  // database, which stay where they are (the samples keep pointing at them);
  // false, nothing changed, when the two differ in loci or alleles.
  bool assign_values(const TAlleleDB& db);
  // Exchanges the records of the two databases without copying them.
  void swap(TAlleleDB& db) noexcept;

  // Deletes every locus with its alleles; the database stays usable.
  void destroy();
  // Lets go of every locus without deleting it, for a process about to end
  // (the records' storage goes with it); the database is empty after.
  void leave_to_exit();
  // Deletes every locus and makes room for n + 1; blanksMade stays.
  void resize(const int& n);

  // Adds the count to the allele at the locus, or appends a new allele
  // there; returns its position in the locus. An index equal to the number
  // of loci appends a locus named "Locus <index>". Any other index outside
  // the loci is refused: -1, nothing inserted. The char members match an
  // allele by the first character of its name, the others by the whole name.
  int InsertAllPos(const int& locus, const char& allele, double& count, const int& ignored);
  int InsertAllPos(const int& locus, const my_string& allele, double& count, const int& ignored);
  int InsertAllPos(const int& locus, const char& allele, double count) { return insert_at(locus, allele, count); }
  int InsertAllPos(const int& locus, const my_string& allele, double count) {
    return insert_at(locus, allele, count);
  }
  // Locus chosen by its name; a new name appends a locus of that name.
  int InsertAllPos(const my_string& locusName, const my_string& allele, double count);
  // Appends n loci as index-keyed insertions of `allele` (count 0) at each
  // next index would: "Locus <index>", the allele at position 0. The sites
  // of sequences, made in one pass.
  void append_site_loci(int n, const my_string& allele);

  // Borrowed pointers, null when the locus or the allele does not exist.
  TAllele* operator()(const int& locus, const int& allele) const;
  TAllele* operator()(const int& locus, const my_string& name) const;
  TAllele* operator()(const my_string& locusName, const int& allele) const;
  TAllele* operator()(const my_string& locusName, const my_string& name) const;

  // Gives every allele a fresh array of n zeros and sets TAllele::numPop
  // (numGroup). When memory runs short, every such array of the database is
  // released and the memory message raised; the static keeps its value.
  void create_pop_freq_vector(const int& n);
  void create_group_freq_vector(const int& n);
  void flush_pop_freq_vector();
  void reset_all_pop_freqs() { flush_pop_freq_vector(); }
  void flush_group_freq_vector();

  // Random start values of the expected frequencies, summing to 1 per locus.
  void assign_rand_exp_freq();
  void reset_exp_freq();
  // One update step of the expected frequencies under inbreeding f: for each
  // allele, new = (p0 - inbreedAcc) / f replaces p1 = popFreq[1]. Returns
  // the total absolute change, -1 for f <= 0. Alleles with fewer than two
  // population frequencies take no part.
  double update_all_freq_with_inbreeding(const double& f);

  int num_loci() const { return static_cast<int>(loci.count()); }
  // The locus at that position, null outside.
  TLocus* locus_at(int l) const { return loci[l]; }

  MY_TIArrayAsVector<TLocus> loci{10, 100};
  int blanksMade = 0;
  TAllele notFound;

private:
  // The locus an index-keyed insertion works on, appending it when the index
  // is the next one; null for any other index outside the loci.
  TLocus* locus_for_insert(int locus) {
    if (locus >= 0 && locus < num_loci()) return locus_at(locus);
    return append_locus_for_insert(locus);
  }
  // The rest of it, out of line: a locus made or an index refused.
  TLocus* append_locus_for_insert(int locus);
  // Adds the count to the matching allele of the locus, or appends a new
  // one recording `locus` as its locus; the allele's position, -1 for a
  // locus refused. Inline: every site of sequences comes here, most often
  // to an allele that is there.
  template <class Key>
  int insert_at(int locus, const Key& allele, double count) {
    return add_to_locus(locus_for_insert(locus), allele, count, locus);
  }
  // The same on locus l, `index` recorded as the new allele's locus.
  template <class Key>
  static int add_to_locus(TLocus* l, const Key& allele, double count, int index) {
    if (!l) return -1;
    const int pos = l->find_allele_pos_by_name(allele);
    if (pos >= 0) {
      l->alleles[pos]->count += count;
      return pos;
    }
    return l->append_allele(allele, count, index);
  }
  TLocus* find_locus(const my_string& locusName) const;
  TLocus* append_locus(my_string locusName);
  void create_freq_vectors(TAllele::FrequencyList TAllele::* member, int n, int& numStatic,
                           const char* where);
  void flush_freq_vectors(TAllele::FrequencyList TAllele::* member);
};

// The database as a text table: one column per locus, one row per allele
// position ("name count%|"), right-aligned. Updates every nameWidth.
std::ostream& operator<<(std::ostream& os, TAlleleDB& db);
