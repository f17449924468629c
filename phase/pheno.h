// Diploid samples as phenotypes: one record per observed multi-locus
// genotype, standing for a number of identical individuals, with its two
// chromosomes as read and as allele lists. Without a known gametic phase the
// pairing of alleles across loci within a list carries no information. The
// candidate phasings of a phenotype are genotypes: pairs of haplotypes of an
// estimation's haplotype set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/arrays.h"
#include "config/datatype.h"
#include "core/cstring.h"
#include "phase/hpopdb.h"

// One phasing of a phenotype; the haplotypes belong to a haplotype set.
class TGenotype {
public:
  // More probable genotypes order first.
  bool operator<(const TGenotype& g) const { return probability > g.probability; }

  // The two rows of genotype `index` in the genotype-frequency report.
  void printGenotFreqs(std::ostream& os, const int& index, const double& phenotypeProbability) const;
  // The genotype with its probability relative to the phenotype's.
  void print_genot(std::ostream& os, const double& phenotypeProbability) const;

  TPopHaplotype* first = nullptr;
  TPopHaplotype* second = nullptr;
  double probability = 0.0;
  double relativeProbability = 0.0;
};

// Probability and the two haplotypes, on two lines.
std::ostream& operator<<(std::ostream& os, const TGenotype& g);

// Records the full enumeration refuses as a whole. More than 32
// heterozygous loci: 2^31 phasings and more. With recessive data, a record
// not heterozygous at every locus over more than 32 loci: each
// homozygous-looking locus may hide the recessive allele on either
// chromosome, up to 3^L phasings, which the 64-bit count of the walk holds
// only for a bounded number of loci.
inline constexpr int kMaxPhasedHeterozygousLoci = 32;
inline constexpr int kMaxRecessiveLoci = 32;
enum class PhasingRefusal { none, heterozygousLoci, recessiveLoci };

class TPhenotype {
public:
  // Name "UNKNOWN", count 0, no allele lists, no genotypes.
  TPhenotype() = default;
  TPhenotype(const my_string& name, const double& count);
  TPhenotype(const TPhenotype& p);
  // One individual of the two haplotypes a and b (their allele pointers);
  // named after `index`. A null haplotype leaves its list absent.
  TPhenotype(const TPopHaplotype* a, const TPopHaplotype* b, const int& index);
  ~TPhenotype();
  TPhenotype& operator=(const TPhenotype& p);

  // The same unordered pair of alleles at every locus of this record; records
  // without allele lists compare their counts.
  bool operator==(const TPhenotype& p) const;

  // Empties both allele lists, blanks the name and the texts, deletes the genotypes.
  void delete_pheno();
  // Deletes the genotypes.
  void kill_gen_list();
  // Loci whose two alleles differ; kept in numHeterozygousLoci.
  int count_hetero_loci();
  // Chromosome `which` (0 or 1) becomes a copy of h's allele list; any
  // other value changes nothing.
  void set_pseudo_hapl(const TPopHaplotype& h, const int& which);
  // Loci of the first allele list; 0 without one.
  int num_loci() const;
  // Reads one chromosome of the given data type into a scratch text (the
  // record is left as it is); false on a character or type it cannot take.
  bool read_data(std::istream& in, TDataType type, char separator);

  // The compatible genotypes: every distinct unordered pair of haplotypes
  // that shows this phenotype, each haplotype registered in `haplotypes`
  // (weight 1 per production). With recessive data a homozygous-looking
  // locus may also hide the recessive allele (the first allele of its locus
  // in alleleDB) on either haplotype, independently at every such locus.
  // bySourcePosition takes an allele's locus from its sourcePosition
  // instead of its locus index.
  void build_genotypes(TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive, bool bySourcePosition);
  // The number of genotypes build_genotypes makes of this record, found
  // without building them: 2^(h-1) for h heterozygous loci (1 for h < 2),
  // times 3 per locus that may hide the recessive allele (half of that,
  // rounded up, when no locus is heterozygous); 0 for a record it refuses,
  // with the reason in *why when given.
  std::int64_t num_phasings(TAlleleDB* alleleDB, const int& recessive, PhasingRefusal* why = nullptr) const;
  // The zipper's enumeration: the same phasings, but only those whose two
  // haplotypes, restricted to the loci marked in previousMask (indexed by
  // locus), are in `previous` with a frequency above minFreq.
  void build_compatible_genotypes(TPopHaploDB& previous, const std::vector<int>& previousMask,
                                  TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive,
                                  const double& minFreq);
  // build_genotypes (by locus index) into the flat form: the haplotypes
  // become rows of `haplotypes` (first read from origin `from` for the first
  // chromosome, from + 1 for the second), the phasings the next record's
  // entries of `out`. Both chromosomes are present and of one length.
  // `seen` is room for the pairs met, emptied first: one for every record.
  void build_flat_genotypes(FlatHaplotypes& haplotypes, FlatPhasings& out, TAlleleDB* alleleDB, const int& recessive,
                            std::uint32_t from, RowPairs& seen);
  // Adds one to a counter of n 0/1 digits, least significant first; past
  // its last digit the counter wraps to 0.
  static void binary_inc(int* digits, const int& n);

  // Genotype probabilities under random union of haplotypes; the phenotype's
  // probability is their sum.
  void update_gen_prob();
  // count x relativeProbability to the frequency of both haplotypes of every genotype.
  void update_hapl_freq_in_genotypes();
  // The block of this phenotype (position `index`) in the genotype-frequency
  // report: genotype probabilities under inbreeding F, reordered most
  // probable first, those above threshold x the phenotype's listed.
  void printGenotypeFreqs(std::ostream& os, const int& index, const double& threshold, const double& F = 0.0);
  // Name and count, then every genotype of non-zero probability.
  void print_detailed_genotypes(std::ostream& os);

  // Probability of the phenotype from the allele frequencies held in the
  // alleles' count fields, under linkage equilibrium.
  double link_equil_pheno_prob() const;

  // This record restricted to the loci of the source whose mask entry (read
  // at each allele's locus index) is non-zero; no genotypes.
  TPhenotype& build_sub_phenotype(const std::vector<int>& mask, const TPhenotype& source);
  // The same with the source's loci at positions list[1] .. list[list[0]].
  TPhenotype& copy_restricted_pheno(const std::vector<int>& list, const TPhenotype& source);
  // One two-locus individual drawn from the cumulative frequency tables of
  // two sets of one-locus haplotypes, the recessive allele of each locus
  // masked by the visible one.
  void build_resam_pheno(const int& n, const int& id, const double* cum1, const int& m1, const double* cum2,
                         const int& m2, TPopHaploDB& locus1, TPopHaploDB& locus2, long& seed, TAlleleDB* alleleDB,
                         TAllele* recessive1, TAllele* recessive2);

  my_string name = "UNKNOWN";
  double count = 0.0;          // individuals the record stands for
  double relativeFreq = 0.0;   // count over the database's total
  double probability = 0.0;    // sum of the genotypes' probabilities
  std::int64_t numGenotypes = 0;
  std::array<std::unique_ptr<TPopHaplotype>, 2> alleles;  // the two chromosomes
  std::array<my_string, 2> content;                       // the two chromosomes as read
  MY_TIArrayAsVector<TGenotype> genotypes{16, 50};
  int genotypeCursor = 0;
  int redundant = 0;
  int numHeterozygousLoci = 0;
  int singleHomozygousGenotype = 0;

private:
  using PhasingFilter = std::function<bool(const TPopHaplotype&, const TPopHaplotype&)>;
  // Every phasing, or those `keep` accepts, as genotypes; `where` names the
  // caller in messages.
  void enumerate_genotypes(TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive,
                           bool bySourcePosition, const PhasingFilter* keep, const char* where);
  // Fresh allele lists filled from the source's by `fill`, the source's
  // name, counts and texts, and no genotypes.
  void restrict_from(const TPhenotype& source, const char* where,
                     const std::function<void(TPopHaplotype&, const TPopHaplotype&)>& fill);
};

// Name (15 columns), count (13 columns, 3 decimals), the first allele list;
// then, aligned under it, the second.
std::ostream& operator<<(std::ostream& os, const TPhenotype& p);

// The phenotypes of one sample, in reading order.
class TPhenDB {
public:
  TPhenDB() = default;
  TPhenDB(const TPhenDB& db) { *this = db; }
  // n individuals drawn from the haplotype frequencies (fewer after more
  // than 100 failed draws).
  TPhenDB(const int& n, const TPopHaploDB& haplotypes);
  // Copies of the source's records and its estimation results.
  TPhenDB& operator=(const TPhenDB& db);
  ~TPhenDB() = default;

  // Loci of the first record; 0 for an empty database.
  int num_loci() const;
  // Sum of the records' counts, each truncated to an integer.
  int nb_individuals() const;
  // Every record's relative frequency: its count over the sum of the counts
  // (0 when the counts sum to 0).
  void convert_freq_to_real();

  // "Maximum-likelihood frequencies of genotypes" with the block of every
  // record, under the database's inbreeding coefficient. Returns the number
  // of records.
  int printGenotypeFrequencies(std::ostream& os, const double& threshold);
  void print_all_genotypes(std::ostream& os);
  // Share of individuals whose most probable genotype is their own phasing,
  // with a block per record.
  double percent_correct_gametic_phase(std::ostream& os);

  // build_genotypes on every record; returns 1.
  int build_all_genotypes(TPopHaploDB& haplotypes, TAlleleDB* alleleDB, const int& recessive);

  // Sum of count x ln(probability), the sentinel once a probability is not
  // above 0; kept in lastLnLikelihood.
  double calc_ln_likelihood();
  void update_genotypes();
  // One gene-counting step into the haplotype frequencies.
  void update_hapl_freq(TPopHaploDB& haplotypes);
  double link_equil_ln_likelihood() const;
  // ln(N!) - sum ln(n_i!) over the integer counts.
  double calc_ln_multinom() const;
  // (k1 - 1)(k2 - 1) over the distinct alleles of the two loci; 1 for a
  // record of fewer than two loci.
  int get_num_of_deg_freed() const;
  // Likelihood-ratio Hardy-Weinberg statistic of a one-locus database.
  double hw_chi_stat(TAlleleDB* alleleDB, int locus, char missing, int& degrees) const;
  // 1 - half the summed absolute differences between the set's frequencies
  // and those of the records' own allele lists; kept in frequencyOverlap.
  double compute_IF_coeff(TPopHaploDB* haplotypes);

  // n two-locus individuals drawn from the frequencies of two sets of
  // one-locus haplotypes (recessive data).
  void resample(const int& n, TPopHaploDB& locus1, TPopHaploDB& locus2, long& seed, TAlleleDB* alleleDB);
  // Deletes every record.
  void resample(const int& n, TPopHaploDB& haplotypes, long& seed, TAlleleDB* alleleDB);
  // Copies of the source's records restricted to a mask of loci / to a list of loci.
  TPhenDB& build_sub_PhenDB(const std::vector<int>& mask, const TPhenDB& source);
  TPhenDB& create_temp_PhenDB(const std::vector<int>& list, const TPhenDB& source);
  // One record of count 1 per individual; copies go to the end.
  void explode_base();
  // Equal records merged into their first occurrence, counts summed.
  void check_pheno_redundancy();
  // Shuffles the first-locus alleles among all gene copies.
  void permute_alleles(const std::vector<int>& list, long& seed);

  int count() const { return static_cast<int>(items.count()); }

  MY_TIArrayAsVector<TPhenotype> items{10, 100};
  // The records' phasings when their haplotype set is in flat form (the
  // records' genotype lists then stay empty); null otherwise.
  std::unique_ptr<FlatPhasings> phasings;
  int cursor = 0;
  double lastLnLikelihood = 0.0;
  double inbreeding = 0.0;
  double frequencyOverlap = 0.0;
  int numMultiHeterozygous = 0;
  int numCorrectPhase = 0;

private:
  // Replaces the records by restricted copies of the source's records.
  template <class Restrict>
  void copy_restricted(const TPhenDB& source, Restrict restrict);
};

// Every record, each followed by an empty line.
std::ostream& operator<<(std::ostream& os, const TPhenDB& db);

// Per locus position, the alleles that the phasings of the records may hold,
// in order of appearance: those of the chromosomes and, with recessive data,
// the recessive allele of their locus.
std::vector<std::vector<TAllele*>> phasing_alleles(const TPhenDB& db, TAlleleDB* alleleDB, int recessive);

// Log-likelihood of an impossible configuration.
inline constexpr double LN_LIKELIHOOD_SENTINEL = -3.4028234663852886e38;
