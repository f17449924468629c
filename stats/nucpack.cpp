/*
 * Packs the sequences of a sample into bit planes once, so that a pair is tallied by counting
 * bits, 64 sites a step, instead of by walking its text. Usable sites fall into three groups:
 * those where every sequence holds the same letter, those where different letters meet, and those
 * with at most one letter beside other symbols. A tally adds a constant for the first group,
 * compares planes for the second, and for the third combines counts kept per sequence, corrected
 * where both sequences depart from the site's letter. The kinds, frequent symbols with planes of
 * their own, must be chosen before either group is packed.
 */
#include "stats/nucpack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/bitcount.h"
#include "stats/byteblock.h"

namespace {

constexpr std::uint64_t bit_of(std::size_t p) { return std::uint64_t{1} << (p % 64); }

unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

// The order is part of the encoding: a letter's position gives its two plane bits, A 0, C 1, G 2,
// T 3. A-G and C-T then differ in the high bit alone, and the low bit differs exactly for
// transversions; mixed_counts depends on both.
constexpr std::string_view bases = "ACGT";

// f(std::bool_constant<b>) for the flag b, so that it becomes a template argument.
template <class F>
void with_flag(bool b, F&& f) {
  // Both branches are compiled, so f must accept either type. Nested calls multiply the instances:
  // the four flags of one_letter_sites make 16 bodies.
  if (b)
    f(std::true_type{});
  else
    f(std::false_type{});
}

// The 8 x 8 bit matrix whose row j is byte j of x, transposed: bit j of
// byte k becomes bit k of byte j.
constexpr std::uint64_t transpose_bits(std::uint64_t x) {
  // Three rounds of swaps across the diagonal: single bits, then 2 x 2 blocks, then 4 x 4 blocks.
  // For x = 0x2 (byte 0, bit 1) the first round gives t = 0x2 and x = 0x2 ^ 0x2 ^ 0x100 = 0x100,
  // which is byte 1, bit 0; the later masks leave it there.
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  return x ^ t ^ (t << 28);
}

// Bits set in both a[w] and b[w] for w < n, four words a step.
inline int count_common(const std::uint64_t* a, const std::uint64_t* b, int n) {
  // Four separate sums keep the additions of one step independent of each other; the loop after
  // them takes the up to three words left over.
  int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int w = 0;
  for (; w + 4 <= n; w += 4) {
    s0 += std::popcount(a[w] & b[w]);
    s1 += std::popcount(a[w + 1] & b[w + 1]);
    s2 += std::popcount(a[w + 2] & b[w + 2]);
    s3 += std::popcount(a[w + 3] & b[w + 3]);
  }
  for (; w < n; ++w) s0 += std::popcount(a[w] & b[w]);
  return s0 + s1 + s2 + s3;
}

}  // namespace

EncodedSequences::EncodedSequences(std::span<const std::string_view> sequences, std::span<const int> usable,
                                   char missing)
    : seqs_(sequences.begin(), sequences.end()), fields_(tally_fields(missing).data()) {
  // -1 marks a symbol that is no kind. choose_kinds sets only the chosen symbols, and
  // pack_mixed_sites tests for values not below 0, so this has to come before the packing.
  kindOf_.fill(-1);
  with_popcount<&EncodedSequences::pack>(this, usable, missing);
}

void EncodedSequences::pack(EncodedSequences* e, std::span<const int> usable, char missing) {
  e->pack_sites(usable, missing);
}

void EncodedSequences::pack_sites(std::span<const int> usable, char missing) {
  const std::size_t n = seqs_.size();
  std::size_t longest = 0;
  for (std::string_view s : seqs_) longest = std::max(longest, s.size());
  // No walk reaches a site beyond the longest sequence.
  const std::size_t cover = std::min(usable.size(), longest);
  // Rounded up: 130 sites take 3 words, the last holding 2 sites. With no usable mask or only
  // empty sequences this is 0 and the loops over words do nothing.
  const std::size_t words = (cover + 63) / 64;

  // Letters: the four bases, unless one is the missing-data symbol.
  std::array<bool, 256> letter{};
  // A base that serves as the missing-data symbol is handled like a non-letter from here on. Only
  // one base can drop out, so anyLetter below always finds another.
  for (char c : bases) letter[byte_of(c)] = c != missing;
  char anyLetter = 'A';
  for (char c : bases)
    if (letter[byte_of(c)]) {
      anyLetter = c;
      break;
    }

  // Which letters and whether another symbol each site holds, 64 sites a
  // word (A, C, G, T, another symbol): each sequence is looked at where it
  // departs from the first, symbol by symbol where it departs little.
  std::array<std::vector<std::uint64_t>, 5> held;
  for (auto& h : held) h.assign(words, 0);
  std::array<std::uint8_t, 256> heldAs;
  for (std::size_t c = 0; c < 256; ++c) heldAs[c] = static_cast<std::uint8_t>(letter[c] ? bases.find(static_cast<char>(c)) : 4);
  std::vector<SymbolBlock> firstBlocks(words);
  std::array<long long, 256> met{};
  std::size_t sampledSites = 0;
  // About 32 sequences are sampled, at equal steps: 100 sequences give a step of 3 and the 34
  // sequences 0, 3, ..., 99. Below 64 sequences the step is 1 and all are sampled.
  const std::size_t sampled = std::max<std::size_t>(1, n / 32);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t w = 0; w < words; ++w) {
      const SymbolBlock b(seqs_[i], 64 * w);
      // Bits of the sites where this sequence departs from the first. Where it agrees, held
      // already has its symbol, so a word without departures adds nothing. The first sequence has
      // nothing to be compared with and is read whole.
      const std::uint64_t where = i == 0 ? ~std::uint64_t{0} : ~b.equal(firstBlocks[w]);
      if (i == 0) firstBlocks[w] = b;
      // Up to eight departures are entered one by one; beyond that, comparing the whole word with
      // each letter is used. A sampled sequence takes the second way even when it equals the
      // first, since its other symbols must still be counted.
      if (where != 0 && std::popcount(where) <= 8 && i % sampled != 0) {
        for (std::uint64_t rest = where; rest != 0; rest &= rest - 1) {
          const int j = std::countr_zero(rest);
          held[heldAs[byte_of(b[static_cast<std::size_t>(j)])]][w] |= std::uint64_t{1} << j;
        }
      } else if (where != 0 || i % sampled == 0) {
        std::uint64_t any = 0;
        for (std::size_t l = 0; l < 4; ++l)
          if (letter[byte_of(bases[l])]) {
            const std::uint64_t m = b.equal(bases[l]);
            held[l][w] |= m;
            any |= m;
          }
        // In the last word this also sets bits beyond the covered sites. They do no harm, because
        // held is later read only through the mask of usable sites.
        held[4][w] |= ~any;
        // The other symbols of a sample of the sequences, for the choice of the kinds.
        if (i % sampled == 0) {
          std::uint64_t others = ~any;
          // Cuts off the bits past the last covered site, which would otherwise count as other
          // symbols. The shift is 1 to 63 here: a full word fails the test, so there is no shift
          // by 64, which is undefined.
          if (64 * w + 64 > cover) others &= (std::uint64_t{1} << (cover - 64 * w)) - 1;
          sampledSites += std::min<std::size_t>(64, cover - 64 * w);
          for (; others != 0; others &= others - 1) ++met[byte_of(b[static_cast<std::size_t>(std::countr_zero(others))])];
        }
      }
    }
  choose_kinds(met, sampledSites, letter, anyLetter);

  // The sites by what they hold.
  bool mixedHoldOthers = false;  // some site where letters meet holds another symbol
  // A site where no sequence holds a letter keeps anyLetter. That is harmless: a kind compares
  // alike with all letters, and for other symbols the count against this letter is taken back
  // wherever two sequences both lack it.
  siteLetter_.assign(cover, anyLetter);
  std::vector<std::uint64_t> oneLetterMask(words, 0);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t use = 0;
    for (std::size_t k = 64 * w; k < std::min(64 * w + 64, cover); ++k)
      if (usable[k]) use |= bit_of(k);
    const std::uint64_t a = held[0][w], c = held[1][w], g = held[2][w], t = held[3][w];
    // Sites where at least two different letters occur, by testing all six pairs. A site with A
    // and G is mixed even if some sequence has a gap there; one with only A and gaps goes to the
    // one-letter sites.
    const std::uint64_t meet = ((a & (c | g | t)) | (c & (g | t)) | (g & t)) & use;
    mixedHoldOthers |= (meet & held[4][w]) != 0;
    oneLetterMask[w] = held[4][w] & use & ~meet;
    // Usable sites where all sequences hold the same letter. They add the same number to the
    // identical sites of any pair and are not looked at again.
    constantSame_ += std::popcount(use & ~meet & ~held[4][w]);
    oneLetterSites_ += std::popcount(oneLetterMask[w]);
    for (std::uint64_t rest = use; rest != 0; rest &= rest - 1) {
      const std::size_t k = 64 * w + static_cast<std::size_t>(std::countr_zero(rest));
      // Sites are appended in ascending order; rows finds the end of a sequence among them by
      // binary search.
      usableSites_.push_back(static_cast<int>(k));
      if (meet & bit_of(k)) mixedSites_.push_back(static_cast<int>(k));
      for (std::size_t l = 0; l < 4; ++l)
        if (held[l][w] & bit_of(k)) siteLetter_[k] = bases[l];
    }
  }
  // Both packing steps add to the profiles, so these must exist, zeroed, before the first of them
  // runs.
  profiles_.assign(n, Profile{});
  pack_mixed_sites(letter, mixedHoldOthers);
  pack_one_letter_sites(oneLetterMask, firstBlocks);
}

void EncodedSequences::choose_kinds(const std::array<long long, 256>& met, std::size_t sites,
                                    const std::array<bool, 256>& letter, char anyLetter) {
  // The most frequent other symbols whose comparison with every letter
  // falls in one field, if they hold one site in 32 or more: a kind costs
  // every pair a word in 64 sites, a rare symbol only where two meet.
  std::vector<int> candidates;
  for (int c = 0; c < 256; ++c) {
    // With 3200 sampled sites, a symbol met 100 times stays (32 x 100 = 3200) and one met 99 times
    // is passed over. Multiplying instead of dividing avoids rounding.
    if (met[static_cast<std::size_t>(c)] == 0 || 32 * static_cast<std::size_t>(met[static_cast<std::size_t>(c)]) < sites) continue;
    const TallyField f = field(static_cast<char>(c), anyLetter);
    bool fixed = true;
    // A kind is counted against letters without asking which letter, so its field has to be the
    // same for all of them. A symbol that fails this is left to be looked up site by site.
    for (char l : bases)
      if (letter[byte_of(l)] && field(static_cast<char>(c), l) != f) fixed = false;
    if (fixed) candidates.push_back(c);
  }
  // Kind 0 is the most frequent. Symbols met equally often stay in the order of their codes, so
  // the choice is the same from run to run.
  std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
    return met[static_cast<std::size_t>(a)] > met[static_cast<std::size_t>(b)];
  });
  numKinds_ = static_cast<int>(std::min<std::size_t>(max_kinds, candidates.size()));
  for (std::size_t k = 0; k < static_cast<std::size_t>(numKinds_); ++k) {
    kinds_[k] = static_cast<char>(candidates[k]);
    kindOf_[static_cast<std::size_t>(candidates[k])] = static_cast<std::int8_t>(k);
  }
  for (std::size_t a = 0; a < static_cast<std::size_t>(numKinds_); ++a) {
    // anyLetter stands for all letters here, which holds only because the candidates were tested
    // against each one.
    kindLetter_[a] = field(kinds_[a], anyLetter);
    for (std::size_t b = 0; b < static_cast<std::size_t>(numKinds_); ++b) kindPair_[a][b] = field(kinds_[a], kinds_[b]);
  }
}

void EncodedSequences::pack_mixed_sites(const std::array<bool, 256>& letter, bool others) {
  // Every symbol read: these sites are few. The planes of each symbol, a bit each.
  std::array<std::uint8_t, 256> planes{};
  for (std::size_t c = 0; c < 256; ++c) {
    const std::size_t code = bases.find(static_cast<char>(c));
    // A symbol sets exactly one of the letter, kind and other planes; the low and high planes have
    // meaning only where the letter plane is set. G, code 2, sets the letter and high bits. The
    // exclusive planes let mixed_sites add its three parts without counting a site twice.
    if (letter[c])
      planes[c] = static_cast<std::uint8_t>((1u << plane_letter) | ((code & 1) << plane_low) | ((code >> 1) << plane_high));
    else if (kindOf_[c] >= 0)
      planes[c] = static_cast<std::uint8_t>(1u << (plane_kind + kindOf_[c]));
    else
      planes[c] = 1u << plane_other;
  }
  const std::size_t n = seqs_.size();
  mixedWords_ = static_cast<int>((mixedSites_.size() + 63) / 64);
  mixed_.assign(n * static_cast<std::size_t>(mixedWords_), MixedWord{});
  // The symbols of those sites, sequence by sequence: other symbols are
  // compared one by one, and the sequences' own text is far and wide.
  const std::size_t m = mixedSites_.size();
  if (others) mixedText_.resize(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    MixedWord* w = mixed_.data() + i * static_cast<std::size_t>(mixedWords_);
    const std::string_view s = seqs_[i];
    char* text = others ? mixedText_.data() + i * m : nullptr;
    // Eight sites at a time: their planes as the rows of a matrix of 8 x 8
    // bits, transposed into a byte per plane.
    for (std::size_t p0 = 0; p0 < m; p0 += 8) {
      // Row p - p0 is the byte of planes of one site. If fewer than eight sites are left, the
      // remaining rows stay 0 and set no plane, so the padding of the last word counts as nothing.
      std::uint64_t rows = 0;
      for (std::size_t p = p0; p < std::min(p0 + 8, m); ++p) {
        const char c = symbol_at(s, static_cast<std::size_t>(mixedSites_[p]));
        if (others) text[p] = c;
        rows |= std::uint64_t{planes[byte_of(c)]} << (8 * (p - p0));
      }
      const std::uint64_t columns = transpose_bits(rows);
      // After the transposition byte k holds plane k for the eight sites. For p0 = 72 it goes to
      // word 1 at bit 8; p0 is a multiple of 8, so a byte never straddles two words.
      for (std::size_t k = 0; k < num_mixed; ++k) w[p0 / 64][k] |= ((columns >> (8 * k)) & 0xff) << (p0 % 64);
    }
    MixedWord any{};
    for (int q = 0; q < mixedWords_; ++q)
      for (std::size_t k = 0; k < num_mixed; ++k) any[k] |= w[q][k];
    Profile& pr = profiles_[i];
    // The highest kind held plus one, not a count: a sequence holding only kind 1 gets 2, so that
    // the counting code covers both kind planes.
    for (int k = 0; k < max_kinds; ++k)
      if (any[static_cast<std::size_t>(plane_kind + k)] != 0) pr.mixedKinds = k + 1;
    pr.mixedOther = any[plane_other] != 0;
  }
  // The symbols kept at hand only where some are other symbols.
  if (std::none_of(profiles_.begin(), profiles_.end(), [](const Profile& p) { return p.mixedOther; }))
    std::vector<char>().swap(mixedText_);
}

void EncodedSequences::pack_one_letter_sites(std::span<const std::uint64_t> mask,
                                             std::span<const SymbolBlock> firstBlocks) {
  // Per word of 64 sites that holds some, the bits of the kinds and of the
  // other symbols (a sequence's word alike to the first's has its bits).
  for (std::size_t w = 0; w < mask.size(); ++w)
    if (mask[w] != 0) oneLetterWords_.push_back(static_cast<int>(w));
  const std::size_t n = seqs_.size();
  const std::size_t words = oneLetterWords_.size();
  const std::size_t planes = static_cast<std::size_t>(numKinds_);
  // For one sequence the planes of its kinds follow each other, and each plane's words are
  // contiguous, so that count_common can run along a plane.
  oneLetter_.assign(n * planes * words, 0);
  noBits_.assign(words, 0);
  otherStart_.assign(1, 0);
  using Bits = std::array<std::uint64_t, max_kinds + 1>;
  std::vector<Bits> firstBits(words);
  const std::string_view letters(siteLetter_.data(), siteLetter_.size());
  std::vector<SymbolBlock> letterBlocks;
  letterBlocks.reserve(words);
  for (int w : oneLetterWords_) letterBlocks.emplace_back(letters, 64 * static_cast<std::size_t>(w));
  for (std::size_t i = 0; i < n; ++i) {
    Profile& pr = profiles_[i];
    const std::string_view s = seqs_[i];
    for (std::size_t q = 0; q < words; ++q) {
      const std::size_t w = static_cast<std::size_t>(oneLetterWords_[q]);
      const SymbolBlock b(s, 64 * w);
      Bits bits;
      // Same 64 symbols as the first sequence, so same bits; most of the work is saved when the
      // sequences are much alike.
      if (i > 0 && b.equal(firstBlocks[w]) == ~std::uint64_t{0}) {
        bits = firstBits[q];
      } else {
        // At these sites no letter but the site's own occurs. Whatever is neither that letter nor
        // a kind is therefore another symbol; the mask then drops the sites of the other groups.
        std::uint64_t known = b.equal(letterBlocks[q]);
        for (std::size_t k = 0; k < max_kinds; ++k) {
          bits[k] = static_cast<int>(k) < numKinds_ ? b.equal(kinds_[k]) & mask[w] : 0;
          known |= bits[k];
        }
        bits[max_kinds] = ~known & mask[w];
        if (i == 0) firstBits[q] = bits;
      }
      for (std::size_t k = 0; k < static_cast<std::size_t>(numKinds_); ++k) oneLetter_[(i * planes + k) * words + q] = bits[k];
      // Allocated when the first other symbol turns up. The words passed before it held none, so
      // the zeros of the new planes are already right for them.
      if (bits[max_kinds] != 0 && otherPlanes_.empty()) otherPlanes_.assign(n * words, 0);
      if (!otherPlanes_.empty()) otherPlanes_[i * words + q] = bits[max_kinds];
      for (std::size_t k = 0; k < max_kinds; ++k) pr.kindSites[k] += std::popcount(bits[k]);
      pr.otherSites += std::popcount(bits[max_kinds]);
      for (std::uint64_t rest = bits[max_kinds]; rest != 0; rest &= rest - 1) {
        const int b = std::countr_zero(rest);
        const std::size_t k = 64 * w + static_cast<std::size_t>(b);
        const char c = symbol_at(s, k);
        // Counted as though the partner held the site's letter, which is right for most sites
        // where the symbol is rare. The tally of a pair corrects the sites where the partner does
        // not.
        ++pr.againstLetter[field(c, siteLetter_[k])];
        // The position counts along the packed words, not the sequence: word q of oneLetterWords_,
        // bit b. add_meetings maps it back to a site.
        others_.push_back({static_cast<int>(64 * q) + b, c});
      }
    }
    otherStart_.push_back(static_cast<int>(others_.size()));
  }
  // The lists pay where the pairs that meet are fewer than the plane words
  // the pairs would read (an event costing some three words).
  long long meetings = 0;
  columnStart_.assign(64 * words + 1, 0);
  for (const OtherSymbol& o : others_) ++columnStart_[static_cast<std::size_t>(o.at) + 1];
  for (std::size_t p = 0; p < 64 * words; ++p) {
    // At this point entry p + 1 still holds the number of symbols in column p; two lines on it
    // becomes the start of column p + 1. The m symbols of a column give m(m + 1)/2 meetings,
    // self-pairs included: 6 for m = 3.
    const long long m = columnStart_[p + 1];
    meetings += m * (m + 1) / 2;
    columnStart_[p + 1] += columnStart_[p];
  }
  // Lists are possible only without kinds, because add_meetings corrects other symbols against
  // each other but not against a kind. For 100 sequences and 10 words the right side is 50000, so
  // up to 16666 meetings choose the lists.
  othersByList_ = numKinds_ == 0 && !others_.empty() &&
                  3 * meetings < static_cast<long long>(n) * static_cast<long long>(n) / 2 * static_cast<long long>(words);
  if (!othersByList_) {
    std::vector<OtherSymbol>().swap(others_);
    std::vector<int>().swap(columnStart_);
    return;
  }
  columns_.resize(others_.size());
  std::vector<int> next(columnStart_.begin(), columnStart_.end() - 1);
  // Taking the sequences in order leaves each column sorted by sequence, which the binary search
  // in add_meetings needs. In columns_ the field at is a sequence number, not a position.
  for (std::size_t i = 0; i < n; ++i)
    for (int o = otherStart_[i]; o < otherStart_[i + 1]; ++o) {
      const OtherSymbol& x = others_[static_cast<std::size_t>(o)];
      columns_[static_cast<std::size_t>(next[static_cast<std::size_t>(x.at)]++)] = {static_cast<int>(i), x.symbol};
    }
}

// ---------------------------------------------------------------------------
// Pair tallies

struct EncodedSequences::Rows {
  // Sites where letters meet: the letter planes compared word by word, the
  // common kinds with them (Kinds: how many either sequence holds), the
  // other symbols one by one.
  struct MixedCounts {
    int same = 0, ag = 0, ct = 0, ac = 0, at = 0, cg = 0, gt = 0;  // letters against letters
    int same0 = 0, same1 = 0, letter0 = 0, letter1 = 0, cross = 0;  // the kinds
  };

  template <bool Detail, int Kinds>
  static MixedCounts mixed_counts(const EncodedSequences& e, int i, int j) {
    const MixedWord* x = e.mixed(i);
    const MixedWord* y = e.mixed(j);
    int same = 0, ag = 0, ct = 0, ac = 0, at = 0, cg = 0, gt = 0;
    int same0 = 0, same1 = 0, letter0 = 0, letter1 = 0, cross = 0;
    for (int w = 0; w < e.mixedWords_; ++w) {
      const MixedWord& p = x[w];
      const MixedWord& q = y[w];
      const std::uint64_t lx = p[plane_letter], ly = q[plane_letter];
      const std::uint64_t both = lx & ly;
      // Set where the two codes differ in that bit. Sites without two letters may also have bits
      // here, so each count below is masked with both.
      const std::uint64_t low = p[plane_low] ^ q[plane_low];
      const std::uint64_t high = p[plane_high] ^ q[plane_high];
      same += std::popcount(both & ~(low | high));
      const std::uint64_t transitions = both & high & ~low;
      // Transitions keep the low bit, which is 0 for A and G and 1 for C and T; looking at one
      // sequence is enough to tell the two pairs apart.
      const int purines = std::popcount(transitions & ~p[plane_low]);
      ag += purines;
      ct += std::popcount(transitions) - purines;
      if constexpr (Detail) {
        // A-C and G-T keep the high bit, A-T and C-G change both bits.
        const std::uint64_t keep = both & low & ~high;
        const std::uint64_t change = both & low & high;
        ac += std::popcount(keep & ~p[plane_high]);
        gt += std::popcount(keep & p[plane_high]);
        // A and T have equal low and high bits (00 and 11), C and G unequal ones (01 and 10).
        at += std::popcount(change & ~(p[plane_low] ^ p[plane_high]));
        cg += std::popcount(change & (p[plane_low] ^ p[plane_high]));
      } else {
        // A differing low bit means a transversion. All four kinds are gathered under A-C, the
        // form that finish gives to the counts without detail.
        ac += std::popcount(both & low);
      }
      if constexpr (Kinds >= 1) {
        const std::uint64_t K = p[plane_kind], k_ = q[plane_kind];
        same0 += std::popcount(K & k_);
        letter0 += std::popcount((K & ly) | (lx & k_));
      }
      if constexpr (Kinds == 2) {
        const std::uint64_t K = p[plane_kind + 1], k_ = q[plane_kind + 1];
        same1 += std::popcount(K & k_);
        letter1 += std::popcount((K & ly) | (lx & k_));
        cross += std::popcount((p[plane_kind] & k_) | (K & q[plane_kind]));
      }
    }
    return {same, ag, ct, ac, at, cg, gt, same0, same1, letter0, letter1, cross};
  }

  template <bool Detail, int Kinds>
  static void add_mixed_counts(const EncodedSequences& e, int i, int j, TallyCounts& c) {
    const MixedCounts m = mixed_counts<Detail, Kinds>(e, i, j);
    c[field_same] += m.same;
    c[letter_field(pair_AG)] += m.ag;
    c[letter_field(pair_CT)] += m.ct;
    c[letter_field(pair_AC)] += m.ac;
    c[letter_field(pair_AT)] += m.at;
    c[letter_field(pair_CG)] += m.cg;
    c[letter_field(pair_GT)] += m.gt;
    if constexpr (Kinds >= 1) {
      c[e.kindPair_[0][0]] += m.same0;
      c[e.kindLetter_[0]] += m.letter0;
    }
    if constexpr (Kinds == 2) {
      c[e.kindPair_[1][1]] += m.same1;
      c[e.kindLetter_[1]] += m.letter1;
      c[e.kindPair_[0][1]] += m.cross;
    }
  }

  template <bool Detail>
  static void mixed_sites(const EncodedSequences& e, int i, int j, TallyCounts& c) {
    if (e.mixedWords_ == 0) return;
    const Profile& px = e.profiles_[static_cast<std::size_t>(i)];
    const Profile& py = e.profiles_[static_cast<std::size_t>(j)];
    // The larger value decides, since a kind held by only one of the two still meets the other's
    // letters.
    switch (std::max(px.mixedKinds, py.mixedKinds)) {
      case 0: add_mixed_counts<Detail, 0>(e, i, j, c); break;
      case 1: add_mixed_counts<Detail, 1>(e, i, j, c); break;
      default: add_mixed_counts<Detail, 2>(e, i, j, c); break;
    }
    if (!px.mixedOther && !py.mixedOther) return;
    const MixedWord* x = e.mixed(i);
    const MixedWord* y = e.mixed(j);
    const std::size_t m = e.mixedSites_.size();
    const char* tx = e.mixedText_.data() + static_cast<std::size_t>(i) * m;
    const char* ty = e.mixedText_.data() + static_cast<std::size_t>(j) * m;
    for (int w = 0; w < e.mixedWords_; ++w)
      for (std::uint64_t rest = x[w][plane_other] | y[w][plane_other]; rest != 0; rest &= rest - 1) {
        const std::size_t p = static_cast<std::size_t>(w) * 64 + static_cast<std::size_t>(std::countr_zero(rest));
        ++c[e.field(tx[p], ty[p])];
      }
  }

  // Sites of one letter. Both: count the sites where both hold kind 0, kind
  // 1; Cross: where they hold one each; Other: look at the sites where one
  // holds another symbol and the other no letter.
  template <bool Both0, bool Both1, bool Cross, bool Other>
  static void one_letter_counts(const EncodedSequences& e, int i, int j, TallyCounts& c) {
    const std::uint64_t* x0 = e.one_letter(i, 0);
    const std::uint64_t* x1 = e.one_letter(i, 1);
    const std::uint64_t* xo = e.one_letter(i, max_kinds);
    const std::uint64_t* y0 = e.one_letter(j, 0);
    const std::uint64_t* y1 = e.one_letter(j, 1);
    const std::uint64_t* yo = e.one_letter(j, max_kinds);
    const std::string_view sx = e.seqs_[static_cast<std::size_t>(i)];
    const std::string_view sy = e.seqs_[static_cast<std::size_t>(j)];
    int both0 = 0;
    int both1 = 0;
    int cross = 0;
    std::array<int, max_kinds> kindOther{};
    int otherOther = 0;
    const int words = static_cast<int>(e.oneLetterWords_.size());
    // Without other symbols to inspect, whole planes are counted and the loop below does not run.
    // The two products of cross cannot overlap, as a sequence holds one symbol per site.
    if constexpr (!Other) {
      if constexpr (Both0) both0 = count_common(x0, y0, words);
      if constexpr (Both1) both1 = count_common(x1, y1, words);
      if constexpr (Cross) cross = count_common(x0, y1, words) + count_common(x1, y0, words);
    }
    for (int w = 0; w < words && Other; ++w) {
      const std::uint64_t X0 = x0[w], X1 = x1[w], Y0 = y0[w], Y1 = y1[w];
      if constexpr (Both0) both0 += std::popcount(X0 & Y0);
      if constexpr (Both1) both1 += std::popcount(X1 & Y1);
      if constexpr (Cross) cross += std::popcount((X0 & Y1) | (X1 & Y0));
      const std::uint64_t XO = xo[w];
      const std::uint64_t YO = yo[w];
      // Another symbol facing the site's letter is not visited: againstLetter already has it. Only
      // its meetings with a kind or with another such symbol need a look.
      for (std::uint64_t rest = (XO & (Y0 | Y1 | YO)) | (YO & (X0 | X1)); rest != 0; rest &= rest - 1) {
        const int b = std::countr_zero(rest);
        const std::size_t k =
            static_cast<std::size_t>(e.oneLetterWords_[static_cast<std::size_t>(w)]) * 64 + static_cast<std::size_t>(b);
        const char a = symbol_at(sx, k);
        const char z = symbol_at(sy, k);
        const char l = e.siteLetter_[k];
        const bool xOther = (XO >> b) & 1;
        const bool yOther = (YO >> b) & 1;
        // The sequence's count against the site's letter does not hold here.
        ++c[e.field(a, z)];
        // These cancel entries of againstLetter that are added only at the end, so a field may be
        // negative in between.
        if (xOther) --c[e.field(a, l)];
        if (yOther) --c[e.field(z, l)];
        // A kind that meets another symbol does not face a letter; kindOther notes it so that the
        // count of that kind against letters can be reduced.
        if (xOther && yOther)
          ++otherOther;
        else
          ++kindOther[static_cast<std::size_t>(e.kindOf_[byte_of(xOther ? z : a)])];
      }
    }
    const Profile& px = e.profiles_[static_cast<std::size_t>(i)];
    const Profile& py = e.profiles_[static_cast<std::size_t>(j)];
    int heldX = px.otherSites;
    int heldY = py.otherSites;
    const std::array<int, max_kinds> bothKind{both0, both1};
    for (std::size_t k = 0; k < max_kinds; ++k) {
      heldX += px.kindSites[k];
      heldY += py.kindSites[k];
      if (static_cast<int>(k) >= e.numKinds_) continue;
      c[e.kindPair_[k][k]] += bothKind[k];
      // Sites where one sequence holds kind k and the other the letter. With 5 and 4 sites of the
      // kind, 2 shared and 1 facing the other kind, 5 + 4 - 2 x 2 - 1 = 4 remain.
      c[e.kindLetter_[k]] += px.kindSites[k] + py.kindSites[k] - 2 * bothKind[k] - cross - kindOther[k];
    }
    if (e.numKinds_ == 2) c[e.kindPair_[0][1]] += cross;
    const int heldBoth = both0 + both1 + cross + kindOther[0] + kindOther[1] + otherOther;
    // Both hold the letter where neither departs from it; sites where both depart were subtracted
    // twice and come back once. With 10 sites, 3 and 4 departures and 2 in common, 10 - 3 - 4 + 2
    // = 5. When the lists are in use, add_meetings restores the common ones instead.
    c[field_same] += e.oneLetterSites_ - heldX - heldY + heldBoth;
    if (px.otherSites > 0)
      for (std::size_t f = 0; f < num_tally_fields; ++f) c[f] += px.againstLetter[f];
    if (py.otherSites > 0)
      for (std::size_t f = 0; f < num_tally_fields; ++f) c[f] += py.againstLetter[f];
  }

  static void one_letter_sites(const EncodedSequences& e, int i, int j, TallyCounts& c) {
    if (e.oneLetterSites_ == 0) return;
    const Profile& px = e.profiles_[static_cast<std::size_t>(i)];
    const Profile& py = e.profiles_[static_cast<std::size_t>(j)];
    const auto has = [](const Profile& p, int k) { return p.kindSites[static_cast<std::size_t>(k)] > 0; };
    // A plane is read only if both profiles say the count can be above 0. With the lists in use
    // the last flag is false, and the meetings of other symbols are left to add_meetings.
    with_flag(has(px, 0) && has(py, 0), [&](auto both0) {
      with_flag(has(px, 1) && has(py, 1), [&](auto both1) {
        with_flag((has(px, 0) && has(py, 1)) || (has(px, 1) && has(py, 0)), [&](auto cross) {
          with_flag(!e.othersByList_ && (px.otherSites > 0 || py.otherSites > 0), [&](auto other) {
            one_letter_counts<decltype(both0)::value, decltype(both1)::value, decltype(cross)::value,
                              decltype(other)::value>(e, i, j, c);
          });
        });
      });
    });
  }

  template <bool Detail>
  static void rows(const EncodedSequences* e, int i, int from, int to, PairTally* out) {
    const std::string_view sx = e->seqs_[static_cast<std::size_t>(i)];
    // Sites beyond the end of the first sequence, which ends the walk.
    const auto beyond = std::lower_bound(e->usableSites_.begin(), e->usableSites_.end(), static_cast<int>(sx.size()));
    // Pairs of sequences holding letters only, the most: their letters alone.
    const auto plain = [e](int k) {
      const Profile& p = e->profiles_[static_cast<std::size_t>(k)];
      return p.mixedKinds == 0 && !p.mixedOther;
    };
    // With no one-letter sites there are no listed symbols either, so this branch needs no
    // add_meetings, even for a partner that is not plain.
    const bool plainRow = !sx.empty() && e->oneLetterSites_ == 0 && beyond == e->usableSites_.end() && plain(i);
    if (plainRow) {
      for (int j = from; j < to; ++j) {
        PairTally& t = out[j - from];
        if (plain(j)) {
          const MixedCounts m = mixed_counts<Detail, 0>(*e, i, j);
          t = PairTally{};
          t.same = e->constantSame_ + m.same;
          t.letters = {m.ag, m.ct, m.ac, m.at, m.cg, m.gt};
        } else {
          TallyCounts c = general<Detail>(*e, i, j, beyond);
          finish<Detail>(c, t);
        }
      }
      return;
    }
    // Every pair whole before the meetings of other symbols are added.
    std::vector<TallyCounts> counts(static_cast<std::size_t>(to - from));
    for (int j = from; j < to; ++j) counts[static_cast<std::size_t>(j - from)] = general<Detail>(*e, i, j, beyond);
    // An empty first sequence has been left at all zeros by general; corrections for sites it
    // never tallied would spoil them.
    if (e->othersByList_ && !sx.empty()) add_meetings(*e, i, from, to, counts.data());
    for (int j = from; j < to; ++j) finish<Detail>(counts[static_cast<std::size_t>(j - from)], out[j - from]);
  }

  // The pair i, j but for the meetings of other symbols listed.
  template <bool Detail>
  static TallyCounts general(const EncodedSequences& e, int i, int j, std::vector<int>::const_iterator beyond) {
    TallyCounts c{};
    const std::string_view sx = e.seqs_[static_cast<std::size_t>(i)];
    if (sx.empty()) return c;
    c[field_same] = e.constantSame_;
    mixed_sites<Detail>(e, i, j, c);
    one_letter_sites(e, i, j, c);
    const std::string_view sy = e.seqs_[static_cast<std::size_t>(j)];
    // The packed counts treat the first sequence as NUL beyond its end, but its tally stops there.
    // What those sites added is taken back, looked up with the same field.
    for (auto k = beyond; k != e.usableSites_.end(); ++k) --c[e.field('\0', symbol_at(sy, static_cast<std::size_t>(*k)))];
    return c;
  }

  template <bool Detail>
  static void finish(TallyCounts& c, PairTally& t) {
    if constexpr (!Detail) {
      // Folds all transversions between letters into A-C. Their sum is right; the split is not
      // available, since mixed_counts did not make it.
      c[letter_field(pair_AC)] += c[letter_field(pair_AT)] + c[letter_field(pair_CG)] + c[letter_field(pair_GT)];
      c[letter_field(pair_AT)] = c[letter_field(pair_CG)] = c[letter_field(pair_GT)] = 0;
    }
    t = tally_of(c);
  }

  // Where sequence i and a sequence j in [from, to) both hold another
  // symbol at a site of one letter: what each holds against the site's
  // letter, counted with the sequence, does not hold there.
  static void add_meetings(const EncodedSequences& e, int i, int from, int to, TallyCounts* counts) {
    const auto first = e.others_.begin() + e.otherStart_[static_cast<std::size_t>(i)];
    const auto last = e.others_.begin() + e.otherStart_[static_cast<std::size_t>(i) + 1];
    for (auto o = first; o != last; ++o) {
      // With oneLetterWords_ = {0, 5}, position 70 is bit 6 of the second word, hence site 5 x 64
      // + 6 = 326.
      const std::size_t k =
          64 * static_cast<std::size_t>(e.oneLetterWords_[static_cast<std::size_t>(o->at / 64)]) + static_cast<std::size_t>(o->at % 64);
      const char l = e.siteLetter_[k];
      const auto column = e.columns_.begin() + e.columnStart_[static_cast<std::size_t>(o->at)];
      const auto end = e.columns_.begin() + e.columnStart_[static_cast<std::size_t>(o->at) + 1];
      for (auto y = std::lower_bound(column, end, from, [](const OtherSymbol& a, int v) { return a.at < v; });
           y != end && y->at < to; ++y) {
        TallyCounts& c = counts[y->at - from];
        ++c[e.field(o->symbol, y->symbol)];
        --c[e.field(o->symbol, l)];
        --c[e.field(y->symbol, l)];
        // One site was subtracted twice from the identical ones, for i and for j. The four changes
        // sum to 0, so the number of sites in the tally stays the same.
        ++c[field_same];
      }
    }
  }
};

// The walk ends with sequence i, so for sequences of different length tally(i, j) and tally(j, i)
// can differ.
PairTally EncodedSequences::tally(int i, int j, bool transversionDetail) const {
  PairTally t;
  if (transversionDetail)
    with_popcount<&Rows::rows<true>>(this, i, j, j + 1, &t);
  else
    with_popcount<&Rows::rows<false>>(this, i, j, j + 1, &t);
  return t;
}

// Fills out[j] for j < i, so out needs room for at least i tallies; row 0 writes nothing. Without
// transversionDetail only the total of the letter transversions is meaningful.
void EncodedSequences::tally_row(int i, bool transversionDetail, std::span<PairTally> out) const {
  if (transversionDetail)
    with_popcount<&Rows::rows<true>>(this, i, 0, i, out.data());
  else
    with_popcount<&Rows::rows<false>>(this, i, 0, i, out.data());
}
