// Aligned DNA sequences packed for their pair tallies (the site categories of
// stats/nucdist.h), a bit per site and symbol kind, so that a pair is
// tallied 64 sites a word with bit counts. The usable sites fall into:
//   - sites of one letter in every sequence: identical in every pair,
//     counted once;
//   - sites where two letters meet: a plane marking the letters and two
//     coding which one, a plane per common symbol kind (below) and one for
//     every other symbol;
//   - sites of one letter besides other symbols (missing data, gaps,
//     ambiguity codes): no letter planes, since two letters there are alike;
//     a plane per common symbol kind and one for every other symbol. What a
//     sequence's other symbols give against the site's letter is counted
//     once per sequence; a pair looks only at the sites where both hold no
//     letter and one holds another symbol (found from per-site lists when
//     such symbols are rare).
// The common symbol kinds are the (at most two) most frequent symbols other
// than the letters, held at one site in 32 or more, whose comparison with
// every letter falls in one category (the missing-data symbol, the gap, N).
// A sequence shorter than another holds NUL symbols beyond its end, as a
// second sequence reads them; where it comes first, its pairs take back the
// sites beyond its end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stats/byteblock.h"
#include "stats/nucdist.h"

class EncodedSequences {
public:
  // Holds views: the sequences must outlive it.
  EncodedSequences(std::span<const std::string_view> sequences, std::span<const int> usable, char missing);

  int size() const { return static_cast<int>(seqs_.size()); }
  // Same result as tally_pair(sequence i, sequence j, usable, missing).
  // Without transversionDetail the four kinds of letter transversions are
  // all counted under pair_AC, which leaves every total unchanged and serves
  // every distance but Tajima-Nei's.
  PairTally tally(int i, int j, bool transversionDetail = true) const;
  // tally(i, j, transversionDetail) for every j < i, into out[j].
  void tally_row(int i, bool transversionDetail, std::span<PairTally> out) const;

private:
  static constexpr int max_kinds = 2;
  // Planes of a word of the sites where letters meet: the letters, each
  // coded on two bits (A 00, C 01, G 10, T 11: a transition changes the
  // high bit only), the kinds, the other symbols.
  enum MixedPlane {
    plane_letter,
    plane_low,
    plane_high,
    plane_kind,
    plane_other = plane_kind + max_kinds,
    num_mixed
  };
  using MixedWord = std::array<std::uint64_t, num_mixed>;
  // What a sequence holds, for the choice of a pair's counts.
  struct Profile {
    int mixedKinds = 0;  // the kinds up to the last one held at some site where letters meet
    bool mixedOther = false;
    std::array<int, max_kinds> kindSites{};  // sites of one letter holding the kind
    int otherSites = 0;                      // sites of one letter holding another symbol
    TallyCounts againstLetter{};             // those other symbols against the site's letter
  };

  // The counting kernels, compiled with and without the processor's bit count.
  struct Rows;

  // Everything packed, with the processor's bit count where it has one.
  static void pack(EncodedSequences* e, std::span<const int> usable, char missing);
  void pack_sites(std::span<const int> usable, char missing);
  // The common kinds, from the counts of the other symbols met at `sites` sites.
  void choose_kinds(const std::array<long long, 256>& met, std::size_t sites, const std::array<bool, 256>& letter,
                    char anyLetter);
  // others: some of these sites hold a symbol other than a letter.
  void pack_mixed_sites(const std::array<bool, 256>& letter, bool others);
  // mask: the sites of one letter, 64 a word; firstBlocks: the first
  // sequence's symbols, 64 a block.
  void pack_one_letter_sites(std::span<const std::uint64_t> mask, std::span<const SymbolBlock> firstBlocks);

  TallyField field(char a, char b) const {
    return static_cast<TallyField>(fields_[static_cast<unsigned char>(a) * 256u + static_cast<unsigned char>(b)]);
  }
  const MixedWord* mixed(int i) const { return mixed_.data() + static_cast<std::size_t>(i) * mixedWords_; }
  // Plane `plane` of sequence i (a kind, or max_kinds for the other
  // symbols); a kind not common, or other symbols met nowhere, have no bit.
  const std::uint64_t* one_letter(int i, int plane) const {
    const std::size_t words = oneLetterWords_.size();
    if (plane == max_kinds)
      return otherPlanes_.empty() ? noBits_.data() : otherPlanes_.data() + static_cast<std::size_t>(i) * words;
    if (plane >= numKinds_) return noBits_.data();
    return oneLetter_.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(numKinds_) + static_cast<std::size_t>(plane)) * words;
  }

  std::vector<std::string_view> seqs_;
  const std::uint8_t* fields_;  // tally_field of every pair of symbols (256 x 256)
  int constantSame_ = 0;              // usable sites of one letter in every sequence
  // The common symbol kinds, the fields of their pairs and of each against a letter.
  int numKinds_ = 0;
  std::array<char, max_kinds> kinds_{};
  std::array<std::int8_t, 256> kindOf_{};  // index among the kinds, -1 for every other symbol
  std::array<std::array<TallyField, max_kinds>, max_kinds> kindPair_{};
  std::array<TallyField, max_kinds> kindLetter_{};
  // Sites where letters meet, in their order.
  std::vector<int> mixedSites_;
  int mixedWords_ = 0;
  std::vector<MixedWord> mixed_;
  std::vector<char> mixedText_;  // their symbols, sequence by sequence, where some are other symbols
  // Sites of one letter besides other symbols, by their bits in the words of
  // 64 sites that hold some: per sequence a plane per kind and one for the
  // other symbols.
  int oneLetterSites_ = 0;
  std::vector<int> oneLetterWords_;  // the word of sites of each plane word
  std::vector<char> siteLetter_;     // the letter of each site (of one letter)
  std::vector<std::uint64_t> oneLetter_;    // per sequence the kinds' planes
  std::vector<std::uint64_t> otherPlanes_;  // per sequence the other symbols', once some sequence holds one
  std::vector<std::uint64_t> noBits_;       // as many words, none set
  // The other symbols there: each sequence's, by plane bit (64 q + b for
  // bit b of plane word q), and each plane bit's, by sequence. Where no
  // kind is common and they are few, a row finds the pairs where two of
  // them meet from the lists rather than from the planes.
  struct OtherSymbol {
    int at;  // a plane bit, or a sequence
    char symbol;
  };
  bool othersByList_ = false;
  std::vector<int> otherStart_;  // sequence i's: [otherStart_[i], otherStart_[i + 1])
  std::vector<OtherSymbol> others_;
  std::vector<int> columnStart_;  // plane bit p's: [columnStart_[p], columnStart_[p + 1])
  std::vector<OtherSymbol> columns_;
  // The usable sites before the end of the longest sequence.
  std::vector<int> usableSites_;
  std::vector<Profile> profiles_;
};
