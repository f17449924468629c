// Nucleotide comparison under the IUPAC ambiguity codes, nucleotide
// composition, and the pairwise distances between aligned DNA sequences with
// their sampling variances. A pair of sequences is first reduced to a tally
// of site categories; every distance is a function of that tally, so a
// distance matrix needs one walk per distinct pair whatever the method.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/recmat.h"
#include "stats/distlist.h"
#include "stats/zerodist.h"

// Comparison code of two sequence symbols.
enum NucleotideCode {
  no_difference = 0,
  transition_difference = 1,
  transversion_difference = 2,
  indel_difference = 3,
  undetermined_difference = 4
};

// Code of symbols a and b (symmetric); symbols outside the IUPAC table,
// lower case and the missing-data character give no_difference.
int nucleotide_code(char a, char b);

// The eleven ambiguity codes, in the order a DNA sample lists them.
inline constexpr std::array<char, 11> ambiguity_codes{'R', 'Y', 'M', 'K', 'S', 'W', 'H', 'B', 'V', 'D', 'N'};
// Asked for every site and allele: a table lookup.
inline bool is_ambiguity_code(char c) {
  static constexpr std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (char a : ambiguity_codes) t[static_cast<unsigned char>(a)] = true;
    return t;
  }();
  return table[static_cast<unsigned char>(c)];
}
// True when the whole text is exactly one ambiguity code.
bool is_ambiguity_code(std::string_view text);

struct SubstitutionWeights {
  double transition = 1.0;
  double transversion = 1.0;
  double deletion = 1.0;
};

// Sequence of a haplotype entry; empty when the entry has no definition.
std::string_view sequence_of(const PHaploDef& h);
std::vector<std::string_view> sequences_of(std::span<const PHaploDef> haplotypes);

// One entry per row (`rowOf`: the row of each entry, numbered by first
// appearance): the row's first entry with the copies of all its entries.
std::vector<PHaploDef> entries_of_rows(std::span<const PHaploDef> entries, std::span<const int> rowOf);

// Frequencies of C, T, A, G (in this order) over all positions of all
// sequences, each weighted by its number of gene copies.
struct NucleotideComposition {
  std::array<double, 4> freq{};  // C, T, A, G
  double gcFraction = 0.0;
};
enum CompositionIndex { comp_C = 0, comp_T = 1, comp_A = 2, comp_G = 3 };
NucleotideComposition nucleotide_composition(std::span<const PHaploDef> haplotypes);

// Frequencies of A, C, G, T (in this order) over the usable sites of two sequences.
std::array<double, 4> pairwise_nucleotide_frequencies(std::string_view s1, std::string_view s2,
                                                      std::span<const int> usable);

// The symbol at site k; a sequence shorter than another reads NUL beyond its end.
inline char symbol_at(std::string_view s, std::size_t k) { return k < s.size() ? s[k] : '\0'; }

// Distinct pairs of the letters A, C, G, T.
enum LetterPair { pair_AG = 0, pair_CT = 1, pair_AC = 2, pair_AT = 3, pair_CG = 4, pair_GT = 5 };

// What two sequences show at their usable sites, site by site.
struct PairTally {
  int sameMissing = 0;  // both the missing-data symbol
  int sameGap = 0;      // both '-' ('-' not being the missing-data symbol)
  int same = 0;         // identical, neither missing data nor '-'
  std::array<int, 6> letters{};  // two different letters, by LetterPair
  int ambiguousTransversions = 0;  // a transversion involving R or Y
  int indels = 0;                  // a gap against a nucleotide, ambiguity code or digit
  int undetermined = 0;            // certainly different, kind of substitution open
  int otherWithGap = 0;      // different, compatible, one side '-'
  int otherWithMissing = 0;  // different, compatible, one side missing data, no '-'
  int other = 0;             // different, compatible, neither missing data nor '-'

  int transitions() const { return letters[pair_AG] + letters[pair_CT]; }
  int letter_transversions() const {
    return letters[pair_AC] + letters[pair_AT] + letters[pair_CG] + letters[pair_GT];
  }
  int transversions() const { return letter_transversions() + ambiguousTransversions; }
  int letter_pairs() const { return transitions() + letter_transversions(); }
};

// The field of a pair tally that a site adds to, in the order of PairTally's
// members; the six letter pairs in LetterPair order.
enum TallyField : std::uint8_t {
  field_same_missing,
  field_same_gap,
  field_same,
  field_letters,  // + LetterPair
  field_ambiguous_transversion = field_letters + 6,
  field_indel,
  field_undetermined,
  field_other_with_gap,
  field_other_with_missing,
  field_other,
  num_tally_fields
};
constexpr TallyField letter_field(int pair) { return static_cast<TallyField>(field_letters + pair); }
// A tally as counts by field, laid out as PairTally.
using TallyCounts = std::array<int, num_tally_fields>;
static_assert(offsetof(PairTally, sameMissing) == field_same_missing * sizeof(int) &&
              offsetof(PairTally, sameGap) == field_same_gap * sizeof(int) &&
              offsetof(PairTally, same) == field_same * sizeof(int) &&
              offsetof(PairTally, letters) == field_letters * sizeof(int) &&
              offsetof(PairTally, ambiguousTransversions) == field_ambiguous_transversion * sizeof(int) &&
              offsetof(PairTally, indels) == field_indel * sizeof(int) &&
              offsetof(PairTally, undetermined) == field_undetermined * sizeof(int) &&
              offsetof(PairTally, otherWithGap) == field_other_with_gap * sizeof(int) &&
              offsetof(PairTally, otherWithMissing) == field_other_with_missing * sizeof(int) &&
              offsetof(PairTally, other) == field_other * sizeof(int) && sizeof(PairTally) == sizeof(TallyCounts));
inline PairTally tally_of(const TallyCounts& c) { return std::bit_cast<PairTally>(c); }

// The field of a usable site showing a in the first sequence and b in the
// second (symmetric).
TallyField tally_field(char a, char b, char missing);
// tally_field(a, b, missing) of every pair of symbols, at a * 256 + b (as
// unsigned char).
const std::vector<std::uint8_t>& tally_fields(char missing);

// Tally of s1 against s2 over the sites k < length of s1 whose usable flag is
// non-zero; sites beyond the mask are not usable, and a site beyond the end
// of s2 reads as a NUL symbol.
PairTally tally_pair(std::string_view s1, std::string_view s2, std::span<const int> usable, char missing);

// Whether a site of this field adds to the differences that a distance
// method counts under these weights: what makes two sequences lie at a
// distance other than 0 (a weight not above 0 leaves its kind out).
bool counts_difference(TallyField field, int method, const SubstitutionWeights& w);
// The symbols of DNA sequences that differ under a distance method and its
// weights (counts_difference of their field). The missing-data symbol plays
// no part: against a base, a gap is an indel whatever the missing symbol.
SymbolDifferences dna_symbol_differences(int method, const SubstitutionWeights& w);

// The sequences of a sample packed for their pair tallies (stats/nucpack.h).
class EncodedSequences;

// Distance method codes of the settings keys.
enum DnaDistanceMethod {
  dist_differences = 0,
  dist_jukes_cantor = 1,
  dist_kimura_2p = 2,
  dist_proportion = 3,
  dist_tajima_nei = 4,
  dist_tamura = 5,
  dist_tamura_nei = 6
};
// Methods 1 to 6 give distances per site.
bool is_per_site_method(int method);
// Methods 4, 5 and 6 need the sample's nucleotide composition.
bool needs_composition(int method);
// Only Jukes and Cantor, Kimura 2P and Tamura-Nei take a gamma shape.
bool takes_gamma(int method);

struct DnaDistanceSettings {
  int method = dist_differences;  // any other code acts as 0
  double gammaA = 0.0;            // 0: no gamma correction
  SubstitutionWeights weights;
  char missing = '?';
  NucleotideComposition composition;
};

// Why a distance could not be computed.
enum class DistanceFault {
  none,
  jukes_cantor_divergent,    // WARNING 162
  kimura_divergent,          // WARNING 163
  tajima_nei_no_nucleotide,  // ERROR 164
  tajima_nei_divergent,      // WARNING 165
  tamura_unbalanced,         // ERROR 171
  tamura_nei_unbalanced,     // WARNING 176
  tamura_nei_out_of_range    // WARNING 176, then WARNING 136
};

// Reports the fault as the distance operation that met it.
void report_distance_fault(DistanceFault fault);

// One distance. On a fault, distance and variance are 0.
struct PairDistance {
  double distance = 0.0;
  double variance = 0.0;
  int sites = 0;          // sites compared
  int differences = 0;    // Jukes-Cantor, Tajima-Nei, Tamura-Nei
  int transitions = 0;    // Kimura 2P, Tamura
  int transversions = 0;  // Kimura 2P, Tamura
  DistanceFault fault = DistanceFault::none;
  bool ok() const { return fault == DistanceFault::none; }
};

PairDistance difference_distance(const PairTally& t, const DnaDistanceSettings& s);
PairDistance proportion_distance(const PairTally& t, const DnaDistanceSettings& s);
PairDistance jukes_cantor_distance(const PairTally& t, const DnaDistanceSettings& s);
PairDistance kimura_2p_distance(const PairTally& t, const DnaDistanceSettings& s);
PairDistance tajima_nei_distance(const PairTally& t, const DnaDistanceSettings& s);
PairDistance tamura_distance(const PairTally& t, const DnaDistanceSettings& s);
PairDistance tamura_nei_distance(const PairTally& t, const DnaDistanceSettings& s);
// The method selected by s.method.
PairDistance dna_pair_distance(const PairTally& t, const DnaDistanceSettings& s);

// Shares of the six letter pairs among the compared sites of a Tajima-Nei
// tally, as a 4 x 4 table in the order C, T, A, G (row the later nucleotide,
// column the earlier; other cells 0).
std::array<std::array<double, 4>, 4> tajima_nei_pair_shares(const PairTally& t);

// The distances of the pairs of one sample, settings fixed: a tally met
// again (most pairs share one when few sites segregate) reuses the result
// of its first computation, which is the same to the bit.
class PairDistanceMemo {
public:
  explicit PairDistanceMemo(const DnaDistanceSettings& s);
  PairDistanceMemo(const PairDistanceMemo&) = delete;
  PairDistanceMemo& operator=(const PairDistanceMemo&) = delete;
  const PairDistance& operator()(const PairTally& t);
  const DnaDistanceSettings& settings() const { return s_; }

private:
  static constexpr int kBits = 8;  // direct-mapped slots: a later tally replaces an earlier one
  using Key = std::array<std::uint64_t, 8>;
  struct Slot {
    Key key;
    PairDistance value;
  };
  const DnaDistanceSettings& s_;
  std::unique_ptr<Slot[]> slots_;  // left unset until used
  std::array<std::uint64_t, (1 << kBits) / 64> used_{};
};

// Row i of a sample's distance matrix: for every j < i, scale x distance in
// cell (i, j) and scale x standard deviation in cell (j, i) (0 for a negative
// or undefined variance), then 0 in cell (i, i). maxDistance rises to the
// integer part of a larger distance. Stops at the first pair whose distance
// cannot be computed and returns its fault.
DistanceFault dna_distance_row(const EncodedSequences& seqs, const DnaDistanceSettings& s, double scale, int i,
                               RectMat& m, int& maxDistance);
// The same with the scratch of a whole matrix: the memo of its distances
// and room for the tallies of one row (any size; it grows as needed).
DistanceFault dna_distance_row(const EncodedSequences& seqs, PairDistanceMemo& memo, double scale, int i, RectMat& m,
                               int& maxDistance, std::vector<PairTally>& row);
// Row i into `out` alone, for a pass that keeps no matrix.
DistanceFault dna_distance_row(const EncodedSequences& seqs, PairDistanceMemo& memo, double scale, int i,
                               DistanceRow& out, int& maxDistance, std::vector<PairTally>& row);
// Every row in turn; the first fault ends the matrix there.
DistanceFault dna_distance_matrix(const EncodedSequences& seqs, const DnaDistanceSettings& s, double scale,
                                  RectMat& m, int& maxDistance);
