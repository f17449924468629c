// A haplotype definition: an id and the allelic content it names over all
// loci. Definitions are shared: samples, gene-copy lists and the user
// distance matrix point to the definitions of the project's haplotype list
// (Haplo_DB, input/hapldb.h). Once the allele database exists, each
// definition holds one allele record per locus, so that two definitions are
// compared allele by allele by pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"
#include "input/alldb.h"

class ProfileSettings;

// Positions that the vectors of definitions built together share: where
// they all hold the same position at a site it is kept here once, and each
// vector keeps its own bytes only for the other sites, in their order.
struct SharedPositions {
  std::vector<std::uint8_t> common;  // per site: the position all share (255: none)
  std::vector<std::int32_t> own;     // per site: -1 where shared, else the number of the vector's own byte
  std::int32_t ownCount = 0;         // sites not shared
};

// Bytes where two runs of positions differ, eight a word: the bytes of
// `differs` (byte j of word j / 8) at which own[j] != reference[j] for j < n
// become non-zero; the others keep their value.
void mark_differing_bytes(std::uint64_t* differs, const std::uint8_t* own, const std::uint8_t* reference,
                          std::size_t n);
// Whether byte j of `differs` is marked.
inline bool byte_marked(const std::uint64_t* differs, std::size_t j) {
  return ((differs[j / 8] >> (8 * (j % 8))) & 0xff) != 0;
}

// The allele records of a definition, one per locus, kept as positions in
// the loci of one allele database: a byte per locus while every position is
// below 255 (DNA and most allelic data), four bytes once a locus holds more
// alleles. A sequence of a million sites then costs a megabyte, not eight;
// sequences built together keep a byte only where they differ.
class AlleleVector {
public:
  long count() const { return count_; }
  long capacity() const { return capacity_; }
  // The record at locus l; null for a locus that got none.
  TAllele* operator[](long l) const {
    if (pointer_mode_) return pointers_[static_cast<std::size_t>(l)];
    const std::int32_t pos = wide_mode_ ? wide_[static_cast<std::size_t>(l)] : narrow_position(l);
    return pos < 0 ? nullptr : (*db_)(static_cast<int>(l), pos);
  }
  // Discards the records and reserves room for n.
  void Reallocate(int n);
  // The same, the positions of `shared` used from now on (see share): no
  // room of its own is reserved.
  void Reallocate(int n, std::shared_ptr<const SharedPositions> shared);
  // Reserves room for n records (never fewer than it holds).
  void set_capacity(long n);
  // Appends the record at `position` of locus count() of `db` (every record
  // of a vector comes from one database); a negative position is none.
  void add(TAlleleDB* db, int position) {
    if (!wide_mode_ && !pointer_mode_ && !shared_ && position >= 0 && position < kNone) {
      db_ = db;
      narrow_.push_back(static_cast<std::uint8_t>(position));
      if (++count_ > capacity_) capacity_ = count_;
      return;
    }
    add_rare(db, position);
  }
  // add(db, p) for each position in turn.
  void add_all(TAlleleDB* db, std::span<const std::int32_t> positions);
  // The same for positions below 255 given as bytes, 255 standing for none.
  void add_bytes(TAlleleDB* db, std::span<const std::uint8_t> positions);
  // Appends a record that need not be of locus count() of a database (the
  // one-locus copies of a definition): from then on the vector holds the
  // records themselves.
  void Add(TAllele* allele);
  // The very same records, locus by locus.
  bool same_records(const AlleleVector& o) const;

  // The database whose loci the vector holds positions in; null once it
  // holds records added by themselves (or none at all).
  TAlleleDB* positional_db() const { return pointer_mode_ || count_ == 0 ? nullptr : db_; }
  // The position of locus l's record in positional_db(), -1 for none.
  std::int32_t position(long l) const {
    return wide_mode_ ? wide_[static_cast<std::size_t>(l)] : narrow_position(l);
  }
  // The positions as bytes (255 for none) while every one fits in a byte
  // and none is shared; null otherwise.
  const std::uint8_t* narrow_positions() const {
    return wide_mode_ || pointer_mode_ || shared_ ? nullptr : narrow_.data();
  }

  // From now on (on an empty vector) the positions of `shared` are used,
  // added `sites` at a time with add_shared.
  void share(std::shared_ptr<const SharedPositions> shared);
  // The next `sites` loci, whose shared positions are already in place;
  // `own` holds the bytes of those among them that are not shared.
  void add_shared(TAlleleDB* db, long sites, std::span<const std::uint8_t> own);
  // The positions shared, null when there are none.
  const SharedPositions* shared_positions() const { return shared_.get(); }
  // With positions shared, the vector's own bytes (255 for none), numbered
  // as SharedPositions::own numbers the sites; null otherwise.
  const std::uint8_t* own_bytes() const { return shared_ ? narrow_.data() : nullptr; }
  // Back to a byte of its own per locus.
  void unshare();

private:
  static constexpr std::uint8_t kNone = 255;
  void add_rare(TAlleleDB* db, int position);
  std::int32_t narrow_position(long l) const {
    const std::size_t site = static_cast<std::size_t>(l);
    std::uint8_t b;
    if (!shared_) {
      b = narrow_[site];
    } else {
      const std::int32_t k = shared_->own[site];
      b = k < 0 ? shared_->common[site] : narrow_[static_cast<std::size_t>(k)];
    }
    return b == kNone ? -1 : b;
  }
  TAlleleDB* db_ = nullptr;
  std::vector<std::uint8_t> narrow_;
  std::vector<std::int32_t> wide_;  // replaces narrow_ once a position is 255 or more
  bool wide_mode_ = false;
  std::vector<TAllele*> pointers_;  // replaces both once a record is added by itself
  bool pointer_mode_ = false;
  std::shared_ptr<const SharedPositions> shared_;  // narrow_ then holds the bytes not shared
  long count_ = 0;
  long capacity_ = 0;
};

class HaploDef {
public:
  HaploDef() = default;
  HaploDef(const HaploDef& h) { *this = h; }
  // Copies id, matrix row, content and total count; the allele pointers are
  // shared with the source, never the alleles copied.
  HaploDef& operator=(const HaploDef& h);
  ~HaploDef() = default;

  // Same id (the equality of list searches).
  bool operator==(const HaploDef& h) const { return id == h.id; }

  // Validates `text` for the project's data type and stores it as content:
  // DNA, RFLP and MICROSAT keep their valid characters (a blank that is not
  // the locus separator is dropped, '#' starts a comment, a line end stops),
  // STANDARD keeps the text as it stands, FREQUENCY keeps nothing. Trailing
  // blanks go. 1 on success; 0 after the invalid-data message, or silently
  // for an empty content. The content is left unchanged on failure.
  int read_data(const my_string& text, const ProfileSettings& profile);
  // The same, taking over the storage of the text.
  int read_data(std::string&& text, const ProfileSettings& profile);
  // The same over the rest of the current line of `in` (older formats); a
  // last line without its line end counts as a line.
  int read_data(std::istream& in, const ProfileSettings& profile);

  // 1 when both hold the very same allele records, locus by locus; 0 when
  // they differ anywhere or in their number of loci. A definition without
  // allele records (FREQUENCY data, or not built yet) matches only itself.
  int hasSameAllelicContent(const HaploDef& other) const;

  // Enters the content into the database, one allele per locus, each with
  // `count`, and keeps the pointers. Separator 0: one locus per character;
  // otherwise one per non-empty piece between separators (a line end also
  // ends a piece). `flag` is passed on to the insertion, which ignores it.
  void build_haplovect(TAlleleDB* db, const char& separator, int flag, double count);

  int num_loci() const { return static_cast<int>(haplovect.count()); }

  AlleleVector haplovect;  // records of the allele database, not owned
  int matrixIndex = -1;  // row in the user distance matrix, -1 = none
  my_string id;
  my_string content;
  int totalCount = 0;  // copies summed over all samples
};

// build_haplovect(db, separator, 0, count) for every definition in turn,
// with the same alleles, positions and counts. Without a separator the loci
// are walked in blocks, every definition passing through a block before the
// next, so that a block's loci stay in the cache: long sequences are then
// entered at the speed of memory rather than of its latency.
void build_haplovects(std::span<HaploDef* const> defs, TAlleleDB* db, char separator, double count);

// Id, a tab and the content; a blank and the id when there is no content.
std::ostream& operator<<(std::ostream& os, const HaploDef& h);
