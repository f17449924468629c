#include "stats/sitediff.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "stats/bytediff.h"

namespace {

// A hash of a text read eight bytes at a time, in four lanes so that the
// words need not wait on each other; texts of one hash are still compared.
class TextHash {
public:
  void word(std::uint64_t w) {
    std::uint64_t& h = lanes_[next_++ & 3];
    h = std::rotl((h ^ w) * 0x9e3779b97f4a7c15ULL, 31);
  }
  void bytes(const char* p, std::size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      word(w);
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    word(w ^ (std::uint64_t{n} << 56));
  }
  std::uint64_t value() const {
    return (lanes_[0] ^ std::rotl(lanes_[1], 17) ^ std::rotl(lanes_[2], 34) ^ std::rotl(lanes_[3], 51)) *
           0xff51afd7ed558ccdULL;
  }

private:
  std::uint64_t lanes_[4] = {1, 2, 3, 4};
  std::size_t next_ = 0;
};

}  // namespace

SequenceSurvey::SequenceSurvey(std::span<const std::string_view> texts, std::span<const int> copies, int numLoci,
                               char missing)
    : missing(missing) {
  const std::size_t L = numLoci > 0 ? static_cast<std::size_t>(numLoci) : 0;
  first.assign(L, missing);
  others.resize(L);
  missingCopies.assign(L, 0.0);
  // The loci where no character has been met: a missing-data character
  // there reads as the first one and is counted apart.
  std::vector<std::size_t> unmet(L);
  for (std::size_t k = 0; k < L; ++k) unmet[k] = k;
  std::unordered_multimap<std::uint64_t, int> groups;
  group.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view t = texts[i];
    const std::size_t n = std::min(t.size(), L);
    // Whole numbers: their sum in a double is exact, in whatever order.
    const double w = i < copies.size() ? copies[i] : 0;
    for (std::size_t k : unmet) {
      if (k >= n) break;
      if (t[k] == missing) missingCopies[k] += w;
    }
    // Texts agree at most loci: only the places where one differs from the
    // first characters are looked at (a character set at such a place is
    // behind the walk).
    TextHash hash;
    for_each_differing_byte(
        t.data(), first.data(), n,
        [&](std::size_t k) {
          const char c = t[k];
          if (c == missing)
            missingCopies[k] += w;
          else if (first[k] == missing)
            first[k] = c;
          else if (others[k].find(c) == std::string::npos)
            others[k].push_back(c);
        },
        [&](std::uint64_t x) { hash.word(x); }, [&](const char* p, std::size_t m) { hash.bytes(p, m); });
    hash.bytes(t.data() + n, t.size() - n);
    std::erase_if(unmet, [&](std::size_t k) { return first[k] != missing; });

    const std::uint64_t h = hash.value();
    int g = -1;
    for (auto [at, end] = groups.equal_range(h); at != end && g < 0; ++at)
      if (distinct[static_cast<std::size_t>(at->second)] == t) g = at->second;
    if (g < 0) {
      g = static_cast<int>(distinct.size());
      distinct.push_back(t);
      groups.emplace(h, g);
    }
    group.push_back(g);
  }
}

LocusCensus sequence_locus_census(const SequenceSurvey& survey, double sampleSize, double missingLevel) {
  LocusCensus c;
  const std::size_t L = static_cast<std::size_t>(survey.num_loci());
  c.usable.assign(L, 1);
  c.polymorphic.assign(L, 0);
  for (std::size_t l = 0; l < L; ++l) c.polymorphic[l] = survey.varies(static_cast<int>(l)) ? 1 : 0;
  c.missingFraction = survey.missingCopies;
  for (std::size_t l = 0; l < L; ++l) settle_locus(c, l, sampleSize, missingLevel);
  return c;
}

namespace {

// Differences of text a against `count` texts from `others` on, `stride`
// words apart, into out: each group of `planes` words holds first the mask
// of loci holding a character, then the bits of their codes. Inlined where
// the bit count may use the processor's own instruction.
template <int Planes, bool Masked>
[[gnu::always_inline]] inline void count_against(const std::uint64_t* a, const std::uint64_t* others,
                                                 std::size_t stride, int count, int words, int planes, int* out) {
  const int P = Planes > 0 ? Planes : planes;
  for (int j = 0; j < count; ++j) {
    const std::uint64_t* x = a;
    const std::uint64_t* y = others + static_cast<std::size_t>(j) * stride;
    int n = 0;
    for (int w = 0; w < words; ++w, x += P, y += P) {
      std::uint64_t d = 0;
      for (int p = 1; p < P; ++p) d |= x[p] ^ y[p];
      if constexpr (Masked) d &= x[0] & y[0];
      n += std::popcount(d);
    }
    out[j] = n;
  }
}

template <int Planes, bool Masked>
void count_portable(const std::uint64_t* a, const std::uint64_t* others, std::size_t stride, int count, int words,
                    int planes, int* out) {
  count_against<Planes, Masked>(a, others, stride, count, words, planes, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same with the processor's own bit count, where it has one.
template <int Planes, bool Masked>
[[gnu::target("popcnt")]] void count_popcnt(const std::uint64_t* a, const std::uint64_t* others, std::size_t stride,
                                            int count, int words, int planes, int* out) {
  count_against<Planes, Masked>(a, others, stride, count, words, planes, out);
}
bool has_popcnt() { return __builtin_cpu_supports("popcnt"); }
#else
template <int Planes, bool Masked>
void count_popcnt(const std::uint64_t* a, const std::uint64_t* others, std::size_t stride, int count, int words,
                  int planes, int* out) {
  count_against<Planes, Masked>(a, others, stride, count, words, planes, out);
}
bool has_popcnt() { return false; }
#endif

template <bool Masked>
LocusDifferences::Counter counter_for(int planes, bool instruction) {
  switch (planes) {
    case 2: return instruction ? count_popcnt<2, Masked> : count_portable<2, Masked>;
    case 3: return instruction ? count_popcnt<3, Masked> : count_portable<3, Masked>;
    case 4: return instruction ? count_popcnt<4, Masked> : count_portable<4, Masked>;
    default: return instruction ? count_popcnt<0, Masked> : count_portable<0, Masked>;
  }
}

}  // namespace

LocusDifferences::LocusDifferences(const SequenceSurvey& survey, std::span<const int> usable)
    : size_(static_cast<int>(survey.distinct.size())) {
  const std::span<const std::string_view> texts = survey.distinct;
  const char missing = survey.missing;
  const std::size_t L = std::min(usable.size(), static_cast<std::size_t>(survey.num_loci()));
  // Where the texts are compared: the place of each such locus among them.
  std::vector<int> place(L, -1);
  std::size_t most = 1;
  for (std::size_t k = 0; k < L; ++k) {
    if (!usable[k] || survey.others[k].empty()) continue;
    place[k] = static_cast<int>(loci_.size());
    loci_.push_back(static_cast<int>(k));
    most = std::max(most, 1 + survey.others[k].size());
  }
  // Code 0 for a locus's first character, 1 + i for its other character i.
  const int bits = static_cast<int>(std::bit_width(most - 1));
  planes_per_word_ = 1 + bits;
  words_ = static_cast<int>((loci_.size() + 63) / 64);
  planes_.assign(static_cast<std::size_t>(size_) * stride(), 0);

  for (int i = 0; i < size_; ++i) {
    const std::string_view t = texts[static_cast<std::size_t>(i)];
    std::uint64_t* own = planes_.data() + static_cast<std::size_t>(i) * stride();
    const auto word = [&](std::size_t q) { return own + (q / 64) * static_cast<std::size_t>(planes_per_word_); };
    // Every compared locus within the text holds the first character...
    const std::size_t within = static_cast<std::size_t>(
        std::lower_bound(loci_.begin(), loci_.end(), static_cast<long long>(t.size()),
                         [](int k, long long n) { return k < n; }) -
        loci_.begin());
    if (within < loci_.size()) masked_ = true;
    for (std::size_t q = 0; q < within; q += 64)
      word(q)[0] = within - q >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (within - q)) - 1;
    // ...but where it differs from it.
    for_each_differing_byte(t.data(), survey.first.data(), std::min(t.size(), L), [&](std::size_t k) {
      const int q = place[k];
      if (q < 0) return;
      std::uint64_t* w = word(static_cast<std::size_t>(q));
      const std::uint64_t bit = std::uint64_t{1} << (q % 64);
      if (t[k] == missing) {
        w[0] &= ~bit;
        masked_ = true;
        return;
      }
      const auto code = static_cast<unsigned>(survey.others[k].find(t[k]) + 1);
      for (int b = 0; b < bits; ++b)
        if ((code >> b) & 1U) w[1 + b] |= bit;
    });
  }
  static const bool instruction = has_popcnt();
  count_ = masked_ ? counter_for<true>(planes_per_word_, instruction)
                   : counter_for<false>(planes_per_word_, instruction);
}

int LocusDifferences::operator()(int i, int j) const {
  int n = 0;
  if (i != j) count_(words_of(i), words_of(j), 0, 1, words_, planes_per_word_, &n);
  return n;
}

void LocusDifferences::row(int i, std::span<int> out) const {
  const int count = std::min(i, static_cast<int>(out.size()));
  if (count > 0) count_(words_of(i), words_of(0), stride(), count, words_, planes_per_word_, out.data());
}
