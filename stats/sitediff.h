// Haplotypes whose loci are the characters of their text (sequences) compared
// by allele identity: the census of their loci and the number of loci at
// which two of them hold different alleles, neither missing. Identical texts
// are grouped first; the distinct ones are compared only at the usable loci
// where they are not all alike, 64 loci at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/locuscensus.h"

// Texts grouped by identity in the order of their first appearance.
struct IdenticalTexts {
  std::vector<int> group;               // the group of each text
  std::vector<std::string_view> texts;  // the text of each group
  std::vector<double> copies;           // the copies of each group (summed)
};
// copies[k] belongs to text k.
IdenticalTexts group_identical_texts(std::span<const std::string_view> texts, std::span<const int> copies);

// The characters met at each of the first numLoci loci of a set of texts,
// the missing-data character aside (a text shorter than k + 1 holds none at
// locus k).
struct LocusCharacters {
  LocusCharacters(std::span<const std::string_view> texts, int numLoci, char missing);
  int num_loci() const { return static_cast<int>(first.size()); }
  // Whether two texts hold different characters at locus k.
  bool varies(int k) const { return !others[static_cast<std::size_t>(k)].empty(); }

  char missing;
  std::string first;                // the first one met; the missing-data character where none is
  std::vector<std::string> others;  // the other ones, in the order met
};

// haplotype_locus_census of haplotypes whose allele at locus k is character
// k of their text (none beyond it), each text weighing `copies`, over the
// loci of `met` (made from the same texts).
LocusCensus sequence_locus_census(std::span<const std::string_view> texts, std::span<const double> copies,
                                  const LocusCharacters& met, double sampleSize, double missingLevel);

// The number of loci of `met` (made from the same texts) flagged usable at
// which two texts hold different characters, neither missing nor beyond
// either text. Holds its own copy of what it needs: the texts may go.
class LocusDifferences {
public:
  LocusDifferences(std::span<const std::string_view> texts, const LocusCharacters& met,
                   std::span<const int> usable);

  int size() const { return size_; }
  int operator()(int i, int j) const;
  // (i, j) for every j < i, into out[j].
  void row(int i, std::span<int> out) const;

  // Differences of a text's words against `count` texts' words from
  // `others` on, `stride` words apart, into out.
  using Counter = void (*)(const std::uint64_t* a, const std::uint64_t* others, std::size_t stride, int count,
                           int words, int planes, int* out);

private:
  std::size_t stride() const { return static_cast<std::size_t>(words_) * static_cast<std::size_t>(planes_per_word_); }
  const std::uint64_t* words_of(int i) const { return planes_.data() + static_cast<std::size_t>(i) * stride(); }

  int size_ = 0;
  std::vector<int> loci_;  // the loci compared: usable, not all alike
  // Per text and per 64 compared loci: first a word whose bits mark the
  // loci that hold a character (neither missing nor beyond the text), then
  // the bits of each locus's code for its character (0 for the first one
  // met there).
  std::vector<std::uint64_t> planes_;
  int words_ = 0;
  int planes_per_word_ = 1;
  bool masked_ = false;  // some text holds no character at some compared locus
  Counter count_ = nullptr;
};
