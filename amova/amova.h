// One analysis of molecular variance over the current genetic structure.
// The constructor does the whole job: it prepares the gene-copy index vector
// and the per-sample counts, chooses the design that fits the data and the
// settings, runs it, hands over to the pairwise comparisons between samples
// and frees its working data.
#pragma once

#include <fstream>
#include <iosfwd>
#include <vector>

#include "amova/amova_results.h"
#include "core/arrays.h"
#include "core/cstring.h"
#include "core/trimat.h"

class DistMat;
class Haplo_DB;
class Mantel;
class Population;
class Samples;
class Structure;
class TAlleleDB;
class TPhenotype;
class settings;

// Design of an analysis (`Amova::design`).
enum AmovaDesignCode {
  AMOVA_NONE = 0,
  AMOVA_NONE_1 = 1,
  AMOVA_DESIGN_1G_1P_I = 2,
  AMOVA_DESIGN_1G_P_H = 3,
  AMOVA_DESIGN_1G_P_I = 4,
  AMOVA_DESIGN_G_P_H = 5,
  AMOVA_DESIGN_G_P_I = 6,
  AMOVA_DESIGN_1G_P_IH = 7,
  AMOVA_DESIGN_G_P_IH = 8,
  AMOVA_DESIGN_1G_P_RIH = 9,
  AMOVA_DESIGN_G_P_RIH = 10
};

// What the choice of a design reads of the data and the settings.
struct AmovaDesignInput {
  bool genotypic = false;
  bool phaseKnown = false;
  bool individualLevel = false;
  bool recessive = false;        // recessive alleles assumed (unknown phase only)
  bool conventionalFst = false;  // 0/1 distances from haplotype frequencies
  int groups = 0;
  int popsInFirstGroup = 0;
};
// The design for these data, AMOVA_NONE when none fits.
int choose_amova_design(const AmovaDesignInput& in);
// Result type that a design leaves in its record (0 for none).
int amova_result_type(int design);

// Name of the distance method `method` for data of `type`: the AMOVA
// report's form (standard data "Pairwise differences", nothing for frequency
// data), or with `listing` the form of the printed matrix (standard and
// frequency data "Pairwise difference"). Null when the method has no name.
const char* amova_distance_method_name(int type, int method, bool listing);

// Whether the settings ask for an AMOVA: bit 0x200 with HaplAMOVA or
// LocByLocAMOVA.
bool amova_wanted(const settings& s);

// Numbers the samples in structure order: every sample -1, then the members
// of each group in order take 0, 1, ... (a sample in two groups keeps its
// first number), then the samples in no group in sample order.
void number_samples_in_structure(Samples& samples, Structure& structure);

// Written into a null-distribution file: precision 10, width 13, fixed,
// right-aligned, plus sign and fill '0', then a line end. The formats stay.
void* print_VEL_DOUBLE(double& value, void* stream);

// One arrangement of populations among groups and the statistic it gave.
class FloatsAndPops {
public:
  FloatsAndPops() = default;
  // The value, and the sampleIndex of the first `count` populations.
  FloatsAndPops(double& value, int count, Population** populations);
  FloatsAndPops(const FloatsAndPops&) = default;
  FloatsAndPops& operator=(const FloatsAndPops& other);
  bool operator<(const FloatsAndPops& other) const { return value < other.value; }

  double value = 0.0;
  std::vector<int> sampleIndexes;
  int count = 0;
};

class Amova {
public:
  // Raised when the working data cannot be allocated.
  class AmovaFatalError {};

  Amova(settings& runSettings, Structure* structure, Samples* samples, DistMat* matrix, Haplo_DB* haplotypes,
        TAlleleDB* alleles, Mantel* mantel, int printResults, int locusMode, amova_results* results);
  Amova(const Amova&) = delete;
  Amova& operator=(const Amova&) = delete;
  ~Amova();

  // Builds and frees the working data.
  void initialize();
  void clean();
  // Navigation anchor "<run stamp>_amova_<suffix>" and its tree entry.
  void print_amova_anchor(int level, settings& s, const my_string& suffix, const my_string& title);

  // ---- designs (one source each): 1 when the analysis ran to its end, 0
  // when it stopped (ill-defined structure, missing file name, stop flag).
  int AMOVA_1G_P_H();
  int AMOVA_G_P_H();
  int AMOVA_1G_P_I();
  int AMOVA_G_P_I();
  int AMOVA_1G_1P_I();
  int AMOVA_1G_P_IH();
  int AMOVA_G_P_IH();
  // Recessive data: nothing is computed.
  int AMOVA_1G_P_RIH() { return 1; }
  int AMOVA_G_P_RIH() { return 1; }
  // Haplotypes of unknown phase re-estimated per population (no run path).
  void Calc_new_EM_haplo();
  // The pairwise comparisons between samples, through pairDistHook (the
  // analysis lives in a library above this one); 1 when it ran to its end.
  int CalcPairDist();
  using PairDistHook = int (*)(Amova&);
  static PairDistHook pairDistHook;

  // ---- data preparation and sums (amova/amova_sums.cpp)
  void load_HaplotypeIndexVector();
  void distribute_HaplotypeIndexVector();
  void distribute_populations();
  const double& compute_SSDWI();
  void compute_SSDP();
  double compute_total_SSD();
  void compute_SSDWP();
  void compute_SSDAP();
  void compute_SSDAG();
  void compute_SSDG_SSDAG();

  // ---- permutation schemes (amova/amova_schemes.cpp)
  void PPAG();
  void PHAPAG();
  void PHAPWG();
  void PHAIWP();
  void PIAPWG();
  void PIAPAG();
  void permute_genes(int last, int start, int stop);
  void permute_indiv(int last, int start, int stop);
  void PPAPWG();
  void PPAPAG();
  void permute_phenotypes(int last, int start, int stop);
  void Load_Phen_Vector();
  // "[3,1],[2,5,4]", two tabs and the arrangement's value.
  void print_p(FloatsAndPops& arrangement, std::ostream* file);
  // The list of the samples' names, numbered from 1.
  std::ostream* print_popvect(std::ostream* file);

  // The batch line of amovares.sum: started before the design; a design
  // that writes its fields ends it and clears batchLineOpen.
  void start_batch_line();
  void end_batch_line();

  double ssdAG = 0.0, ssdAP = 0.0, ssdWP = 0.0, ssdWI = 0.0, ssdTotal = 0.0;
  int dfA = 0, dfB = 0, dfC = 0, dfD = 0;
  double msdA = 0.0, msdB = 0.0, msdC = 0.0, msdD = 0.0;
  double nCoef = 0.0, nCoef2 = 0.0, nCoef3 = 0.0;
  double sigmaA = 0.0, sigmaB = 0.0, sigmaC = 0.0, sigmaD = 0.0, sigmaTotal = 0.0;
  double fis = 0.0, fit = 0.0, fct = 0.0, fsc = 0.0, fst = 0.0;
  double epsilon = 1e-10;
  settings* runSettings = nullptr;
  Structure* structure = nullptr;
  Samples* samples = nullptr;
  DistMat* distMat = nullptr;
  Haplo_DB* haplotypeList = nullptr;
  TAlleleDB* alleleDB = nullptr;
  Mantel* mantel = nullptr;
  int design = AMOVA_NONE;
  int individualLevel = 0;
  long numPermutations = 0;
  my_string timeStamp;
  double totalGeneCopies = 0.0;
  double numUnits = 0.0;
  std::vector<double> groupSizes;
  std::vector<double> groupSSD;
  double totalPairSum = 0.0;
  TriMat popPairSums{0};
  TriMat groupPairSums{0};
  std::vector<std::vector<Population*>> groupPopulations;
  std::vector<Population*> populations;
  std::vector<int> haplotypeIndexVector;
  std::vector<double> individualSSD;
  std::vector<double> popFST, popFIS, popFISTest;
  MY_TArrayAsVector<TPhenotype*> phenotypeVector{10, 100};
  int printResults = 0;
  int locusMode = 0;
  amova_results* results = nullptr;
  // Set while the batch line of this analysis is started and not ended.
  bool batchLineOpen = false;

private:
  // One uniform draw of the run-wide stream.
  static double draw();
  // The designs on gene copies with one group and with several; `name`
  // is the design's name in its reports, `individuals` moves the two copies
  // of an individual together.
  int one_group_on_copies(const char* name, bool individuals);
  // One permutation by `scheme` of the index vector, the counts again, and
  // the within-population sum of squares of the new arrangement.
  double within_after(void (Amova::*scheme)());
  // Half the sum of the distances between the two copies of every
  // individual, read from the index vector.
  double within_individuals_of_vector() const;
  // Population-specific FIS of every population from its current sums
  // into popFIS (observed), or counted into popFISTest when at least the
  // observed one (permuted).
  void observed_population_fis();
  void count_population_fis();
  // The one-group and several-group designs at the individual level share
  // the Vc test of the gene copies among the individuals of each population.
  double individuals_within_populations_test_value(int dfWithinPops, int dfWithinIndividuals, bool countFis);
  int groups_on_copies(const char* name, bool individuals);
  bool prepared_ = false;
};
