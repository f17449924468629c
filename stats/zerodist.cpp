#include "stats/zerodist.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "stats/byteblock.h"

namespace {

unsigned code(char c) { return static_cast<unsigned char>(c); }

// What the texts hold at the sites met so far: at each site a reference,
// the first symbol met there that adds to some distance (an inert one until
// then), and up to kOthers further such symbols, none of which differs from
// another; a site where two differ tells texts apart. The first of the
// others is kept apart too, so that both it and the reference can be
// passed over 64 symbols at a time.
class SiteSymbols {
public:
  SiteSymbols(std::size_t sites, const SymbolDifferences& differ, char blank)
      : differ_(differ), reference_(sites, blank), second_(sites, blank), others_(sites), numOthers_(sites, 0),
        tells_((sites + 63) / 64, 0) {}

  const std::string& reference() const { return reference_; }
  const std::string& second() const { return second_; }
  std::uint64_t telling_word(std::size_t w) const { return tells_[w]; }
  bool tells(std::size_t k) const { return (tells_[k / 64] >> (k % 64)) & 1u; }

  void meet(std::size_t k, char c) {
    if (differ_.inert(c) || tells(k)) return;
    char& r = reference_[k];
    if (c == r) return;
    if (differ_.inert(r)) {
      r = c;
      return;
    }
    if (differ_(c, r)) return mark(k);
    std::array<char, kOthers>& o = others_[k];
    std::uint8_t& n = numOthers_[k];
    for (std::uint8_t i = 0; i < n; ++i)
      if (o[i] == c) return;
    for (std::uint8_t i = 0; i < n; ++i)
      if (differ_(c, o[i])) return mark(k);
    // More symbols alike than are kept: taken as telling, which costs a
    // comparison where none may be needed and is never wrong.
    if (n == kOthers) return mark(k);
    if (n == 0) second_[k] = c;
    o[n++] = c;
  }

private:
  static constexpr std::uint8_t kOthers = 3;
  void mark(std::size_t k) { tells_[k / 64] |= std::uint64_t{1} << (k % 64); }

  const SymbolDifferences& differ_;
  std::string reference_;
  std::string second_;
  std::vector<std::array<char, kOthers>> others_;
  std::vector<std::uint8_t> numOthers_;
  std::vector<std::uint64_t> tells_;
};

// The bit mask of the bytes of two words that differ (the high bit of each).
std::uint64_t differing_bytes(std::uint64_t x, std::uint64_t y) {
  constexpr std::uint64_t lows = 0x7f7f7f7f7f7f7f7fULL;
  const std::uint64_t t = x ^ y;
  return ((t & lows) + lows) | t;
}

std::uint64_t load(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

}  // namespace

void SymbolDifferences::set(char a, char b) {
  if (a == b) return;
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    const unsigned at = code(x) * 256u + code(y);
    bits_[at / 64] |= std::uint64_t{1} << (at % 64);
    inert_[code(x)] = false;
  }
}

SymbolDifferences SymbolDifferences::alleles(char none, char beyond) {
  return where(beyond, [none](char a, char b) { return a != none && b != none; });
}

std::vector<int> telling_sites(std::span<const std::string_view> texts, std::span<const int> usable,
                               const SymbolDifferences& differ) {
  std::vector<int> out;
  if (texts.size() < 2) return out;
  std::size_t longest = 0;
  bool sameLength = true;
  for (std::string_view t : texts) {
    longest = std::max(longest, t.size());
    sameLength = sameLength && t.size() == texts.front().size();
  }
  const std::size_t sites = std::min(longest, usable.size());
  // A symbol that adds to no distance starts every reference; without one
  // (no table has none) every usable site is taken as telling.
  int blank = -1;
  for (int c = 0; c < 256 && blank < 0; ++c)
    if (differ.inert(static_cast<char>(c))) blank = c;
  if (blank < 0) {
    for (std::size_t k = 0; k < sites; ++k)
      if (usable[k]) out.push_back(static_cast<int>(k));
    return out;
  }
  SiteSymbols seen(sites, differ, static_cast<char>(blank));
  if (sameLength) {
    // The most frequent inert symbol of the first text (missing data) is
    // passed over 64 symbols at a time, as are symbols equal to the
    // reference or to the first other symbol of their site, and the sites
    // already telling or not usable.
    std::array<std::size_t, 256> met{};
    for (char c : texts.front().substr(0, sites)) ++met[code(c)];
    char skip = static_cast<char>(blank);
    for (int c = 0; c < 256; ++c)
      if (differ.inert(static_cast<char>(c)) && met[static_cast<std::size_t>(c)] > met[code(skip)])
        skip = static_cast<char>(c);
    std::vector<std::uint64_t> usableBits((sites + 63) / 64, 0);
    for (std::size_t k = 0; k < sites; ++k)
      if (usable[k]) usableBits[k / 64] |= std::uint64_t{1} << (k % 64);
    for (std::string_view t : texts) {
      const std::string_view s = t.substr(0, sites);
      for (std::size_t at = 0; at < sites; at += SymbolBlock::size) {
        const std::size_t w = at / 64;
        const std::uint64_t open = usableBits[w] & ~seen.telling_word(w);
        if (open == 0) continue;
        const SymbolBlock x(s, at);
        const SymbolBlock r(seen.reference(), at);
        const SymbolBlock o(seen.second(), at);
        for (std::uint64_t m = open & ~(x.equal(r) | x.equal(o) | x.equal(skip)); m != 0; m &= m - 1) {
          const std::size_t k = at + static_cast<std::size_t>(std::countr_zero(m));
          seen.meet(k, s[k]);
        }
      }
    }
  } else {
    for (std::string_view t : texts)
      for (std::size_t k = 0; k < sites; ++k)
        if (usable[k]) seen.meet(k, symbol_or(t, k, differ.beyond()));
  }
  for (std::size_t k = 0; k < sites; ++k)
    if (seen.tells(k)) out.push_back(static_cast<int>(k));
  return out;
}

std::vector<std::string> symbols_at(std::span<const std::string_view> texts, std::span<const int> sites, char beyond) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (std::string_view t : texts) {
    std::string s(sites.size(), beyond);
    for (std::size_t i = 0; i < sites.size(); ++i) s[i] = symbol_or(t, static_cast<std::size_t>(sites[i]), beyond);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<int> difference_rows(std::span<const std::string_view> texts, std::span<const int> usable,
                                 const SymbolDifferences& differ) {
  if (texts.empty()) return {};
  for (std::string_view t : texts)
    if (t.size() != texts.front().size()) return {};
  const std::vector<int> sites = telling_sites(texts, usable, differ);
  std::vector<int> rows(texts.size());
  std::unordered_map<std::string, int> rowOf;
  rowOf.reserve(texts.size());
  std::string key(sites.size(), '\0');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t t = 0; t < sites.size(); ++t) key[t] = texts[i][static_cast<std::size_t>(sites[t])];
    rows[i] = rowOf.try_emplace(key, static_cast<int>(rowOf.size())).first->second;
  }
  return rows;
}

bool at_distance_zero(std::string_view a, std::string_view b, const SymbolDifferences& differ) {
  const std::size_t n = std::min(a.size(), b.size());
  // Eight symbols a word: only where the texts hold different symbols is
  // the table read.
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8)
    for (std::uint64_t d = differing_bytes(load(a.data() + j), load(b.data() + j)) & 0x8080808080808080ULL; d != 0;
         d &= d - 1) {
      const std::size_t k = j + static_cast<std::size_t>(std::countr_zero(d)) / 8;
      if (differ(a[k], b[k])) return false;
    }
  for (; j < n; ++j)
    if (differ(a[j], b[j])) return false;
  return true;
}

namespace {

// The texts reduced to their telling sites, identical ones once.
struct DistinctTexts {
  DistinctTexts(std::span<const std::string_view> texts, std::span<const int> usable, const SymbolDifferences& differ)
      : symbols(symbols_at(texts, telling_sites(texts, usable, differ), differ.beyond())), of(texts.size()) {
    std::unordered_map<std::string_view, int> at;
    at.reserve(symbols.size());
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const auto [where, added] = at.try_emplace(symbols[i], static_cast<int>(first.size()));
      if (added) first.push_back(static_cast<int>(i));
      of[i] = where->second;
    }
  }
  std::string_view text(int d) const { return symbols[static_cast<std::size_t>(first[static_cast<std::size_t>(d)])]; }
  int size() const { return static_cast<int>(first.size()); }

  std::vector<std::string> symbols;  // of every text
  std::vector<int> first;            // the first text of each distinct one
  std::vector<int> of;               // the distinct text of each text
};

// Whether every two different symbols that meet at a telling site differ:
// then texts at distance 0 hold the same symbols at every telling site, and
// each distinct text is a class of its own (copies of sequences without
// missing data or ambiguity codes), with no text held against a class.
bool apart_unless_alike(const DistinctTexts& distinct, const SymbolDifferences& differ) {
  if (distinct.size() < 2) return true;
  const std::size_t sites = distinct.text(0).size();
  std::vector<std::array<std::uint64_t, 4>> met(sites, std::array<std::uint64_t, 4>{});
  for (int d = 0; d < distinct.size(); ++d) {
    const std::string_view x = distinct.text(d);
    for (std::size_t t = 0; t < sites; ++t) met[t][code(x[t]) / 64] |= std::uint64_t{1} << (code(x[t]) % 64);
  }
  std::vector<char> symbols;
  for (const auto& m : met) {
    symbols.clear();
    for (unsigned w = 0; w < 4; ++w)
      for (std::uint64_t b = m[w]; b != 0; b &= b - 1)
        symbols.push_back(static_cast<char>(w * 64 + static_cast<unsigned>(std::countr_zero(b))));
    for (std::size_t i = 0; i < symbols.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (!differ(symbols[i], symbols[j])) return false;
  }
  return true;
}

}  // namespace

std::vector<int> first_fit_classes(std::span<const std::string_view> texts, std::span<const int> usable,
                                   const SymbolDifferences& differ, const std::function<bool()>& stopped) {
  const DistinctTexts distinct(texts, usable, differ);
  // Texts alike at every telling site lie at one distance from every text:
  // they join one class, and the distinct ones are placed in list order.
  struct Class {
    int first;  // its first member, a distinct text
    // The symbols its later members bring, at their sites, which may
    // differ from what a text holds where the first member's do not.
    std::vector<std::pair<int, char>> brought;
  };
  std::vector<Class> classes;
  std::unordered_set<std::uint64_t> held;  // (class, site, symbol) of what was brought
  std::vector<int> classOf(static_cast<std::size_t>(distinct.size()));
  const bool eachAlone = apart_unless_alike(distinct, differ);
  for (int d = 0; d < distinct.size(); ++d) {
    if (stopped && stopped()) return {};
    if (eachAlone) {
      classes.push_back({d, {}});
      classOf[static_cast<std::size_t>(d)] = d;
      continue;
    }
    const std::string_view x = distinct.text(d);
    std::size_t chosen = classes.size();
    for (std::size_t c = 0; c < classes.size() && chosen == classes.size(); ++c) {
      const Class& cl = classes[c];
      if (!at_distance_zero(x, distinct.text(cl.first), differ)) continue;
      if (std::none_of(cl.brought.begin(), cl.brought.end(), [&](const std::pair<int, char>& b) {
            return differ(x[static_cast<std::size_t>(b.first)], b.second);
          }))
        chosen = c;
    }
    if (chosen == classes.size()) {
      classes.push_back({d, {}});
    } else {
      Class& cl = classes[chosen];
      const std::string_view f = distinct.text(cl.first);
      for (std::size_t t = 0; t < x.size(); ++t) {
        if (x[t] == f[t] || differ.inert(x[t])) continue;
        const std::uint64_t key = (static_cast<std::uint64_t>(chosen) * x.size() + t) * 256u + code(x[t]);
        if (held.insert(key).second) cl.brought.emplace_back(static_cast<int>(t), x[t]);
      }
    }
    classOf[static_cast<std::size_t>(d)] = static_cast<int>(chosen);
  }
  std::vector<int> out(texts.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Class& cl = classes[static_cast<std::size_t>(classOf[static_cast<std::size_t>(distinct.of[i])])];
    out[i] = distinct.first[static_cast<std::size_t>(cl.first)];
  }
  return out;
}

ZeroDistanceGroups zero_distance_groups(std::span<const std::string_view> texts, std::span<const int> usable,
                                        const SymbolDifferences& differ, const std::function<bool()>& stopped) {
  const DistinctTexts distinct(texts, usable, differ);
  ZeroDistanceGroups z;
  z.group = distinct.of;
  z.groups = distinct.size();
  for (int g = 1; g < distinct.size(); ++g) {
    if (stopped && stopped()) {
      z.complete = false;
      return z;
    }
    for (int h = 0; h < g; ++h)
      if (at_distance_zero(distinct.text(g), distinct.text(h), differ)) z.zeroPairs.emplace_back(g, h);
  }
  return z;
}
