// Distance 0 between aligned texts (sequences, restriction sites, alleles
// written one character a locus), read site by site: which two symbols met
// at a site add to a distance, the sites where the texts can differ at all,
// and what follows from those alone: the texts that every distance sees
// alike, and the classes of texts at distance 0 from one another. One
// table of symbols serves the distances, the rows of their sums and the
// classes of the haplotype key, so that they agree on what distance 0 is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Which pairs of symbols, met at one site of two texts, add to their
// distance; symmetric, and a symbol never differs from itself.
class SymbolDifferences {
public:
  // `beyond`: what a site beyond the end of a shorter text reads.
  explicit SymbolDifferences(char beyond = '\0') : beyond_(beyond) { inert_.fill(true); }

  bool operator()(char a, char b) const {
    const unsigned at = static_cast<unsigned char>(a) * 256u + static_cast<unsigned char>(b);
    return (bits_[at / 64] >> (at % 64)) & 1u;
  }
  // Whether a adds to no distance, whatever it meets.
  bool inert(char a) const { return inert_[static_cast<unsigned char>(a)]; }
  char beyond() const { return beyond_; }
  // a against b adds to the distance (both orders); a != b.
  void set(char a, char b);

  // The pairs of different symbols for which differ(a, b) holds.
  template <class Differ>
  static SymbolDifferences where(char beyond, Differ differ) {
    SymbolDifferences d(beyond);
    for (int a = 0; a < 256; ++a)
      for (int b = a + 1; b < 256; ++b)
        if (differ(static_cast<char>(a), static_cast<char>(b))) d.set(static_cast<char>(a), static_cast<char>(b));
    return d;
  }
  // Different symbols, neither of them `none` (a missing allele), differ.
  static SymbolDifferences alleles(char none, char beyond);

private:
  std::array<std::uint64_t, 1024> bits_{};  // bit a * 256 + b
  std::array<bool, 256> inert_;
  char beyond_;
};

// The symbol of a text at site k, `beyond` past its end.
inline char symbol_or(std::string_view s, std::size_t k, char beyond) { return k < s.size() ? s[k] : beyond; }

// The sites k with usable[k] set (sites beyond the mask are not usable, nor
// those beyond the longest text) where two of the texts hold symbols that
// differ, in increasing order. Only there can two texts be at a distance
// other than 0, or at different distances from a third. The texts are read
// 64 symbols at a time against a reference of each site's symbols, so that
// a symbol that adds to no distance (missing data) costs no more than one
// that agrees with the reference.
std::vector<int> telling_sites(std::span<const std::string_view> texts, std::span<const int> usable,
                               const SymbolDifferences& differ);

// Each text's symbols at the given sites, read as telling_sites reads them.
std::vector<std::string> symbols_at(std::span<const std::string_view> texts, std::span<const int> sites,
                                    char beyond);

// The rows of a distance that is a sum over sites (the number of
// differences): texts that hold the same symbols at every telling site lie
// at distance 0 from one another and at one distance from every other text,
// so they may share a row, whatever they hold elsewhere. Gives the row of
// each text, numbered by first appearance; empty when the texts differ in
// length.
std::vector<int> difference_rows(std::span<const std::string_view> texts, std::span<const int> usable,
                                 const SymbolDifferences& differ);

// Whether two texts of symbols_at lie at distance 0: no site where their
// symbols differ.
bool at_distance_zero(std::string_view a, std::string_view b, const SymbolDifferences& differ);

// First-fit classes of texts at distance 0: in list order, each text joins
// the first class all of whose members lie at distance 0 from it, or else
// opens one. Gives for each text the position of its class's first member.
// A class is held as its first member and, at each telling site, the other
// symbols its members bring there, so that a text is held against a class
// in one walk over the telling sites, whatever the class holds: the work
// grows with the texts times the classes, not with the square of the texts.
// `stopped` is asked before each distinct text: empty when it says so.
std::vector<int> first_fit_classes(std::span<const std::string_view> texts, std::span<const int> usable,
                                   const SymbolDifferences& differ, const std::function<bool()>& stopped = {});

// The texts grouped by their symbols at the telling sites (numbered by
// first appearance), and the pairs of distinct groups at distance 0 (the
// later group first), where every pair at distance 0 is wanted. `stopped`
// is asked before each group: incomplete when it says so.
struct ZeroDistanceGroups {
  std::vector<int> group;
  int groups = 0;
  std::vector<std::pair<int, int>> zeroPairs;
  bool complete = true;
};
ZeroDistanceGroups zero_distance_groups(std::span<const std::string_view> texts, std::span<const int> usable,
                                        const SymbolDifferences& differ, const std::function<bool()>& stopped = {});
