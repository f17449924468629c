// Flat storage of the haplotypes and phasings of an estimation on many loci:
// the haplotypes as rows of allele codes in one buffer with a hash index of
// row numbers, their numbers in parallel arrays, and the phasings of the
// records as pairs of row numbers. Millions of haplotypes then cost a few
// machine words each instead of a heap object apiece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/cstring.h"
#include "phase/flat_map.h"

class TAllele;

// Haplotypes as rows of packed allele codes: at each locus the alleles it
// may hold are numbered, and a row packs one code per locus in as few bits
// as the locus needs (a code never straddles two words), so that a
// haplotype of 20 microsatellite loci takes one machine word. Equal rows are
// found through an open-addressing table of row numbers probed linearly
// from the hash of the words, so among equal rows (only compaction makes
// them) the first is found.
class HaploStore {
public:
  using Code = std::uint32_t;
  using Word = std::uint64_t;

  HaploStore() = default;
  // Rows over the given alleles of every locus, numbered in that order.
  explicit HaploStore(std::vector<std::vector<TAllele*>> alleles);

  int loci() const { return static_cast<int>(alleles_.size()); }
  int words() const { return words_; }
  long size() const { return words_ == 0 ? 0 : static_cast<long>(rows_.size() / static_cast<std::size_t>(words_)); }

  // The code of allele a at locus l; false when the locus does not hold it.
  bool known_code(int l, const TAllele* a, Code& out) const;
  Code code_at(long i, int l) const {
    return static_cast<Code>((row(i)[word_[static_cast<std::size_t>(l)]] >> shift_[static_cast<std::size_t>(l)]) &
                             mask_[static_cast<std::size_t>(l)]);
  }
  TAllele* allele(long i, int l) const { return alleles_[static_cast<std::size_t>(l)][code_at(i, l)]; }
  // The alleles of locus l, by code.
  Code num_codes(int l) const { return static_cast<Code>(alleles_[static_cast<std::size_t>(l)].size()); }
  TAllele* locus_allele(int l, Code c) const { return alleles_[static_cast<std::size_t>(l)][c]; }
  // Where the code of locus l lies: its word, the shift and the mask.
  int code_word(int l) const { return word_[static_cast<std::size_t>(l)]; }
  int code_shift(int l) const { return shift_[static_cast<std::size_t>(l)]; }
  Word code_mask(int l) const { return mask_[static_cast<std::size_t>(l)]; }
  const Word* row_words(long i) const { return row(i); }
  // The words of the row of one code per locus.
  void pack(const Code* codes, Word* out) const;

  // The first row equal to the given words, or -1.
  long find(const Word* words) const;
  // The row equal to the given words, appended when there is none; second: appended.
  std::pair<long, bool> insert(const Word* words);
  // Room for n rows without moving them.
  void reserve(long n);
  // An index for n rows, which grows no more until they are there.
  void reserve_index(long n);
  // Frees the index, which the next search makes again: a set that is only
  // read by row number does not keep it.
  void drop_index();

  // The rows whose flag is set, in order.
  HaploStore kept_rows(const std::vector<char>& keep) const;
  // Every row cut to the loci whose mask entry is set (loci past the mask stay).
  HaploStore kept_columns(const std::vector<int>& mask) const;

  // Bytes of the rows and of their index.
  std::size_t bytes() const;

private:
  struct AlleleHash {
    std::size_t operator()(const TAllele* a) const { return reinterpret_cast<std::uintptr_t>(a); }
  };
  const Word* row(long i) const { return words_ == 0 ? nullptr : rows_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(words_); }
  std::uint32_t hash_of(const Word* words) const;
  bool equal(const Word* words, long i) const;
  void place(long i) const;
  void grow(std::size_t slots) const;
  // The index made afresh for the rows there are.
  void index_rows() const;
  static std::size_t slots_for(long n);
  // The layout of the rows without any row.
  HaploStore no_rows() const;

  std::vector<std::vector<TAllele*>> alleles_;  // per locus, by code
  std::vector<FlatMap<const TAllele*, Code, AlleleHash>> codeOf_;
  std::vector<int> word_;  // per locus: its word, shift and mask
  std::vector<int> shift_;
  std::vector<Word> mask_;
  int words_ = 0;
  std::vector<Word> rows_;
  // Per slot its row, four bytes: the index of millions of rows stays half
  // the size of the rows themselves; empty: made when searched.
  static constexpr std::uint32_t kFree = ~std::uint32_t{0};
  mutable std::vector<std::uint32_t> slots_;
};

// Key of a haplotype in the printed table: the name ranks of its alleles
// packed locus after locus into 128 bits, then its position.
struct TableKey {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  long pos = 0;
  // Shifts the 128-bit key left by b bits and adds the rank.
  void push(int b, std::uint64_t rank) {
    if (b == 0) return;
    hi = (hi << b) | (lo >> (64 - b));
    lo = (lo << b) | rank;
  }
  bool operator<(const TableKey& k) const { return hi != k.hi ? hi < k.hi : lo != k.lo ? lo < k.lo : pos < k.pos; }
};

// The order of the printed table over the rows of a store: allele names
// locus by locus, equal names sharing a rank, equal rows by row number. At
// each locus the alleles the store may hold are ranked by name, and the rank
// of a row's allele is read by its code; keys serve while the ranks of a row
// fit in 128 bits (packs()).
class RowOrder {
public:
  explicit RowOrder(const HaploStore& rows);
  bool packs() const { return packs_; }
  // Every row in table order, while the keys serve: the rows are spread by
  // the top bits of their keys into buckets in order, and each bucket is
  // sorted by its keys, which orders millions of rows with few comparisons
  // and four bytes a row.
  std::vector<std::uint32_t> sorted_rows() const;
  TableKey key(long i) const {
    TableKey k;
    k.pos = i;
    const HaploStore::Word* w = rows_.row_words(i);
    for (const Chunk& c : chunks_) {
      const auto& part = parts_[c.first + static_cast<std::size_t>((w[c.word] >> c.shift) & c.mask)];
      k.hi |= part.first;
      k.lo |= part.second;
    }
    return k;
  }

private:
  // Loci whose codes lie side by side in one word, read together: the key
  // bits of every value of their codes are in parts_ from `first` on.
  struct Chunk {
    int word = 0;
    int shift = 0;
    HaploStore::Word mask = 0;
    std::size_t first = 0;
  };
  const HaploStore& rows_;
  std::vector<Chunk> chunks_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> parts_;
  // The top `bits` bits of the key bits (all of them when fewer).
  std::uint64_t top(const TableKey& k, int bits) const {
    if (total_ <= bits) return k.lo;
    const int s = total_ - bits;  // a shift of the 128-bit key right by s
    const std::uint64_t v = s >= 64 ? k.hi >> (s - 64) : (k.lo >> s) | (k.hi << (64 - s));
    return v & ((std::uint64_t{1} << bits) - 1);
  }
  bool packs_ = true;
  int total_ = 0;  // key bits
};

// The haplotype set of an estimation in flat form: per row its frequency
// (a count while the phasings are enumerated), the fields the report and
// the bootstrap use, and the record chromosome it was first read from, which
// gives its name, separator and first bootstrap fields. The fields that
// only the bootstrap and the report need are made when first needed; the
// origins are kept per row only when the chromosomes differ in them.
struct FlatHaplotypes {
  struct Origin {
    my_string name;
    char separator = 0;
    double sd = 0.0;
    double bootstrapSum = 0.0;
  };

  HaploStore rows;
  std::vector<double> freq;
  std::vector<double> sd;  // bootstrap sum of squares, then the s.d.; empty: the origins'
  std::vector<double> bootstrapSum;  // empty: the origins'
  std::vector<char> fixedFreq;          // empty: none fixed
  std::vector<std::int32_t> outputId;  // empty: -1 each
  std::vector<std::uint32_t> origin;   // empty: origin 0 each
  std::vector<Origin> origins;

  long size() const { return rows.size(); }
  const Origin& origin_of(long i) const { return origins[origin.empty() ? 0 : origin[static_cast<std::size_t>(i)]]; }
  double sd_of(long i) const { return sd.empty() ? origin_of(i).sd : sd[static_cast<std::size_t>(i)]; }
  int output_id(long i) const { return outputId.empty() ? -1 : outputId[static_cast<std::size_t>(i)]; }
  bool fixed(long i) const { return !fixedFreq.empty() && fixedFreq[static_cast<std::size_t>(i)] != 0; }
  // The origins as given, merged into one when they are all alike.
  void set_origins(std::vector<Origin> list);
  // sd and bootstrapSum, per row, from the origins when still empty.
  void bootstrap_fields();
  // Appends a row of the given origin with the given weight, or adds the
  // weight to the equal row. Returns the row.
  long insert(const HaploStore::Word* row, std::uint32_t from, bool fixed, double weight);
  // Room for n rows without moving.
  void reserve(long n);
  // The rows whose flag is set, with their fields.
  void keep_rows(const std::vector<char>& keep) { *this = kept_rows(keep); }
  FlatHaplotypes kept_rows(const std::vector<char>& keep) const;
  // Every allele name of row i, each followed by its separator when it is not 0.
  void print(std::ostream& os, long i) const;
  // The same appended to a line.
  void append(std::string& line, long i) const;
};

// Pairs of rows, unordered, each as one key (the smaller row in the high
// half): the phasings of one record met so far.
struct RowPairHash {
  std::size_t operator()(std::uint64_t k) const { return static_cast<std::size_t>(k); }
};
using RowPairs = FlatMap<std::uint64_t, char, RowPairHash>;

// The phasings of the records of a database, record r owning the entries
// start[r] .. start[r + 1] - 1: two rows of a flat haplotype set (not owned).
// Their probabilities are kept nowhere: the estimation and the genotype
// report find them record by record.
struct FlatPhasings {
  const FlatHaplotypes* haplotypes = nullptr;
  std::vector<long> start{0};
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> second;

  long count(long r) const { return start[static_cast<std::size_t>(r) + 1] - start[static_cast<std::size_t>(r)]; }
};
