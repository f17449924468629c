#include "phase/haplo_store.h"

#include <algorithm>
#include <bit>
#include <ostream>

#include "input/alldb.h"

HaploStore::HaploStore(std::vector<std::vector<TAllele*>> alleles) : alleles_(std::move(alleles)) {
  const std::size_t L = alleles_.size();
  codeOf_.resize(L);
  word_.resize(L);
  shift_.resize(L);
  mask_.resize(L);
  int used = 64;  // bits used in the current word
  for (std::size_t l = 0; l < L; ++l) {
    const std::vector<TAllele*>& v = alleles_[l];
    for (std::size_t k = 0; k < v.size(); ++k) codeOf_[l].emplace(v[k], static_cast<Code>(k));
    const int bits = v.size() < 2 ? 0 : static_cast<int>(std::bit_width(v.size() - 1));
    if (used + bits > 64) {
      ++words_;
      used = 0;
    }
    word_[l] = words_ - 1;
    shift_[l] = used;
    mask_[l] = bits == 64 ? ~Word{0} : (Word{1} << bits) - 1;
    used += bits;
  }
  if (words_ == 0) words_ = 1;  // no locus of several alleles: one word of 0
  for (int& w : word_) w = std::max(w, 0);
}

bool HaploStore::known_code(int l, const TAllele* a, Code& out) const {
  if (l < 0 || l >= loci()) return false;
  const Code* c = codeOf_[static_cast<std::size_t>(l)].find(a);
  if (!c) return false;
  out = *c;
  return true;
}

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

void HaploStore::place(long i) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hashes_[static_cast<std::size_t>(i)] & mask;
  while (slots_[s] >= 0) s = (s + 1) & mask;
  slots_[s] = static_cast<std::int32_t>(i);
}

void HaploStore::grow(std::size_t slots) {
  slots_.assign(slots, -1);
  // Rows in order: of equal rows the first comes first on their probe sequence.
  for (long i = 0; i < size(); ++i) place(i);
}

void HaploStore::index_rows() {
  std::size_t s = 64;
  while (s < 2 * static_cast<std::size_t>(size())) s *= 2;
  grow(s);
}

void HaploStore::reserve_index(long n) {
  std::size_t s = 64;
  while (s < 2 * static_cast<std::size_t>(n)) s *= 2;
  if (s > slots_.size()) grow(s);
}

void HaploStore::reserve(long n) {
  rows_.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(words_));
  hashes_.reserve(static_cast<std::size_t>(n));
}

long HaploStore::find(const Word* words) const {
  if (slots_.empty()) return -1;
  const std::uint32_t h = hash_of(words);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask; slots_[s] >= 0; s = (s + 1) & mask) {
    const long i = slots_[s];
    if (hashes_[static_cast<std::size_t>(i)] == h && equal(words, i)) return i;
  }
  return -1;
}

std::pair<long, bool> HaploStore::insert(const Word* words) {
  const long found = find(words);
  if (found >= 0) return {found, false};
  // At most half of the slots are used.
  if (2 * static_cast<std::size_t>(size() + 1) > slots_.size()) grow(std::max<std::size_t>(64, 2 * slots_.size()));
  const long i = size();
  rows_.insert(rows_.end(), words, words + words_);
  hashes_.push_back(hash_of(words));
  place(i);
  return {i, true};
}

HaploStore HaploStore::kept_rows(const std::vector<char>& keep) const {
  HaploStore s = *this;
  s.rows_.clear();
  s.hashes_.clear();
  for (long i = 0; i < size(); ++i)
    if (keep[static_cast<std::size_t>(i)]) {
      s.rows_.insert(s.rows_.end(), row(i), row(i) + words_);
      s.hashes_.push_back(hashes_[static_cast<std::size_t>(i)]);
    }
  s.rows_.shrink_to_fit();
  s.hashes_.shrink_to_fit();
  s.index_rows();
  return s;
}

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
    for (std::size_t k = 0; k < columns.size(); ++k) codes[k] = code_at(i, columns[k]);
    s.pack(codes.data(), packed.data());
    s.rows_.insert(s.rows_.end(), packed.begin(), packed.end());
    s.hashes_.push_back(s.hash_of(packed.data()));
  }
  s.index_rows();
  return s;
}

std::size_t HaploStore::bytes() const {
  return rows_.capacity() * sizeof(Word) + hashes_.capacity() * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::int32_t);
}

long FlatHaplotypes::insert(const HaploStore::Word* row, std::uint32_t from, bool fixed, double weight) {
  const auto [i, added] = rows.insert(row);
  if (!added) {
    freq[static_cast<std::size_t>(i)] += weight;
    return i;
  }
  freq.push_back(weight);
  fixedFreq.push_back(fixed ? 1 : 0);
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
  fixedFreq.reserve(m);
  if (origins.size() > 1) origin.reserve(m);
}

void FlatHaplotypes::set_origins(std::vector<Origin> list) {
  const auto alike = [](const Origin& a, const Origin& b) {
    return a.name.view() == b.name.view() && a.separator == b.separator && a.sd == b.sd &&
           a.bootstrapSum == b.bootstrapSum;
  };
  bool one = true;
  for (const Origin& o : list) one = one && alike(o, list.front());
  if (one && !list.empty()) list.resize(1);
  origins = std::move(list);
}

void FlatHaplotypes::bootstrap_fields() {
  if (!sd.empty() || size() == 0) return;
  sd.resize(static_cast<std::size_t>(size()));
  bootstrapSum.resize(sd.size());
  for (long i = 0; i < size(); ++i) {
    sd[static_cast<std::size_t>(i)] = origin_of(i).sd;
    bootstrapSum[static_cast<std::size_t>(i)] = origin_of(i).bootstrapSum;
  }
}

namespace {

template <class T>
void keep_entries(std::vector<T>& v, const std::vector<char>& keep) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (keep[i]) v[n++] = v[i];
  v.resize(n);
  v.shrink_to_fit();
}

}  // namespace

void FlatHaplotypes::keep_rows(const std::vector<char>& keep) {
  rows = rows.kept_rows(keep);
  keep_entries(freq, keep);
  keep_entries(sd, keep);
  keep_entries(bootstrapSum, keep);
  keep_entries(fixedFreq, keep);
  keep_entries(outputId, keep);
  keep_entries(origin, keep);
}

void FlatHaplotypes::print(std::ostream& os, long i) const {
  const char separator = origin_of(i).separator;
  for (int l = 0; l < rows.loci(); ++l) {
    if (const TAllele* a = rows.allele(i, l)) os << a->name;
    if (separator) os << separator;
  }
}
