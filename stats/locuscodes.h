// The alleles of many haplotypes at many loci as small codes, laid out for
// counting, pair after pair, the loci at which two haplotypes hold
// different alleles: a sample compares each of thousands of haplotypes with
// every other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class LocusCodes {
public:
  LocusCodes() = default;
  // rows x loci cells: allele(r, l) gives the allele of row r at locus l
  // (any value that hashes), or nothing where it is missing; equal values
  // share a code. None where a locus holds more than 65535 alleles.
  template <class Allele, class F>
  static std::optional<LocusCodes> of(std::size_t rows, std::size_t loci, F allele);
  // The number of loci at which rows i and j both hold an allele and the
  // two differ.
  int differences(std::size_t i, std::size_t j) const;

private:
  // 16 bits a locus (0 where missing), 4 loci a word: the loci are counted
  // 4 at a time.
  std::vector<std::uint64_t> codes_;
  std::size_t words_ = 0;  // per row
};

template <class Allele, class F>
std::optional<LocusCodes> LocusCodes::of(std::size_t rows, std::size_t loci, F allele) {
  LocusCodes t;
  t.words_ = (loci + 3) / 4;
  t.codes_.assign(rows * t.words_, 0);
  std::unordered_map<Allele, std::uint64_t> code;
  for (std::size_t l = 0; l < loci; ++l) {
    code.clear();
    for (std::size_t r = 0; r < rows; ++r) {
      const std::optional<Allele> a = allele(r, l);
      if (!a) continue;
      const auto [at, added] = code.try_emplace(*a, code.size() + 1);
      if (at->second > 0xFFFF) return std::nullopt;
      t.codes_[r * t.words_ + l / 4] |= at->second << (16 * (l % 4));
    }
  }
  return t;
}
