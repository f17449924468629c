// ELB sampler: Excoffier, Laval and Balding (2003) Human Genomics 1:7-19.
#include "phase/gp_gibbs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "config/datatype.h"
#include "config/references.h"
#include "config/settings.h"
#include "core/random.h"
#include "core/report.h"
#include "input/alldb.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"

int TGamete::numLoci = 0;
int TGenotIndividual::numLoci = 0;
double TGenotIndividual::alpha = 0.1;
double TGenotIndividual::epsilon = 0.1;
double TGenotIndividual::gamma = 0.0;
int TGenotIndividual::winAroundHetSites = 5;
int TGenotIndividual::winSize = 4;
std::vector<double> TGenotIndividual::siteWeight;
bool TGenotIndividual::unitSiteWeights = true;

namespace {

double uniform() {
  long idum = 1;
  return ran3(&idum);
}

bool microsat() { return ProjectDataKind::DataType == MICROSAT; }

bool is_missing_name(const TAllele* a, char missing) { return a == nullptr || a->name[0] == missing; }

}  // namespace

// ---------------------------------------------------------------- window decisions

double first_window_probability(double R1, double R2) {
  const double sum = (R1 - 1) + (R2 - 1);
  return sum > 0 ? (R1 - 1) / sum : 0.5;
}

double growth_threshold(double R, double grownR) {
  const double sum = (R - 1) + (grownR - 1);
  return sum > 0 ? (R - 1) / sum : 1.0;
}

std::optional<double> shrink_threshold(double R, double shrunkR) {
  if (!(shrunkR > 0)) return std::nullopt;
  const double sum = (shrunkR - 1) + (R - 1);
  return sum > 0 ? (R - 1) / sum : 0.0;
}

// ---------------------------------------------------------------- individual

TGenotIndividual& TGenotIndividual::operator=(const TGenotIndividual& g) {
  if (this == &g) return *this;
  count = g.count;
  gamete1 = g.gamete1;
  gamete2 = g.gamete2;
  ambiguous = g.ambiguous;
  hasMissing = g.hasMissing;
  numHet = g.numHet;
  numSites = g.numSites;
  hetSites = g.hetSites;
  siteLoci = g.siteLoci;
  values1 = g.values1;
  values2 = g.values2;
  return *this;
}

bool TGenotIndividual::operator==(const TGenotIndividual& g) const {
  const int P = static_cast<int>(gamete1.alleles.size());
  bool direct = true, cross = true;
  for (int l = 0; l < P && (direct || cross); ++l) {
    const int a = gamete1.alleles[l], b = gamete2.alleles[l];
    if (a == -1 || b == -1) continue;
    const int c = g.gamete1.alleles[l], d = g.gamete2.alleles[l];
    if (a != c || b != d) direct = false;
    if (a != d || b != c) cross = false;
  }
  return direct || cross;
}

int TGenotIndividual::operator-(const TGenotIndividual& g) const {
  const int P = static_cast<int>(gamete1.alleles.size());
  int differ = 0;
  for (int l = 0; l < P; ++l) {
    const int a = gamete1.alleles[l], b = gamete2.alleles[l];
    if (a == -1 || b == -1) continue;
    const int c = g.gamete1.alleles[l], d = g.gamete2.alleles[l];
    if (!((a == c && b == d) || (a == d && b == c))) ++differ;
  }
  if (differ > 0) return -differ;
  int l = 0;
  while (l < P && (gamete1.alleles[l] == -1 || gamete2.alleles[l] == -1 ||
                   gamete1.alleles[l] == gamete2.alleles[l]))
    ++l;
  if (l == P) return 0;
  const TGamete* aligned = g.gamete1.alleles[l] == gamete1.alleles[l] ? &g.gamete1 : &g.gamete2;
  const TGamete* other = aligned == &g.gamete1 ? &g.gamete2 : &g.gamete1;
  int switches = 0;
  for (++l; l < P; ++l) {
    if (gamete1.alleles[l] == -1 || gamete2.alleles[l] == -1) continue;
    if (gamete1.alleles[l] != aligned->alleles[l]) {
      ++switches;
      std::swap(aligned, other);
    }
  }
  return switches;
}

void TGenotIndividual::allocateLoci(const int& P) {
  numLoci = P;
  TGamete::numLoci = P;
  const auto n = static_cast<std::size_t>(P);
  for (TGamete* g : {&gamete1, &gamete2}) {
    g->alleles.assign(n, -1);
    g->sizes.assign(microsat() ? n : 0, -1);
  }
  hetSites.assign(n, 0);
  siteLoci.assign(n, -1);
  win1Start.assign(n, -1);
  win2Start.assign(n, -1);
  win1Len.assign(n, -1);
  win2Len.assign(n, -1);
  win1NumHet.assign(n, 0);
  win2NumHet.assign(n, 0);
  hetFlag.assign(n, 0);
  win1Weight.assign(n, 0.0);
  win2Weight.assign(n, 0.0);
  visitOrder.resize(n);
  for (int k = 0; k < P; ++k) visitOrder[static_cast<std::size_t>(k)] = k;
}

void TGenotIndividual::createAndFillSiteWeight(const double* weights, const int& P) {
  siteWeight.assign(weights, weights + P);
  unitSiteWeights = std::all_of(siteWeight.begin(), siteWeight.end(), [](double w) { return w == 1.0; });
}

bool TGenotIndividual::checkIfAmbiguousAndFillArrays() {
  const bool sized = !gamete1.sizes.empty();
  values1 = sized ? gamete1.sizes.data() : gamete1.alleles.data();
  values2 = sized ? gamete2.sizes.data() : gamete2.alleles.data();
  const int P = static_cast<int>(gamete1.alleles.size());
  numHet = 0;
  for (int l = 0; l < P; ++l) {
    const int a = values1[l], b = values2[l];
    if (a == -1 || b == -1) {
      hasMissing = true;
      hetFlag[l] = 0;
    } else {
      hetFlag[l] = a != b;
      if (a != b) ++numHet;
    }
  }
  const int Z = winAroundHetSites;
  numSites = 0;
  if (Z < 0) {
    // Slots with a missing value are no sites: the counts would have no locus to read there.
    int h = 0;
    for (int l = 0; l < P; ++l) {
      if (values1[l] == -1 || values2[l] == -1) continue;
      if (hetFlag[l]) hetSites[h++] = numSites;
      siteLoci[numSites++] = l;
    }
  } else if (Z == 0) {
    for (int l = 0; l < P; ++l)
      if (hetFlag[l]) {
        hetSites[numSites] = numSites;
        siteLoci[numSites] = l;
        ++numSites;
      }
  } else {
    std::vector<char> included(static_cast<std::size_t>(P), 0);
    auto informative = [&](int l) { return values1[l] != -1 || values2[l] != -1; };
    for (int j = 0; j < P; ++j) {
      if (!hetFlag[j]) continue;
      int taken = 0;
      for (int l = j; l >= 0 && taken < Z; --l)
        if (informative(l)) included[l] = 1, ++taken;
      taken = 0;
      for (int l = j; l < P && taken < Z; ++l)
        if (informative(l)) included[l] = 1, ++taken;
    }
    int h = 0;
    for (int l = 0; l < P; ++l) {
      if (!included[l]) continue;
      if (hetFlag[l]) hetSites[h++] = numSites;
      siteLoci[numSites++] = l;
    }
  }
  // Flags per site from here on.
  std::fill(hetFlag.begin(), hetFlag.end(), 0);
  for (int h = 0; h < numHet; ++h) hetFlag[hetSites[h]] = 1;
  ambiguous = numHet > 1;
  return ambiguous;
}

void TGenotIndividual::exchange(int from, int to) {
  for (int l = from; l < to; ++l) {
    std::swap(gamete1.alleles[l], gamete2.alleles[l]);
    if (!gamete1.sizes.empty()) std::swap(gamete1.sizes[l], gamete2.sizes[l]);
  }
}

// ---------------------------------------------------------------- local update

TGenotIndividual::Eval TGenotIndividual::evaluate(TGenotSample* s, const Window& w, int pos, int i, bool visit) {
  if (visit)
    s->visitCount(w.start, siteLoci.data(), i, w.len, pos);
  else
    s->count(w.start, siteLoci.data(), i, w.len, pos);
  const double tA = s->nA + alpha + epsilon * s->mA;
  const double tB = s->nB + alpha + epsilon * s->mB;
  const double tC = s->nC + alpha + epsilon * s->mC;
  const double tD = s->nD + alpha + epsilon * s->mD;
  Eval e;
  e.P1 = tA * tB;
  e.P2 = tC * tD;
  e.W = std::sqrt(tA + tB + tC + tD);
  e.R = e.P1 > e.P2 ? (e.P1 + gamma) / (e.P2 + gamma) : (e.P2 + gamma) / (e.P1 + gamma);
  return e;
}

void TGenotIndividual::shuffleVisitOrder() {
  for (int m = numHet; m >= 1; --m) {
    const int k = static_cast<int>(uniform() * m);
    std::swap(visitOrder[k], visitOrder[m - 1]);
  }
}

TGenotIndividual::Eval TGenotIndividual::firstVisit(TGenotSample* s, int h, int pos, int i) {
  const Window w1 = h == 0 ? Window{pos, hetSites[1] - pos + 1, 2}
                           : Window{hetSites[h - 1], pos - hetSites[h - 1] + 1, 2};
  const Eval e1 = evaluate(s, w1, pos, i);
  win1Start[h] = w1.start;
  win1Len[h] = w1.len;
  win1NumHet[h] = 2;
  win1Weight[h] = e1.W;
  if (h == 0 || h == numHet - 1) {
    win2Weight[h] = 0;
    return e1;
  }
  const Window w2{pos, hetSites[h + 1] - pos + 1, 2};
  const Eval e2 = evaluate(s, w2, pos, i);
  win2Start[h] = w2.start;
  win2Len[h] = w2.len;
  win2NumHet[h] = 2;
  win2Weight[h] = e2.W;
  return first_window_probability(e1.R, e2.R) > uniform() ? e1 : e2;
}

bool TGenotIndividual::chooseWindowOne(int h) {
  const double w1 = win1Weight[h], w2 = win2Weight[h];
  const double p = w1 / (w1 + w2);
  const double u = uniform();
  if (w1 == 0 && w2 == 0) return h == 0 || h == numHet - 1;
  return p > u;
}

TGenotIndividual::Window TGenotIndividual::storedWindow(int h, bool one) const {
  return one ? Window{win1Start[h], win1Len[h], win1NumHet[h]} : Window{win2Start[h], win2Len[h], win2NumHet[h]};
}

bool TGenotIndividual::visitFirst(TGenotSample* s, int h, int pos, int F, int i) {
  if (win1Start[h] != -1) return false;
  phaseStep(firstVisit(s, h, pos, i), F);
  return true;
}

void TGenotIndividual::phaseStep(const Eval& e, int F) {
  const double q = e.P1 / (e.P1 + e.P2);
  if (uniform() > q) exchange(F, F + 1);
}

void TGenotIndividual::buildLocalGenotype_Kestrel_simple_around_het_loci(TGenotSample* s, const int& i) {
  shuffleVisitOrder();
  for (int v = 0; v < numHet; ++v) {
    const int h = visitOrder[v];
    const int pos = hetSites[h];
    const int F = siteLoci[pos];
    if (visitFirst(s, h, pos, F, i)) continue;
    const bool one = chooseWindowOne(h);
    Window w = storedWindow(h, one);
    // Growth proposal: 0 none, -1 left, +1 right.
    bool canLeft = w.start > 0;
    bool canRight = w.start + w.len < numSites;
    int grow = 0;
    bool general = true;
    if (pos == 0 && uniform() < 0.5) canRight = false;
    if (pos == numSites - 1 && uniform() < 0.5) {
      grow = canRight ? 1 : 0;
      general = false;
    }
    if (general) {
      if (canLeft && canRight)
        grow = static_cast<int>(2 * uniform()) == 1 ? -1 : 1;
      else if (canLeft)
        grow = -1;
      else if (canRight)
        grow = 1;
    }
    Window grown = w;
    if (grow != 0) {
      const int added = grow < 0 ? w.start - 1 : w.start + w.len;
      grown = Window{grow < 0 ? w.start - 1 : w.start, w.len + 1, w.numHet + (hetFlag[added] ? 1 : 0)};
    }
    // The grown and shrunk windows differ from w by a site at an end; the
    // grown one is counted along with w.
    if (grow != 0)
      s->openVisit(grown.start, grown.len);
    else
      s->openVisit();
    Eval e = evaluate(s, w, pos, i, true);
    Eval eg;
    double grownR = 1;
    if (grow != 0) {
      eg = evaluate(s, grown, pos, i, true);
      grownR = eg.W < 1 ? 1.0 : eg.R;
    }
    const double q = growth_threshold(e.R, grownR);
    int adopted = 0;
    if (uniform() >= q && grow != 0) {
      adopted = grow;
      w = grown;
      e = eg;
      e.R = grownR;
    }

    // Shrink proposal on a side other than the one just grown.
    const int left = w.start, right = w.start + w.len - 1;
    const bool leftOk = adopted != -1 && left != pos && (!hetFlag[left] || w.numHet > 2);
    const bool rightOk = adopted != 1 && right != pos && (!hetFlag[right] || w.numHet > 2);
    int shrink = 0;
    if (leftOk && rightOk)
      shrink = static_cast<int>(2 * uniform()) == 0 ? -1 : 1;
    else if (leftOk)
      shrink = -1;
    else if (rightOk)
      shrink = 1;
    if (shrink != 0) {
      const int dropped = shrink < 0 ? left : right;
      const Window shrunk{shrink < 0 ? w.start + 1 : w.start, w.len - 1, w.numHet - (hetFlag[dropped] ? 1 : 0)};
      const Eval es = evaluate(s, shrunk, pos, i, true);
      if (const std::optional<double> q2 = shrink_threshold(e.R, es.R); q2 && uniform() >= *q2) {
        w = shrunk;
        e = es;
      }
    }
    if (one) {
      win1Start[h] = w.start, win1Len[h] = w.len, win1NumHet[h] = w.numHet, win1Weight[h] = e.W;
    } else {
      win2Start[h] = w.start, win2Len[h] = w.len, win2NumHet[h] = w.numHet, win2Weight[h] = e.W;
    }
    phaseStep(e, F);
  }
  s->reindexIndividual(i);
}

void TGenotIndividual::buildLocalGenotype_Kestrel_simple_around_het_loci_with_rec_step(TGenotSample* s,
                                                                                      const int& i) {
  shuffleVisitOrder();
  const int P = static_cast<int>(gamete1.alleles.size());
  for (int v = 0; v < numHet; ++v) {
    const int h = visitOrder[v];
    const int pos = hetSites[h];
    const int F = siteLoci[pos];
    if (visitFirst(s, h, pos, F, i)) continue;
    const bool one = chooseWindowOne(h);
    const Window w = storedWindow(h, one);
    const Eval before = evaluate(s, w, pos, i);
    int cut = F + 1;
    if (h == numHet - 1)
      cut = F;
    else if (h != 0)
      cut = uniform() < 0.5 ? F : F + 1;
    exchange(cut, P);
    const Eval after = evaluate(s, w, pos, i);
    double& weight = one ? win1Weight[h] : win2Weight[h];
    if (uniform() < after.P1 / (after.P1 + before.P1) && after.P1 != before.P1) {
      weight = after.W;
    } else {
      exchange(cut, P);
      weight = before.W;
    }
    win1Start[h] = win2Start[h] = w.start;
    win1Len[h] = win2Len[h] = w.len;
    win1NumHet[h] = win2NumHet[h] = w.numHet;
  }
  s->reindexIndividual(i);
}

// ---------------------------------------------------------------- counts

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define VS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VS_ALWAYS_INLINE inline
#endif

// Body run as compiled for any processor, or (below) with the processor's
// popcount instruction, chosen only where the processor reports it: the
// binary still runs on one without.
template <auto Body, class... Args>
#if defined(__GNUC__) || defined(__clang__)
// Kept out of line: inlined beside the popcount one, its body would make
// every count's caller save registers and grow its frame.
__attribute__((noinline))
#endif
auto portable(Args... a) {
  return Body(a...);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <auto Body, class... Args>
__attribute__((target("popcnt"))) auto with_popcnt(Args... a) {
  return Body(a...);
}

template <auto Body, class... Args>
auto best(Args... a) {
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  return popcnt ? with_popcnt<Body>(a...) : portable<Body>(a...);
}
#else
template <auto Body, class... Args>
auto best(Args... a) {
  return portable<Body>(a...);
}
#endif

// Vector popcounts over 512-bit registers, likewise used only where the
// processor reports them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VS_WIDE_POPCOUNT 1
#define VS_WIDE_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,avx512vpopcntdq,popcnt")))
bool wide_popcount() {
  static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                           __builtin_cpu_supports("avx512vl") &&
                           __builtin_cpu_supports("avx512vpopcntdq");
  return wide;
}
#else
#define VS_WIDE_POPCOUNT 0
#endif

// The eight integer counts of a scan without missing data, word by word.
struct WordCounts {
  int sA = 0, sC = 0, sD = 0, sB = 0, tA = 0, tC = 0, tD = 0, tB = 0;
};

// A gamete adds one where it has no or one mismatch with a focal gamete, by
// its value at the focal site (eqA: the first focal value).
VS_ALWAYS_INLINE WordCounts count_words(const std::uint64_t* set, const std::uint64_t* eqA, std::size_t W) {
  const std::uint64_t *one1 = set + W, *two1 = one1 + W, *one2 = two1 + W, *two2 = one2 + W;
  WordCounts c;
  for (std::size_t w = 0; w < W; ++w) {
    const std::uint64_t A = set[w] & eqA[w], C = set[w] & ~eqA[w];
    const std::uint64_t x0 = ~one1[w], x1 = one1[w] & ~two1[w], y0 = ~one2[w], y1 = one2[w] & ~two2[w];
    c.sA += std::popcount(A & x0), c.tA += std::popcount(A & x1);
    c.sD += std::popcount(A & y0), c.tD += std::popcount(A & y1);
    c.sC += std::popcount(C & x0), c.tC += std::popcount(C & x1);
    c.sB += std::popcount(C & y0), c.tB += std::popcount(C & y1);
  }
  return c;
}

// Missing sites of a gamete (bit set over the loci) among those of `known`,
// over the words lo .. hi of the loci.
VS_ALWAYS_INLINE int missing_sites(const std::uint64_t* gamete, const std::uint64_t* known, int lo, int hi) {
  int k = 0;
  for (int w = lo; w <= hi; ++w) k += std::popcount(gamete[w] & known[w]);
  return k;
}

// The counts with missing data and unit site weights over W words of
// gametes. A gamete's share of the window is k / len, k its sites where
// neither it nor the focal gamete is missing (one less where it is missing
// at the focal site), so a count is the integer sum of k over its gametes
// divided once by len: exact, rounded once.
struct MissingScan {
  // The candidate planes: the set, gametes with at least one and with at
  // least two mismatches with focal gamete 1, the same with gamete 2; then
  // three counters, bit plane by bit plane, of each gamete's missing sites:
  // among the window's sites where both focal gametes are known, where only
  // focal gamete 1 is, where only focal gamete 2 is. The focal site is no
  // counter's: a gamete missing there counts one site less.
  const std::uint64_t* planes;
  const std::uint64_t *eqA, *eqC, *missF;  // value a1, a2, missing at the focal site
  int counterBits;  // planes per counter
  int usedBits[3];  // the planes of each that hold a bit
  long base1, base2;         // len less the sites where focal gamete 1 (2) is missing
  std::size_t W;
  std::uint64_t* sets;  // room for the eight gamete sets of the counts, word by word: 8 W words
};

struct MissingSums {
  long sA, sC, tA, tC, sD, sB, tD, tB;
};

// Subtracts from sums[first .. first + n) the missing sites of the gamete
// sets (eight words per word of gametes) that a counter of `used` planes holds.
template <int first, int n>
VS_ALWAYS_INLINE void subtract_missing(long* sums, const std::uint64_t* sets, const std::uint64_t* counter, int used,
                                       std::size_t W) {
  for (int b = 0; b < used; ++b) {
    const std::uint64_t* c = counter + static_cast<std::size_t>(b) * W;
    long k[n] = {};
    for (std::size_t w = 0; w < W; ++w)
      for (int j = 0; j < n; ++j) k[j] += std::popcount(sets[8 * w + first + j] & c[w]);
    for (int j = 0; j < n; ++j) sums[first + j] -= k[j] << b;
  }
}

// The eight gamete sets of the counts, word by word: per set its gametes
// (n), per focal gamete's pair of sets its gametes missing at the focal
// site (atF), and (U >= 0) per set its gametes' missing sites (M) that the
// counters hold: U planes of the one of sites where both focal gametes are
// known, and up to V planes of each of the others (mostly none: the focal
// individual is seldom missing in a window). Otherwise (U < 0) the sets
// are kept (8 W words) for the counters. Fold: the focal site counts as
// one more site of the first counter (M then holds atF), and `spill` gets
// the gametes whose missing sites then pass its U planes.
template <int U, int V, bool Fold = false>
VS_ALWAYS_INLINE void scan_sets(const MissingScan* in, long* n, long* atF, long* M, std::uint64_t* spill) {
  const std::size_t W = in->W;
  const std::uint64_t* set = in->planes;
  const std::uint64_t *one1 = set + W, *two1 = one1 + W, *one2 = two1 + W, *two2 = one2 + W;
  const std::uint64_t* both = two2 + W;
  const std::size_t counterWords = static_cast<std::size_t>(in->counterBits) * W;
  const std::uint64_t *only1 = both + counterWords, *only2 = only1 + counterWords;
  const int used1 = in->usedBits[1], used2 = in->usedBits[2];
  for (std::size_t w = 0; w < W; ++w) {
    const std::uint64_t mf = in->missF[w], atA = in->eqA[w] | mf, atC = in->eqC[w] | mf;
    const std::uint64_t x0 = set[w] & ~one1[w], x1 = set[w] & one1[w] & ~two1[w];
    const std::uint64_t y0 = set[w] & ~one2[w], y1 = set[w] & one2[w] & ~two2[w];
    const std::uint64_t at[8] = {x0 & atA, x0 & atC, x1 & atA, x1 & atC, y0 & atA, y0 & atC, y1 & atA, y1 & atC};
    for (int k = 0; k < 8; ++k) n[k] += std::popcount(at[k]);
    if constexpr (U < 0) {
      for (int k = 0; k < 8; ++k) in->sets[8 * w + static_cast<std::size_t>(k)] = at[k];
    } else if constexpr (U > 0 || V > 0) {
      std::uint64_t c[U > 0 ? U : 1];
      for (int b = 0; b < U; ++b) c[b] = both[static_cast<std::size_t>(b) * W + w];
      if constexpr (Fold) {
        // The focal site added to the counter as one more missing site of
        // the gametes missing there; a carry past its planes voids the pass.
        std::uint64_t carry = mf;
        for (int b = 0; b < U; ++b) {
          const std::uint64_t t = c[b] & carry;
          c[b] ^= carry;
          carry = t;
        }
        *spill |= carry;
      }
      for (int k = 0; k < 8; ++k) {
        long m = 0;
        for (int b = 0; b < U; ++b) m += static_cast<long>(std::popcount(at[k] & c[b])) << b;
        M[k] += m;
      }
      for (int b = 0; b < V; ++b) {
        if (b < used1) {
          const std::uint64_t o = only1[static_cast<std::size_t>(b) * W + w];
          for (int k = 0; k < 4; ++k) M[k] += static_cast<long>(std::popcount(at[k] & o)) << b;
        }
        if (b < used2) {
          const std::uint64_t o = only2[static_cast<std::size_t>(b) * W + w];
          for (int k = 4; k < 8; ++k) M[k] += static_cast<long>(std::popcount(at[k] & o)) << b;
        }
      }
    }
    // Missing at the focal site: in the sets of both focal values.
    if constexpr (!Fold) {
      atF[0] += std::popcount(x0 & mf), atF[1] += std::popcount(x1 & mf);
      atF[2] += std::popcount(y0 & mf), atF[3] += std::popcount(y1 & mf);
    }
  }
}

template <int V>
VS_ALWAYS_INLINE bool scan_sets_any(const MissingScan* in, long* n, long* atF, long* M) {
  std::uint64_t spill = 0;
  switch (in->usedBits[0]) {
    case 0: scan_sets<0, V>(in, n, atF, M, &spill); return true;
    case 1: scan_sets<1, V>(in, n, atF, M, &spill); return true;
    // Two planes and more: few gametes fill them, so the focal site folds in.
    case 2: scan_sets<2, V, true>(in, n, atF, M, &spill); break;
    case 3: scan_sets<3, V, true>(in, n, atF, M, &spill); break;
    default: return false;
  }
  if (spill == 0) return true;
  std::fill_n(n, 8, 0), std::fill_n(M, 8, 0);
  if (in->usedBits[0] == 2)
    scan_sets<2, V>(in, n, atF, M, &spill);
  else
    scan_sets<3, V>(in, n, atF, M, &spill);
  return true;
}

// Per count the sum of k over its gametes: those with no (s) or one (t)
// mismatch with focal gamete 1 (A, C) or 2 (D, B) and value a1 (A, D) or
// a2 (C, B) or a missing one at the focal site.
VS_ALWAYS_INLINE MissingSums missing_sums(const MissingScan* in) {
  const std::size_t W = in->W;
  const std::uint64_t* both = in->planes + 5 * W;
  const std::uint64_t* only1 = both + static_cast<std::size_t>(in->counterBits) * W;
  const std::uint64_t* only2 = only1 + static_cast<std::size_t>(in->counterBits) * W;
  long n[8] = {}, atF[4] = {}, M[8] = {};
  // Most windows: both focal gametes known at every site, few planes.
  bool once = false;
  switch (std::max(in->usedBits[1], in->usedBits[2])) {
    case 0: once = scan_sets_any<0>(in, n, atF, M); break;
    case 1: once = scan_sets_any<1>(in, n, atF, M); break;
    case 2: once = scan_sets_any<2>(in, n, atF, M); break;
    default: break;
  }
  if (std::uint64_t spill = 0; !once) scan_sets<-1, 0>(in, n, atF, M, &spill);
  long sum[8];
  for (int k = 0; k < 8; ++k) sum[k] = (k < 4 ? in->base1 : in->base2) * n[k] - atF[k / 2] - M[k];
  if (!once) {
    subtract_missing<0, 8>(sum, in->sets, both, in->usedBits[0], W);
    if (in->usedBits[1] > 0) subtract_missing<0, 4>(sum, in->sets, only1, in->usedBits[1], W);
    if (in->usedBits[2] > 0) subtract_missing<4, 4>(sum, in->sets, only2, in->usedBits[2], W);
  }
  return {sum[0], sum[1], sum[2], sum[3], sum[4], sum[5], sum[6], sum[7]};
}

#if VS_WIDE_POPCOUNT
VS_WIDE_TARGET VS_ALWAYS_INLINE __m512i load_words(__mmask8 mask, const std::uint64_t* p) {
  return _mm512_maskz_loadu_epi64(mask, p);
}

// The same sums eight words at a time with the processor's vector popcount:
// per set, lane by lane, base times its gametes less their missing sites,
// summed at the end. U >= 0: only the counter of sites with both focal
// gametes known holds bits, U planes of it; U < 0: any counters and planes.
template <int U>
VS_WIDE_TARGET MissingSums missing_sums_wide(const MissingScan* in) {
  const std::size_t W = in->W;
  const std::uint64_t* set = in->planes;
  const std::uint64_t *one1 = set + W, *two1 = one1 + W, *one2 = two1 + W, *two2 = one2 + W;
  const std::uint64_t* both = two2 + W;
  const std::size_t counterWords = static_cast<std::size_t>(in->counterBits) * W;
  const __m512i base1 = _mm512_set1_epi64(in->base1), base2 = _mm512_set1_epi64(in->base2);
  __m512i acc[8];
  for (auto& v : acc) v = _mm512_setzero_si512();
  for (std::size_t w = 0; w < W; w += 8) {
    const auto mask = static_cast<__mmask8>(W - w >= 8 ? 0xFF : (1U << (W - w)) - 1);
    const __m512i s = load_words(mask, set + w), o1 = load_words(mask, one1 + w);
    const __m512i t1 = load_words(mask, two1 + w), o2 = load_words(mask, one2 + w), t2 = load_words(mask, two2 + w);
    const __m512i mf = load_words(mask, in->missF + w);
    const __m512i atA = load_words(mask, in->eqA + w) | mf, atC = load_words(mask, in->eqC + w) | mf;
    const __m512i xy[4] = {s & ~o1, s & o1 & ~t1, s & ~o2, s & o2 & ~t2};
    __m512i c[U > 0 ? U : 1];
    for (int b = 0; b < U; ++b) c[b] = load_words(mask, both + static_cast<std::size_t>(b) * W + w);
    for (int k = 0; k < 8; ++k) {
      const __m512i e = xy[k / 2] & (k % 2 == 0 ? atA : atC);
      __m512i m = _mm512_popcnt_epi64(xy[k / 2] & mf);  // one site less at the focal site
      for (int b = 0; b < U; ++b) m += _mm512_popcnt_epi64(e & c[b]) << b;
      if constexpr (U < 0) {
        // Any planes, and the counters of sites where one focal gamete is missing.
        for (int b = 0; b < in->usedBits[0]; ++b)
          m += _mm512_popcnt_epi64(e & load_words(mask, both + static_cast<std::size_t>(b) * W + w)) << b;
        const std::uint64_t* only = both + static_cast<std::size_t>(k < 4 ? 1 : 2) * counterWords;
        for (int b = 0; b < in->usedBits[k < 4 ? 1 : 2]; ++b)
          m += _mm512_popcnt_epi64(e & load_words(mask, only + static_cast<std::size_t>(b) * W + w)) << b;
      }
      acc[k] += _mm512_popcnt_epi64(e) * (k < 4 ? base1 : base2) - m;
    }
  }
  long sum[8];
  for (int k = 0; k < 8; ++k) {
    sum[k] = 0;
    for (int j = 0; j < 8; ++j) sum[k] += static_cast<long>(acc[k][j]);
  }
  return {sum[0], sum[1], sum[2], sum[3], sum[4], sum[5], sum[6], sum[7]};
}

// The sums by the vector popcount where the processor has it and the counts
// may take it, else word by word.
MissingSums missing_sums_any(const MissingScan* in) {
  if (!TGenotSample::vectorCounts || !wide_popcount()) return best<missing_sums>(in);
  if (in->usedBits[1] == 0 && in->usedBits[2] == 0) switch (in->usedBits[0]) {
      case 0: return missing_sums_wide<0>(in);
      case 1: return missing_sums_wide<1>(in);
      case 2: return missing_sums_wide<2>(in);
      case 3: return missing_sums_wide<3>(in);
      default: break;
    }
  return missing_sums_wide<-1>(in);
}

using WideCount = GibbsWideCount;

// Adds the gametes of carry to a counter of `planes` planes; missing
// values being rare, the carries mostly end after a plane or two. The
// planes it may have written to.
VS_WIDE_TARGET VS_ALWAYS_INLINE int add_missing(__m512i* counter, __m512i carry, int planes) {
  for (int b = 0; b < planes; ++b) {
    const __m512i t = counter[b] & carry;
    counter[b] ^= carry;
    carry = t;
    if (b > 0 && _mm512_test_epi64_mask(carry, carry) == 0) return b + 1;
  }
  return planes;
}

// Adds to m the missing sites of the gametes of e that a counter of NB
// planes holds, `used` of them in use.
template <int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE __m512i counted_missing(__m512i m, __m512i e, const __m512i* counter, int used) {
  for (int b = 0; b < NB; ++b)
    if (b < used) m += _mm512_popcnt_epi64(e & counter[b]) << b;
  return m;
}

// Per 128-bit lane the sum of x's lanes 2k and 2k + 1 (k = 0, 1), then
// the same of y's (the zero-masking forms with all lanes kept: the plain
// ones leave some compilers' headers reading an undefined vector).
VS_WIDE_TARGET VS_ALWAYS_INLINE __m512i add_halves(__m512i x, __m512i y) {
  return _mm512_maskz_shuffle_i64x2(0xFF, x, y, _MM_SHUFFLE(2, 0, 2, 0)) +
         _mm512_maskz_shuffle_i64x2(0xFF, x, y, _MM_SHUFFLE(3, 1, 3, 1));
}

// The lane sums of eight vectors, in their order, as doubles, over len
// where it is not zero; into eight doubles one by one (a load of one
// soon after a store of all waits for it on some processors): pairs of
// lanes, then 128-bit lanes, then their halves.
VS_WIDE_TARGET VS_ALWAYS_INLINE void add_lanes(const __m512i* n, long len, double* sums) {
  __m512i a[4];
  for (int k = 0; k < 4; ++k)
    a[k] = _mm512_maskz_unpacklo_epi64(0xFF, n[2 * k], n[2 * k + 1]) +
           _mm512_maskz_unpackhi_epi64(0xFF, n[2 * k], n[2 * k + 1]);
  __m512d d = _mm512_cvtepi64_pd(add_halves(add_halves(a[0], a[1]), add_halves(a[2], a[3])));
  if (len != 0) d = _mm512_div_pd(d, _mm512_set1_pd(static_cast<double>(len)));
  const __m128d q[4] = {_mm512_maskz_extractf64x2_pd(3, d, 0), _mm512_maskz_extractf64x2_pd(3, d, 1),
                        _mm512_maskz_extractf64x2_pd(3, d, 2), _mm512_maskz_extractf64x2_pd(3, d, 3)};
  for (int k = 0; k < 4; ++k) _mm_storel_pd(sums + 2 * k, q[k]), _mm_storeh_pd(sums + 2 * k + 1, q[k]);
}

// The planes of a count's sites: the gametes with at least one and with
// at least two mismatches with focal gamete 1, then 2; with missing data
// three counters of NB planes of each gamete's missing sites (see
// GibbsWideSlot), the sites per counter (the first: none), the sites where
// focal gamete 1, then 2, is missing, per counter the planes that may
// hold a bit (those above hold none).
template <bool Missing, int NB>
struct WidePlanes {
  __m512i o1, t1, o2, t2;
  __m512i counters[3][NB > 0 ? NB : 1];
  int sites[9];
};

template <bool Missing, int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE void clear_planes(WidePlanes<Missing, NB>& p) {
  p.o1 = p.t1 = p.o2 = p.t2 = _mm512_setzero_si512();
  for (auto& c : p.counters)
    for (auto& v : c) v = _mm512_setzero_si512();
  for (int& k : p.sites) k = 0;
}

// Adds slot L to the planes.
template <bool Missing, int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE void add_wide_site(WidePlanes<Missing, NB>& p, const WideCount& in, __mmask8 mask,
                                                   int L) {
  const GibbsWideSlot& site = in.slots[L];
  if (site.sets[0] == nullptr || site.own1 != in.values1[L] || site.own2 != in.values2[L]) [[unlikely]]
    in.makeSlot(in.sample, L);
  const __m512i m = load_words(mask, site.sets[2]);
  const __m512i x1 = ~load_words(mask, site.sets[0]) & ~m, x2 = ~load_words(mask, site.sets[1]) & ~m;
  p.t1 |= p.o1 & x1, p.o1 |= x1;
  p.t2 |= p.o2 & x2, p.o2 |= x2;
  if constexpr (Missing) {
    ++p.sites[site.counter + 1];
    p.sites[4] += site.own1 == -1 ? 1 : 0;
    p.sites[5] += site.own2 == -1 ? 1 : 0;
    switch (site.counter) {
      case 0: p.sites[6] = std::max(p.sites[6], add_missing(p.counters[0], m, NB)); break;
      case 1: p.sites[7] = std::max(p.sites[7], add_missing(p.counters[1], m, NB)); break;
      case 2: p.sites[8] = std::max(p.sites[8], add_missing(p.counters[2], m, NB)); break;
      default: break;
    }
  }
}

// The planes as eight words each, and the site numbers, to memory and back.
template <bool Missing, int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE void store_planes(const WidePlanes<Missing, NB>& p, std::uint64_t* store, int* sites) {
  _mm512_storeu_si512(store, p.o1), _mm512_storeu_si512(store + 8, p.t1);
  _mm512_storeu_si512(store + 16, p.o2), _mm512_storeu_si512(store + 24, p.t2);
  if constexpr (Missing)
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < NB; ++b) _mm512_storeu_si512(store + 8 * (4 + c * NB + b), p.counters[c][b]);
  for (int k = 0; k < 9; ++k) sites[k] = p.sites[k];
}

template <bool Missing, int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE void load_planes(WidePlanes<Missing, NB>& p, const std::uint64_t* store,
                                                 const int* sites) {
  p.o1 = _mm512_loadu_si512(store), p.t1 = _mm512_loadu_si512(store + 8);
  p.o2 = _mm512_loadu_si512(store + 16), p.t2 = _mm512_loadu_si512(store + 24);
  for (int k = 0; k < 9; ++k) p.sites[k] = sites[k];
  if constexpr (Missing)
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < NB; ++b)
        p.counters[c][b] = _mm512_maskz_loadu_epi64(b < p.sites[6 + c] ? 0xFF : 0, store + 8 * (4 + c * NB + b));
}

// The eight counts of a window of length len from its planes, in the
// order of MissingSums: with missing data the integer sums over len,
// without the gamete counts.
template <bool Missing, int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE void wide_sums(const WidePlanes<Missing, NB>& p, const WideCount& in, __mmask8 mask,
                                               long len, double* sums) {
  // The other gametes with value a1 or a2 (or, with missing data, a missing
  // one) at the focal site: neither the focal gametes nor the bits past the
  // last gamete.
  const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i clear = _mm512_mask_blend_epi64(_mm512_cmpeq_epi64_mask(lane, _mm512_set1_epi64(in.focalWord)),
                                                _mm512_set1_epi64(-1), _mm512_set1_epi64(static_cast<long long>(~in.focalBits)));
  const __m512i tail = _mm512_mask_blend_epi64(
      _mm512_cmpeq_epi64_mask(lane, _mm512_set1_epi64(static_cast<long long>(in.W) - 1)), _mm512_set1_epi64(-1),
      _mm512_set1_epi64(static_cast<long long>(in.tailMask)));
  const __m512i eqA = load_words(mask, in.eqA), eqC = load_words(mask, in.eqC);
  const __m512i mf = Missing ? load_words(mask, in.missF) : _mm512_setzero_si512();
  const __m512i set = (eqA | eqC | mf) & clear & tail;
  const __m512i xy[4] = {set & ~p.o1, set & p.o1 & ~p.t1, set & ~p.o2, set & p.o2 & ~p.t2};
  __m512i n[8];
  if constexpr (Missing) {
    const __m512i atA = eqA | mf, atC = eqC | mf;
    const int used[3] = {p.sites[6], p.sites[7], p.sites[8]};
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const __m512i e = xy[k / 2] & (k % 2 == 0 ? atA : atC);
      __m512i m = _mm512_popcnt_epi64(xy[k / 2] & mf);  // one site less at the focal site
      m = counted_missing<NB>(m, e, p.counters[0], used[0]);
      m = counted_missing<NB>(m, e, p.counters[k < 4 ? 1 : 2], used[k < 4 ? 1 : 2]);
      const long base = len - (k < 4 ? p.sites[4] : p.sites[5]);
      // Both factors are small and not negative: the 32-bit product.
      n[k] = _mm512_maskz_mul_epu32(0xFF, _mm512_popcnt_epi64(e), _mm512_set1_epi64(base)) - m;
    }
  } else {
    // A gamete adds one where it has no or one mismatch with a focal
    // gamete, by its value at the focal site.
    const __m512i A = set & eqA, C = set & ~eqA;
    for (int k = 0; k < 8; ++k) n[k] = _mm512_popcnt_epi64((k % 2 == 0 ? A : C) & xy[k / 2]);
  }
  add_lanes(n, Missing ? len : 0, sums);
}

VS_WIDE_TARGET VS_ALWAYS_INLINE __mmask8 word_mask(std::size_t W) { return static_cast<__mmask8>((1U << W) - 1); }

// Adds the sites in.start .. in.end - 1 but the focal one.
template <bool Missing, int NB>
VS_WIDE_TARGET VS_ALWAYS_INLINE void add_window(WidePlanes<Missing, NB>& p, const WideCount& in, __mmask8 mask) {
  for (int k = in.start; k < in.end; ++k)
    if (const int L = in.siteLoci[k]; L != in.F) add_wide_site(p, in, mask, L);
}

// The eight integer sums of a count over a window held in registers, the
// sites added one by one to the planes; in the order of MissingSums.
template <bool Missing, int NB>
VS_WIDE_TARGET void wide_count(const WideCount& in, double* sums) {
  const __mmask8 mask = word_mask(in.W);
  WidePlanes<Missing, NB> p;
  clear_planes(p);
  add_window(p, in, mask);
  wide_sums(p, in, mask, in.end - in.start, sums);
}

// The planes of the sites in.start .. in.end - 1 but the focal one, as
// eight words each into `store`, with their site numbers; then the counts
// of a window of length len: those sites and the n slots of `extra`; and
// where grownSlot is not negative those of that window with that slot too.
template <bool Missing, int NB>
VS_WIDE_TARGET void wide_core(const WideCount& in, std::uint64_t* store, int* sites, const int* extra, int n,
                              long len, double* sums, int grownSlot, double* grownSums) {
  const __mmask8 mask = word_mask(in.W);
  WidePlanes<Missing, NB> p;
  clear_planes(p);
  add_window(p, in, mask);
  store_planes(p, store, sites);
  for (int k = 0; k < n; ++k) add_wide_site(p, in, mask, extra[k]);
  wide_sums(p, in, mask, len, sums);
  if (grownSlot < 0) return;
  add_wide_site(p, in, mask, grownSlot);
  wide_sums(p, in, mask, len + 1, grownSums);
}

// The counts of a window of length len: planes stored by wide_core and the
// n slots of `extra`.
template <bool Missing, int NB>
VS_WIDE_TARGET void wide_extend(const WideCount& in, const std::uint64_t* store, const int* sites, const int* extra,
                                int n, long len, double* sums) {
  const __mmask8 mask = word_mask(in.W);
  WidePlanes<Missing, NB> p;
  load_planes(p, store, sites);
  for (int k = 0; k < n; ++k) add_wide_site(p, in, mask, extra[k]);
  wide_sums(p, in, mask, len, sums);
}

// Runs fn's instance for the data (NB counter planes: at least the bit
// width of the most missing sites a gamete can have in the window).
template <class Fn>
decltype(auto) by_planes(bool missing, int longest, Fn&& fn) {
  if (!missing) return fn.template operator()<false, 0>();
  switch (std::bit_width(static_cast<unsigned>(longest))) {
    case 0:
    case 1: return fn.template operator()<true, 1>();
    case 2: return fn.template operator()<true, 2>();
    case 3: return fn.template operator()<true, 3>();
    case 4: return fn.template operator()<true, 4>();
    case 5: return fn.template operator()<true, 5>();
    default: return fn.template operator()<true, 6>();
  }
}

void wide_count_any(const WideCount& in, bool missing, double* sums) {
  by_planes(missing, std::min(in.end - in.start, in.mostMissing),
            [&]<bool M, int NB>() { wide_count<M, NB>(in, sums); });
}
#else
MissingSums missing_sums_any(const MissingScan* in) { return best<missing_sums>(in); }
#endif

// Copies the mismatch planes and the counters' planes in use (`used`, per
// counter) of W words each; counters of srcBits planes to counters of dstBits.
void copy_planes(std::uint64_t* dst, int dstBits, const std::uint64_t* src, int srcBits, const int* used,
                 std::size_t W) {
  std::copy_n(src, 4 * W, dst);
  for (int c = 0; c < 3; ++c)
    std::copy_n(src + (4 + static_cast<std::size_t>(c * srcBits)) * W, static_cast<std::size_t>(used[c]) * W,
                dst + (4 + static_cast<std::size_t>(c * dstBits)) * W);
}

// Adds a site to the planes of the gametes with at least one and with at
// least two mismatches with focal gamete 1 (x: the site's mismatches with
// it), the same with gamete 2 (y), and (U >= 0) its missing gametes m to a
// counter of planes of W words of which U hold bits: the planes above are
// not read, and the one just above (there must be room for it) takes the
// carries. Whether that plane then holds a bit.
template <int U>
VS_ALWAYS_INLINE bool add_site_words(std::uint64_t* planes, const std::uint64_t* x, const std::uint64_t* y,
                                     const std::uint64_t* m, std::uint64_t* counter, std::size_t W) {
  std::uint64_t *one1 = planes, *two1 = one1 + W, *one2 = two1 + W, *two2 = one2 + W;
  std::uint64_t spill = 0;
  for (std::size_t w = 0; w < W; ++w) {
    two1[w] |= one1[w] & x[w], one1[w] |= x[w];
    two2[w] |= one2[w] & y[w], one2[w] |= y[w];
    if constexpr (U >= 0) {
      std::uint64_t carry = m[w];
      for (int b = 0; b < U; ++b) {
        std::uint64_t& c = counter[static_cast<std::size_t>(b) * W + w];
        const std::uint64_t t = c & carry;
        c ^= carry;
        carry = t;
      }
      counter[static_cast<std::size_t>(U) * W + w] = carry;
      spill |= carry;
    }
  }
  return spill != 0;
}

// The same for any number of planes in use; the planes in use after it.
int add_site_any(std::uint64_t* planes, const std::uint64_t* x, const std::uint64_t* y, const std::uint64_t* m,
                 std::uint64_t* counter, std::size_t W, int used) {
  add_site_words<-1>(planes, x, y, m, counter, W);
  std::uint64_t* top = counter + static_cast<std::size_t>(used) * W;
  std::uint64_t spill = 0;
  for (std::size_t w = 0; w < W; ++w) {
    std::uint64_t carry = m[w];
    for (std::uint64_t* c = counter + w; c < top; c += W) {
      const std::uint64_t t = *c & carry;
      *c ^= carry;
      carry = t;
    }
    top[w] = carry;
    spill |= carry;
  }
  return used + (spill != 0 ? 1 : 0);
}

}  // namespace

bool TGenotSample::vectorCounts = true;

void TGenotSample::makeWideSlot(void* sample, int L) {
  auto& g = *static_cast<TGenotSample*>(sample);
  const TGenotIndividual& I = g.individuals[static_cast<std::size_t>(g.wideOwner)];
  const int own1 = I.values1[L], own2 = I.values2[L];
  GibbsWideSlot& e = g.wideSlots[static_cast<std::size_t>(L)];
  e.own1 = own1, e.own2 = own2;
  e.sets[2] = g.wideMissing ? g.missingBits(L) : g.noBits.data();
  e.sets[0] = g.wideMissing && own1 == -1 ? g.allBits.data() : g.slotBits(L, own1);
  e.sets[1] = g.wideMissing && own2 == -1 ? g.allBits.data() : g.slotBits(L, own2);
  e.counter = !g.wideMissing || (own1 == -1 && own2 == -1) || e.sets[2] == g.noBits.data() ? -1
              : own1 == -1                                                                 ? 2
              : own2 == -1                                                                 ? 1
                                                                                           : 0;
}

#if VS_WIDE_POPCOUNT
bool TGenotSample::wideInputs(int i, int F, int a1, int a2, bool missingCounts, GibbsWideCount& in) {
  if (!vectorCounts || !wide_popcount()) return false;
  if (!indexed) indexGametes();
  if (words < 1 || words > 8) return false;
  const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
  // The slots' entries stay while the bit sets stay where they are and
  // the focal values there are those they were made for.
  if (wideLayout != bitsLayout || wideMissing != missingCounts) {
    wideSlots.assign(static_cast<std::size_t>(numPolyLoci), GibbsWideSlot{});
    wideLayout = bitsLayout;
    wideMissing = missingCounts;
    // A switch moves missing values between an individual's gametes: one
    // of them has at most the individual's missing values.
    wideMostMissing = 0;
    for (const TGenotIndividual& J : individuals) {
      int m = 0;
      for (int L = 0; L < numPolyLoci; ++L) m += (J.values1[L] == -1 ? 1 : 0) + (J.values2[L] == -1 ? 1 : 0);
      wideMostMissing = std::max(wideMostMissing, m);
    }
  }
  wideOwner = i;
  in.slots = wideSlots.data();
  in.values1 = I.values1, in.values2 = I.values2;
  in.sample = this;
  in.makeSlot = &makeWideSlot;
  in.F = F;
  in.eqA = slotBits(F, a1);
  in.eqC = slotBits(F, a2);
  in.missF = missingCounts ? missingBits(F) : noBits.data();
  in.W = static_cast<std::size_t>(words);
  in.focalWord = 2 * i / 64;
  in.focalBits = std::uint64_t{3} << (2 * i % 64);
  const int tail = 2 * numIndividuals % 64;
  in.tailMask = tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << tail) - 1;
  in.mostMissing = wideMostMissing;
  return true;
}
#endif

bool TGenotSample::wideCounts(int i, int F, int a1, int a2, bool missingCounts, int start, int len,
                              const int* siteLoci, double* sums) {
#if VS_WIDE_POPCOUNT
  if (len > 63) return false;
  WideCount in;
  if (!wideInputs(i, F, a1, a2, missingCounts, in)) return false;
  // Uneven site weights make each gamete add on its own.
  const double* weight = TGenotIndividual::siteWeight.data();
  for (int s = start; s < start + len && missingCounts && !TGenotIndividual::unitSiteWeights; ++s)
    if (siteLoci[s] != F && weight[siteLoci[s]] != 1.0) return false;
  in.siteLoci = siteLoci;
  in.start = start, in.end = start + len;
  wide_count_any(in, missingCounts, sums);
  return true;
#else
  (void)i, (void)F, (void)a1, (void)a2, (void)missingCounts, (void)start, (void)len, (void)siteLoci, (void)sums;
  return false;
#endif
}

inline void TGenotSample::takeWideSums(const double* c) {
  nA = c[0], nC = c[1], mA = c[2], mC = c[3], nD = c[4], nB = c[5], mD = c[6], mB = c[7];
}

void TGenotSample::visitCount(const int& start, const int* siteLoci, const int& i, const int& len, const int& pos) {
  if (!visitWide(start, siteLoci, i, len, pos)) count(start, siteLoci, i, len, pos);
}

bool TGenotSample::visitWide(int start, const int* siteLoci, int i, int len, int pos) {
#if VS_WIDE_POPCOUNT
  GibbsWideCount& in = visit.in;
  const bool first = !visit.built;
  if (first) {
    // Uneven site weights with missing data: each gamete adds on its own.
    if (anyMissing && !TGenotIndividual::unitSiteWeights) return false;
    // The first window of the visit: room for a window one site longer.
    if (len + 1 > 63 || len < 2) return false;
    const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
    const int F = siteLoci[pos];
    if (!wideInputs(i, F, I.values1[F], I.values2[F], anyMissing, in)) return false;
    visit.built = true;
    visit.owner = i, visit.pos = pos;
    visit.start = start + 1, visit.end = start + len - 1;
    const int most = std::min(len + 1, in.mostMissing);
    visit.counterBits = anyMissing ? static_cast<int>(std::bit_width(static_cast<unsigned>(most))) : 0;
    in.siteLoci = siteLoci;
    in.start = visit.start, in.end = visit.end;
  } else if (visit.owner != i || visit.pos != pos || in.siteLoci != siteLoci || wideOwner != i ||
             wideLayout != bitsLayout) {
    return false;
  } else if (visit.grownReady && start == visit.grownStart && len == visit.grownLen) {
    visit.grownReady = false;
    takeWideSums(visit.grownSums);
    return true;
  }
  // The window's sites outside the inner ones, if it holds them all.
  const int end = start + len;
  if (start > visit.start || end < visit.end || len > 63 || visit.start - start + end - visit.end > 4 ||
      (anyMissing &&
       static_cast<int>(std::bit_width(static_cast<unsigned>(std::min(len, in.mostMissing)))) > visit.counterBits))
    return false;
  int extra[4], n = 0;
  for (int k = start; k < visit.start; ++k)
    if (siteLoci[k] != in.F) extra[n++] = siteLoci[k];
  for (int k = visit.end; k < end; ++k)
    if (siteLoci[k] != in.F) extra[n++] = siteLoci[k];
  // The announced longer window: this one and a site at one end.
  const bool grown = first && visit.grownLen == len + 1 &&
                     (visit.grownStart == start - 1 || visit.grownStart == start) && visit.grownStart >= 0;
  int grownSlot = !grown ? -1 : siteLoci[visit.grownStart == start ? end : start - 1];
  if (grownSlot == in.F) grownSlot = -1;
  double sums[8];
  by_planes(anyMissing, (1 << visit.counterBits) - 1, [&]<bool M, int NB>() {
    if (first)
      wide_core<M, NB>(in, visit.planes, visit.sites, extra, n, len, sums, grownSlot, visit.grownSums);
    else
      wide_extend<M, NB>(in, visit.planes, visit.sites, extra, n, len, sums);
  });
  visit.grownReady = grown;
  takeWideSums(sums);
  return true;
#else
  (void)start, (void)siteLoci, (void)i, (void)len, (void)pos;
  return false;
#endif
}

void TGenotSample::computeSubHaplFreqsHetAndHom(const int& start, const int* siteLoci, const int& i, const int& len,
                                                const int& pos) {
  const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
  const int F = siteLoci[pos];
  const int a1 = I.values1[F], a2 = I.values2[F];
  if (double c[8]; wideCounts(i, F, a1, a2, false, start, len, siteLoci, c)) {
    takeWideSums(c);
    return;
  }
  candidateGametes(i, F, a1, a2, false, start, len, siteLoci);
  const WordCounts c = best<count_words>(static_cast<const std::uint64_t*>(candidates.data()), slotBits(F, a1),
                                         static_cast<std::size_t>(words));
  nA = c.sA, nC = c.sC, nD = c.sD, nB = c.sB, mA = c.tA, mC = c.tC, mD = c.tD, mB = c.tB;
}

void TGenotSample::computeSubHaplFreqsNoHetMissData(const int& start, const int* siteLoci, const int& i,
                                                    const int& len, const int& pos) {
  const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
  const int F = siteLoci[pos];
  const int a1 = I.values1[F], a2 = I.values2[F];
  if (double c[8]; wideCounts(i, F, a1, a2, true, start, len, siteLoci, c)) {
    takeWideSums(c);
    return;
  }
  const FocalWindow window = candidateGametes(i, F, a1, a2, true, start, len, siteLoci);
  const auto W = static_cast<std::size_t>(words);
  sumSets.resize(8 * W);
  const std::uint64_t* set = candidates.data();
  const std::uint64_t* missF = missingBits(F);
  if (window.unitWeights) {
    const MissingScan scan{set,
                           slotBits(F, a1),
                           slotBits(F, a2),
                           missF,
                           counterBits,
                           {window.usedBits[0], window.usedBits[1], window.usedBits[2]},
                           len - window.missing1,
                           len - window.missing2,
                           W,
                           sumSets.data()};
    const MissingSums c = missing_sums_any(&scan);
    const auto q = [n = static_cast<double>(len)](long k) { return static_cast<double>(k) / n; };
    nA = q(c.sA), nC = q(c.sC), nD = q(c.sD), nB = q(c.sB), mA = q(c.tA), mC = q(c.tC), mD = q(c.tD), mB = q(c.tB);
    return;
  }
  const int m = window_sites(start, siteLoci, len, F, I);
  const int* loci = scanLoci.data();
  const int* own1 = scanValues1.data();
  const int* own2 = scanValues2.data();
  const double* weight = TGenotIndividual::siteWeight.data();
  const int ownMissing1 = window.missing1, ownMissing2 = window.missing2;
  // A gamete's share of the window: its sites where neither it nor the focal
  // gamete is missing. Per focal gamete, the sites where the focal value is
  // missing (the same for all), and the others as a bit set over the loci:
  // a gamete's missing sites there are those of its own bit set.
  const std::size_t PW = lociWords;
  knownLoci.assign(2 * PW, 0);
  std::uint64_t *known1 = knownLoci.data(), *known2 = known1 + PW;
  int lo = F / 64, hi = lo;
  for (int s = 0; s < m; ++s) {
    const int L = loci[s];
    const std::uint64_t bit = std::uint64_t{1} << (L % 64);
    if (own1[s] != -1) known1[L / 64] |= bit;
    if (own2[s] != -1) known2[L / 64] |= bit;
    lo = std::min(lo, L / 64), hi = std::max(hi, L / 64);
  }
  // The shares k / len for k = -1 .. len (one site less for a gamete missing
  // at the focal site), each the quotient a gamete's own division gives.
  shareOf.resize(static_cast<std::size_t>(std::max(len, 0)) + 2);
  for (int k = -1; k <= len; ++k) shareOf[static_cast<std::size_t>(k + 1)] = static_cast<double>(k) / len;
  const double* share = shareOf.data() + 1;
  // Other site weights: a gamete with a single mismatch with a focal gamete
  // adds its share times the weight of that site, so each adds on its own.
  const std::uint64_t *one1 = set + W, *two1 = one1 + W, *one2 = two1 + W, *two2 = one2 + W;
  // Gametes with two mismatches with both focal gametes add nothing.
  auto visited = [&](std::size_t w) { return set[w] & ~(two1[w] & two2[w]); };
  const std::size_t gametes = W * 64;
  scanCounts.resize(2 * gametes);
  int* firstA = scanCounts.data();
  int* firstD = firstA + gametes;
  for (int s = 0; s < m; ++s) {
    const int L = loci[s];
    const std::uint64_t* missing = slotBits(L, -1);
    const std::uint64_t* eq1 = own1[s] == -1 ? nullptr : slotBits(L, own1[s]);
    const std::uint64_t* eq2 = own2[s] == -1 ? nullptr : slotBits(L, own2[s]);
    for (std::size_t w = 0; w < W; ++w) {
      const std::uint64_t known = visited(w) & ~missing[w];
      if (eq1)
        for (std::uint64_t hit = known & ~eq1[w] & one1[w] & ~two1[w]; hit != 0; hit &= hit - 1)
          firstA[w * 64 + static_cast<std::size_t>(std::countr_zero(hit))] = L;
      if (eq2)
        for (std::uint64_t hit = known & ~eq2[w] & one2[w] & ~two2[w]; hit != 0; hit &= hit - 1)
          firstD[w * 64 + static_cast<std::size_t>(std::countr_zero(hit))] = L;
    }
  }
  // The sums run in locals, in gamete order, as a scan of all other gametes.
  double sA = 0, sC = 0, sD = 0, sB = 0, tA = 0, tC = 0, tD = 0, tB = 0;
  for (std::size_t w = 0; w < W; ++w) {
    for (std::uint64_t v = visited(w); v != 0; v &= v - 1) {
      const int b = std::countr_zero(v);
      const std::size_t gamete = w * 64 + static_cast<std::size_t>(b);
      const TGenotIndividual& K = individuals[gamete >> 1];
      const int value = ((gamete & 1) ? K.values2 : K.values1)[F];
      const int shift = value == -1 ? 1 : 0;
      const std::uint64_t* gameteLoci = missingLoci.data() + gamete * PW;
      const double qA = share[len - ownMissing1 - missing_sites(gameteLoci, known1, lo, hi) - shift];
      const double qD = share[len - ownMissing2 - missing_sites(gameteLoci, known2, lo, hi) - shift];
      const int x = (one1[w] >> b) & 1U ? ((two1[w] >> b) & 1U ? 2 : 1) : 0;
      const int y = (one2[w] >> b) & 1U ? ((two2[w] >> b) & 1U ? 2 : 1) : 0;
      const bool first = value == a1 || value == -1, second = value == a2 || value == -1;
      if (x == 0) {
        if (first) sA += qA;
        if (second) sC += qA;
      } else if (x == 1) {
        const double f = weight[firstA[gamete]];
        if (first) tA += qA * f;
        if (second) tC += qA * f;
      }
      if (y == 0) {
        if (first) sD += qD;
        if (second) sB += qD;
      } else if (y == 1) {
        const double f = weight[firstD[gamete]];
        if (first) tD += qD * f;
        if (second) tB += qD * f;
      }
    }
  }
  nA = sA, nC = sC, nD = sD, nB = sB, mA = tA, mC = tC, mD = tD, mB = tB;
}

inline std::pair<const std::uint64_t*, const std::uint64_t*> TGenotSample::mismatchPlanes(int L, int own1, int own2,
                                                                                  const std::uint64_t* missing) {
  const auto W = static_cast<std::size_t>(words);
  std::uint64_t* p = sitePlanes.data() + 2 * static_cast<std::size_t>(L) * W;
  int* values = planeValues.data() + 2 * static_cast<std::size_t>(L);
  if (planeStamps[static_cast<std::size_t>(L)] == planeStamp) {
    if (values[0] == own1 && values[1] == own2) return {p, p + W};
    if (values[0] == own2 && values[1] == own1) return {p + W, p};  // the focal phase switched here
  }
  planeStamps[static_cast<std::size_t>(L)] = planeStamp;
  values[0] = own1, values[1] = own2;
  for (int side = 0; side < 2; ++side) {
    const int own = side == 0 ? own1 : own2;
    std::uint64_t* x = p + static_cast<std::size_t>(side) * W;
    // A focal value that is missing mismatches no gamete where missing values count.
    if (planeMissing && own == -1) {
      std::fill(x, x + W, 0);
      continue;
    }
    const std::uint64_t* eq = slotBits(L, own);
    for (std::size_t w = 0; w < W; ++w) x[w] = ~eq[w] & ~missing[w];
  }
  return {p, p + W};
}

inline void TGenotSample::addSite(std::uint64_t* planes, FocalWindow& info, int L, int F, const TGenotIndividual& I) {
  if (L == F) return;
  const auto W = static_cast<std::size_t>(words);
  const int own1 = I.values1[L], own2 = I.values2[L];
  const std::uint64_t* missing = planeMissing ? missingBits(L) : noBits.data();
  const auto [x1, x2] = mismatchPlanes(L, own1, own2, missing);
  info.missing1 += own1 == -1 ? 1 : 0;
  info.missing2 += own2 == -1 ? 1 : 0;
  // Where both focal values are known (the common case) both focal gametes
  // count the site's missing gametes: one counter serves them.
  const int c = own1 == -1 ? 2 : own2 == -1 ? 1 : 0;
  if (!planeMissing || (own1 == -1 && own2 == -1) || missing == noBits.data()) {
    add_site_words<-1>(planes, x1, x2, missing, nullptr, W);
    return;
  }
  std::uint64_t* counter = planes + (4 + static_cast<std::size_t>(c * counterBits)) * W;
  int& used = info.usedBits[c];
  switch (used) {
    case 0: used += add_site_words<0>(planes, x1, x2, missing, counter, W) ? 1 : 0; break;
    case 1: used += add_site_words<1>(planes, x1, x2, missing, counter, W) ? 1 : 0; break;
    case 2: used += add_site_words<2>(planes, x1, x2, missing, counter, W) ? 1 : 0; break;
    default: used = add_site_any(planes, x1, x2, missing, counter, W, used);
  }
}

TGenotSample::FocalWindow TGenotSample::candidateGametes(int i, int F, int a1, int a2, bool missingCounts,
                                                         int start, int len, const int* siteLoci) {
  if (!indexed) indexGametes();
  if (i != planeOwner || missingCounts != planeMissing) {
    planeOwner = i, planeMissing = missingCounts;
    ++planeStamp;
  }
  const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
  const auto W = static_cast<std::size_t>(words);
  // A gamete misses at most the window's sites, a window holds at most all
  // loci (the same planes then serve windows of every size); one plane
  // more takes the carries of an add.
  counterBits = missingCounts ? std::bit_width(static_cast<unsigned>(std::max({len, numPolyLoci, 0})) + 1) + 1 : 0;
  const std::size_t planeWords = (4 + 3 * static_cast<std::size_t>(counterBits)) * W;
  candidates.resize(W + planeWords);
  std::uint64_t* set = candidates.data();
  const std::uint64_t *atA = slotBits(F, a1), *atC = slotBits(F, a2);
  const std::uint64_t* atMissing = missingCounts ? missingBits(F) : noBits.data();
  for (std::size_t w = 0; w < W; ++w) set[w] = atA[w] | atC[w] | atMissing[w];
  // Neither the focal gametes nor the bits past the last gamete.
  set[static_cast<std::size_t>(2 * i / 64)] &= ~(std::uint64_t{3} << (2 * i % 64));
  if (const int tail = 2 * numIndividuals % 64; tail != 0) set[W - 1] &= (std::uint64_t{1} << tail) - 1;
  // Gametes with at least one and with at least two mismatches with each
  // focal gamete; a missing value on either side is no mismatch where
  // missing values count, and then each gamete's missing sites among those
  // where a focal gamete is known are counted per focal gamete. The windows
  // of one visit of a focal site differ from the first one only at its
  // ends: the planes of its inner sites serve them all, and those of the
  // window last counted serve one a site longer.
  std::uint64_t* planes = set + W;
  const int end = start + len;
  FocalWindow info;
  int from = 0, to = 0;
  // An end site, added and kept in the record of the last window.
  auto addEnd = [&](int s) {
    const int L = siteLoci[s];
    addSite(planes, info, L, F, I);
    last.key.insert(last.key.end(), {s, L, I.values1[L], I.values2[L]});
  };
  const bool coreKept = coreReusable(i, F, start, end, siteLoci);
  const bool extended = coreKept && extendsLast(i, F, missingCounts, start, end, siteLoci);
  if (extended) {
    info = last.info;
    addEnd(start < last.start ? start : end - 1);
  } else if (coreKept) {
    from = core.start, to = core.end;
    copy_planes(planes, counterBits, core.planes.data(), core.counterBits, core.info.usedBits, W);
    info = core.info;
  } else {
    std::fill(planes, planes + 4 * W, 0);
    from = std::min(start + 1, end), to = std::max(end - 1, from);
    for (int s = from; s < to; ++s) addSite(planes, info, siteLoci[s], F, I);
    core.owner = i, core.F = F, core.stamp = planeStamp, core.start = from, core.end = to;
    core.counterBits = counterBits;
    core.planes.resize(planeWords);
    copy_planes(core.planes.data(), counterBits, planes, counterBits, info.usedBits, W);
    core.info = info;
    core.key.resize(3 * static_cast<std::size_t>(to - from));
    for (int s = from, *key = core.key.data(); s < to; ++s, key += 3) {
      const int L = siteLoci[s];
      key[0] = L, key[1] = I.values1[L], key[2] = I.values2[L];
    }
  }
  if (!extended) {
    last.key.clear();
    for (int s = start; s < from; ++s) addEnd(s);
    for (int s = to; s < end; ++s) addEnd(s);
  }
  last.owner = i, last.F = F, last.stamp = planeStamp, last.start = start, last.end = end;
  last.missing = missingCounts, last.counterBits = counterBits;
  last.info = info;
  if (missingCounts) {
    // Weights are looked at afresh: they may change between two counts.
    const double* weight = TGenotIndividual::siteWeight.data();
    info.unitWeights = true;
    for (int s = start; s < end && !TGenotIndividual::unitSiteWeights; ++s)
      info.unitWeights = info.unitWeights && (siteLoci[s] == F || weight[siteLoci[s]] == 1.0);
  }
  return info;
}

bool TGenotSample::extendsLast(int i, int F, bool missingCounts, int start, int end, const int* siteLoci) const {
  if (last.owner != i || last.F != F || last.stamp != planeStamp || last.missing != missingCounts ||
      last.counterBits != counterBits)
    return false;
  if (!(start == last.start - 1 && end == last.end) && !(start == last.start && end == last.end + 1)) return false;
  const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
  for (auto key = last.key.begin(); key != last.key.end(); key += 4) {
    const int L = key[1];
    if (siteLoci[key[0]] != L || I.values1[L] != key[2] || I.values2[L] != key[3]) return false;
  }
  return true;
}

bool TGenotSample::coreReusable(int i, int F, int start, int end, const int* siteLoci) const {
  if (core.owner != i || core.F != F || core.stamp != planeStamp || core.start < start || core.end > end)
    return false;
  const TGenotIndividual& I = individuals[static_cast<std::size_t>(i)];
  const int* key = core.key.data();
  for (int s = core.start; s < core.end; ++s, key += 3) {
    const int L = siteLoci[s];
    if (key[0] != L || key[1] != I.values1[L] || key[2] != I.values2[L]) return false;
  }
  return true;
}

const std::uint64_t* TGenotSample::searchSlotBits(int L, int v) const {
  for (int j = slotStart[static_cast<std::size_t>(L)]; j < slotStart[static_cast<std::size_t>(L) + 1]; ++j)
    if (slotValue[static_cast<std::size_t>(j)] == v) return bits.data() + static_cast<std::size_t>(j) * words;
  return noBits.data();
}

void TGenotSample::indexGametes() {
  const int P = numPolyLoci;
  words = (2 * numIndividuals + 63) / 64;
  slotStart.assign(static_cast<std::size_t>(P) + 1, 0);
  slotValue.clear();
  for (int L = 0; L < P; ++L) {
    slotStart[static_cast<std::size_t>(L)] = static_cast<int>(slotValue.size());
    const auto first = slotValue.size();
    for (const TGenotIndividual& K : individuals)
      for (const int* g : {K.values1, K.values2})
        if (std::find(slotValue.begin() + static_cast<std::ptrdiff_t>(first), slotValue.end(), g[L]) == slotValue.end())
          slotValue.push_back(g[L]);
  }
  slotStart[static_cast<std::size_t>(P)] = static_cast<int>(slotValue.size());
  // Values -1 .. span - 2 found by a table where it stays small (allele
  // codes, most allele sizes); the others by a search of the slot's values.
  int top = -1;
  for (int v : slotValue) top = std::max(top, v);
  slotSpan = static_cast<std::size_t>(top) + 2 <= (std::size_t{1} << 20) / (static_cast<std::size_t>(P) + 1) ? top + 2 : 0;
  slotOf.assign(static_cast<std::size_t>(P) * static_cast<std::size_t>(slotSpan), -1);
  for (int L = 0; L < P && slotSpan > 0; ++L)
    for (int j = slotStart[static_cast<std::size_t>(L)]; j < slotStart[static_cast<std::size_t>(L) + 1]; ++j)
      if (const int v = slotValue[static_cast<std::size_t>(j)]; v >= -1)
        slotOf[static_cast<std::size_t>(L) * static_cast<std::size_t>(slotSpan) + static_cast<std::size_t>(v + 1)] = j;
  bits.assign(slotValue.size() * static_cast<std::size_t>(words), 0);
  lociWords = static_cast<std::size_t>((P + 63) / 64);
  missingLoci.assign(2 * static_cast<std::size_t>(numIndividuals) * lociWords, 0);
  noBits.assign(static_cast<std::size_t>(words), 0);
  allBits.assign(static_cast<std::size_t>(words), ~std::uint64_t{0});
  ++bitsLayout;
  sitePlanes.assign(2 * static_cast<std::size_t>(P) * static_cast<std::size_t>(words), 0);
  planeValues.assign(2 * static_cast<std::size_t>(P), 0);
  planeStamps.assign(static_cast<std::size_t>(P), 0);
  ++planeStamp;
  slotMissing.resize(static_cast<std::size_t>(P));
  for (int L = 0; L < P; ++L) slotMissing[static_cast<std::size_t>(L)] = slotBits(L, -1);
  indexed = true;
  for (int k = 0; k < numIndividuals; ++k) reindexIndividual(k);
}

void TGenotSample::reindexIndividual(int i) {
  if (!indexed) return;
  const TGenotIndividual& K = individuals[static_cast<std::size_t>(i)];
  ++planeStamp;
  const int w = (2 * i) / 64, shift = (2 * i) % 64;
  std::uint64_t* loci1 = missingLoci.data() + 2 * static_cast<std::size_t>(i) * lociWords;
  std::uint64_t* loci2 = loci1 + lociWords;
  std::fill(loci1, loci2 + lociWords, 0);
  for (int L = 0; L < numPolyLoci; ++L) {
    if (K.values1[L] == -1) loci1[L / 64] |= std::uint64_t{1} << (L % 64);
    if (K.values2[L] == -1) loci2[L / 64] |= std::uint64_t{1} << (L % 64);
    const int from = slotStart[static_cast<std::size_t>(L)], to = slotStart[static_cast<std::size_t>(L) + 1];
    int j1 = -1, j2 = -1;
    for (int j = from; j < to; ++j) {
      bits[static_cast<std::size_t>(j * words + w)] &= ~(std::uint64_t{3} << shift);
      if (slotValue[static_cast<std::size_t>(j)] == K.values1[L]) j1 = j;
      if (slotValue[static_cast<std::size_t>(j)] == K.values2[L]) j2 = j;
    }
    if (j1 < 0 || j2 < 0) {  // a value new at this slot: index afresh
      indexGametes();
      return;
    }
    bits[static_cast<std::size_t>(j1 * words + w)] |= std::uint64_t{1} << shift;
    bits[static_cast<std::size_t>(j2 * words + w)] |= std::uint64_t{2} << shift;
  }
}

int TGenotSample::window_sites(int start, const int* siteLoci, int len, int F, const TGenotIndividual& I) {
  const auto room = static_cast<std::size_t>(std::max(len, 0));
  if (scanLoci.size() < room) {
    scanLoci.resize(room);
    scanValues1.resize(room);
    scanValues2.resize(room);
  }
  int m = 0;
  for (int s = 0; s < len; ++s) {
    const int L = siteLoci[start + s];
    if (L == F) continue;
    scanLoci[static_cast<std::size_t>(m)] = L;
    scanValues1[static_cast<std::size_t>(m)] = I.values1[L];
    scanValues2[static_cast<std::size_t>(m)] = I.values2[L];
    ++m;
  }
  return m;
}

// ---------------------------------------------------------------- sample

TGenotSample::TGenotSample(const TPhenDB& genotypes, TAlleleDB* alleles, settings& s, char missing)
    : phenDB(&genotypes), alleleDB(alleles), runSettings(&s), missingChar(missing) {
  numIndividuals = genotypes.count();
  numLoci = genotypes.num_loci();
  numPolyLoci = constructReferenceHaplotype();
  TGenotIndividual::numLoci = numPolyLoci;
  if (numIndividuals > 0) {
    individuals.resize(static_cast<std::size_t>(numIndividuals));
    modalPhases.resize(static_cast<std::size_t>(numIndividuals));
    for (TGenotIndividual& g : individuals) g.allocateLoci(numPolyLoci);
  }
  fillGametes();
  anyMissing = false;
}

TGenotSample& TGenotSample::operator=(const TGenotSample& g) {
  if (this == &g) return *this;
  phenDB = g.phenDB;
  alleleDB = g.alleleDB;
  runSettings = g.runSettings;
  refAlleles = g.refAlleles;
  polymorphic = g.polymorphic;
  numPolyLoci = g.numPolyLoci;
  numLoci = g.numLoci;
  individuals = g.individuals;
  modalPhases = g.modalPhases;
  numIndividuals = g.numIndividuals;
  nA = g.nA, nC = g.nC, nD = g.nD, nB = g.nB, mA = g.mA, mC = g.mC, mD = g.mD, mB = g.mB;
  postAlphaSum = g.postAlphaSum;
  numAmbiguous = g.numAmbiguous;
  estimatedHaplotypes = g.estimatedHaplotypes;
  missingChar = g.missingChar;
  missingCode = g.missingCode;
  anyMissing = g.anyMissing;
  indexed = false;
  return *this;
}

int TGenotSample::constructReferenceHaplotype() {
  numPolyLoci = 0;
  const int L = alleleDB ? alleleDB->num_loci() : 0;
  std::vector<char> poly(static_cast<std::size_t>(L), 0);
  for (int k = 0; k < L; ++k) {
    const TLocus* locus = alleleDB->locus_at(k);
    int known = 0;
    for (int a = 0; a < locus->num_alleles(); ++a)
      if (!is_missing_name(locus->alleles[a], missingChar)) ++known;
    if (known > 2) {
      poly[static_cast<std::size_t>(k)] = 1;
      ++numPolyLoci;
    }
  }
  if (numPolyLoci == 0) return 0;
  polymorphic = std::move(poly);
  refAlleles.assign(static_cast<std::size_t>(L), nullptr);
  for (int k = 0; k < L; ++k) {
    const TLocus* locus = alleleDB->locus_at(k);
    if (locus->num_alleles() < 2) continue;
    // The allele the locus's individuals carry, not the missing-data allele
    // met first; a locus of missing data only keeps that.
    TAllele* ref = locus->alleles[1];
    for (int a = 1; a < locus->num_alleles(); ++a)
      if (!is_missing_name(locus->alleles[a], missingChar)) {
        ref = locus->alleles[a];
        break;
      }
    refAlleles[static_cast<std::size_t>(k)] = ref;
  }
  return numPolyLoci;
}

void TGenotSample::fillGametes() {
  if (numPolyLoci == 0) return;
  const bool sized = microsat();
  for (int i = 0; i < numIndividuals; ++i) {
    const TPhenotype* rec = phenDB->items[i];
    TGenotIndividual& ind = individuals[static_cast<std::size_t>(i)];
    int k = 0;
    for (int l = 0; l < numLoci && l < static_cast<int>(polymorphic.size()); ++l) {
      if (!polymorphic[static_cast<std::size_t>(l)]) continue;
      TGamete* gametes[2] = {&ind.gamete1, &ind.gamete2};
      for (int c = 0; c < 2; ++c) {
        const TPopHaplotype* chrom = rec->alleles[static_cast<std::size_t>(c)].get();
        TAllele* a = chrom ? chrom->allele(l) : nullptr;
        const bool miss = is_missing_name(a, missingChar);
        gametes[c]->alleles[k] = miss ? -1 : alleleDB->locus_at(l)->get_allele_index(a);
        if (sized) gametes[c]->sizes[k] = miss ? -1 : std::atoi(a->name.text());
      }
      ++k;
    }
  }
}
