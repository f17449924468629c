// The ELB pseudo-Gibbs sampler of the gametic phase of one sample of
// unphased diploid genotypes (Excoffier, Laval and Balding 2003). Each step
// visits the heterozygous sites of one individual and decides the local phase
// from sub-haplotype counts among all other gametes inside a window of
// neighbouring sites that grows and shrinks while the chain runs. A sample
// keeps the sampler of its last phase estimation and releases it with the
// sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/plainfile.h"

class TAllele;
class TAlleleDB;
class my_string;
class TPhenDB;
class settings;

// One gamete over the P polymorphic loci of the sample.
class TGamete {
public:
  TGamete() = default;
  // True when the allele codes agree at every locus (true for P = 0).
  bool operator==(const TGamete& g) const { return alleles == g.alleles; }

  std::vector<int> alleles;  // allele codes, -1 missing
  int id = -1;               // entry of the estimated haplotypes it equals
  std::vector<int> sizes;    // allele sizes (microsatellites only), -1 missing
  int count = 0;             // gene copies (entries of the estimated haplotypes)

  static int numLoci;
};

class TGenotSample;

// A window site of a count held in vector registers, per locus slot, for
// focal values own1 and own2 there: the gametes with value own1 (all
// gametes where own1 is missing and missing values count: then none
// mismatches), the same for own2, the gametes missing there (none unless
// missing values count); the counter of its missing gametes (0: both focal
// values known, 1: only own1, 2: only own2; -1: none).
struct GibbsWideSlot {
  const std::uint64_t* sets[3] = {nullptr, nullptr, nullptr};
  int counter = -1, own1 = 0, own2 = 0;
};
// The inputs of a count in vector registers: at most eight words of gametes.
struct GibbsWideCount {
  GibbsWideSlot* slots;          // per locus slot
  const int *values1, *values2;  // the focal individual's values per slot
  void* sample;
  void (*makeSlot)(void* sample, int L);  // the entry of slot L for the focal values there
  const int* siteLoci;
  int start, end, F;
  const std::uint64_t *eqA, *eqC, *missF;  // value a1, a2, missing at the focal site
  std::size_t W;
  int focalWord;            // the word holding the focal gametes,
  std::uint64_t focalBits;  // their bits there
  std::uint64_t tailMask;   // the bits of the last word that are gametes
  int mostMissing;          // the most missing values a gamete can have
};

// One diploid individual of the chain, or one sampled phase of it.
class TGenotIndividual {
public:
  TGenotIndividual() = default;
  TGenotIndividual(const TGenotIndividual& g) { *this = g; }
  // Count, gametes, flags, heterozygous sites and site loci; the value views
  // keep pointing where the source's point. Windows and weights stay.
  TGenotIndividual& operator=(const TGenotIndividual& g);
  // The same phase up to the order of the gametes, over the slots where this
  // individual's two codes are known.
  bool operator==(const TGenotIndividual& g) const;
  // Switches needed to turn g's phase into this one; minus the number of
  // slots with a different genotype when there are any.
  int operator-(const TGenotIndividual& g) const;
  // Sort order of the phase lists: a larger count comes first.
  bool operator<(const TGenotIndividual& g) const { return count > g.count; }

  void allocateLoci(const int& P);
  bool checkIfAmbiguousAndFillArrays();
  static void createAndFillSiteWeight(const double* weights, const int& P);

  void buildLocalGenotype_Kestrel_simple_around_het_loci(TGenotSample* sample, const int& i);
  void buildLocalGenotype_Kestrel_simple_around_het_loci_with_rec_step(TGenotSample* sample, const int& i);

  // Count, a tab, gamete 1's allele names at the polymorphic loci each with a
  // blank, a line end and a tab, the same for gamete 2, a line end.
  void writePhase(std::ostream& os, TAlleleDB& db, int L, const bool* polymorphic, char missing) const;

  // Exchanges the two gametes' values at locus slots [from, to).
  void exchange(int from, int to);

  TGamete gamete1, gamete2;
  int count = 0;
  bool ambiguous = true;
  std::vector<int> hetSites, siteLoci;
  int numSites = 0;
  const int* values1 = nullptr;
  const int* values2 = nullptr;
  std::vector<int> win1Start, win2Start, win1Len, win2Len, win1NumHet, win2NumHet, visitOrder;
  int numHet = 0;
  std::vector<char> hetFlag;
  std::vector<double> win1Weight, win2Weight;
  bool hasMissing = false;

  static int numLoci;
  static double alpha;
  static double epsilon;
  static double gamma;
  static int winAroundHetSites;
  static int winSize;
  static std::vector<double> siteWeight;
  // Whether every entry of siteWeight is one, as the last fill left it.
  static bool unitSiteWeights;

private:
  struct Window {
    int start = 0, len = 0, numHet = 0;
  };
  // Phase weights, window weight and ratio of one count.
  struct Eval {
    double P1 = 0, P2 = 0, W = 0, R = 0;
  };
  // Through the visit's shared planes where `visit` (the visit's first
  // window first).
  Eval evaluate(TGenotSample* sample, const Window& w, int pos, int i, bool visit = false);
  void shuffleVisitOrder();
  // Builds both windows of heterozygous site h and returns the phase weights to use.
  Eval firstVisit(TGenotSample* sample, int h, int pos, int i);
  // Window 1 or 2 of h, drawn by their weights.
  bool chooseWindowOne(int h);
  // The window kept for h: the first or the second.
  Window storedWindow(int h, bool one) const;
  // On the first visit of h: both windows built and the phase stepped; true then.
  bool visitFirst(TGenotSample* sample, int h, int pos, int F, int i);
  void phaseStep(const Eval& e, int F);
};

class TGenotSample {
public:
  TGenotSample(const TPhenDB& genotypes, TAlleleDB* alleles, settings& s, char missing);
  TGenotSample(const TGenotSample&) = delete;
  TGenotSample& operator=(const TGenotSample& g);
  ~TGenotSample() = default;

  int constructReferenceHaplotype();

  // The eight sub-haplotype counts of focal individual i over a window.
  void computeSubHaplFreqsHetAndHom(const int& start, const int* siteLoci, const int& i, const int& len,
                                    const int& pos);
  void computeSubHaplFreqsNoHetMissData(const int& start, const int* siteLoci, const int& i, const int& len,
                                        const int& pos);
  // The variant the sample's data ask for.
  void count(const int& start, const int* siteLoci, const int& i, const int& len, const int& pos) {
    if (anyMissing)
      computeSubHaplFreqsNoHetMissData(start, siteLoci, i, len, pos);
    else
      computeSubHaplFreqsHetAndHom(start, siteLoci, i, len, pos);
  }

  // Whether the counts may take the processor's vector popcount where it
  // has one (the counts are the same either way).
  static bool vectorCounts;

  // The counts of one visit of a heterozygous site: its windows are the
  // first one with a site or two more or less at either end, so one scan of
  // the first's inner sites serves them all. A visit opens before its first
  // window; any window not of that kind, or a count the vector registers do
  // not take, is counted afresh.
  void openVisit() { visit.built = false; }
  void visitCount(const int& start, const int* siteLoci, const int& i, const int& len, const int& pos);

  void performGibbs();
  void constructEstimatedHaploDB();
  void writeResults(std::ostream* result);
  void writeSample(std::ostream& os, TAlleleDB& db) const;

  // Allele tokens of a gamete over all L loci, each followed by a blank.
  void writeTokens(std::ostream& os, const TGamete& g) const;
  // The two data lines of individual i's phase in a phase project.
  void writeProjectLines(std::ostream& os, int i, const TGenotIndividual& phase) const;

  const TPhenDB* phenDB;  // valid only while the driver runs
  TAlleleDB* alleleDB;
  settings* runSettings;
  std::vector<TAllele*> refAlleles;
  std::vector<char> polymorphic;
  int numPolyLoci = 0;
  int numLoci = 0;
  std::vector<TGenotIndividual> individuals;
  std::vector<TGenotIndividual> modalPhases;
  int numIndividuals = 0;
  double nA = 0, nC = 0, nD = 0, nB = 0, mA = 0, mC = 0, mD = 0, mB = 0;
  double postAlphaSum = 0;
  int numAmbiguous = 0;
  MY_TArrayAsVector<TGamete> estimatedHaplotypes{0, 10};
  char missingChar = '?';
  int missingCode = -1;
  bool anyMissing = false;

private:
  void fillGametes();
  // Gathers the window's sites other than focal slot F, with I's two
  // values there, into the scan buffers; their number.
  int window_sites(int start, const int* siteLoci, int len, int F, const TGenotIndividual& I);
  // The eight counts over a window of at most 63 sites and 512 gametes
  // held in vector registers, in the order sA, sC, tA, tC, sD, sB, tD, tB
  // (with missing data the integer numerators over len); false
  // where the processor has no vector popcount, the window or the sample
  // is larger, or uneven site weights count.
  bool wideCounts(int i, int F, int a1, int a2, bool missingCounts, int start, int len, const int* siteLoci,
                  double* sums);
  std::vector<GibbsWideSlot> wideSlots;  // per locus slot
  std::uint64_t wideLayout = 0;          // the layout of the bit sets they point into
  bool wideMissing = false;              // whether missing values counted then
  int wideOwner = -1;                    // the focal individual of the count under way
  // Makes the entry of slot L for the focal values there.
  static void makeWideSlot(void* sample, int L);
  // Scan buffers of the counts, grown to the largest window met.
  std::vector<int> scanLoci, scanValues1, scanValues2;

public:
  // Rebuilds the gamete bit sets from all individuals' values.
  void indexGametes();
  // Brings individual i's bits up to date after its phase changed.
  void reindexIndividual(int i);

private:
  // The window's focal gamete values that are missing, and whether all its
  // sites weigh one (both only where missing values count).
  struct FocalWindow {
    int missing1 = 0, missing2 = 0;
    int usedBits[3] = {};  // planes that hold a bit, per counter
    bool unitWeights = true;
  };
  // For the count of focal individual i at slot F, over the window's other
  // sites, into `candidates` (bit sets over the gametes): the other
  // gametes with value a1 or a2 at F (or missing there, when missing values
  // count), then those with at least one and with at least two mismatches
  // with focal gamete 1, the same with focal gamete 2. A gamete with two
  // mismatches with both adds to no count. Where missing values count,
  // three counters of counterBits bit planes, of each gamete's missing
  // sites: among those where both focal gametes are known, where only
  // focal gamete 1 is, where only focal gamete 2 is.
  FocalWindow candidateGametes(int i, int F, int a1, int a2, bool missingCounts, int start, int len,
                               const int* siteLoci);
  // The gametes that mismatch focal values own1 and own2 at slot L (missing:
  // the gametes missing there), kept per slot while the focal individual
  // and the other gametes stay: the windows of one update share their sites.
  std::pair<const std::uint64_t*, const std::uint64_t*> mismatchPlanes(int L, int own1, int own2,
                                                                       const std::uint64_t* missing);
  // Adds slot L (none if it is F) to the planes after the candidate set,
  // and to the window's record, with the values of focal individual I.
  void addSite(std::uint64_t* planes, FocalWindow& info, int L, int F, const TGenotIndividual& I);
  // The planes of the inner sites of the last window counted afresh, while
  // its focal individual, focal slot, bits and focal values there stay.
  struct Core {
    int owner = -1, F = -1, start = 0, end = 0, counterBits = 0;
    std::uint64_t stamp = 0;
    std::vector<std::uint64_t> planes;
    std::vector<int> key;  // per site its slot and the two focal values
    FocalWindow info;
  } core;
  // Whether the inner sites of the last window lie in start .. end - 1 as they were.
  bool coreReusable(int i, int F, int start, int end, const int* siteLoci) const;
  // The window whose planes the candidate buffer holds: the last counted,
  // its sites outside the core each with its slot and two focal values.
  struct Last {
    int owner = -1, F = -1, start = 0, end = 0, counterBits = 0;
    bool missing = false;
    std::uint64_t stamp = 0;
    std::vector<int> key;  // per end site: site, slot, the two focal values
    FocalWindow info;
  } last;
  // Whether start .. end - 1 is the last window one site longer, on the
  // same core, with its other sites as they were.
  bool extendsLast(int i, int F, bool missingCounts, int start, int end, const int* siteLoci) const;
  std::vector<std::uint64_t> sitePlanes;
  std::vector<int> planeValues;              // per slot the two focal values of its planes
  std::vector<std::uint64_t> planeStamps;    // per slot the stamp its planes were made under
  std::uint64_t planeStamp = 1;              // renewed when the bits or the focal individual change
  int planeOwner = -1;
  bool planeMissing = false;
  // Bit set of the gametes with value v at locus slot L (empty if none has).
  const std::uint64_t* slotBits(int L, int v) const {
    if (v >= -1 && v + 1 < slotSpan) {
      const auto at = static_cast<std::size_t>(L) * static_cast<std::size_t>(slotSpan) + static_cast<std::size_t>(v + 1);
      const int j = slotOf[at];
      return j < 0 ? noBits.data() : bits.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(words);
    }
    return searchSlotBits(L, v);
  }
  const std::uint64_t* searchSlotBits(int L, int v) const;
  // The bit set of the gametes missing at slot L, kept per slot.
  const std::uint64_t* missingBits(int L) const { return slotMissing[static_cast<std::size_t>(L)]; }
  std::vector<const std::uint64_t*> slotMissing;
  // Per locus slot, per distinct value there, a bit set over the gametes
  // (gamete 2k + c is gamete c + 1 of individual k). A phase switch only
  // exchanges an individual's two values, so the values per slot stay.
  std::vector<int> slotStart, slotValue;
  // Per locus slot the entry of each value v = -1 .. slotSpan - 2 (-1 if
  // none has it); no table (span 0) for values too far apart.
  std::vector<int> slotOf;
  int slotSpan = 0;
  std::vector<std::uint64_t> bits, noBits, allBits, candidates;
  // Per gamete its missing locus slots, lociWords words each (kept with
  // the bit sets: a switch can move a missing value to the other gamete).
  std::vector<std::uint64_t> missingLoci;
  std::size_t lociWords = 0;
  // Scratch of the count with missing data and uneven site weights: the
  // window's other slots where focal gamete 1, then 2, is known (lociWords
  // words each); per gamete the locus of its single mismatch with focal
  // gamete 1, then 2; the shares of the window by size.
  std::vector<std::uint64_t> knownLoci;
  std::vector<int> scanCounts;
  std::vector<double> shareOf;
  // The eight gamete sets of the counts with missing data, W words each.
  std::vector<std::uint64_t> sumSets;
  int words = 0, counterBits = 0;
  bool indexed = false;
  std::uint64_t bitsLayout = 0;  // renewed whenever the bit sets are laid out afresh
  // The register inputs of focal individual i's counts at slot F; false
  // where the registers do not take them.
  bool wideInputs(int i, int F, int a1, int a2, bool missingCounts, GibbsWideCount& in);
  // The counts from the eight of the registers.
  void takeWideSums(const double* counts);
  // The counts of the visit under way by registers; false where they do not take them.
  bool visitWide(int start, const int* siteLoci, int i, int len, int pos);
  // The visit under way: the planes of its first window's inner sites
  // (start .. end - 1 of siteLoci, without the focal site), eight words per
  // plane, with counters of counterBits planes.
  struct Visit {
    bool built = false;
    int owner = -1, pos = -1, start = 0, end = 0, counterBits = 0;
    GibbsWideCount in{};
    int sites[9] = {};  // sites per counter (and none), focal values missing, planes in use
    std::uint64_t planes[(4 + 3 * 6) * 8] = {};
  } visit;
  int wideMostMissing = 0;  // the most missing values of an individual, as the slots' entries were made
};

// The phase-list entry drawn by u over the counts of N samples.
const TGenotIndividual& getRandomPhase(MY_TArrayAsVector<TGenotIndividual>& list, const int& N);
// A phase-distribution file opened in `mode`; one that does not open is
// named in the log with a WARNING, as its phases are then not written.
PlainOFStream open_phase_file(const my_string& name, std::ios::openmode mode = std::ios::app);
// The window decisions from the ratios R (R - 1: how decisive a window is).
// Probability of window 1 at a first visit, from the ratios of windows 1 and 2.
double first_window_probability(double R1, double R2);
// Threshold of the growth decision: the grown window (ratio grownR, already
// taken as 1 when its weight is below 1) is adopted when a drawn u >= q.
double growth_threshold(double R, double grownR);
// Threshold of the shrink decision, adopted when a drawn u >= q; none (no
// draw, no change) when the shrunk window's ratio is not positive or not a
// number.
std::optional<double> shrink_threshold(double R, double shrunkR);
// Shuffles m ints in place.
void permute(int* a, int m);
