#include "stats/sizedist.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "input/alldb.h"
#include "stats/locuscensus.h"
#include "stats/locusdiv.h"
#include "stats/record_alleles.h"

LocusSize locus_size(const HaploDef* def, std::span<const int> usable, int l, char missing) {
  if (l < 0 || l >= static_cast<int>(usable.size()) || !usable[static_cast<std::size_t>(l)]) return {};
  const TAllele* a = allele_at(def, l);
  if (!a || is_missing_name(a->name.view(), missing)) return {};
  return {false, allele_size_value(a->name.view())};
}

std::vector<LocusSize> locus_sizes(const HaploDef* def, std::span<const int> usable, int numLoci, char missing) {
  std::vector<LocusSize> sizes(static_cast<std::size_t>(std::max(numLoci, 0)));
  for (int l = 0; l < numLoci && l < static_cast<int>(usable.size()); ++l)
    sizes[static_cast<std::size_t>(l)] = locus_size(def, usable, l, missing);
  return sizes;
}

// Slatkin, Genetics 139 (1995): squared differences in allele size under stepwise mutation.
PairValue size_distance(std::span<const LocusSize> a, std::span<const LocusSize> b, bool squared) {
  PairValue r;
  const std::size_t L = std::min(a.size(), b.size());
  for (std::size_t l = 0; l < L; ++l) {
    if (a[l].missing || b[l].missing) continue;
    // A name read as infinite or not a number is no allele size.
    if (!std::isfinite(a[l].size) || !std::isfinite(b[l].size)) return PairValue{0.0, 0.0, false};
    const double d = a[l].size - b[l].size;
    if (squared)
      r.distance += d * d;
    else if (std::fabs(d) > 0)
      r.distance += 1;
  }
  return r;
}

namespace {

constexpr std::uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
constexpr std::uint64_t kHigh = 0x8000800080008000ull;

// The high bit of each 16-bit lane of v that is not 0.
std::uint64_t lanes_set(std::uint64_t v) { return (((v & kLow15) + kLow15) | v) & kHigh; }

// The number of lanes flagged by lanes_set.
int lanes_counted(std::uint64_t flags) { return static_cast<int>(((flags >> 15) * 0x0001000100010001ull) >> 48); }

}  // namespace

SizeTable::SizeTable(std::span<const PHaploDef> haplotypes, std::span<const int> usable, int numLoci, char missing)
    : loci_(static_cast<std::size_t>(std::max(numLoci, 0))) {
  sizes_.reserve(haplotypes.size() * loci_);
  plain_.reserve(haplotypes.size() * loci_);
  for (const PHaploDef& h : haplotypes) {
    const std::vector<LocusSize> row = locus_sizes(h.def, usable, numLoci, missing);
    bool odd = false;
    for (const LocusSize& z : row) {
      sizes_.push_back(z);
      plain_.push_back(z.missing ? std::numeric_limits<double>::quiet_NaN() : z.size);
      odd = odd || (!z.missing && !std::isfinite(z.size));
    }
    odd_.push_back(odd ? 1 : 0);
    if (odd) ++oddRows_;
  }
  // Codes of the finite sizes, locus by locus; 0 and -0 are one size.
  words_ = (loci_ + 3) / 4;
  codes_.assign(haplotypes.size() * words_, 0);
  std::unordered_map<double, std::uint64_t> code;
  for (std::size_t l = 0; l < loci_; ++l) {
    code.clear();
    for (std::size_t r = 0; r < odd_.size(); ++r) {
      const double z = plain_[r * loci_ + l];
      if (odd_[r] || z != z) continue;
      const auto [at, added] = code.try_emplace(z == 0 ? 0.0 : z, code.size() + 1);
      if (at->second > 0xFFFF) {
        words_ = 0;
        std::vector<std::uint64_t>().swap(codes_);
        return;
      }
      codes_[r * words_ + l / 4] |= at->second << (16 * (l % 4));
    }
  }
}

PairValue SizeTable::distance(std::size_t i, std::size_t j, bool squared) const {
  if (odd_[i] || odd_[j])
    return size_distance(std::span(sizes_).subspan(i * loci_, loci_), std::span(sizes_).subspan(j * loci_, loci_),
                         squared);
  PairValue r;
  if (!squared && words_ > 0) {
    const std::uint64_t* a = codes_.data() + i * words_;
    const std::uint64_t* b = codes_.data() + j * words_;
    int differ = 0;
    for (std::size_t w = 0; w < words_; ++w) differ += lanes_counted(lanes_set(a[w]) & lanes_set(b[w]) & lanes_set(a[w] ^ b[w]));
    r.distance = differ;
    return r;
  }
  const double* a = plain_.data() + i * loci_;
  const double* b = plain_.data() + j * loci_;
  if (squared) {
    // Added locus after locus, as size_distance adds them.
    double sum = 0.0;
    for (std::size_t l = 0; l < loci_; ++l) {
      const double d = a[l] - b[l];
      sum += d == d ? d * d : 0.0;
    }
    r.distance = sum;
    return r;
  }
  int differ = 0;
  for (std::size_t l = 0; l < loci_; ++l) differ += (a[l] == a[l]) & (b[l] == b[l]) & (a[l] != b[l]);
  r.distance = differ;
  return r;
}
