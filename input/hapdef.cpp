#include "input/hapdef.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/errors.h"
#include "input/alldb.h"
#include "input/datalines.h"
#include "input/profile.h"
#include "input/tokens.h"

namespace {

const char* const kReadData = "HaploDef::read_data()";

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether c belongs to a content of a checked data type.
bool valid_char(char c, TDataType type, char separator, char missing) {
  if (c == separator || c == missing) return true;
  switch (type) {
    case DNA:
      return is_letter(c) || c == '-' || (c >= '0' && c <= '3');
    case RFLP:
      return c == '0' || c == '1' || c == '-';
    case MICROSAT:
      return c >= '0' && c <= '9';
    default:
      return true;
  }
}

int invalid_data_message(TDataType type) {
  switch (type) {
    case DNA:
      return 26;
    case RFLP:
      return 25;
    default:
      return 27;
  }
}

// A content ending with a blank loses its whole trailing run of blanks and
// tabs; one ending with a tab stays as it is.
void drop_trailing_blanks(std::string& s) {
  if (s.empty() || s.back() != ' ') return;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

// What a character of a content is to the reader.
enum class CharRole : unsigned char { Keep, Blank, Comment, LineEnd, Invalid };

// The roles of all characters for one data type, separator and missing-data
// character; the table of the last combination asked for is kept.
// Alongside, a range of characters all kept (the letters for DNA, the digits
// for microsatellites), tested a word at a time; empty (lo > hi) when none.
struct CharRoles {
  TDataType type;
  char separator;
  char missing;
  bool made = false;
  std::array<CharRole, 256> roles{};
  unsigned char lo = 1, hi = 0;
};

const CharRoles& char_roles(TDataType type, char separator, char missing) {
  static thread_local CharRoles table;
  if (table.made && table.type == type && table.separator == separator && table.missing == missing)
    return table;
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    CharRole r = CharRole::Keep;
    // A NUL ends the content as it ends a text read whole.
    if (is_line_end(c) || c == '\0')
      r = CharRole::LineEnd;
    else if (c == '#')
      r = CharRole::Comment;
    else if (c == ' ' && c != separator)
      r = CharRole::Blank;
    else if (!valid_char(c, type, separator, missing))
      r = CharRole::Invalid;
    table.roles[static_cast<std::size_t>(i)] = r;
  }
  const auto all_kept = [](const std::array<CharRole, 256>& roles, unsigned char lo, unsigned char hi) {
    for (unsigned c = lo; c <= hi; ++c)
      if (roles[c] != CharRole::Keep) return false;
    return true;
  };
  table.lo = 1;
  table.hi = 0;
  for (const auto& [lo, hi] : {std::pair<unsigned char, unsigned char>{'A', 'Z'}, {'0', '9'}})
    if (all_kept(table.roles, lo, hi)) {
      table.lo = lo;
      table.hi = hi;
      break;
    }
  table.type = type;
  table.separator = separator;
  table.missing = missing;
  table.made = true;
  return table;
}

// Whether all eight characters of w lie in [lo, hi] (1 <= lo <= hi < 0x80).
// A byte at or above 0x80 fails by itself, and a carry it passes to its
// neighbour can only matter when the word fails anyway.
bool word_in_range(std::uint64_t w, unsigned char lo, unsigned char hi) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = ones << 7;
  const std::uint64_t atLeastLo = w + ones * (0x80u - lo);
  const std::uint64_t aboveHi = w + ones * (0x7Fu - hi);
  return (atLeastLo & ~aboveHi & ~w & high) == high;
}

// The content of the n characters at `text` for DNA, RFLP and MICROSAT data,
// written from `out` on, which is `text` itself (the content is never longer)
// or room for n characters; its length, or -1 (after the message) at the
// first invalid character, even inside a comment. Runs of kept characters
// are moved whole, and not at all while nothing was dropped before them.
long checked_content(const char* text, std::size_t n, char* out, TDataType type, char separator, char missing) {
  const CharRoles& table = char_roles(type, separator, missing);
  const std::array<CharRole, 256>& roles = table.roles;
  const bool ranged = table.lo <= table.hi;
  const auto role = [&](char c) { return roles[static_cast<unsigned char>(c)]; };
  bool comment = false;
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
#if defined(__SSE2__)
    // Sixteen characters at a time while all lie in the kept range: a
    // character below lo wraps above hi - lo when lo is taken off.
    if (ranged) {
      const __m128i lo = _mm_set1_epi8(static_cast<char>(table.lo));
      const __m128i span = _mm_set1_epi8(static_cast<char>(table.hi - table.lo));
      const auto kept16 = [&](std::size_t at) {
        const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), lo);
        return _mm_cmpeq_epi8(_mm_min_epu8(v, span), v);
      };
      for (; j + 32 <= n; j += 32)
        if (_mm_movemask_epi8(_mm_and_si128(kept16(j), kept16(j + 16))) != 0xFFFF) break;
      for (; j + 16 <= n; j += 16)
        if (_mm_movemask_epi8(kept16(j)) != 0xFFFF) break;
    }
#endif
    // Eight characters at a time while all are kept (Keep is 0).
    static_assert(static_cast<int>(CharRole::Keep) == 0);
    for (; j + 8 <= n; j += 8) {
      if (ranged) {
        std::uint64_t w;
        std::memcpy(&w, text + j, 8);
        if (word_in_range(w, table.lo, table.hi)) continue;
      }
      const auto* p = reinterpret_cast<const unsigned char*>(text + j);
      const auto r = [&roles, p](int k) { return static_cast<unsigned>(roles[p[k]]); };
      if ((r(0) | r(1) | r(2) | r(3) | r(4) | r(5) | r(6) | r(7)) != 0) break;
    }
    while (j < n && role(text[j]) == CharRole::Keep) ++j;
    if (!comment) {
      if (out + written != text + i) std::memmove(out + written, text + i, j - i);
      written += j - i;
    }
    if (j == n) break;
    switch (role(text[j])) {
      case CharRole::LineEnd:
        return static_cast<long>(written);
      case CharRole::Comment:
        comment = true;
        break;
      case CharRole::Invalid:
        E.error(ERROR, kReadData, invalid_data_message(type));
        return -1;
      default:
        break;
    }
    i = j + 1;
  }
  return static_cast<long>(written);
}

}  // namespace

HaploDef& HaploDef::operator=(const HaploDef& h) {
  if (this == &h) return *this;
  id = h.id;
  matrixIndex = h.matrixIndex;
  content = h.content;
  totalCount = h.totalCount;
  // Room for one more record than the source holds, as when rebuilt.
  haplovect = h.haplovect;
  haplovect.set_capacity(h.haplovect.count() + 1);
  return *this;
}

int HaploDef::read_data(const my_string& text, const ProfileSettings& profile) {
  return read_data(std::string(text.view()), profile);
}

int HaploDef::read_data(std::string&& text, const ProfileSettings& profile) {
  const TDataType type = ProfileSettings::DataType;
  // Up to a NUL, as a text read whole ends there (a checked content stops
  // at it by itself).
  if (type == STANDARD || type == FREQUENCY) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
  }
  std::string result;
  switch (type) {
    case FREQUENCY:
      break;
    case STANDARD:
      result = std::move(text);
      break;
    default: {
      // Cleaned in place: the content is the text less what is dropped.
      const long n = checked_content(text.data(), text.size(), text.data(), type, ProfileSettings::LocusSeparator,
                                     profile.MissingData);
      if (n <= 0) return 0;
      text.resize(static_cast<std::size_t>(n));
      result = std::move(text);
    }
  }
  drop_trailing_blanks(result);
  content = my_string::whole(std::move(result));
  return 1;
}

int HaploDef::read_data(std::istream& in, const ProfileSettings& profile) {
  if (ProfileSettings::DataType == FREQUENCY) {
    skip_comments(in);
    content = "";
    return 1;
  }
  std::string line;
  if (!read_whole_line(in, line)) {
    if (ProfileSettings::DataType == MICROSAT) E.error(ERROR, kReadData, 27);
    return 0;
  }
  return read_data(std::move(line), profile);
}

int HaploDef::hasSameAllelicContent(const HaploDef& other) const {
  if (haplovect.count() != other.haplovect.count()) return 0;
  if (haplovect.count() == 0) return this == &other ? 1 : 0;
  return haplovect.same_records(other.haplovect) ? 1 : 0;
}

void HaploDef::build_haplovect(TAlleleDB* db, const char& separator, int flag, double count) {
  if (!db) return;
  const std::string_view text = content.view();
  if (separator == '\0') {
    haplovect.Reallocate(content.len() + 1);
    for (int i = 0; i < content.len(); ++i) {
      haplovect.add(db, db->InsertAllPos(i, text[static_cast<std::size_t>(i)], count, flag));
    }
    return;
  }
  haplovect.Reallocate(db->num_loci() + 1);
  int locus = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != separator && !is_line_end(text[i])) continue;
    if (i > start) {
      my_string piece{text.substr(start, i - start)};
      haplovect.add(db, db->InsertAllPos(locus, piece, count, flag));
      ++locus;
    }
    start = i + 1;
  }
}

void mark_differing_bytes(std::uint64_t* differs, const std::uint8_t* own, const std::uint8_t* reference,
                          std::size_t n) {
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, own + j, 8);
    std::memcpy(&y, reference + j, 8);
    differs[j / 8] |= x ^ y;
  }
  for (; j < n; ++j) differs[j / 8] |= static_cast<std::uint64_t>(own[j] ^ reference[j]) << (8 * (j % 8));
}

void AlleleVector::Reallocate(int n) { Reallocate(n, nullptr); }

void AlleleVector::Reallocate(int n, std::shared_ptr<const SharedPositions> shared) {
  count_ = 0;
  db_ = nullptr;
  shared_ = std::move(shared);
  wide_mode_ = false;
  pointer_mode_ = false;
  std::vector<TAllele*>().swap(pointers_);
  std::vector<std::int32_t>().swap(wide_);
  if (shared_)
    std::vector<std::uint8_t>().swap(narrow_);
  else
    narrow_.clear();
  set_capacity(n);
}

void AlleleVector::set_capacity(long n) {
  capacity_ = n < count_ ? count_ : n;
  if (shared_) return;  // its own bytes are few
  if (pointer_mode_)
    pointers_.reserve(static_cast<std::size_t>(capacity_));
  else if (wide_mode_)
    wide_.reserve(static_cast<std::size_t>(capacity_));
  else
    narrow_.reserve(static_cast<std::size_t>(capacity_));
}

void AlleleVector::Add(TAllele* allele) {
  if (!pointer_mode_) {
    std::vector<TAllele*> records;
    records.reserve(static_cast<std::size_t>(capacity_ > count_ ? capacity_ : count_ + 1));
    for (long l = 0; l < count_; ++l) records.push_back((*this)[l]);
    pointers_.swap(records);
    shared_.reset();
    std::vector<std::uint8_t>().swap(narrow_);
    std::vector<std::int32_t>().swap(wide_);
    wide_mode_ = false;
    pointer_mode_ = true;
  }
  pointers_.push_back(allele);
  if (++count_ > capacity_) capacity_ = count_;
}

void AlleleVector::add_all(TAlleleDB* db, std::span<const std::int32_t> positions) {
  for (std::int32_t p : positions) add(db, p);
}

void AlleleVector::add_bytes(TAlleleDB* db, std::span<const std::uint8_t> positions) {
  unshare();
  if (wide_mode_ || pointer_mode_ || positions.empty()) {
    for (std::uint8_t p : positions) add(db, p == kNone ? -1 : p);
    return;
  }
  db_ = db;
  narrow_.insert(narrow_.end(), positions.begin(), positions.end());
  count_ += static_cast<long>(positions.size());
  if (count_ > capacity_) capacity_ = count_;
}

void AlleleVector::share(std::shared_ptr<const SharedPositions> shared) {
  if (count_ != 0 || wide_mode_ || pointer_mode_) return;
  shared_ = std::move(shared);
  std::vector<std::uint8_t>().swap(narrow_);
}

void AlleleVector::add_shared(TAlleleDB* db, long sites, std::span<const std::uint8_t> own) {
  db_ = db;
  const std::size_t needed = narrow_.size() + own.size();
  if (needed > narrow_.capacity() && count_ + sites < capacity_) {
    // Room for the sites to come at the share of own bytes so far: a
    // sequence with missing data here and there keeps a byte at most sites,
    // and is given them at once.
    const std::size_t expected =
        needed * static_cast<std::size_t>(capacity_) / static_cast<std::size_t>(count_ + sites);
    narrow_.reserve(std::max({needed, expected, 2 * narrow_.capacity()}));
  }
  narrow_.insert(narrow_.end(), own.begin(), own.end());
  count_ += sites;
  if (count_ > capacity_) capacity_ = count_;
}

void AlleleVector::unshare() {
  if (!shared_) return;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::max(capacity_, count_)));
  for (long l = 0; l < count_; ++l) {
    const std::int32_t p = narrow_position(l);
    bytes.push_back(p < 0 ? kNone : static_cast<std::uint8_t>(p));
  }
  narrow_.swap(bytes);
  shared_.reset();
}

void AlleleVector::add_rare(TAlleleDB* db, int position) {
  unshare();
  if (pointer_mode_) {
    db_ = db;
    pointers_.push_back(position < 0 ? nullptr : (*db)(static_cast<int>(count_), position));
    if (++count_ > capacity_) capacity_ = count_;
    return;
  }
  db_ = db;
  if (!wide_mode_ && position >= kNone) {
    // A locus of many alleles: every position is held in four bytes from now on.
    wide_.reserve(static_cast<std::size_t>(capacity_ > count_ ? capacity_ : count_ + 1));
    for (std::uint8_t b : narrow_) wide_.push_back(b == kNone ? -1 : b);
    std::vector<std::uint8_t>().swap(narrow_);
    wide_mode_ = true;
  }
  if (wide_mode_)
    wide_.push_back(position < 0 ? -1 : position);
  else
    narrow_.push_back(position < 0 ? kNone : static_cast<std::uint8_t>(position));
  ++count_;
  if (count_ > capacity_) capacity_ = count_;
}

bool AlleleVector::same_records(const AlleleVector& o) const {
  if (count_ != o.count_) return false;
  if (count_ == 0) return true;
  if (!pointer_mode_ && !o.pointer_mode_ && db_ != o.db_) return false;
  if (!wide_mode_ && !o.wide_mode_ && !pointer_mode_ && !o.pointer_mode_ && shared_ == o.shared_)
    return narrow_ == o.narrow_;
  for (long l = 0; l < count_; ++l)
    if ((*this)[l] != o[l]) return false;
  return true;
}

namespace {

// The top bit of every byte of v that is not zero, the others clear.
std::uint64_t nonzero_byte_flags(std::uint64_t v) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
  return (((v & low7) + low7) | v) & ~low7;
}

}  // namespace

void build_haplovects(std::span<HaploDef* const> defs, TAlleleDB* db, char separator, double count) {
  if (!db) return;
  if (separator != '\0') {
    for (HaploDef* d : defs) d->build_haplovect(db, separator, 0, count);
    return;
  }
  // Each locus sees the definitions in their order, as one by one: its
  // alleles get the same positions and their counts the same sums.
  constexpr std::size_t kBlock = 512;
  std::size_t longest = 0;
  for (HaploDef* d : defs) longest = std::max(longest, static_cast<std::size_t>(d->content.len()));
  // Most sites show the same base in most definitions. The first definition
  // reaching a site sets its reference: the allele its base found (the
  // first of that name, as the database finds). Another definition with the
  // reference base, eight sites at a time where it can, takes the
  // reference's position and counts a hit. So does one with the site's
  // second allele, the first other one met (most often the missing-data
  // symbol); any other base goes to the database. The hits are added to
  // the alleles' counts at the end of the block: every addition is of the
  // same count, so the sums come out the same.
  constexpr std::size_t kWords = kBlock / 8;
  constexpr int kNoneByte = 255;  // no record, in a byte
  // sums[k]: the count added k times to nothing, in order.
  std::vector<double> sums(defs.size() + 2, 0.0);
  for (std::size_t k = 1; k < sums.size(); ++k) sums[k] = sums[k - 1] + count;
  struct Reference {
    TAllele* allele = nullptr;
    double countAfterSet = 0;
    long hits = 0;
  };
  std::vector<Reference> refs(kBlock);
  std::array<char, kBlock> refNames{};
  // Reference positions (all below 255), as bytes and as they are.
  std::array<std::uint8_t, kBlock> refBytes{};
  std::array<std::int32_t, kBlock> refPositions{};
  // The second alleles, their names and positions (below 255 too).
  std::vector<Reference> seconds(kBlock);
  std::array<char, kBlock> secondNames{};
  std::array<std::uint8_t, kBlock> secondBytes{};
  // Per word of eight sites: a byte not zero where the site has no reference
  // (second allele) yet.
  std::array<std::uint64_t, kWords> refUnset{};
  std::array<std::uint64_t, kWords> secondUnset{};
  std::array<long, kWords> wordHits{};
  // Per word, a byte per site: the hits of its second allele (which its
  // reference counted) since they were last taken into the counts, before
  // the byte could overflow.
  std::array<std::uint64_t, kWords> secondLanes{};
  int lanesHeld = 0;
  auto take_lanes = [&] {
    for (std::size_t w = 0; w < kWords; ++w) {
      const std::uint64_t v = secondLanes[w];
      if (v == 0) continue;
      for (std::size_t lane = 0; lane < 8; ++lane) {
        const long hits = static_cast<long>((v >> (8 * lane)) & 0xff);
        refs[8 * w + lane].hits -= hits;
        seconds[8 * w + lane].hits += hits;
      }
      secondLanes[w] = 0;
    }
    lanesHeld = 0;
  };
  std::array<std::uint8_t, kBlock> bytes{};
  std::array<std::int32_t, kBlock> positions{};
  // The definitions share the positions of the sites where they all agree:
  // a block's positions wait in `rows` until every definition has passed,
  // then each keeps its own bytes only where some differ. A position that
  // does not fit in a byte ends the sharing.
  auto shared = std::make_shared<SharedPositions>();
  bool sharing = true;
  for (HaploDef* d : defs) d->haplovect.Reallocate(d->content.len() + 1, shared);
  std::size_t longestDef = 0;
  while (longestDef < defs.size() && static_cast<std::size_t>(defs[longestDef]->content.len()) != longest)
    ++longestDef;
  // Read only where written in the same block: left uninitialised.
  std::unique_ptr<std::uint8_t[]> rowStore(new std::uint8_t[defs.size() * kBlock]);
  std::uint8_t* const rows = rowStore.get();
  auto sites_in_block = [&](std::size_t k, std::size_t b) {
    const std::size_t size = static_cast<std::size_t>(defs[k]->content.len());
    return size <= b ? 0 : std::min(size, b + kBlock) - b;
  };
  std::vector<std::uint8_t> own;
  own.reserve(kBlock);
  std::vector<std::size_t> differing;  // sites of the block where some definition differs
  differing.reserve(kBlock);
  for (std::size_t b = 0; b < longest; b += kBlock) {
    std::fill(refs.begin(), refs.end(), Reference{});
    std::fill(seconds.begin(), seconds.end(), Reference{});
    refUnset.fill(~std::uint64_t{0});
    secondUnset.fill(~std::uint64_t{0});
    wordHits.fill(0);
    // Sites where a definition took another allele than the reference: while
    // every site's reference comes from the first definition reaching it,
    // these are the sites where the definitions' positions differ.
    std::array<std::uint64_t, kWords> apartSites{};
    bool apartKnown = true;
    for (std::size_t di = 0; di < defs.size(); ++di) {
      HaploDef* d = defs[di];
      const std::string_view text = d->content.view();
      if (text.size() <= b) continue;
      const std::size_t n = std::min(text.size(), b + kBlock) - b;
      const char* own = text.data() + b;
      bool narrow = true;
      // A site the reference's allele does not serve (or that has no
      // reference yet) goes to the database.
      auto insert_site = [&](std::size_t j) {
        const std::size_t w = j / 8;
        Reference& ref = refs[j];
        const int site = static_cast<int>(b + j);
        const int position = db->InsertAllPos(site, own[j], count);
        if (ref.allele) {
          // Another first character: another allele than the reference's.
          apartSites[w] |= std::uint64_t{0xff} << (8 * (j % 8));
          if (!seconds[j].allele && position >= 0 && position < kNoneByte) {
            TAllele* allele = (*db)(site, position);
            seconds[j] = {allele, allele->count, 0};
            secondNames[j] = own[j];
            secondBytes[j] = static_cast<std::uint8_t>(position);
            secondUnset[w] &= ~(std::uint64_t{0xff} << (8 * (j % 8)));
          }
        } else if (TAllele* allele = position >= 0 && position < kNoneByte ? (*db)(site, position) : nullptr) {
          // Hits count from the next definition on: those of the word so
          // far are taken off.
          ref = {allele, allele->count, -wordHits[w]};
          refNames[j] = own[j];
          refBytes[j] = static_cast<std::uint8_t>(position);
          refPositions[j] = position;
          refUnset[w] &= ~(std::uint64_t{0xff} << (8 * (j % 8)));
        } else {
          apartKnown = false;  // no reference here: compare the positions below
        }
        positions[j] = position;
        if (position >= kNoneByte) narrow = false;
        bytes[j] = position < 0 || position >= kNoneByte ? kNoneByte : static_cast<std::uint8_t>(position);
      };
      // A site whose base names its second allele: a hit there.
      auto take_second = [&](std::size_t j) {
        Reference& second = seconds[j];
        if (!second.allele || secondNames[j] != own[j]) return false;
        ++second.hits;
        apartSites[j / 8] |= std::uint64_t{0xff} << (8 * (j % 8));
        bytes[j] = secondBytes[j];
        return true;
      };
      // Whole words of eight sites: each counts a hit at all eight, and the
      // sites where the base is not the reference's (or there is none yet)
      // take theirs back: to the second allele where it names that, else to
      // the database one by one. Their positions are the reference's or the
      // second's, taken from `bytes` below if this definition turns out to
      // need four bytes a position.
      const std::size_t whole = n / 8 * 8;
      std::memcpy(bytes.data(), refBytes.data(), whole);
      for (std::size_t k = 0; k < whole; k += 8) {
        const std::size_t w = k / 8;
        std::uint64_t x, y;
        std::memcpy(&x, own + k, 8);
        std::memcpy(&y, refNames.data() + k, 8);
        ++wordHits[w];
        const std::uint64_t unlike = (x ^ y) | refUnset[w];
        if (unlike == 0) continue;
        std::uint64_t apart = nonzero_byte_flags(unlike);
        std::uint64_t z;
        std::memcpy(&z, secondNames.data() + k, 8);
        if (const std::uint64_t second = apart & ~nonzero_byte_flags((x ^ z) | secondUnset[w])) {
          const std::uint64_t lanes = second >> 7;
          const std::uint64_t mask = lanes * 0xff;
          secondLanes[w] += lanes;
          apartSites[w] |= mask;
          std::uint64_t taken, seconds8;
          std::memcpy(&taken, bytes.data() + k, 8);
          std::memcpy(&seconds8, secondBytes.data() + k, 8);
          taken = (taken & ~mask) | (seconds8 & mask);
          std::memcpy(bytes.data() + k, &taken, 8);
          apart &= ~second;
        }
        while (apart != 0) {
          const std::size_t j = k + static_cast<std::size_t>(std::countr_zero(apart)) / 8;
          --refs[j].hits;
          insert_site(j);
          apart &= apart - 1;
        }
      }
      if (++lanesHeld == 255) take_lanes();
      for (std::size_t j = whole; j < n; ++j) {
        Reference& ref = refs[j];
        if (ref.allele && refNames[j] == own[j]) {
          ++ref.hits;
          positions[j] = refPositions[j];
          bytes[j] = refBytes[j];
        } else if (!take_second(j)) {
          insert_site(j);
        }
      }
      if (sharing && narrow) {
        std::memcpy(rows + di * kBlock, bytes.data(), n);
        continue;
      }
      if (sharing) {
        // Every definition back to bytes of its own, those of this block
        // that waited included.
        sharing = false;
        for (std::size_t k = 0; k < defs.size(); ++k) {
          defs[k]->haplovect.unshare();
          if (k < di && sites_in_block(k, b) > 0)
            defs[k]->haplovect.add_bytes(db, std::span<const std::uint8_t>(rows + k * kBlock, sites_in_block(k, b)));
        }
      }
      if (narrow) {
        d->haplovect.add_bytes(db, std::span<const std::uint8_t>(bytes.data(), n));
      } else {
        // A site of the runs above has a byte below 255; one met alone has
        // its position already.
        for (std::size_t k = 0; k < n; ++k)
          if (bytes[k] != kNoneByte) positions[k] = bytes[k];
        d->haplovect.add_all(db, std::span<const std::int32_t>(positions.data(), n));
      }
    }
    if (sharing) {
      // Where some definition departs from the longest one, eight sites a word.
      std::array<std::uint64_t, kWords> differs = apartSites;
      const std::uint8_t* reference = rows + longestDef * kBlock;
      if (!apartKnown) {
        differs.fill(0);
        for (std::size_t k = 0; k < defs.size(); ++k) {
          const std::size_t n = sites_in_block(k, b);
          mark_differing_bytes(differs.data(), rows + k * kBlock, reference, n);
        }
      }
      const std::size_t sites = std::min(longest, b + kBlock) - b;
      differing.clear();
      for (std::size_t j = 0; j < sites; ++j) {
        shared->common.push_back(reference[j]);
        const bool apart = byte_marked(differs.data(), j);
        shared->own.push_back(apart ? shared->ownCount++ : -1);
        if (apart) differing.push_back(j);
      }
      // Where every site differs (missing data scattered all over), the
      // rows are the own bytes as they stand.
      const bool allDiffer = differing.size() == sites;
      for (std::size_t k = 0; k < defs.size(); ++k) {
        const std::size_t n = sites_in_block(k, b);
        if (n == 0) continue;
        const std::uint8_t* row = rows + k * kBlock;
        if (allDiffer) {
          defs[k]->haplovect.add_shared(db, static_cast<long>(n), std::span<const std::uint8_t>(row, n));
          continue;
        }
        own.clear();
        for (std::size_t j : differing) {
          if (j >= n) break;
          own.push_back(row[j]);
        }
        defs[k]->haplovect.add_shared(db, static_cast<long>(n), own);
      }
    }
    // The hits into the reference and second alleles' counts.
    take_lanes();
    auto add_hits = [&](const Reference& ref, long hits) {
      const auto start = static_cast<std::size_t>(
          std::find(sums.begin(), sums.begin() + 2, ref.countAfterSet) - sums.begin());
      if (start < 2 && ref.allele->count == ref.countAfterSet &&
          start + static_cast<std::size_t>(hits) < sums.size()) {
        ref.allele->count = sums[start + static_cast<std::size_t>(hits)];
      } else {
        for (long k = 0; k < hits; ++k) ref.allele->count += count;
      }
    };
    for (std::size_t j = 0; j < kBlock; ++j) {
      if (refs[j].allele) add_hits(refs[j], refs[j].hits + wordHits[j / 8]);
      if (seconds[j].allele) add_hits(seconds[j], seconds[j].hits);
    }
  }
}

std::ostream& operator<<(std::ostream& os, const HaploDef& h) {
  if (h.content.is_null()) return os << ' ' << h.id;
  return os << h.id << '\t' << h.content;
}
