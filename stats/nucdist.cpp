/*
 * Turns pairs of aligned DNA sequences into evolutionary distances and fills rows of a distance
 * matrix with them. Two symbols are first reduced to classes, a code table built at compile time
 * tells the kind of difference, and tally_field turns that into the field of the pair's tally to
 * be raised. A finished tally goes through dna_pair_distance to the formula of the chosen method,
 * which gives a distance, a variance and possibly a fault. The matrix functions take whole rows of
 * tallies from the encoded sequences and pass them through a memo, so that equal tallies can share
 * one computation. Methods that use nucleotide frequencies read them from the settings, so the
 * composition has to be set there before any distance is asked for.
 */
#include "stats/nucdist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/bitcount.h"
#include "core/cstring.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "stats/byteblock.h"
#include "stats/distlist.h"
#include "stats/nucpack.h"

namespace {

// Symbol classes of the comparison table.
enum SymbolClass {
  // The order is tied to class_symbols, whose position i is the symbol of enumerator i. The four
  // letters must come first, since is_letter_class tests c <= cls_T and letter_pairs is indexed by
  // these values.
  cls_A, cls_C, cls_G, cls_T, cls_R, cls_Y, cls_M, cls_K, cls_S, cls_W, cls_H, cls_B, cls_V, cls_D, cls_N,
  cls_gap, cls_0, cls_1, cls_2, cls_3, cls_other, num_classes
};

constexpr std::string_view class_symbols = "ACGTRYMKSWHBVDN-0123";

// Every byte starts as cls_other and the listed symbols then overwrite their own entry. Lower-case
// letters, '?' and NUL therefore stay cls_other, a class without a row in code_rows, so it never
// yields a difference by code.
constexpr std::array<std::uint8_t, 256> make_symbol_classes() {
  std::array<std::uint8_t, 256> c{};
  for (auto& v : c) v = cls_other;
  for (std::size_t i = 0; i < class_symbols.size(); ++i)
    c[static_cast<unsigned char>(class_symbols[i])] = static_cast<std::uint8_t>(i);
  return c;
}
constexpr std::array<std::uint8_t, 256> symbol_class = make_symbol_classes();

// The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
constexpr int class_of(char c) { return symbol_class[static_cast<unsigned char>(c)]; }

using CodeTable = std::array<std::array<std::uint8_t, num_classes>, num_classes>;

// Second symbols giving codes 1 to 4 for each first symbol; the table is
// symmetric and every pair not listed has no detectable difference.
struct CodeRow {
  // The four strings hold, in order, the seconds that make a transition, a transversion, an indel
  // and an undetermined difference. For 'A' the last is "KSB": K is G or T, so it surely differs
  // from A, but by a transition or a transversion. M (A or C) may equal A and is not listed.
  char first;
  std::string_view codes[4];
};
// Both directions of a pair are written out by hand, so a change to one row needs the matching
// change in the other symbol's row: 'A' lists K under code 4 and 'K' lists A there.
constexpr CodeRow code_rows[] = {
    {'A', {"G", "CTY", "-", "KSB"}}, {'C', {"T", "AGR", "-", "KWD"}}, {'G', {"A", "CTY", "-", "MWH"}},
    {'T', {"C", "AGR", "-", "MSV"}}, {'R', {"", "CTY", "-", ""}},     {'Y', {"", "AGR", "-", ""}},
    {'M', {"", "", "-", "GTK"}},     {'K', {"", "", "-", "ACM"}},     {'S', {"", "", "-", "ATW"}},
    {'W', {"", "", "-", "CGS"}},     {'H', {"", "", "-", "G"}},       {'B', {"", "", "-", "A"}},
    {'V', {"", "", "-", "T"}},       {'D', {"", "", "-", "C"}},       {'N', {"", "", "-", ""}},
    {'-', {"", "", "ABCDGHKMNRSTVWY0123", ""}},
    {'0', {"", "", "-", "123"}},     {'1', {"", "", "-", "023"}},     {'2', {"", "", "-", "013"}},
    {'3', {"", "", "-", "012"}},
};

// Entries start at 0, which remains the code of equal symbols and of unlisted pairs. String number
// code - 1 supplies the seconds for each code, so 'A' with 'G', found in the first string, gets 1.
constexpr CodeTable make_code_table() {
  CodeTable t{};
  for (const CodeRow& row : code_rows)
    for (int code = 1; code <= 4; ++code)
      for (char second : row.codes[code - 1])
        t[class_of(row.first)][class_of(second)] = static_cast<std::uint8_t>(code);
  return t;
}
constexpr CodeTable code_table = make_code_table();

constexpr bool is_letter_class(int c) { return c <= cls_T; }

// LetterPair of two different letter classes.
constexpr std::array<std::array<std::int8_t, 4>, 4> letter_pairs = {{
    //  A        C        G        T
    {{-1, pair_AC, pair_AG, pair_AT}},  // A
    {{pair_AC, -1, pair_CG, pair_CT}},  // C
    {{pair_AG, pair_CG, -1, pair_GT}},  // G
    {{pair_AT, pair_CT, pair_GT, -1}},  // T
}};

// Weighted sites (T) and weighted differences (D) of the two counting methods.
struct WeightedTally {
  double total = 0.0;
  double differences = 0.0;
  // Plain count of compared sites, without weights, so it can differ from `total`.
  int sites = 0;
};

// Example with weights 1, 2 and 0 for transitions, transversions and deletions: 90 equal sites, 4
// transitions, 3 transversions and 2 indels give differences 4 + 6 = 10, total 90 + 4 + 6 + 2 =
// 102 and sites 99. The excluded indels still count as compared sites that do not differ.
WeightedTally weighted_tally(const PairTally& t, const SubstitutionWeights& w) {
  const double ts = w.transition;
  const double tv = w.transversion;
  const double del = w.deletion;
  WeightedTally r;
  const int plain = t.same + t.sameGap + t.otherWithGap + t.otherWithMissing + t.other;
  r.sites = plain + t.transitions() + t.transversions() + t.indels + t.undetermined;
  r.total = plain;
  // Each class adds its weight to both tallies, or 1 to the sites alone when
  // the class is excluded.
  auto add = [&r](double weight, int n) {
    if (weight > 0) {
      r.total += weight * n;
      r.differences += weight * n;
    } else {
      r.total += n;
    }
  };
  add(ts, t.transitions());
  add(tv, t.transversions());
  add(del, t.indels);
  // An undetermined difference is a transition or a transversion, so it takes the smaller weight:
  // with 2 and 1 it adds 1 to both tallies. With transitions excluded it adds to the total alone,
  // by the transversion weight, or 1 when that is excluded too.
  if (ts > 0) {
    const double u = tv < ts ? tv : ts;
    r.total += u * t.undetermined;
    r.differences += u * t.undetermined;
  } else {
    r.total += (tv > 0 ? tv : 1.0) * t.undetermined;
  }
  return r;
}

// Compared sites of Jukes-Cantor and Kimura 2P.
int jc_kimura_sites(const PairTally& t, char missing) {
  int n = t.same + t.letter_pairs() + t.ambiguousTransversions + t.undetermined + t.other + t.otherWithMissing;
  // A gap facing another symbol is a compared site unless '-' is itself the missing-data symbol.
  // Sites with a gap in both sequences are left out in either case.
  if (missing != '-') n += t.indels + t.otherWithGap;
  return n;
}

// Sites, and the transitions and transversions whose weight is positive.
PairDistance two_class_counts(const PairTally& t, const SubstitutionWeights& w, int sites) {
  // An excluded class loses its differences but not its sites: `sites` is taken as given, so such
  // sites count as compared and alike.
  PairDistance r;
  r.sites = sites;
  r.transitions = w.transition > 0 ? t.transitions() : 0;
  r.transversions = w.transversion > 0 ? t.transversions() : 0;
  return r;
}

// Works on a copy of the result and keeps its site and difference counts; distance and variance
// are zeroed so that no half-computed value leaves with the fault.
PairDistance fault_of(PairDistance r, DistanceFault f) {
  r.distance = r.variance = 0.0;
  r.fault = f;
  return r;
}

// Delta-method variance of a distance over L sites whose derivative with
// respect to the share x of each class is c: (sum c^2 x - (sum c x)^2) / L.
struct ShareTerm {
  double c;
  double x;
};
// Classes not listed have derivative 0 and need no term. With one term of c = 1 and x = 0.1 over
// 100 sites the result is (0.1 - 0.01) / 100 = 0.0009, the binomial variance of a proportion.
double delta_variance(std::initializer_list<ShareTerm> terms, double L) {
  double squares = 0.0;
  double mean = 0.0;
  for (const ShareTerm& t : terms) {
    squares += t.c * t.c * t.x;
    mean += t.c * t.x;
  }
  return (squares - mean * mean) / L;
}

// Smallest normal and largest finite single-precision value, the range within which
// tamura_nei_distance accepts a gamma distance.
constexpr double flt_min = 1.1754943508222875e-38;
constexpr double flt_max = 3.4028234663852886e38;

// The field of two different symbols of these classes when their code tells
// it; num_tally_fields where it depends on the symbols (code 0).
constexpr std::array<std::array<std::uint8_t, num_classes>, num_classes> make_class_fields() {
  std::array<std::array<std::uint8_t, num_classes>, num_classes> t{};
  for (int ca = 0; ca < num_classes; ++ca)
    for (int cb = 0; cb < num_classes; ++cb) {
      // A transversion between two letters goes to the field of that letter pair; one that
      // involves an ambiguity code, such as A with Y, has no letter pair and goes to the ambiguous
      // transversions.
      const bool letters = is_letter_class(ca) && is_letter_class(cb) && ca != cb;
      int f = num_tally_fields;
      switch (code_table[ca][cb]) {
        // letter_pairs has entries for the four letters alone. That is enough here because
        // code_rows gives code 1 only to A with G and C with T.
        case transition_difference: f = letter_field(letter_pairs[ca][cb]); break;
        case transversion_difference:
          f = letters ? letter_field(letter_pairs[ca][cb]) : field_ambiguous_transversion;
          break;
        case indel_difference: f = field_indel; break;
        case undetermined_difference: f = field_undetermined; break;
        default: break;
      }
      t[ca][cb] = static_cast<std::uint8_t>(f);
    }
  return t;
}
constexpr auto class_fields = make_class_fields();

}  // namespace

// 0 covers both equal symbols and pairs that may be equal, such as A with R, so it does not prove
// that the symbols are the same.
int nucleotide_code(char a, char b) { return code_table[class_of(a)][class_of(b)]; }

bool is_ambiguity_code(std::string_view text) { return text.size() == 1 && is_ambiguity_code(text[0]); }

// An entry without a definition reads as an empty sequence. The result is a view, not a copy, so
// it must not outlive the definition's text.
std::string_view sequence_of(const PHaploDef& h) { return h.def ? h.def->content.view() : std::string_view(); }

// Entries without a sequence keep their place as empty views, so index i here is index i of the
// haplotypes.
std::vector<std::string_view> sequences_of(std::span<const PHaploDef> haplotypes) {
  std::vector<std::string_view> v;
  v.reserve(haplotypes.size());
  for (const PHaploDef& h : haplotypes) v.push_back(sequence_of(h));
  return v;
}

// Merges entries that share a row by adding their counts; the row keeps the definition of its
// first entry. Rows must be numbered in order of first appearance: rowOf {0, 1, 0, 2} with counts
// 5, 3, 2, 1 gives rows with counts 7, 3, 1.
std::vector<PHaploDef> entries_of_rows(std::span<const PHaploDef> entries, std::span<const int> rowOf) {
  std::vector<PHaploDef> rows;
  for (std::size_t i = 0; i < rowOf.size() && i < entries.size(); ++i) {
    const auto r = static_cast<std::size_t>(rowOf[i]);
    // The next unused number opens a row and a smaller one adds to an existing row. A number that
    // skips ahead would index past the end of `rows`.
    if (r == rows.size())
      rows.push_back(entries[i]);
    else
      rows[r].count += entries[i].count;
  }
  return rows;
}

namespace {

// Counts letters weighted by gene copies. Since the sequences of a sample tend to be alike, each
// is counted by its departures from the first non-empty one instead of in full.
NucleotideComposition composition_of(std::span<const PHaploDef> haplotypes) {
  NucleotideComposition r;
  double total = 0.0;
  // Only the four letters count, each in its slot of the result (C, T, A,
  // G); every other symbol goes to a fifth slot.
  static constexpr std::array<std::uint8_t, 256> kSlot = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(4);
    t['C'] = comp_C;
    t['T'] = comp_T;
    t['A'] = comp_A;
    t['G'] = comp_G;
    return t;
  }();
  const auto slot = [](std::string_view t, std::size_t k) { return kSlot[static_cast<unsigned char>(t[k])]; };
  // The letters of the first sequence are counted; another sequence's
  // counts are those, corrected where it departs from the first (found 64
  // symbols at a time: symbol by symbol where it departs little, else the
  // letters of both counted) or is longer or shorter.
  std::string_view first;
  std::array<long long, 5> firstLetters{};
  // The first sequence's letters in each block of 64 symbols.
  std::vector<std::array<int, 4>> firstBlocks;
  constexpr std::array<char, 4> letterOrder{'C', 'T', 'A', 'G'};  // the slots' order
  // Each bit set by equal() marks one position holding the letter, so the population count is the
  // number of times that letter occurs in the block.
  const auto block_letters = [&](const SymbolBlock& b) {
    std::array<int, 4> n{};
    for (std::size_t c = 0; c < 4; ++c) n[c] = std::popcount(b.equal(letterOrder[c]));
    return n;
  };
  for (const PHaploDef& h : haplotypes) {
    const std::string_view s = sequence_of(h);
    // An empty sequence adds nothing to the total and cannot become the reference for the later
    // ones.
    if (s.empty()) continue;
    const double n = h.count;
    // The total covers all symbols, gaps and ambiguity codes included; the rescaling at the end
    // takes these out again.
    total += n * static_cast<double>(s.size());
    // Whole counts of copies: tallied per letter first, the sums are the
    // same as added letter by letter.
    if (first.empty()) {
      first = s;
      for (std::size_t k = 0; k < s.size(); ++k) ++firstLetters[slot(s, k)];
      for (std::size_t at = 0; at < s.size(); at += SymbolBlock::size) firstBlocks.push_back(block_letters(SymbolBlock(s, at)));
    }
    std::array<long long, 5> letters = firstLetters;
    const std::size_t common = std::min(s.size(), first.size());
    // Symbols of the first sequence beyond the common length are taken off here, and those of a
    // longer sequence added in the next loop, so the block comparison below deals with the common
    // part alone.
    for (std::size_t k = common; k < first.size(); ++k) --letters[slot(first, k)];
    for (std::size_t k = common; k < s.size(); ++k) ++letters[slot(s, k)];
    // The first sequence itself, or an entry that shares its storage, needs no comparison: its
    // departures are none.
    if (s.data() != first.data()) {
      const std::string_view own = s.substr(0, common);
      const std::string_view theirs = first.substr(0, common);
      for (std::size_t at = 0; at < common; at += SymbolBlock::size) {
        const SymbolBlock x(own, at);
        const SymbolBlock y(theirs, at);
        const std::uint64_t depart = ~x.equal(y);
        if (depart == 0) continue;
        // Swapping block counts is valid only for a block wholly inside the common length. With a
        // first sequence of 128 symbols and another of 100, firstBlocks[1] also counts positions
        // 100 to 127, which were already taken off above, so that block is done symbol by symbol.
        if (std::popcount(depart) <= 8 || at + SymbolBlock::size > common) {
          // Each turn handles the lowest set bit, and rest &= rest - 1 clears it, so the loop runs
          // once per departing position.
          for (std::uint64_t rest = depart; rest != 0; rest &= rest - 1) {
            const std::size_t j = static_cast<std::size_t>(std::countr_zero(rest));
            --letters[kSlot[static_cast<unsigned char>(y[j])]];
            ++letters[kSlot[static_cast<unsigned char>(x[j])]];
          }
        } else {
          const std::array<int, 4> n = block_letters(x);
          const std::array<int, 4>& f = firstBlocks[at / SymbolBlock::size];
          // Adds the change in each letter: 17 A against 20 in the first sequence gives -3. The
          // fifth slot is not kept up here, which does no harm because only the four letter slots
          // are read afterwards.
          for (std::size_t c = 0; c < 4; ++c) letters[c] += n[c] - f[c];
        }
      }
    }
    for (int c : {comp_C, comp_T, comp_A, comp_G})
      r.freq[static_cast<std::size_t>(c)] += n * static_cast<double>(letters[static_cast<std::size_t>(c)]);
  }
  // Shares of all symbols are rescaled to sum to 1 over the letters. With 2 C, 2 T, 3 A, 1 G and 2
  // gaps they are 0.2, 0.2, 0.3 and 0.1, then 0.25, 0.25, 0.375 and 0.125, and the GC fraction is
  // 0.375. Without any letter all stay 0.
  if (total > 0) {
    for (double& f : r.freq) f /= total;
    const double sum = r.freq[0] + r.freq[1] + r.freq[2] + r.freq[3];
    if (sum > 0)
      for (double& f : r.freq) f /= sum;
    r.gcFraction = r.freq[comp_C] + r.freq[comp_G];
  } else {
    r.freq = {};
  }
  return r;
}

}  // namespace

NucleotideComposition nucleotide_composition(std::span<const PHaploDef> haplotypes) {
  return with_popcount<&composition_of>(haplotypes);
}

// The result is in class order A, C, G, T, unlike NucleotideComposition::freq with its slots C, T,
// A, G, so the two must not be indexed alike. For "AC" and "A-" with both sites usable, A gets 2/3
// and C 1/3. Without any letter all four are 0.
std::array<double, 4> pairwise_nucleotide_frequencies(std::string_view s1, std::string_view s2,
                                                      std::span<const int> usable) {
  std::array<double, 4> f{};  // A, C, G, T
  double total = 0.0;
  // The first sequence and the mask set the length; a longer second sequence is not read beyond
  // it.
  const std::size_t n = std::min(s1.size(), usable.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (!usable[k]) continue;
    for (char c : {s1[k], symbol_at(s2, k)}) {
      const int cls = class_of(c);
      if (!is_letter_class(cls)) continue;
      f[cls] += 1.0;  // class order is A, C, G, T
      total += 1.0;
    }
  }
  if (total > 0) {
    for (double& v : f) v /= total;
    const double sum = f[0] + f[1] + f[2] + f[3];
    if (sum > 0)
      for (double& v : f) v /= sum;
  }
  return f;
}

// The order of the tests decides overlapping cases. Equal symbols are checked for missing data
// before gaps, so with '-' as the missing symbol two gaps are missing data. A against '-' is still
// an indel, as the class table comes before the missing test, and '-' against '?' counts as other
// with gap.
TallyField tally_field(char a, char b, char missing) {
  if (a == b) return a == missing ? field_same_missing : a == '-' ? field_same_gap : field_same;
  const std::uint8_t f = class_fields[class_of(a)][class_of(b)];
  if (f != num_tally_fields) return static_cast<TallyField>(f);
  if (a == '-' || b == '-') return field_other_with_gap;
  if (a == missing || b == missing) return field_other_with_missing;
  return field_other;
}

const std::vector<std::uint8_t>& tally_fields(char missing) {
  // Made once per missing-data symbol: every sample's packing asks for it.
  static std::array<std::unique_ptr<const std::vector<std::uint8_t>>, 256> made;
  // A table is never replaced once made, so references handed out earlier stay valid. Each has
  // 65536 entries, indexed by first symbol * 256 + second symbol, both as unsigned bytes.
  auto& slot = made[static_cast<unsigned char>(missing)];
  if (!slot) {
    auto table = std::make_unique<std::vector<std::uint8_t>>(256 * 256);
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b)
        (*table)[static_cast<std::size_t>(a * 256 + b)] = tally_field(static_cast<char>(a), static_cast<char>(b), missing);
    slot = std::move(table);
  }
  return *slot;
}

// Must agree with the distance functions on what raises their differences: a kind counted in a
// formula but not here would make the symbol table and the distances disagree. Letter pairs follow
// the weights alone under all methods, so they are settled before the switch.
bool counts_difference(TallyField field, int method, const SubstitutionWeights& w) {
  const bool ts = w.transition > 0;
  const bool tv = w.transversion > 0;
  const bool transition = field == letter_field(pair_AG) || field == letter_field(pair_CT);
  const bool letterTransversion = field == letter_field(pair_AC) || field == letter_field(pair_AT) ||
                                  field == letter_field(pair_CG) || field == letter_field(pair_GT);
  if (transition) return ts;
  if (letterTransversion) return tv;
  switch (method) {
    case dist_jukes_cantor:
      // An undetermined difference goes with the transitions, as in the sum that
      // jukes_cantor_distance makes.
      return (field == field_ambiguous_transversion && tv) || (field == field_undetermined && ts);
    case dist_kimura_2p:
    case dist_tamura:
      // Undetermined differences are compared sites in these two formulas but enter neither the
      // transitions nor the transversions.
      return field == field_ambiguous_transversion && tv;
    case dist_tajima_nei:
    case dist_tamura_nei:
      return false;  // letters alone
    default:
      // The counts of differences, by the weight each kind adds (an
      // undetermined difference the smaller of the two substitutions').
      if (field == field_ambiguous_transversion) return tv;
      if (field == field_indel) return w.deletion > 0;
      if (field == field_undetermined) return ts && (w.transversion < w.transition ? w.transversion : w.transition) != 0;
      return false;
  }
}

SymbolDifferences dna_symbol_differences(int method, const SubstitutionWeights& w) {
  // The table is a function of the method and weights alone, and every
  // sample of a project asks for the same one: made once, not per sample.
  struct Made {
    int method;
    SubstitutionWeights w;
    SymbolDifferences table;
  };
  // Holds one table per thread, for the settings asked for last; alternating between two settings
  // rebuilds it each time. The method and all three weights form the key, so a new setting that
  // affects counts_difference must be compared here as well.
  thread_local std::optional<Made> last;
  if (!last || last->method != method || last->w.transition != w.transition ||
      last->w.transversion != w.transversion || last->w.deletion != w.deletion)
    // Beyond its end a sequence reads NUL, as in its tallies.
    last = Made{method, w, SymbolDifferences::where('\0', [&](char a, char b) {
                  // Any missing-data symbol would give the same table. It merely chooses among the
                  // fields for equal symbols and for pairs without a detectable difference, and
                  // counts_difference returns false for all of these.
                  return counts_difference(tally_field(a, b, '?'), method, w);
                })};
  return last->table;
}

// Sites beyond the end of s1 are not counted, while those beyond the end of s2 are read as NUL, so
// the order of two sequences of unequal length matters. For "ACGT" and "AT" with mask 1, 1, 0, 1
// the tally gets one equal site, one C-T pair and, for T against NUL, one other.
PairTally tally_pair(std::string_view s1, std::string_view s2, std::span<const int> usable, char missing) {
  TallyCounts c{};
  const std::size_t n = std::min(s1.size(), usable.size());
  for (std::size_t k = 0; k < n; ++k)
    if (usable[k]) ++c[tally_field(s1[k], symbol_at(s2, k), missing)];
  return tally_of(c);
}

// ---------------------------------------------------------------------------
// Distances

bool is_per_site_method(int method) { return method >= dist_jukes_cantor && method <= dist_tamura_nei; }

// The range test relies on the numeric order of the method constants: Tajima-Nei, Tamura and
// Tamura-Nei, which read s.composition, must stay adjacent.
bool needs_composition(int method) { return method >= dist_tajima_nei && method <= dist_tamura_nei; }

// Lists the methods whose functions branch on gammaA; for the others that setting has no effect.
bool takes_gamma(int method) {
  return method == dist_jukes_cantor || method == dist_kimura_2p || method == dist_tamura_nei;
}

// The variance is binomial, D (1 - D / T): a weighted difference of 10 over a weighted total of
// 100 gives 10 * 0.9 = 9.
PairDistance difference_distance(const PairTally& t, const DnaDistanceSettings& s) {
  const WeightedTally w = weighted_tally(t, s.weights);
  PairDistance r;
  r.sites = w.sites;
  r.distance = w.differences;
  r.variance = w.total > 0 ? w.differences * (1.0 - w.differences / w.total) : 0.0;
  return r;
}

// Divides by the weighted total, not by `sites`, which is reported unweighted. For 10 differences
// of 100 the distance is 0.1 and the variance 0.09 / 100 = 0.0009. Without compared sites both
// stay 0 and no fault is set.
PairDistance proportion_distance(const PairTally& t, const DnaDistanceSettings& s) {
  const WeightedTally w = weighted_tally(t, s.weights);
  PairDistance r;
  r.sites = w.sites;
  if (w.total > 0) {
    const double p = w.differences / w.total;
    r.distance = p;
    r.variance = p * (1.0 - p) / w.total;
  }
  return r;
}

// Jukes and Cantor, in Mammalian Protein Metabolism (1969); gamma form: Jin and Nei, Mol. Biol. Evol. 7 (1990).
PairDistance jukes_cantor_distance(const PairTally& t, const DnaDistanceSettings& s) {
  PairDistance r;
  r.sites = jc_kimura_sites(t, s.missing);
  // Undetermined differences are switched on and off with the transitions, and each counts as one
  // whole difference; the weights select classes here and do not scale them.
  r.differences = (s.weights.transition > 0 ? t.transitions() + t.undetermined : 0) +
                  (s.weights.transversion > 0 ? t.transversions() : 0);
  if (r.sites == 0) return r;
  const double L = r.sites;
  const double p = r.differences / L;
  // At p = 0.75 the argument w reaches 0, where the logarithm and the negative powers are
  // undefined, so the test has to come before either form.
  if (p >= 0.75) return fault_of(r, DistanceFault::jukes_cantor_divergent);
  const double w = 1.0 - (4.0 / 3.0) * p;
  const double a = s.gammaA;
  // A gammaA of 0 stands for equal rates over sites. With 30 differences at 100 sites w = 0.6, the
  // distance is -0.75 ln 0.6 = 0.383 and the variance 0.21 / (100 * 0.36) = 0.0058.
  if (a == 0) {
    r.distance = -(3.0 / 4.0) * std::log(w);
    r.variance = p * (1.0 - p) / (L * (w * w));
  } else {
    r.distance = (3.0 / 4.0) * a * (std::pow(w, -1.0 / a) - 1.0);
    r.variance = p * (1.0 - p) * std::pow(w, -2.0 * (1.0 / a + 1.0)) / L;
  }
  return r;
}

// Kimura, J. Mol. Evol. 16 (1980); gamma form: Jin and Nei, Mol. Biol. Evol. 7 (1990).
PairDistance kimura_2p_distance(const PairTally& t, const DnaDistanceSettings& s) {
  PairDistance r = two_class_counts(t, s.weights, jc_kimura_sites(t, s.missing));
  if (r.sites == 0) return r;
  const double L = r.sites;
  const double P = r.transitions / L;
  const double Q = r.transversions / L;
  const double w1 = 1.0 - 2.0 * P - Q;
  const double w2 = 1.0 - 2.0 * Q;
  // Both arguments must be positive for the logarithms and the powers alike. For P = 0.1 and Q =
  // 0.05 they are 0.75 and 0.9, and the distance without gamma is 0.144 + 0.026 = 0.170.
  if (w1 <= 0 || w2 <= 0) return fault_of(r, DistanceFault::kimura_divergent);
  const double a = s.gammaA;
  double c1;
  double c2;
  if (a == 0) {
    r.distance = 0.5 * std::log(1.0 / w1) + 0.25 * std::log(1.0 / w2);
    // c1 and c2 are the derivatives of the distance by P and by Q, as delta_variance expects them;
    // a change to the distance formula needs the same change here. The gamma branch sets its own
    // pair.
    c1 = 1.0 / w1;
    c2 = (1.0 / w1 + 1.0 / w2) / 2.0;
  } else {
    // The 1.5 makes the distance 0 for identical sequences, where both powers are 1.
    r.distance = (a / 2.0) * (std::pow(w1, -1.0 / a) + 0.5 * std::pow(w2, -1.0 / a) - 1.5);
    c1 = std::pow(w1, -1.0 / a - 1.0);
    c2 = (std::pow(w1, -1.0 / a - 1.0) + std::pow(w2, -1.0 / a - 1.0)) / 2.0;
  }
  r.variance = delta_variance({{c1, P}, {c2, Q}}, L);
  return r;
}

// Tajima and Nei, Mol. Biol. Evol. 1 (1984).
PairDistance tajima_nei_distance(const PairTally& t, const DnaDistanceSettings& s) {
  PairDistance r;
  // Letters alone are compared, so a site with a gap, an ambiguity code or missing data in either
  // sequence adds nothing.
  r.sites = t.same + t.letter_pairs();
  r.differences = (s.weights.transition > 0 ? t.transitions() : 0) +
                  (s.weights.transversion > 0 ? t.letter_transversions() : 0);
  // Also covers the case of no compared sites, since differences are among the letter pairs; the
  // division by L below therefore never meets 0.
  if (r.differences == 0) return r;
  const double L = r.sites;
  const std::array<double, 4>& g = s.composition.freq;
  const std::array<std::array<double, 4>, 4> x = tajima_nei_pair_shares(t);
  double h = 0.0;
  for (int i = 0; i < 4; ++i) {
    // The frequencies are divisors in the next loop, so a sample lacking one of the four letters
    // has no distance by this method once a pair differs.
    if (g[i] <= 0) return fault_of(r, DistanceFault::tajima_nei_no_nucleotide);
    for (int j = 0; j < i; ++j) h += x[i][j] * x[i][j] / (g[i] * g[j]);
  }
  if (h / 2.0 == 0) return fault_of(r, DistanceFault::tajima_nei_no_nucleotide);
  const double p = r.differences / L;
  // Takes the place of the 3/4 in the Jukes-Cantor formula. With all frequencies 0.25 and each of
  // the six pairs at a share of 0.02, p = 0.12, h / 2 = 0.0192 and p * p / 0.0192 = 0.75, so b =
  // (0.75 + 0.75) / 2 = 0.75.
  const double b =
      (1.0 - (g[comp_C] * g[comp_C] + g[comp_T] * g[comp_T] + g[comp_A] * g[comp_A] + g[comp_G] * g[comp_G]) +
       p * p / (h / 2.0)) /
      2.0;
  if (p / b >= 1) return fault_of(r, DistanceFault::tajima_nei_divergent);
  const double u = 1.0 - p / b;
  r.distance = -b * std::log(u);
  r.variance = p * (1.0 - p) / ((u * u) * L);
  return r;
}

// Tamura, Mol. Biol. Evol. 9 (1992).
PairDistance tamura_distance(const PairTally& t, const DnaDistanceSettings& s) {
  // Unlike Kimura's count, this one leaves out gaps and sites with missing data whatever the
  // missing symbol is.
  PairDistance r =
      two_class_counts(t, s.weights, t.same + t.letter_pairs() + t.ambiguousTransversions + t.undetermined + t.other);
  if (r.sites == 0) return r;
  const double L = r.sites;
  const double P = r.transitions / L;
  const double Q = r.transversions / L;
  const double theta = s.composition.gcFraction;
  const double h = 2.0 * theta * (1.0 - theta);
  // h is 0 when the sample has no G and C or nothing else, and it divides P below. At a GC
  // fraction of 0.5 h is 0.5 and the formula becomes Kimura's.
  if (h <= 0) return fault_of(r, DistanceFault::tamura_unbalanced);
  const double w1 = 1.0 - P / h - Q;
  const double w2 = 1.0 - 2.0 * Q;
  if (w1 <= 0 || w2 <= 0) return fault_of(r, DistanceFault::tamura_unbalanced);
  r.distance = -h * std::log(w1) - ((1.0 - h) / 2.0) * std::log(w2);
  const double c1 = 1.0 / w1;
  const double c2 = 1.0 / w2;
  // Derivative of the distance by Q, h / w1 + (1 - h) / w2, rewritten with c1 and c2.
  const double c3 = h * (c1 - c2) + c2;
  r.variance = delta_variance({{c1, P}, {c3, Q}}, L);
  return r;
}

// Tamura and Nei, Mol. Biol. Evol. 10 (1993).
PairDistance tamura_nei_distance(const PairTally& t, const DnaDistanceSettings& s) {
  PairDistance r;
  r.sites = t.same + t.letter_pairs();
  const bool ts = s.weights.transition > 0;
  // The two kinds of transition, within purines (A, G) and within pyrimidines (C, T), are kept
  // apart because each has its own term in the distance.
  const int n1 = ts ? t.letters[pair_AG] : 0;
  const int n2 = ts ? t.letters[pair_CT] : 0;
  const int nq = s.weights.transversion > 0 ? t.letter_transversions() : 0;
  r.differences = n1 + n2 + nq;
  // Identical sequences leave here with distance 0 and no fault; the lower bound in the gamma
  // branch would otherwise refuse a distance of 0.
  if (r.differences == 0 || r.sites == 0) return r;
  const double L = r.sites;
  const double gA = s.composition.freq[comp_A];
  const double gC = s.composition.freq[comp_C];
  const double gG = s.composition.freq[comp_G];
  const double gT = s.composition.freq[comp_T];
  if (gA <= 0 || gC <= 0 || gG <= 0 || gT <= 0) return fault_of(r, DistanceFault::tamura_nei_unbalanced);
  const double gR = gA + gG;
  const double gY = gC + gT;
  const double P1 = n1 / L;
  const double P2 = n2 / L;
  const double Q = nq / L;
  const double k1 = 2.0 * gA * gG / gR;
  const double k2 = 2.0 * gC * gT / gY;
  const double w1 = 1.0 - P1 / k1 - Q / (2.0 * gR);
  const double w2 = 1.0 - P2 / k2 - Q / (2.0 * gY);
  const double w3 = 1.0 - Q / (2.0 * gR * gY);
  // Weight of the transversion term. With all frequencies 0.25, k1, k2 and C3 are each 0.25, w3 is
  // 1 - 2 Q, and when P1 equals P2 the distance without gamma is Kimura's.
  const double C3 = 2.0 * gR * gY - k1 * gY - k2 * gR;
  // A logarithm or root of a non-positive argument has no distance, with or without gamma.
  if (w1 <= 0 || w2 <= 0 || w3 <= 0) return fault_of(r, DistanceFault::tamura_nei_unbalanced);
  const double a = s.gammaA;
  double c1;
  double c2;
  double c3;
  if (a == 0) {
    r.distance = -k1 * std::log(w1) - k2 * std::log(w2) - C3 * std::log(w3);
    // dR is w1 multiplied by 2 gA gG gR, and dY is w2 multiplied by 2 gC gT gY. Hence c1 and c2
    // equal 1 / w1 and 1 / w2, and both divisors are positive after the test above.
    const double dR = 2.0 * gA * gG * gR - gR * gR * P1 - gA * gG * Q;
    const double dY = 2.0 * gC * gT * gY - gY * gY * P2 - gC * gT * Q;
    c1 = 2.0 * gA * gG * gR / dR;
    c2 = 2.0 * gC * gT * gY / dY;
    c3 = 2.0 * gA * gA * gG * gG / (gR * dR) + 2.0 * gC * gC * gT * gT / (gY * dY) +
         ((gC * gC + gT * gT) * gR * gR + (gA * gA + gG * gG) * gY * gY) / (2.0 * gR * gR * gY * gY - gR * gY * Q);
  } else {
    const double d = a * (k1 * std::pow(w1, -1.0 / a) + k2 * std::pow(w2, -1.0 / a) + C3 * std::pow(w3, -1.0 / a) -
                          2.0 * (gA * gG + gC * gT + gR * gY));
    // Written so that an undefined distance is refused too.
    if (!(d >= flt_min && d <= flt_max)) return fault_of(r, DistanceFault::tamura_nei_out_of_range);
    r.distance = d;
    // Exponent left after differentiating a * w^(-1/a); c1, c2 and c3 are again the derivatives by
    // P1, P2 and Q.
    const double e = -(1.0 / a + 1.0);
    c1 = std::pow(w1, e);
    c2 = std::pow(w2, e);
    c3 = (k1 / (2.0 * gR)) * std::pow(w1, e) + (k2 / (2.0 * gY)) * std::pow(w2, e) +
         ((gA * gA + gG * gG) / (2.0 * gR * gR) + (gC * gC + gT * gT) / (2.0 * gY * gY)) * std::pow(w3, e);
  }
  r.variance = delta_variance({{c1, P1}, {c2, P2}, {c3, Q}}, L);
  return r;
}

// A method without a case of its own falls to the weighted number of differences. The caller has
// to look at `fault`, since a refused pair carries distance 0 just as identical sequences do.
PairDistance dna_pair_distance(const PairTally& t, const DnaDistanceSettings& s) {
  switch (s.method) {
    case dist_jukes_cantor: return jukes_cantor_distance(t, s);
    case dist_kimura_2p: return kimura_2p_distance(t, s);
    case dist_proportion: return proportion_distance(t, s);
    case dist_tajima_nei: return tajima_nei_distance(t, s);
    case dist_tamura: return tamura_distance(t, s);
    case dist_tamura_nei: return tamura_nei_distance(t, s);
    default: return difference_distance(t, s);
  }
}

// Fills only the lower triangle, the larger slot first in the order C, T, A, G; the rest stays 0,
// so readers must use x[i][j] with j < i. With 100 compared letter sites and 5 C-T pairs,
// x[comp_T][comp_C] is 0.05.
std::array<std::array<double, 4>, 4> tajima_nei_pair_shares(const PairTally& t) {
  std::array<std::array<double, 4>, 4> x{};
  const int L = t.same + t.letter_pairs();
  if (L == 0) return x;
  x[comp_T][comp_C] = t.letters[pair_CT];
  x[comp_A][comp_C] = t.letters[pair_AC];
  x[comp_A][comp_T] = t.letters[pair_AT];
  x[comp_G][comp_C] = t.letters[pair_CG];
  x[comp_G][comp_T] = t.letters[pair_GT];
  x[comp_G][comp_A] = t.letters[pair_AG];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < i; ++j) x[i][j] /= L;
  return x;
}

// The formulas only return a fault; the user hears of it when a caller passes it here. The last
// case makes two reports in sequence.
void report_distance_fault(DistanceFault fault) {
  switch (fault) {
    case DistanceFault::none: break;
    case DistanceFault::jukes_cantor_divergent: report(WARNING, my_string("PopulDNA::jk_dist()"), 162); break;
    case DistanceFault::kimura_divergent: report(WARNING, my_string("PopulDNA::kim2p_dist()"), 163); break;
    case DistanceFault::tajima_nei_no_nucleotide:
      report(ERROR, my_string("PopulDNA::tajnei_dist(s1, s2)"), 164);
      break;
    case DistanceFault::tajima_nei_divergent:
      report(WARNING, my_string("PopulDNA::tajnei_dist(s1, s2)"), 165);
      break;
    case DistanceFault::tamura_unbalanced: report(ERROR, my_string("PopulDNA::tamura_dist(s1, s2)"), 171); break;
    case DistanceFault::tamura_nei_unbalanced:
      report(WARNING, my_string("PopulDNA::tamnei_dist(s1,s2)"), 176);
      break;
    case DistanceFault::tamura_nei_out_of_range:
      report(WARNING, my_string("PopulDNA::tamnei_dist(s1,s2)"), 176);
      report(WARNING, my_string("PopulDNA::tamnei_dist(s1,s2)"), 136);
      break;
  }
}

// ---------------------------------------------------------------------------
// Matrix

PairDistanceMemo::PairDistanceMemo(const DnaDistanceSettings& s)
    : s_(s), slots_(std::make_unique_for_overwrite<Slot[]>(std::size_t{1} << kBits)) {}

// A cache with one slot per hash value: a different tally that falls on an occupied slot replaces
// its content. The returned reference is therefore good only until the next call, and a caller
// that needs two distances at once must copy the first.
const PairDistance& PairDistanceMemo::operator()(const PairTally& t) {
  static_assert(std::is_trivially_copyable_v<PairTally> && sizeof(PairTally) <= sizeof(Key));
  // Zeroed first so that bytes of the key beyond the tally are equal for equal tallies; leftovers
  // there would spoil both hash and comparison.
  Key key{};
  std::memcpy(key.data(), &t, sizeof(PairTally));
  std::uint64_t h = 0;
  for (std::uint64_t w : key) h = (h ^ w) * 0x9e3779b97f4a7c15u;
  // The top bits are taken because a multiplication mixes the high bits best; kBits of them give
  // an index within the slots.
  const std::size_t k = static_cast<std::size_t>(h >> (64 - kBits));
  std::uint64_t& used = used_[k / 64];
  const std::uint64_t bit = std::uint64_t{1} << (k % 64);
  Slot& slot = slots_[k];
  // The slots are allocated without being initialised, so the bit in used_ has to be tested before
  // a slot's key is read.
  bool hit = (used & bit) != 0;
  if (hit) {
    std::uint64_t differs = 0;
    for (std::size_t w = 0; w < key.size(); ++w) differs |= slot.key[w] ^ key[w];
    hit = differs == 0;
  }
  if (!hit) {
    slot.key = key;
    // The value depends on the tally and on s_ alone, which is why the tally suffices as key and a
    // memo cannot be shared between settings.
    slot.value = dna_pair_distance(t, s_);
    used |= bit;
  }
  return slot.value;
}

DistanceFault dna_distance_row(const EncodedSequences& seqs, PairDistanceMemo& memo, double scale, int i,
                               DistanceRow& out, int& maxDistance, std::vector<PairTally>& row) {
  // `row` is scratch space that grows when needed and is never shrunk, so callers can pass one
  // vector for all rows; its first i elements hold the tallies of sequence i against sequences 0
  // to i - 1.
  if (row.size() < static_cast<std::size_t>(i)) row.resize(static_cast<std::size_t>(i));
  seqs.tally_row(i, memo.settings().method == dist_tajima_nei, std::span(row).first(static_cast<std::size_t>(i)));
  DistanceFault fault = DistanceFault::none;
  distance_row(out, i, scale, maxDistance, [&](int j) -> const PairDistance& {
    const PairDistance& p = memo(row[static_cast<std::size_t>(j)]);
    // Overwritten by each pair, so the value returned is the fault of the last pair that
    // distance_row asked for.
    fault = p.fault;
    return p;
  });
  return fault;
}

DistanceFault dna_distance_row(const EncodedSequences& seqs, PairDistanceMemo& memo, double scale, int i, RectMat& m,
                               int& maxDistance, std::vector<PairTally>& row) {
  DistanceRow out;
  const DistanceFault fault = dna_distance_row(seqs, memo, scale, i, out, maxDistance, row);
  // The row is built apart and stored only without a fault, so a refused row is not copied into
  // the matrix.
  if (fault == DistanceFault::none) store_distance_row(m, i, out);
  return fault;
}

// Builds a memo and scratch space for this one row; for several rows the overload that takes them
// from the caller lets tallies recur across rows.
DistanceFault dna_distance_row(const EncodedSequences& seqs, const DnaDistanceSettings& s, double scale, int i,
                               RectMat& m, int& maxDistance) {
  PairDistanceMemo memo(s);
  std::vector<PairTally> row;
  return dna_distance_row(seqs, memo, scale, i, m, maxDistance, row);
}

// Goes through the rows in ascending order and stops at the first fault, which it returns; the
// rows before it are already in `m`, so after a fault the matrix is only partly filled. One memo
// serves all rows.
DistanceFault dna_distance_matrix(const EncodedSequences& seqs, const DnaDistanceSettings& s, double scale,
                                  RectMat& m, int& maxDistance) {
  PairDistanceMemo memo(s);
  std::vector<PairTally> row;
  for (int i = 0; i < seqs.size(); ++i) {
    const DistanceFault f = dna_distance_row(seqs, memo, scale, i, m, maxDistance, row);
    if (f != DistanceFault::none) return f;
  }
  return DistanceFault::none;
}
