// The population samples of a project, or of one analysis pass (the pooled
// groups of the group pass are samples too): an owning list of sample
// objects of the data type's class, in the order of the [[Samples]]
// section, with their reader, their writer and the steps that prepare them
// for the analyses.
#pragma once

#include <iosfwd>
#include <istream>
#include <span>

#include "core/arrays.h"
#include "core/cstring.h"
#include "input/dmat.h"
#include "input/profile.h"
#include "population/popbase.h"
#include "simulation/genealogy/genealgy.h"

class Haplo_DB;
class Project;
class Structure;
class TAlleleDB;
class settings;

class Samples {
public:
  Samples() = default;
  ~Samples();
  Samples(const Samples&) = delete;
  Samples& operator=(const Samples&) = delete;

  // Deletes every sample; empties the genealogy nodes' shared table of
  // mutation hits when the genealogy holds nodes.
  void clean();

  // Reads the body of a [[Samples]] section from the project stream, which
  // stands on the line after the section header, up to a line naming
  // [STRUCTURE] or [MANTEL] (left in `line`) or the end of the stream (then
  // `line` is empty). Each SampleData block is read by the sample's reader
  // of its kind, inline or from an EXTERN file (the run's cleaned copy when
  // the settings of `profile` know one). `lineNumber` counts every project
  // line read; a flag is set when its keyword is met. 1 when the section was
  // read, 0 (after the log line and the numbered message) when the project
  // must be abandoned.
  int NewReadSamples(std::istream& in, ProfileSettings& profile, Haplo_DB& haplotypeList, int& lineNumber,
                     my_string& line, bool& nameSeen, bool& sizeSeen, bool& dataSeen);

  // Path of a data file named in the older token form: a name holding '/'
  // or '\' as it stands, any other in the run's result folder.
  void build_ext_name(my_string& out, const my_string& name) const;

  // ---- older token form (population/samples_older.cpp)
  // Reads exactly profile.NbSamples samples of a [[Samples]] subsection:
  // SampleName first, then keywords in any order (SampleSize, SampleLocation,
  // profile keywords that hold for the samples after) up to SampleData,
  // inline in braces or EXTERN. 1, or 0 after the numbered message.
  int Read(std::istream& in, ProfileSettings& projectProfile, Haplo_DB& haplotypeList);
  // Listing mode: writes "samples.txt" (the announced number of samples,
  // then one lower-cased name per line) from the subsection at the stream's
  // position. False when the stream ends before every name was found.
  bool explore(std::istream& in, ProfileSettings& projectProfile);

  // ---- preparation for the analyses (population/samples_prepare.cpp)

  // Upper-cases the sequences of DNA data; ERROR 68 and stop at a sample
  // without data.
  void convert_dna_upper();
  // Removes blanks and tabs from the sequences of DNA and RFLP data with a
  // locus separator, then sets the separator to none; ERROR 68 and stop
  // (separator kept) at a sample without data.
  void rm_separators();
  // Links every sample to the project's allele database (not owned).
  void init_all_pointers(TAlleleDB* db);
  // Builds the allele lists of every genotype; 1, or 0 without samples.
  int build_all_vectors(const char& separator);
  // Checks that every sample has data and that all have the same number of
  // loci, and drops the genotypes and haplotypes whose data are wholly
  // missing. 1, or 0 after the ERROR. A sample left without data is named
  // in the log: ERROR 68 when others keep data, WARNING 68 (and 1) when
  // none does.
  int verify_data();
  // Whether any sample has a genotype or haplotype entry.
  bool hold_data() const;
  // Splits the genotypes of every sample into gametes.
  void phen_to_gam(Haplo_DB* haplotypeList, ProfileSettings* profile, settings* options);
  // The estimated haplotypes of every sample into its own haplotype list.
  void h_pop_db_to_gam(Haplo_DB& haplotypeList);
  // Recomputes the expected work of the run in the settings' counters.
  void evaluate_work(settings& options);
  // The first fixation index of one global AMOVA of these samples (FST
  // without groups), or the N.A. value when none can be computed.
  double minimalAMOVA(Haplo_DB& haplotypeList, Project& project);
  // Called on an empty Samples: copies of the samples of `source` that
  // `structure` holds, reduced to locus `locus`, their one-allele
  // definitions appended to `haplotypes`. 1, or 0 after the log lines when a
  // sample lacks the locus or keeps no gene copy there.
  int build_one_loci_sample(int locus, Samples* source, Structure* structure, Haplo_DB* haplotypes);

  // ---- haplotype classes (population/haplclasses.cpp)
  // Writes the classes of the list's definitions at distance 0 in `matrix`
  // and the absolute and relative frequency of every class in every sample;
  // numClasses receives the number of classes.
  void print_out_haplo_cl(std::ostream* out, const DistMat& matrix, Haplo_DB* haplotypeList);
  void print_out_haplo_cl(std::ostream* out, const ZeroDistances& zero, Haplo_DB* haplotypeList);
  // The same for classes given as lists of list positions, in the order of
  // their first members, each in list order.
  void print_out_haplo_cl(std::ostream* out, const std::vector<std::vector<int>>& classes, Haplo_DB* haplotypeList);
  // Points every sample at the classes of the haplotype key (null: none).
  // The entries stay as read; the counts of haplotypes read the classes.
  void IdentifyIdenticalHaplotypes(const HaplotypeClassMap* classes);

  // ---- positions of the samples (population/geodist.cpp)
  // Rescales both coordinates of every sample to the range of their values
  // (0 included) and logs them.
  void normalize_coord();
  double normalize_data(double x, double low, double high) const;
  // Great-circle distances (coordX latitude, coordY longitude, in degrees)
  // between all samples, in km, into geoDistances and "dgeo.txt".
  void calc_geo_dist();
  // City-block distances between the positions on a grid, likewise.
  void calc_geo_dist_on_grid();
  // Whether the line through (x1, y1) and (x2, y2) meets the segment from
  // (x3, y3) to (x4, y4).
  bool intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) const;
  // Reading hooks; nothing to read.
  void read_geo_dist() {}
  void read_gen_dist() {}

  // ---- the within-sample part of an analysis pass (driver/)

  // Prepares the files the tasks append to (linkage histogram, phase
  // distribution of the Gibbs sampler), runs test_methods of every sample in
  // list order, writes the summary tables over the samples and shrinks the
  // Stirling-number table. Returns 1.
  int compute_stuff(Project* project, settings& options);
  // The summary tables over the samples into the result document, the
  // summary-statistic slots and the exports of the pass.
  void WriteSummaryStatistics(Project* project, settings& options);
  // Anchor and navigation entry of one summary table.
  void print_computation_anchor(int level, settings& options, const my_string& tag, const my_string& title);
  // Substitution sites of each DNA sample found in no other sample.
  void computeNumPrivateSubstSitesPerPop(settings& options);
  // Site-frequency spectra of the samples into the result folder.
  void computeAndOutputSFS(settings& options);
  // Allele frequencies of every sample, locus by locus, for other programs.
  void computeAndOutputAlleFreqPerPop(settings& options);

  // ---- simulated samples of a structure (population/samples_sim.cpp)

  // One mutation pass on the genealogy: a single biallelic mutation for the
  // two- and four-state models (on a branch carrying at least MinDafFreq of
  // the tips when one does), otherwise Poisson numbers of mutations of mean
  // theta per unit of branch length. Returns numMutations. A pass that
  // cannot run (no tree, nLoci < 1, hit counts of another length: WARNING
  // 177) leaves the tips without states, so that nothing of an earlier pass
  // can be read back as this one.
  long& sprinkle_mutations(const double& theta, const int& nLoci, const Mut_Type& model, const double& a,
                           const double& h, const double& fraction, const double& transProb, const int& intParam);
  // Appends one sample of the model's class per observed sample (in their
  // order, or group by group of the structure), built from its consecutive
  // tips: haplotypes whose definitions, found or added by id in
  // `haplotypes`, are shared, or genotypes of consecutive tips. False after
  // ERROR 147 (copies not adding up to the size) or ERROR 210 (a state
  // above 200 in the one-character encoding): the reading stops there, the
  // samples appended before stay.
  bool readPopDataFromSims(const Samples& observed, Haplo_DB& haplotypes, TAlleleDB* alleleDB, const Mut_Type& model,
                           bool genotypic);
  bool readPopDataFromSims(const Samples& observed, const Structure& structure, Haplo_DB& haplotypes,
                           TAlleleDB* alleleDB, const Mut_Type& model, bool genotypic);
  // Appends locus locusIndex of every gene copy of `source` to the matching
  // individuals of these samples (pairs of consecutive gene copies for
  // haploid data), making them on the first call.
  void addLocus(const Samples& source, int locusIndex, int nLoci, bool genotypic);

  int count() const { return static_cast<int>(populations.count()); }
  Population* operator[](int i) const { return populations[i]; }

  ProfileSettings profile;
  MY_TIArrayAsVector<Population> populations{20, 20};
  DistMat geoDistances;
  DistMat genDistances;
  int numClasses = 0;
  bool pooledGroups = false;
  TTree genealogy;
  long numMutations = 0;
  // Definitions in the haplotype list that the samples' haplotypes refer to.
  int numHaplotypeDefs = 0;
};

// The samples as a [[Samples]] section of a project file.
std::ostream& operator<<(std::ostream& os, Samples& samples);

// Iteration callbacks over the samples; `stream` is the output stream.
// Print writes the sample's block, PrintName its name alone.
void Print(Population& sample, void* stream);
void PrintName(Population& sample, void* stream);

// The number of loci of one sample as the check of the data counts them:
// the allele list of the first chromosome of the first genotype, or the
// allele records of the first haplotype's definition; 0 without any.
int verified_loci(const Population& sample, bool genotypic);

// The work that the between-sample analyses add to the run's estimate.
struct StructureWorkInput {
  int numSamples = 0;
  int numLociFirstSample = 0;    // AMOVA
  int numLociAlleleDatabase = 0; // outlier-locus scan
};
double structure_work_estimate(const settings& s, const StructureWorkInput& input);
