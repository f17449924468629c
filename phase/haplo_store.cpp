/*
 * Packs haplotypes into rows of machine words, finds equal rows through a hash index, and puts
 * rows in the order of their allele names. The constructor of HaploStore fixes the bit layout;
 * rows are then packed, looked up and appended, and the index is only a derived table that can be
 * dropped and rebuilt from the rows. RowOrder turns the codes of a row into a sortable key by
 * table lookups, using that same layout. FlatHaplotypes keeps frequencies and other fields in
 * arrays parallel to the rows, where an empty array stands for a default, so each append has to
 * extend exactly the arrays in use.
 */
#include "phase/haplo_store.h"

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>
#include <string_view>

#include "input/alldb.h"

// Lays the loci out one after another and opens a new word when the next code would not fit. Loci
// of 4, 1 and 300 alleles need 2, 0 and 9 bits and get the shifts 0, 2 and 2 in one word.
HaploStore::HaploStore(std::vector<std::vector<TAllele*>> alleles) : alleles_(std::move(alleles)) {
  const std::size_t L = alleles_.size();
  codeOf_.resize(L);
  word_.resize(L);
  shift_.resize(L);
  mask_.resize(L);
  // Starting as if a word were full makes the first locus open word 0.
  int used = 64;  // bits used in the current word
  for (std::size_t l = 0; l < L; ++l) {
    const std::vector<TAllele*>& v = alleles_[l];
    for (std::size_t k = 0; k < v.size(); ++k) codeOf_[l].emplace(v[k], static_cast<Code>(k));
    // The width of the highest code, not of the count: 5 alleles have codes up to 4 and need 3
    // bits.
    const int bits = v.size() < 2 ? 0 : static_cast<int>(std::bit_width(v.size() - 1));
    // A locus of one allele takes no bits but still sits in a word, below
    // bit 64: a shift of 64 is undefined on a 64-bit word.
    if (used + bits > 64 || used == 64) {
      ++words_;
      used = 0;
    }
    word_[l] = words_ - 1;
    shift_[l] = used;
    // A width of 0 gives the mask 0, so code_at reads code 0 there. Width 64 is set apart because
    // shifting by it is undefined.
    mask_[l] = bits == 64 ? ~Word{0} : (Word{1} << bits) - 1;
    used += bits;
  }
  // All rows are then equal, yet size() can still count them, unlike in a default-constructed
  // store, where words_ is 0.
  if (words_ == 0) words_ = 1;  // no locus: one word of 0
}

bool HaploStore::known_code(int l, const TAllele* a, Code& out) const {
  if (l < 0 || l >= loci()) return false;
  const Code* c = codeOf_[static_cast<std::size_t>(l)].find(a);
  if (!c) return false;
  out = *c;
  return true;
}

// Each code must be below the allele count of its locus, since a larger one could spill into the
// bits of the next. Bits that no locus uses stay 0, which lets equal and hash_of work on whole
// words.
void HaploStore::pack(const Code* codes, Word* out) const {
  std::fill(out, out + words_, Word{0});
  for (std::size_t l = 0; l < alleles_.size(); ++l) out[word_[l]] |= static_cast<Word>(codes[l]) << shift_[l];
}

std::uint32_t HaploStore::hash_of(const Word* words) const {
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (int w = 0; w < words_; ++w) {
    x = (x ^ words[w]) * 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 31;
  }
  x *= 0x94d049bb133111ebULL;
  return static_cast<std::uint32_t>(x >> 32);
}

bool HaploStore::equal(const Word* words, long i) const { return std::equal(words, words + words_, row(i)); }

// Does not look for an equal row, so the caller must know that the row belongs in the table. The
// loop ends only at a free slot, which the load limit provides, and the mask works because the
// slot count is a power of two.
void HaploStore::place(long i) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t h = hash_of(row(i));
  std::size_t s = h & mask;
  while (slots_[s] != kFree) s = (s + 1) & mask;
  slots_[s] = static_cast<std::uint32_t>(i);
}

void HaploStore::grow(std::size_t slots) const {
  // The rows alone rebuild the index: the old one goes first, so that the
  // two never take memory together.
  std::vector<std::uint32_t>().swap(slots_);
  slots_.assign(slots, kFree);
  // Rows in order: of equal rows the first comes first on their probe sequence.
  for (long i = 0; i < size(); ++i) place(i);
}

// Slots for n rows: at most three quarters of them used, which keeps the
// probe sequences short and the index of millions of rows small.
std::size_t HaploStore::slots_for(long n) {
  // 48 rows still fit in 64 slots, as 3 * 64 equals 4 * 48; 49 rows need 128.
  std::size_t s = 64;
  while (3 * s < 4 * static_cast<std::size_t>(n)) s *= 2;
  return s;
}

void HaploStore::index_rows() const { grow(slots_for(size())); }

void HaploStore::reserve_index(long n) {
  const std::size_t s = slots_for(n);
  // Only ever enlarges the index. grow enters the rows already present, so this may be called at
  // any point.
  if (s > slots_.size()) grow(s);
}

// Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
void HaploStore::drop_index() { std::vector<std::uint32_t>().swap(slots_); }

void HaploStore::reserve(long n) {
  rows_.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(words_));
}

// Although const, the first search after drop_index builds the index, so two threads must not make
// that search on one store together.
long HaploStore::find(const Word* words) const {
  if (size() == 0) return -1;
  if (slots_.empty()) index_rows();
  const std::uint32_t h = hash_of(words);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask; slots_[s] != kFree; s = (s + 1) & mask)
    if (equal(words, slots_[s])) return slots_[s];
  return -1;
}

// words must not point into this store's own rows, because the append may move them.
std::pair<long, bool> HaploStore::insert(const Word* words) {
  const long found = find(words);
  if (found >= 0) return {found, false};
  // Has to come before the append: grow enters the rows present, and place(i) then adds the new
  // one once. An index still empty also passes this test and gets its first 64 slots.
  if (4 * static_cast<std::size_t>(size() + 1) > 3 * slots_.size()) grow(slots_for(size() + 1));
  const long i = size();
  rows_.insert(rows_.end(), words, words + words_);
  place(i);
  return {i, true};
}

HaploStore HaploStore::no_rows() const {
  HaploStore s;
  s.alleles_ = alleles_;
  s.codeOf_ = codeOf_;
  s.word_ = word_;
  s.shift_ = shift_;
  s.mask_ = mask_;
  s.words_ = words_;
  return s;
}

// keep needs one flag per row. The layout is unchanged, so the words are copied as they are; the
// rows get new numbers and the index is left for the next search.
HaploStore HaploStore::kept_rows(const std::vector<char>& keep) const {
  HaploStore s = no_rows();
  for (long i = 0; i < size(); ++i)
    if (keep[static_cast<std::size_t>(i)]) {
      s.rows_.insert(s.rows_.end(), row(i), row(i) + words_);
    }
  s.rows_.shrink_to_fit();
  return s;
}

// Shifts differ once loci are gone, so every row is unpacked and packed again. Rows that become
// equal are not merged, which keeps each row number the same as in this store.
HaploStore HaploStore::kept_columns(const std::vector<int>& mask) const {
  std::vector<int> columns;
  std::vector<std::vector<TAllele*>> alleles;
  for (int l = 0; l < loci(); ++l)
    if (l >= static_cast<int>(mask.size()) || mask[static_cast<std::size_t>(l)] != 0) {
      columns.push_back(l);
      alleles.push_back(alleles_[static_cast<std::size_t>(l)]);
    }
  HaploStore s(std::move(alleles));
  s.rows_.reserve(static_cast<std::size_t>(size()) * static_cast<std::size_t>(s.words_));
  std::vector<Code> codes(columns.size());
  std::vector<Word> packed(static_cast<std::size_t>(s.words_));
  for (long i = 0; i < size(); ++i) {
    // The code carries over unchanged because the kept locus brings its whole allele list in the
    // same order.
    for (std::size_t k = 0; k < columns.size(); ++k) codes[k] = code_at(i, columns[k]);
    s.pack(codes.data(), packed.data());
    s.rows_.insert(s.rows_.end(), packed.begin(), packed.end());
  }
  return s;
}

std::size_t HaploStore::bytes() const {
  return rows_.capacity() * sizeof(Word) + slots_.capacity() * sizeof(std::uint32_t);
}

// Ranks the names at each locus, gives each locus its place in the key, and tabulates the key bits
// for groups of neighbouring codes. The store is held by reference, so it must outlive this
// object.
RowOrder::RowOrder(const HaploStore& rows) : rows_(rows) {
  const int L = rows.loci();
  std::vector<std::vector<std::uint32_t>> rankOf(static_cast<std::size_t>(L));
  std::vector<int> bits(static_cast<std::size_t>(L));
  int total = 0;
  for (int l = 0; l < L; ++l) {
    std::vector<std::pair<std::string_view, std::uint32_t>> byName;
    for (HaploStore::Code c = 0; c < rows.num_codes(l); ++c) {
      const TAllele* a = rows.locus_allele(l, c);
      // A locus entry without an allele counts as an empty name and so ranks first.
      byName.emplace_back(a ? a->name.view() : std::string_view(), c);
    }
    std::sort(byName.begin(), byName.end());
    std::vector<std::uint32_t>& r = rankOf[static_cast<std::size_t>(l)];
    r.assign(byName.size(), 0);
    std::uint32_t next = 0;
    for (std::size_t k = 0; k < byName.size(); ++k) {
      // The rank rises only when the name changes: A, B, B, C get 0, 1, 1, 2, which takes 2 bits.
      // A single name takes none.
      if (k > 0 && byName[k].first != byName[k - 1].first) ++next;
      r[byName[k].second] = next;
    }
    bits[static_cast<std::size_t>(l)] = static_cast<int>(std::bit_width(next));
    total += bits[static_cast<std::size_t>(l)];
  }
  packs_ = total <= 128;
  total_ = total;
  // No tables exist from here on and key() would yield only the row number, so callers have to ask
  // packs() first.
  if (!packs_) return;
  // The first locus takes the highest bits of the key: the offset of a
  // locus is the rank bits of the loci after it.
  std::vector<int> offset(static_cast<std::size_t>(L));
  // Rank widths of 2, 0 and 3 bits give the offsets 3, 3 and 0.
  for (int l = L - 1, below = 0; l >= 0; --l) {
    offset[static_cast<std::size_t>(l)] = below;
    below += bits[static_cast<std::size_t>(l)];
  }
  auto place = [](std::pair<std::uint64_t, std::uint64_t>& p, std::uint64_t rank, int at) {
    // A rank may straddle the two halves: rank 5 at bit 62 leaves its low two bits in second and
    // puts its top bit into bit 0 of first. At offset 0 nothing crosses, and the shift by 64 would
    // be undefined.
    if (at < 64) {
      p.second |= rank << at;
      if (at > 0) p.first |= rank >> (64 - at);
    } else {
      p.first |= rank << (at - 64);
    }
  };
  // Chunks of code bits of at most 10 bits, one table entry per value.
  constexpr int kChunkBits = 10;
  for (int l = 0; l < L;) {
    const int word = rows.code_word(l);
    const int shift = rows.code_shift(l);
    int end = l + 1;
    // The bits from the start of the chunk to the end of locus e - 1. With code widths 4, 3 and 4,
    // two loci make 7 bits and a third would make 11, so the chunk closes after two and gets 128
    // entries.
    auto width = [&](int e) { return rows.code_shift(e - 1) + std::bit_width(rows.code_mask(e - 1)) - shift; };
    while (end < L && rows.code_word(end) == word && width(end + 1) <= kChunkBits) ++end;
    Chunk c;
    c.word = word;
    const int w = width(end);
    c.shift = shift;
    c.mask = w >= 64 ? ~HaploStore::Word{0} : (HaploStore::Word{1} << w) - 1;
    c.first = parts_.size();
    // Only a chunk of one locus can be wider than the limit, since the loop above adds none beyond
    // it; 0 marks that case.
    const std::size_t values = w > kChunkBits ? 0 : std::size_t{1} << w;
    if (values == 0) {
      // One locus of more than 1024 alleles: its codes index its ranks.
      c.mask = rows.code_mask(l);
      parts_.resize(parts_.size() + rankOf[static_cast<std::size_t>(l)].size());
      for (std::size_t v = 0; v < rankOf[static_cast<std::size_t>(l)].size(); ++v)
        place(parts_[c.first + v], rankOf[static_cast<std::size_t>(l)][v], offset[static_cast<std::size_t>(l)]);
    } else {
      parts_.resize(parts_.size() + values);
      for (std::size_t v = 0; v < values; ++v)
        for (int m = l; m < end; ++m) {
          const auto code = static_cast<std::size_t>((v >> (rows.code_shift(m) - shift)) & rows.code_mask(m));
          const std::vector<std::uint32_t>& r = rankOf[static_cast<std::size_t>(m)];
          // Some bit patterns belong to no allele: 5 alleles in 3 bits leave 5, 6 and 7 unused. No
          // row holds them, and the test keeps them from reading past the ranks.
          if (code < r.size()) place(parts_[c.first + v], r[code], offset[static_cast<std::size_t>(m)]);
        }
    }
    chunks_.push_back(c);
    l = end;
  }
}

std::vector<std::uint32_t> RowOrder::sorted_rows() const {
  const auto n = static_cast<std::size_t>(rows_.size());
  // At most 20 bits, about a million buckets; a shorter key is spread by all its bits and then
  // each bucket holds equal keys only.
  const int topBits = std::min(total_, 20);
  // Counts per bucket, then where each bucket begins; placing the rows moves
  // each entry to where its bucket ends, so that bucket b then holds
  // sorted[end[b - 1]] .. sorted[end[b] - 1] (from 0 for the first).
  std::vector<std::uint32_t> end((std::size_t{1} << topBits) + 1, 0);
  // Counting one place higher makes the sums below give where each bucket begins. Buckets of 2 and
  // 3 rows give 0, 2, 5, and placing the rows turns this into 2, 5, 5.
  for (std::size_t i = 0; i < n; ++i) ++end[top(key(static_cast<long>(i)), topBits) + 1];
  for (std::size_t b = 1; b < end.size(); ++b) end[b] += end[b - 1];
  std::vector<std::uint32_t> sorted(n);
  for (std::size_t i = 0; i < n; ++i)
    sorted[end[top(key(static_cast<long>(i)), topBits)]++] = static_cast<std::uint32_t>(i);
  std::vector<TableKey> keys;
  for (std::size_t b = 0; b + 1 < end.size(); ++b) {
    const std::uint32_t first = b == 0 ? 0 : end[b - 1];
    if (end[b] - first < 2) continue;
    keys.clear();
    // Each key carries its row number, which breaks ties between equal rows and is read back after
    // the sort.
    for (std::uint32_t k = first; k < end[b]; ++k) keys.push_back(key(sorted[k]));
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < keys.size(); ++k) sorted[first + k] = static_cast<std::uint32_t>(keys[k].pos);
  }
  return sorted;
}

// A new row extends each array in use by one entry, so that all stay aligned with the rows.
// Origins should be set before the first row, as their number decides whether origin is kept.
long FlatHaplotypes::insert(const HaploStore::Word* row, std::uint32_t from, bool fixed, double weight) {
  const auto [i, added] = rows.insert(row);
  if (!added) {
    // Only the weight is added: the origin and the fixed flag of the first sighting stay, whatever
    // this call passes.
    freq[static_cast<std::size_t>(i)] += weight;
    return i;
  }
  freq.push_back(weight);
  if (fixed && fixedFreq.empty()) {
    // The first fixed row: the rows before it get their flags.
    fixedFreq.reserve(freq.capacity());
    fixedFreq.resize(static_cast<std::size_t>(i), 0);
  }
  if (fixed || !fixedFreq.empty()) fixedFreq.push_back(fixed ? 1 : 0);
  if (origins.size() > 1) origin.push_back(from);
  if (!sd.empty()) {
    sd.push_back(origins[from].sd);
    bootstrapSum.push_back(origins[from].bootstrapSum);
  }
  if (!outputId.empty()) outputId.push_back(-1);
  return i;
}

void FlatHaplotypes::reserve(long n) {
  rows.reserve(n);
  const auto m = static_cast<std::size_t>(n);
  freq.reserve(m);
  if (origins.size() > 1) origin.reserve(m);
}

void FlatHaplotypes::set_origins(std::vector<Origin> list) {
  const auto alike = [](const Origin& a, const Origin& b) {
    return a.name.view() == b.name.view() && a.separator == b.separator && a.sd == b.sd &&
           a.bootstrapSum == b.bootstrapSum;
  };
  bool one = true;
  for (const Origin& o : list) one = one && alike(o, list.front());
  // With one origin left, insert stores no origin per row and origin_of falls back to entry 0.
  if (one && !list.empty()) list.resize(1);
  origins = std::move(list);
}

void FlatHaplotypes::bootstrap_fields() {
  // A filled sd means both arrays were made before, so a repeated call does not overwrite
  // bootstrap results.
  if (!sd.empty() || size() == 0) return;
  sd.resize(static_cast<std::size_t>(size()));
  bootstrapSum.resize(sd.size());
  for (long i = 0; i < size(); ++i) {
    sd[static_cast<std::size_t>(i)] = origin_of(i).sd;
    bootstrapSum[static_cast<std::size_t>(i)] = origin_of(i).bootstrapSum;
  }
}

namespace {

// An empty array gives an empty result, so its meaning as a default survives the filtering.
template <class T>
std::vector<T> kept_entries(const std::vector<T>& v, const std::vector<char>& keep) {
  std::vector<T> out;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (keep[i]) out.push_back(v[i]);
  return out;
}

}  // namespace

FlatHaplotypes FlatHaplotypes::kept_rows(const std::vector<char>& keep) const {
  FlatHaplotypes k;
  k.rows = rows.kept_rows(keep);
  k.freq = kept_entries(freq, keep);
  k.sd = kept_entries(sd, keep);
  k.bootstrapSum = kept_entries(bootstrapSum, keep);
  k.fixedFreq = kept_entries(fixedFreq, keep);
  k.outputId = kept_entries(outputId, keep);
  k.origin = kept_entries(origin, keep);
  // Copied whole, because the kept origin entries still index into the full list.
  k.origins = origins;
  return k;
}

void FlatHaplotypes::print(std::ostream& os, long i) const {
  // One write for the row: the report shows thousands of rows.
  std::string line;
  append(line, i);
  os << line;
}

void FlatHaplotypes::append(std::string& line, long i) const {
  const char separator = origin_of(i).separator;
  for (int l = 0; l < rows.loci(); ++l) {
    // A missing allele adds no name, but its separator is still written, so the columns stay in
    // step.
    if (const TAllele* a = rows.allele(i, l)) line += a->name.str();
    if (separator) line += separator;
  }
}
