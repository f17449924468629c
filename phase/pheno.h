// Diploid samples as phenotypes: one record per observed multi-locus
// genotype, standing for a number of identical individuals, with its two
// chromosomes as read and as allele lists. Without a known gametic phase the
// pairing of alleles across loci within a list carries no information. The
// candidate phasings of a phenotype are genotypes: pairs of haplotypes of an
// estimation's haplotype set.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/arrays.h"
#include "core/cstring.h"
#include "phase/hpopdb.h"

// One phasing of a phenotype; the haplotypes belong to a haplotype set.
class TGenotype {
public:
  // More probable genotypes order first.
  bool operator<(const TGenotype& g) const { return probability > g.probability; }

  TPopHaplotype* first = nullptr;
  TPopHaplotype* second = nullptr;
  double probability = 0.0;
  double relativeProbability = 0.0;
};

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
};

// Name (15 columns), count (13 columns, 3 decimals), the first allele list;
// then, aligned under it, the second.
std::ostream& operator<<(std::ostream& os, const TPhenotype& p);

// The phenotypes of one sample, in reading order.
class TPhenDB {
public:
  TPhenDB() = default;
  TPhenDB(const TPhenDB& db) { *this = db; }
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

  int count() const { return static_cast<int>(items.count()); }

  MY_TIArrayAsVector<TPhenotype> items{10, 100};
  int cursor = 0;
  double lastLnLikelihood = 0.0;
  double inbreeding = 0.0;
  double frequencyOverlap = 0.0;
  int numMultiHeterozygous = 0;
  int numCorrectPhase = 0;
};
