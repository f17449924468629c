// Haplotypes whose loci are the characters of their text (sequences) compared
// by allele identity: the census of their loci and the number of loci at
// which two of them hold different alleles, neither missing. One walk over
// the texts groups the identical ones and surveys the loci; the distinct
// texts are then compared only at the usable loci where they are not all
// alike, 64 loci at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stats/locuscensus.h"

// Texts walked once: identical ones grouped, in the order of their first
// appearance, and at each of the first numLoci loci the characters met, the
// missing-data character aside, and the copies holding that one (a text
// shorter than k + 1 holds nothing at locus k). copies[i] belongs to text i.
struct SequenceSurvey {
  SequenceSurvey(std::span<const std::string_view> texts, std::span<const int> copies, int numLoci, char missing);
  int num_loci() const { return static_cast<int>(first.size()); }
  // Whether two texts hold different characters at locus k.
  bool varies(int k) const { return !others[static_cast<std::size_t>(k)].empty(); }

  std::vector<int> group;                  // the group of each text
  std::vector<std::string_view> distinct;  // the text of each group
  char missing;
  std::string first;                  // the first character met; the missing-data one where none is
  std::vector<std::string> others;    // the other ones, in the order met
  std::vector<double> missingCopies;  // the copies holding the missing-data character
};

// haplotype_locus_census of haplotypes whose allele at locus k is character
// k of their text (none beyond it), over the loci of the survey.
LocusCensus sequence_locus_census(const SequenceSurvey& survey, double sampleSize, double missingLevel);

// The number of loci of a survey flagged usable at which two of its
// distinct texts hold different characters, neither missing nor beyond
// either text. Holds its own copy of what it needs: the texts may go.
class LocusDifferences {
public:
  LocusDifferences(const SequenceSurvey& survey, std::span<const int> usable);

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
