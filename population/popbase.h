// One genetic sample as the project reader builds it: name and position, a
// copy of the project profile, its distinct haplotypes with their counts
// (entries pointing to the project's shared haplotype definitions), its
// genotypes when the data are diploid, its EM haplotype estimates, and the
// working state that the AMOVA permutations and the exact tests keep per
// sample. The base of the per-sample statistics class PopGenetics and of the
// four sample classes of the data types.
#pragma once

#include <array>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "config/datatype.h"
#include "core/arrays.h"
#include "core/cstring.h"
#include "input/profile.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"
#include "stats/ld_genotypic.h"

class DistMat;
class Haplo_DB;
class HaploDef;
class TAlleleDB;
class ZeroDistances;
class HaplotypeClassMap;
class settings;

using PHaploDefList = MY_TIArrayAsVector<PHaploDef>;

class Population {
public:
  // Defaults: no name, index -1, empty lists, sizes and counters 0.
  Population();
  // A default sample with the given name, position and a copy of the profile.
  Population(const my_string& name, const int& index, ProfileSettings& profile);
  // A default sample that only holds a name (a search key).
  explicit Population(const my_string& name);
  // Empty members, then the assignment below.
  Population(const Population& other);
  virtual ~Population();

  // The sample's data: name, index, sizes, counters, profile, genotypes, EM
  // haplotypes, per-locus flags and new haplotype entries pointing to the
  // same definitions. Not taken: the gene-copy list, the allele database,
  // the permutation state; currentList, assignFreqs, permHaplCount,
  // table and monomorphic stay as they are.
  Population& operator=(const Population& other);

  // The per-sample analyses of the data type; nothing here.
  virtual void test_methods(settings& options);
  // Releases the shared Stirling-number table; nothing here.
  virtual void clean_bnum();

  // Back to the defaults (the profile and the fields that assignment leaves
  // alone stay), then clean().
  void initialize();
  // Releases what the sample holds: permutation arrays, genotypes, both
  // haplotype lists' entries, the EM haplotypes and the per-locus flags.
  // Name, index, profile, sizes and counters stay.
  void clean();
  // Releases the AMOVA permutation arrays.
  void DeletePermutationVectors();

  // ---- AMOVA counts and pair sums (population/popbase_amova.cpp)

  // Permutation arrays for a distance matrix of n haplotypes, all 0.
  void CreatePermutationVectors(const int& n);
  // The counts of this sample's gene copies from its slice of the AMOVA
  // index vector (sampleSize matrix indexes), and the present haplotypes in
  // increasing order. An index outside the arrays is logged with ERROR 1
  // and that copy is not counted.
  void SetUpVectorsAfterPermutation(const int* slice);
  // Pair sum of squared distances within the sample, from the counts; also
  // sets ssdWithinPerCopy.
  const double& ComputeSSDWP(const DistMat& matrix);
  // ComputeSSDWP, then the sum per gene copy.
  const double& SSDWP_div_freq(const DistMat& matrix);
  // Pair sum of squared distances between this sample's gene copies and
  // another's.
  double ComputeSSDAP(const Population* other, const DistMat& matrix);
  // presentHaplotypes and numPresent again from permCounts.
  void SetUpVectorOfExistingHaplotypes();

  // ---- sample data blocks (population/sampledata.cpp)

  // Reads the block of a SampleData line into this freshly made sample:
  // one haplotype per line (id, frequency, allelic content unless the id is
  // already defined), entries pointing to the definitions of
  // `haplotypeList`, which gains one for every new id. `in` stands on the
  // first line of the block; an inline block ends at its '}', an `external`
  // file may simply end. `lineNumber` counts every line read, `line` holds
  // the last one. sampleSize is set by the caller to the SampleSize value
  // and becomes the sum of the frequencies. 1, or 0 after the log line and
  // the numbered message.
  int New_read_gametic_data(std::istream& in, Haplo_DB& haplotypeList, int external, int& lineNumber,
                            my_string& line);
  // The same for genotypes: two lines per individual (id, frequency and
  // first chromosome; then the second chromosome), one genotype record each.
  // sampleSize becomes twice the number of individuals.
  int New_read_genotypic_data(std::istream& in, int external, int& lineNumber, my_string& line);

  // The same blocks in the older token form (population/sampledata_older.cpp):
  // items found token by token up to the closing '}', which is left in the
  // stream, or to the end of an `external` file; the allelic content of a
  // haplotype, and each chromosome of a genotype, is the rest of its line.
  // They fill the same records as the readers above. 1, or 0 after the
  // numbered message.
  int read_gametic_data(std::istream& in, Haplo_DB& haplotypeList, int external);
  int read_genotypic_data(std::istream& in, int external);

  // ---- haplotype lists, known-phase genotypes and pooling

  // Puts the blank (recessive) allele at position 0 of every locus of the
  // allele database, once per database (the first sample does it).
  void make_all_blanks(const char& separator);
  // Splits every genotype into its two gametes, finds or adds their
  // definitions in `list`, and rebuilds the haplotype list (and, for AMOVA
  // or pairwise FST, the gene-copy list) with their counts.
  void phen_to_gam(Haplo_DB* list, ProfileSettings* profile, settings* options);
  // Builds a definition from each chromosome text of every genotype and
  // discards it: the sample, its lists and the project are left unchanged.
  void convertAlleleStringsToHaplotypes();
  // Relative frequencies of the genotypes, then their two allele lists from
  // the chromosome texts, entered into the allele database. Returns 1.
  int build_allele_vectors(const char& separator);
  // Pools another sample of the same data type into this one (and the sites
  // of its merge when this one has none).
  Population& operator+=(const Population& other);
  // The haplotype list becomes one entry per definition of `list`.
  void haplotype_transf(Haplo_DB& list);
  // Merges entries that point to the same definition. 1, or 0 when the
  // working list cannot be had.
  int check_phaplodef_redond();
  // The EM haplotype estimates as definitions of `list` and entries of
  // `target` (the sample's own list when null).
  void h_pop_db_to_gam(Haplo_DB* list, PHaploDefList* target);

  // ---- writer, anchors, names, work estimate

  // Anchor "<run stamp>_<kind><index>" in the result document and its entry
  // in the navigation tree at `level`.
  void print_population_anchor(int level, settings& options, const char* kind);
  // Lists the pairs of haplotypes of this sample and `other` at distance 0
  // (pairs j > i when `other` is this sample), one per line; the pairs
  // within a group of ZeroDistances (or two groups at 0) of more than
  // kSharedPairsBound haplotypes of the two samples in one line, where the
  // first of them would come: "class of <n>:" and the ids joined by " = ",
  // this sample's first. Under the haplotype key (haplotypeClasses set) the
  // unit is the key's class, whose members lie pairwise at 0: each class of
  // two or more haplotypes of the two samples in one line, where its first
  // pair would come ("a = b" for two); the distances are not read. Returns 1.
  int print_out_redondant(Population* other, std::ostream* out, const DistMat& matrix);
  int print_out_redondant(Population* other, std::ostream* out, const ZeroDistances& zero);
  // Up to 6 leading characters, then for names over 8 characters up to 3
  // non-blank characters taken backwards from the end.
  my_string get_small_name() const;
  // Number of loci of the first genotype or haplotype; 0 for an empty sample.
  int evaluate_nb_loci();
  // Adds the sample's estimated work to settings::global_work_to_do.
  void evaluate_work(settings* options);
  // Cuts the text at its first '#' and drops the blanks and tabs at its end.
  void rm_blanks_at_end(char* text);

  // Number of allele slots of the first haplotype's definition (0 without one).
  int first_haplotype_loci() const;

  // ---- EM haplotype frequencies (population/popbase_em.cpp)

  // The EM estimation of haplotype frequencies on `phenotypes` into the empty
  // set `haplotypes`, with this sample's allele database, recessive flag and
  // missing-data character: the best log-likelihood (-1000 when stopped).
  // inbreeding != 0: F estimated when it is 0 on entry (and returned), else
  // held.
  double calc_ML_hapl_freq_hill95_LD(TPhenDB& phenotypes, TPopHaploDB& haplotypes, settings& s, int& numMaxima,
                                     const int& inbreeding, double& F, const int& compact, const int& numStarts,
                                     const int& maxIterations, const double& epsilon);
  // The zipper's entry: with `previous`, the estimate on the loci marked in
  // previousMask, only the phasings made of its haplotypes are enumerated.
  double calc_ML_hapl_freq_hill95_LD(TPhenDB& phenotypes, TPopHaploDB& haplotypes, settings& s, int& numMaxima,
                                     const int& inbreeding, double& F, TPopHaploDB* previous,
                                     const std::vector<int>* previousMask, const int& compact, const int& numStarts,
                                     const int& maxIterations, const double& epsilon);
  // The engine's estimation with an estimated F found at every iteration as
  // the root of its likelihood equation at the current frequencies.
  double calc_ML_hapl_freq_HWD_LD(TPhenDB& phenotypes, TPopHaploDB& haplotypes, settings& s, int& numMaxima,
                                  const int& inbreeding, double& F, const int& compact, const int& numStarts,
                                  const int& maxIterations, const double& epsilon);
  // The estimation under linkage equilibrium: allele frequencies (and F,
  // with the same rule as above) by EM, the haplotypes of every phasing in
  // `haplotypes` at the products of their allele frequencies, the genotype
  // and record probabilities of that model. `previous` and previousMask are
  // not read: without linkage the phase carries no information. Best
  // log-likelihood, -1000 when stopped.
  double calc_ML_hapl_freq_hill95_LE(TPhenDB& phenotypes, TPopHaploDB& haplotypes, settings& s, int& numMaxima,
                                     const int& inbreeding, double& F, TPopHaploDB* previous,
                                     const std::vector<int>* previousMask, const int& compact, const int& numStarts,
                                     const int& maxIterations, const double& epsilon);
  double calc_ML_hapl_freq_HWD_LE(TPhenDB& phenotypes, TPopHaploDB& haplotypes, settings& s, int& numMaxima,
                                  const int& inbreeding, double& F, const int& compact, const int& numStarts,
                                  const int& maxIterations, const double& epsilon);
  // The same estimation without inbreeding or zipper, through the database's
  // own update steps, stopped by EpsilonValue (the last argument is not
  // read); a start after one that ended below the best runs at most 202
  // iterations; maxima within 0.001 count as one. Best log-likelihood, -1000
  // when stopped.
  double calc_ML_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& haplotypes, settings& s, int& numMaxima,
                           const int& compact, const int& numStarts, const int& maxIterations,
                           const double& unused);
  // Parametric-bootstrap standard deviations of `estimate`: `replicates`
  // samples of as many individuals as `phenotypes` holds, drawn from its
  // frequencies and estimated again with NumInitCondBootstrapEM starts
  // (`starts` is not used).
  void calc_sd_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& estimate, settings& s, const int& starts,
                         const int& replicates, const int& maxIterations, const double& epsilon);
  // EM, bootstrap and report for the loci of `list` ({n, l1, .., ln}, loci
  // from 0), in list order. Returns 0.
  int calc_subset_hapl_freq(std::ostream& out, const std::vector<int>& list, const TPhenDB& phenotypes, settings& s,
                            const int& starts, const int& replicates, const int& maxIterations,
                            const double& epsilon);
  // calc_subset_hapl_freq for every locus / for every pair of loci {2, j, i},
  // j < i, by i then j; the loci are those of the first record.
  void calc_all_sites(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& starts,
                      const int& replicates, const int& maxIterations, const double& epsilon);
  void calc_all_pairs(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& starts,
                      const int& replicates, const int& maxIterations, const double& epsilon);

  // ---- sample allele frequencies (population/popbase_allele_freq.cpp)

  // Writes into every allele of the allele database its relative frequency
  // in this sample, locus by locus (genotypes of unknown phase, else the
  // haplotype list); alleles the sample lacks keep their value. False, after
  // message 158, at the first locus without weight: the loci before it keep
  // their new values, the others their old ones.
  bool update_allele_freq();

  // ---- likelihood-ratio linkage test of genotypes of unknown phase
  // (population/popbase_linkage.cpp). A locus list is {2, a, b}, a < b, the
  // loci of `phenotypes`; the pair tests run every EM with `initialConditions`
  // starts and give P (with its s.d. over batches), the replicates done, |S|,
  // both log-likelihoods and, in lastTestDf, the degrees of freedom. P is 1
  // for a pair with a monomorphic locus, 0 on errors, -1000 when stopped.

  // Every pair of loci into the result document: the pair lines, the
  // histogram of linked loci per locus, its block in the histogram file and
  // the significance grid. `initialConditions` is not used (the pair tests
  // take InitialCondEMLD).
  void calc_all_link_dis(std::ostream& result, const TPhenDB& phenotypes, settings& s, const int& initialConditions,
                         const long& permutations, const int& maxIterations, const double& epsilon);
  // Permutation test: the first locus's alleles shuffled among the gene copies.
  double calc_link_dis_prob(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s, long& done,
                            double& statistic, double& lnLD, double& lnLE, double& sd, const int& initialConditions,
                            const long& permutations, const int& maxIterations, const double& epsilon);
  // Resampling test (recessive data): individuals drawn under equilibrium
  // from the one-locus frequency estimates.
  double calc_link_dis_recess(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s, long& done,
                              double& statistic, double& lnLD, double& lnLE, double& sd,
                              const int& initialConditions, const long& permutations, const int& maxIterations,
                              const double& epsilon);
  // Permutation test in one run of R replicates: P = share at least as extreme.
  double calc_pairwise_LD(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s, long& done,
                          double& statistic, double& lnLD, double& lnLE, const int& initialConditions,
                          const long& permutations, const int& maxIterations, const double& epsilon);
  // P of every pair of polymorphic loci; flags[l] = 1 when the pairs of locus
  // l with P below `level`, over the number of loci, exceed `share` (else 0).
  // `flags` holds one entry per locus. Returns the number of flagged loci.
  int calc_all_pairwise_LDs(const TPhenDB& phenotypes, settings& s, double level, double share, int* flags,
                            const int& initialConditions, const long& permutations, const int& maxIterations,
                            const double& epsilon);
  // Appends the histogram block of this sample; a file that cannot be
  // opened gets nothing.
  void make_xl_file(const char* fileName, int numLoci, const int* linkedCount);
  // The shared pair test behind the members above.
  enum class LinkageReplicates { permuted_batches, resampled_batches, permuted_single_run };
  LdPairTest link_pair_test(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s,
                            LinkageReplicates kind, int starts, long replicates, int maxIterations, double epsilon);

  // ---- Hardy-Weinberg exact test (population/popbase_hw.cpp)
  // The descriptor of a test: [0] the number of classes of its table, [1]
  // the locus (0-based), or -1 for whole haplotypes.

  // The test of every locus (and of whole haplotypes when the phase is
  // known) into the result document; `phenotypes` gives the number of loci.
  void make_all_hw(std::ostream& result, const TPhenDB& phenotypes, const long& chainLength, settings& s);
  // The genotype table of the test named by the descriptor. False for a
  // monomorphic locus and on errors.
  bool make_hw_table(std::array<int, 2>& descriptor);
  // One test with a single chain in interleaved batches: P, with its s.d.
  // and the counted steps; -1000 when stopped. `cleared` is set to 0.
  double make_hw_test2(const long& chainLength, double& cleared, settings& s, long& stepsDone,
                       std::array<int, 2>& descriptor, double& sd);
  // The same as a sequence of restarted batches with an early stop at the
  // requested precision.
  double make_hw_test3(const long& chainLength, double& cleared, settings& s, long& stepsDone,
                       std::array<int, 2>& descriptor, double& sd);
  // One chain step on `table`: the probability ratio of an accepted move, else 1.
  double swap_in_table2(std::array<int, 2>& descriptor, long& seed);
  // Frees the table of the current test.
  void clear_table();
  // Heterozygosities of one locus over the individuals known there.
  void compute_locus_heterozygosity(const int& locus, double& observed, double& expected, int& individuals);
  // Heterozygosity block of whole multi-locus genotypes (phase known).
  void compute_phenotype_heterozygosity(settings& s, const TPhenDB& phenotypes);
  // Likelihood-ratio statistic of the locus loci[1] of a one-locus copy of
  // the records; its degrees of freedom go to lastTestDf.
  void make_hw_test1(const TPhenDB& phenotypes, double& statistic, settings& s, const std::vector<int>& loci);

  std::vector<int> polymorphicLoci;  // one flag per locus; empty until needed
  ProfileSettings profile;
  my_string name;
  int sampleIndex = -1;
  PHaploDefList haplotypes{10, 100};
  PHaploDefList geneCopies{10, 100};
  PHaploDefList* currentList = &haplotypes;  // not owned
  TPhenDB phenotypes;
  TAlleleDB* alleleDB = nullptr;  // the project's, not owned
  TPopHaploDB haploDB;
  MY_TIArrayAsVector<TPopHaplotype>* assignFreqs = nullptr;  // the assignment test's, not owned
  double ssdWithin = 0.0;
  double ssdWithinPerCopy = 0.0;
  double ssdWithinIndividuals = 0.0;
  std::vector<double> permCounts;       // AMOVA: permHaplCount entries or none
  std::vector<int> presentHaplotypes;   // AMOVA: permHaplCount entries or none
  int numPresent = 0;
  int permHaplCount = 0;
  int numHaplotypes = 0;
  // The project's classes of the haplotype key (not owned); null without
  // the key. The entries stay as read: only what counts haplotypes reads
  // the classes, through the two members below.
  const HaplotypeClassMap* haplotypeClasses = nullptr;
  // The gene copies of each haplotype: of each class of the key, in the
  // order of its first entry, or of each entry without the key.
  std::vector<double> haplotype_class_counts() const;
  // The number of haplotypes (K): the classes of the entries under the key,
  // else the entries.
  int haplotype_count() const;
  // The haplotypes as read, before the key joined them into classes.
  int original_haplotype_count() const { return numHaplotypes; }
  double sampleSize = 0.0;  // gene copies
  double invSampleSize = 0.0;
  int lastTestDf = 0;
  int haplotypesFromGenotypes = 0;
  bool isPooledGroup = false;
  double coordX = 0.0;
  double coordY = 0.0;
  my_string geoLabel;
  std::vector<std::vector<int>> table;  // contingency table of the current exact test
  int recessive = 0;
  int monomorphic = 0;
};

// The sample as a [[Samples]] entry of a project file.
std::ostream& operator<<(std::ostream& os, const Population& p);

// The pieces of `text` between separators, empty pieces left out.
std::vector<std::string> split_loci(std::string_view text, char separator);
// `source` with every run of the delimiter reduced to one.
void rm_mult_delim(const my_string& source, my_string& target, char delimiter);
// Pseudo-haplotypes of a genotype from its chromosome texts: one allele per
// character (hapl0) or per piece between separators (hapl1), each entered
// into the database with half the genotype's relative frequency.
void build_pseudo_hapl0(TPhenotype& genotype, TAlleleDB& db, char separator);
void build_pseudo_hapl1(TPhenotype& genotype, TAlleleDB& db, char separator);

// What the work estimate of one sample reads.
struct SampleWorkInput {
  int numLoci = 0;
  bool genotypic = false;
  bool phaseKnown = false;
  TDataType dataType = DNA;
};
// Work units of one sample under the settings' tasks.
long double sample_work_estimate(const settings& s, const SampleWorkInput& sample);
