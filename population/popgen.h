// PopGenetics: a sample with every result of the within-sample analyses
// (diversity, theta estimators, neutrality tests, mismatch moments and
// expansion fits, per-locus tables, the inter-haplotype distance matrix),
// filled by the per-sample driver of its data type and read by the summary
// tables once every sample of a pass has run. Also the run-wide tables the
// per-sample code shares: the Stirling-number table, the allele database
// pooled over the samples of a pass and the mask of polymorphic sites.
//
// Results not computed hold -1 (printed as not available); 3.4028234663852886e38
// stands for an infinite theta or Fs.
#pragma once

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/bnum.h"
#include "core/recmat.h"
#include "core/trimat.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "phase/gp_gibbs.h"
#include "stats/copypairs.h"
#include "stats/distlist.h"
#include "stats/ewens.h"
#include "population/popbase.h"
#include "simulation/expansion/mismatch_sample.h"
#include "simulation/genealogy/genealgy.h"

class settings;
struct PhasingCount;

class PopGenetics : public Population, public TMismatchSample {
public:
  // An empty sample with every result at its initial value.
  PopGenetics();
  // Copies of the sample and of every result; the genealogy and the Gibbs
  // sampler are not copied.
  PopGenetics(const PopGenetics& p);
  PopGenetics& operator=(const PopGenetics& p);
  ~PopGenetics() override;

  // Population::initialize(), then every result back to its initial value
  // except those marked "kept" below; releases the distance matrix, the
  // per-locus arrays of the census, the mismatch arrays and the sampler.
  void initialize();

  // The number of loci of the first haplotype, cached once it is not 0.
  int& num_loci();

  // Shrinks the Stirling-number table to 5 x 5.
  void clean_bnum() override;
  // Per-sample driver; nothing here.
  void test_methods(settings& options) override;
  // Checks the sample before analysis; 0 here (nothing checked).
  virtual int check_data();
  // The distances between the sample's haplotypes, kept in distMatrix for
  // what shows or reads every cell (the matrix listing, the network, the
  // structure tasks), with their sums over pairs of gene copies; 0 here
  // (nothing built).
  virtual int compute_distance_matrix(std::fstream* stream, settings* options, int flag);
  // The same distances for what reads only their sums over pairs of gene
  // copies (molecular diversity, the mismatch, theta(pi), Tajima's D): the
  // pairs are summed as they are computed and no matrix is kept (distMatrix
  // is released), so that the cost in memory does not grow with the square
  // of the entries. 0 when they cannot be had (the reason logged).
  virtual int compute_pair_distances(settings* options, int flag);
  // The sums over pairs of gene copies of the current distances (the last
  // of the two calls above), or of distMatrix over the entries where it was
  // set otherwise; none without either.
  std::optional<CopyPairSums> current_pair_sums() const;

  // What the current distances were computed from: the distance's own
  // parameters, the usable loci and the haplotype texts. Several tasks of a
  // sample ask for the same distances; a request with equal inputs reuses
  // the matrix or the sums instead of comparing every pair again.
  struct DistanceInputs {
    std::vector<double> parameters;
    std::vector<int> usable;
    std::vector<const void*> texts;  // each haplotype's definition and text
    std::vector<int> lengths;
    bool operator==(const DistanceInputs&) const = default;
  };
  DistanceInputs distance_inputs(std::vector<double> parameters) const;
  // True when the current distances are those of these inputs and serve:
  // with their matrix where `matrix`, else their sums; maxDistance is then
  // set back to theirs.
  bool reuse_distances(const DistanceInputs& inputs, bool matrix = true);
  void remember_distances(DistanceInputs inputs);
  void forget_distances();
  // One pass over the distances between `copies.size()` rows (the entries,
  // or rows of entries alike, with their gene copies): row(i, r) fills row
  // i (false when it cannot be had, the reason reported; no function: every
  // distance 0). The rows are summed into pairSums, and kept in distMatrix
  // when `keep`; maxDistance rises with them. False, with neither left, on
  // a failed row or a stop request; `where` names an allocation that fails.
  bool distance_pass(std::span<const int> copies, bool keep, const char* where,
                     const std::function<bool(int, DistanceRow&)>& row, const settings* options);
  // Census of usable and polymorphic loci; 0 here (nothing done).
  virtual int evaluate_polymorphism(const settings& options);

  // ---- exact test of linkage disequilibrium on known haplotypes (popgen_ld.cpp)
  // The locus list of a pair is {2, a, b}; building its table overwrites the
  // first two cells with the numbers of rows and columns.

  // Every pair of polymorphic loci tested with chains of chainLength steps;
  // the P grid, the histogram of linked loci and the batch lines.
  void calc_all_gam_des(std::ostream& result, long chainLength, settings& s);
  // Flags the loci in linkage disequilibrium with more than `share` of the
  // loci (genotypes of unknown phase): the census, then the pairwise tests
  // with 2 EM starts, 1000 permutations, 500 iterations and the settings'
  // epsilon; the settings' stop flag ends them. The caller owns
  // `flags`, one entry per locus. Returns the number of flagged loci.
  int select_loci_in_LD(settings& s, double level, double share, int* flags);
  // The two-locus table of loci[1] x loci[2] from the haplotype list; false
  // (monomorphic set, no table) with fewer than two rows or columns.
  bool make_all_table(std::array<int, 3>& loci);
  // One chain step: the ratio of an accepted move, else 1.
  double swap_in_table(std::array<int, 3>& loci, long& seed);
  // P of one pair by a single chain in interleaved batches, with its s.d.
  // and the counted steps; -1000 when stopped.
  double calc_gam_des_prob2(std::array<int, 3>& loci, long& chainLength, settings& s, long& stepsDone, double& sd);
  // The same by restarted batches of 20000 steps with an early stop.
  double calc_gam_des_prob3(std::array<int, 3>& loci, long& chainLength, settings& s, long& stepsDone, double& sd);
  // Histogram of linked loci over the listed loci, into the result
  // document, the histogram file and link_dis.sum.
  void print_ld_histo(const std::vector<int>& loci, TriMat& pValues, settings& s, std::ostream& result);
  // Count of the second most frequent allele of every listed locus.
  bool init_all_min_allele(const std::vector<int>& loci, std::vector<int>& minorCount);
  // Rows: alleles of loci[1]; columns: the backgrounds (alleles at every
  // other locus) they occur on.
  bool make_all_table4(std::array<int, 3>& loci);
  double calc_gam_des_prob4(std::array<int, 3>& loci, long& chainLength, settings& s, long& stepsDone, double& sd);

  // ---- disequilibrium coefficients D, D' and r^2 (popgen_ld.cpp)

  // What one pair adds to the sample's means: the last cell's |D'| and r^2
  // and the number of pairs behind each sum (a pair whose last cell has no
  // D' adds to the r^2 sum only).
  struct LdSums {
    double dprimeSum = 0.0;
    double r2Sum = 0.0;
    int dprimePairs = 0;
    int r2Pairs = 0;
    // Of the pairs of adjacent loci only.
    double adjDprimeSum = 0.0;
    double adjR2Sum = 0.0;
    int adjDprimePairs = 0;
    int adjR2Pairs = 0;
  };
  // Every pair of the listed polymorphic loci: the coefficient tables, the
  // l_d_val.sum lines and the summary-statistic linkage values of the
  // sample; the flanking pair is that of the first and last listed loci.
  void calc_all_d_values(const std::vector<int>& loci, settings& s, std::ostream& result);
  // The tables of the pair {2, a, b} into `result`, its l_d_val.sum line,
  // the adjacent and flanking lists and the pair's part of the means (the
  // last three only when ComputeDvalues is set). A pair without a table
  // prints nothing. The list's first two cells are overwritten.
  bool calc_d_sd_values(std::ostream& result, std::array<int, 3>& loci, settings& s, LdSums& sums, int firstLocus,
                        int lastLocus);

  // ---- haplotype and allele frequency tables

  // The haplotype frequency table of the sample and, on request, the allele
  // frequencies of every locus, into the result document.
  void calc_hapl_dat_hapl_freq(settings& options);
  // Gametic phase of the sample's genotypes by the ELB sampler, kept in
  // gibbsSample, with its result section; false when the run was stopped.
  bool comp_gam_phase_Gibbs(settings& s);
  // Haplotype frequencies of unphased genotypes by EM, as the settings ask:
  // zipper pass, conventional pass with its tables and bootstrap, two-locus
  // and one-locus passes. 1, or -1000 when the run was stopped.
  int comp_gam_phase_EM(settings& s);
  // Per locus, the mean allele size (names read as numbers).
  void computeMeanAlleleSizes();
  // Counts the sample's alleles into globalAllelicDB, keeps its allele
  // frequencies in the project's alleles and fills the per-locus numbers of
  // alleles and gene copies; for haplotypes / for genotypes.
  void computeAlleFreqHapl(const settings& options);
  void computeAlleFreqDipl(TPhenDB& genotypes, const settings& options);

  // ---- simulated samples of this sample's size (popsim.cpp)
  // The genealogy `tree` must hold a pool for (int) sampleSize tips. theta is
  // the mutation parameter per unit of branch length (theta/2 for a tree in
  // coalescent units); a, h and fraction choose the site rates (GammaRates).
  // Each returns 1, or 0 when the replicate failed and must be left out.

  // A constant-size genealogy, then a mutation pass.
  int simulate_sample(const double& theta, const int& nSites, const Mut_Type& model, const double& a, const double& h,
                      const double& fraction, const double& transProb);
  // A genealogy with a size change by `factor` tau units ago, scaled to
  // generations, then a mutation pass.
  int simulate_sample_exp(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                          const double& h, const double& fraction, const double& transProb, const double& tau,
                          const double& factor, const int& generations) override;
  int build_tree_fast_one_pop(double tau, double factor, const int& generations);
  // A range-expansion genealogy (expansion T ago, migration M), scaled to
  // generations, then a mutation pass.
  int simulate_range_exp(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                         const double& h, const double& fraction, const double& transProb, const double& T,
                         const double& M, const int& generations) override;
  int build_tree_fast_range_exp(double T, double M, const int& generations);
  int fast_build_tree();
  // One mutation pass on the current genealogy; numSimMutations receives the
  // number of mutations. 0 after WARNING 177 (hit counts sized for another
  // number of sites) or without a genealogy, the tips then holding no states.
  int sprinkle_mutations(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                         const double& h, const double& fraction, const double& transProb);
  // Makes this (new, empty) sample the sample of the tips of `tree`: one
  // haplotype per class of identical tips, id the position of its first
  // tip, its definition stored in `db`. 0 after ERROR 147 (no mutation pass
  // on the tree, or copies not adding up to the number of tips).
  int read_simulated_sample(TTree& tree, Haplo_DB& db, const Mut_Type& model);

  // What the expansion fits read of the sample: its size, the observed
  // mismatch counts, their last and largest class, and the genealogy.
  double mismatch_sample_size() const override { return sampleSize; }
  std::span<const int> mismatch_counts() const override { return observedMismatch; }
  int mismatch_last_class() const override { return lastMismatchClass; }
  int mismatch_max_distance() const override { return maxDistance; }
  TTree& genealogy() override { return tree; }

  // The haplotype list as plain entries, in list order.
  std::vector<PHaploDef> haplotype_entries() const;

  // ---- per-locus allele numbers and heterozygosity (popgen_loci.cpp)

  // Per locus: gene copies with data, alleles and expected heterozygosity
  // (MICROSAT: allele sizes), counted into globalAllelicDB and the project's
  // per-sample allele frequencies; the per-locus table of polymorphic loci
  // and the means over loci. Nothing for FREQUENCY data. The haplotype form
  // always prints and always forms the MICROSAT sizes; the flags are not read.
  void OutputAllelelNumberAndHetPerLocusHapl(std::ostream& os, const settings& options, bool sizes1,
                                             bool sizes2, bool print);
  // The same over the sample's own genotypes (the list argument is not
  // read), with the observed heterozygosity; the sizes with sizes1 or
  // sizes2, the table only with print.
  void OutputAllelelNumberAndHetPerLocusDipl(TPhenDB& genotypes, std::ostream& os, const settings& options,
                                             bool sizes1, bool sizes2, bool print);
  // Polymorphic and usable loci of the haplotypes, with the missing share
  // per locus; 0 for an empty list.
  int compare_haplotypes();
  // Polymorphic loci of the genotypes; 1.
  int compare_phenotypes();

  // ---- theta estimators, gene diversity, Tajima's D (popgen_theta.cpp)

  double& tajimaD(const int& n, const double& pi, const double& S);
  // Tajima's D of a simulated sample.
  double& fast_tajimaD(const int& n, const double& pi, const double& S);
  double& theta_S(const int& n, const int& S);
  double& theta_pi(const double& pi);
  // Expected number of alleles of n gene copies for theta.
  double k_est(const double& theta, const int& n);
  // theta(k) and its 100 (1 - alpha) % interval.
  double& theta_k(const int& n, const int& k, const double& alpha);
  // Ewens probabilities of exactly k / fewer than k alleles, from BMat.
  static double proba_exactly_k(const int& k, const int& n, const double& theta);
  static long double proba_less_than_k(const int& k, const int& n, const double& theta);
  // Sum of squared haplotype frequencies.
  double& calc_F();
  // Sum of squared class frequencies, kept in ewObservedF.
  double calc_F(const HaplClassList& list);
  double& calc_sample_homozygosity();
  double calc_sample_homozygosity(const HaplClassList& list);
  double& calc_sample_sd_heterozygosity();
  double& calc_theta_Hom();
  double calc_theta_Hom(const HaplClassList& list);
  // Builds the default Stirling table unless it is known to be there; 1
  // when it is ready.
  static int get_B_num_mat();

  // ---- Ewens sampling tests (popgen_theta.cpp)

  // Classes of the haplotypes at distance 0 from one another.
  int check_hapl_freqs(const RectMat& distances, HaplClassList& list);
  void EW_neutrality_tests(settings& options, std::ostream& os, const HaplClassList& list);
  void print_exp_freq(std::ostream& os, const std::vector<AHaplFreq>& expected);
  // One random sample of [sampleSize] gene copies in expected.count() alleles
  // from the Ewens distribution given that number (BMat must cover both):
  // its counts, largest first, are added rank by rank to the running sums
  // of `expected`, countF counts it when its F is not above observedF, and
  // with doSlatkinTest set configCounts[j] gets its number of alleles with
  // j copies and countSlatkin counts it when its configuration is not more
  // probable than the observed one. Returns its F, also kept in
  // ewObservedF; 0 (nothing counted) when the table does not cover the draw.
  double compute_rand_frequencies_and_F(std::vector<AHaplFreq>& expected, const double& observedF, long& countF,
                                        std::vector<int>& configCounts, long& countSlatkin);
  // The count of the first allele of such a draw with k alleles.
  AHaplFreq get_first_rand_freq(const int& k);
  // Adds the gene copies of every later haplotype at distance 0 from one to
  // that one and drops the later ones from the haplotype list (numHaplotypes
  // follows). 0, with the list unchanged, when the matrix is smaller than
  // the list; else 1. The matrix itself is left as it was.
  int check_hapl_redond(const RectMat& distances);
  // Chakraborty's test on the sample's haplotypes / on merged classes.
  void Chakraborty_neutr_test(std::ostream& os);
  void Chakraborty_neutr_test(std::ostream& os, const HaplClassList& list);
  // P(K >= k) given theta(Hom), kept in probKOrMore / for k and theta.
  double& calc_p_chakraborty_test();
  long double calc_p_chakraborty_test(const int& k, const double& theta);
  // Fu's Fs for k alleles given theta; 1 when it was computed.
  int Fu_Fs(const double& theta, const int& k, double& Fs, const bool& report);

  // ---- mismatch distribution, distance-matrix report, conventional
  // matrix (popgen_distmat.cpp)

  // Pairs of gene copies per number of differences (current_pair_sums),
  // moments, sudden-expansion estimates and the fit test. A good stream
  // gets the distances of distMatrix gene copy by gene copy.
  int compute_mm_distr(std::fstream& stream, const settings& options);
  // The distance matrix, the list of haplotypes and, when asked for, the
  // minimum spanning tree and network, into the result document.
  void print_out_dist_mat(std::ostream* os, const settings& options);
  // Every pair of different haplotypes at distance 1 (allelic data: those
  // that differ at a usable locus).
  int compute_dist_mat_for_conventional_FST(std::fstream& out, settings* options);

  // Writes the minimum spanning tree and network block of
  // print_out_dist_mat, labels `width` wide. Installed by the spanning
  // network, which lives above this library; while none is installed the
  // block is left out.
  using SpanningTreeWriter = void (*)(std::ostream& os, PopGenetics& sample, int width);
  static SpanningTreeWriter spanningTreeWriter;

  // Results. "kept": initialize() leaves them as they are.
  int numPolymorphicSites = 0;
  double tajimaDValue = 0.0;
  double tajimaDPValue = -1.0;
  double fuFs = 0.0;        // kept; fs_not_available when not computed
  // False while D (or Fs) holds the 0 written for a sample where it is not
  // defined (one gene copy, no segregating site, one allele): the sample
  // then shows 0 but is left out of means over samples.
  bool tajimaDDefined = false;
  bool fuFsDefined = false;  // kept
  double fuFsPValue = 0.0;  // kept
  double sumSquaredFreqs = 0.0;
  double thetaK = -1.0;
  double thetaKLow = -1.0;
  double thetaKHigh = -1.0;
  double thetaS = -1.0;
  double thetaSSd = -1.0;
  double thetaH = -1.0;
  double thetaHSd = -1.0;
  double thetaPi = -1.0;
  double thetaPiSd = -1.0;
  int doSlatkinTest = 1;
  double homozygosity = -1.0;
  double geneDiversity = -1.0;
  double geneDiversitySd = 0.0;
  double slatkinPValue = -1.0;
  double ewObservedF = -1.0;
  double ewExpectedF = -1.0;
  double ewPValue = -1.0;
  double probKOrMore = -1.0;
  double slatkinObservedStatistic = 0.0;
  HaploDef arbitraryHaplotype;
  std::vector<double> missingFraction;  // one per locus; empty when absent
  double missingLevel = 0.0;
  std::vector<int> usableSites;  // one per locus; empty when absent
  int numUsableSites = 0;
  int numLoci = 0;
  int maxDistance = 0;
  int lastMismatchClass = 0;  // kept
  std::unique_ptr<RectMat> distMatrix;
  // The sums over pairs of gene copies of the current distances.
  std::optional<CopyPairSums> pairSums;
  // The inputs of the current distances (while distancesKnown), valid while
  // distMatrixOf is distMatrix (null for distances not kept).
  DistanceInputs distMatrixInputs;
  bool distancesKnown = false;
  const RectMat* distMatrixOf = nullptr;
  int distMatrixMaxDistance = 0;
  TTree tree;
  double numSimMutations = 0.0;
  double meanPairwiseDiff = 0.0;
  double meanPairwiseDiffSd = 0.0;
  std::unique_ptr<TGenotSample> gibbsSample;
  double mismatchMean = 0.0;      // kept
  double mismatchVariance = 0.0;  // kept
  double mismatchTheta0 = 0.0;    // kept
  double mismatchTau = 0.0;       // kept
  double raggedness = 0.0;        // kept
  double mismatchChi2 = 0.0;      // kept
  double mismatchPValue = 0.0;    // kept
  int mismatchDf = 0;             // kept
  std::vector<int> observedMismatch;     // 2 maxDistance + 1 classes; empty when absent
  std::vector<double> expectedMismatch;  // 2 maxDistance + 1 classes; empty when absent
  MY_TArrayAsVector<int> locusGeneCopies{10, 10};        // kept
  MY_TArrayAsVector<int> locusNumAlleles{10, 10};        // kept
  MY_TArrayAsVector<double> locusObsHet{10, 10};         // kept
  MY_TArrayAsVector<double> locusExpHet{10, 10};         // kept
  MY_TArrayAsVector<int> locusSizeRange{10, 10};         // kept
  MY_TArrayAsVector<double> locusGarzaWilliamson{10, 10};  // kept
  MY_TArrayAsVector<int> locusMinSize{10, 10};           // kept
  MY_TArrayAsVector<int> locusMaxSize{10, 10};           // kept
  MY_TArrayAsVector<double> locusMeanSize{10, 10};       // kept
  double meanExpHet = 0.0, sdExpHet = 0.0;
  double meanSizeRange = 0.0, sdSizeRange = 0.0;
  double meanGarzaWilliamson = 0.0, sdGarzaWilliamson = 0.0;
  double meanModifiedGW = 0.0, sdModifiedGW = 0.0;
  double meanNumAlleles = 0.0, sdNumAlleles = 0.0;
  double meanGeneCopies = 0.0, sdGeneCopies = 0.0;
  double expectedNumAlleles = 0.0;
  double chakrabortyExpectedNumAlleles = -1.0;  // E(K) at Chakraborty's theta; -1 until the test runs
  double fuExpectedNumAlleles = -1.0;  // E(K) at theta(pi) of Fu's test; -1 until the test gets to it
  double chakrabortyPValue = -1.0;
  // tau, theta0, theta1, SSD, P(SSD), raggedness, P(raggedness), then the
  // 2.5, 5, 95 and 97.5 % percentiles of tau, theta0 and theta1.
  std::array<double, 19> demographicExpansion{};
  // tau, theta, M, SSD, P(SSD), raggedness, P(raggedness), then the same
  // percentiles of tau, theta and M.
  std::array<double, 19> spatialExpansion{};
  int numPrivateSubstSites = 0;

  // Run-wide, built before the entry point in this order.
  static BnumMat BMat;
  static TAlleleDB globalAllelicDB;
  static MY_TArrayAsVector<bool> globalSubstPolymSites;
  static int _B_num_exist;

private:
  // The results of p (all fields above but the genealogy and the sampler).
  void copy_results(const PopGenetics& p);
  // The results initialize() resets.
  void reset_results();
  // The passes of comp_gam_phase_EM into `out`: 1, or -1000 when stopped.
  int zipper_pass(settings& s, std::ostream& out);
  int conventional_pass(settings& s, std::ostream& out);
  // The conventional estimation on all loci, its bootstrap and its tables.
  int estimate_all_loci(settings& s, std::ostream& out, const PhasingCount& phasings);
};

// A predicate for the array templates that accepts every haplotype entry.
int test_fun19(const PHaploDef& entry, void* context);
