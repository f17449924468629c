// The one project of the process: the settings of its run and everything
// read from and derived from the project file while it is analysed. The
// project loop creates it once and reuses it for every project it runs.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "amova/amova_results.h"
#include "config/settings.h"
#include "distances/mantel.h"
#include "input/alldb.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "input/profile.h"
#include "population/haplclasses.h"
#include "population/samples.h"
#include "population/structure.h"

class PopGenetics;
class TriMat;
class ZeroDistances;

class Project {
private:
  int distance_matrix_of(Haplo_DB& haplotypes, int method, double gamma, bool ownList);
  void report_usable_loci(const PopGenetics& sample);
  // The matrix of conventional F-statistics between the definitions of
  // `haplotypes`, row by row, under the haplotype key: 0 within a class, 1
  // between classes (definitions at distance 0 by missing data may lie in
  // two classes).
  void class_distances(TriMat& m, const Haplo_DB& haplotypes) const;
  // False when the last distance matrix between sequences (DNA or RFLP)
  // had no usable site.
  bool sequence_sites_usable() const;
  // The definitions linked to the rows of userDistMat, by label or by
  // position, and read at distance 0 there into `zero`; false after
  // ERROR 135 when they cannot be linked, or when the matrix does not fit
  // the list (driver/project_haplodist.cpp).
  bool zero_distances_of_matrix(bool byLabels, ZeroDistances& zero);
  // haplotype_zero_distances into `zero`, haplotype_classes into `classes`
  // (either may be null).
  int check_redundancy(ZeroDistances* zero, std::vector<int>* classes);

public:
  Project();
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // Analyses the project named by settings::input_file with runSettings:
  // cleaned copy, result document, reading, fitting of the tasks, then the
  // group pass and the population pass that ssdefs.txt asks for. 1 after a
  // complete run, 0 when it cannot be opened, read or fitted, or when no
  // analysis is left to run (noAnalysisLeft).
  int run();
  // The haplotype definitions at distance 0 from one another, the distance
  // of two being the number of loci usable for distances at which they hold
  // different alleles, neither missing, with the report of calc_dist_matrix
  // on usable loci and its usable sites in distanceUsableSites; the
  // definitions linked to rows by position. The definitions are compared
  // as texts of one character a locus, as many as there are distinct ones
  // and without a matrix; data whose alleles cannot be written so (a locus
  // of more than 255 alleles) through the matrix that calc_dist_matrix
  // leaves in userDistMat. 1 on success, 0 after the numbered message
  // (driver/project_haplodist.cpp).
  int haplotype_zero_distances(ZeroDistances& zero);
  // The same check for the haplotype key: the class of each definition of
  // the list (the list position of its class's first member), in the
  // first-fit rule of zero_distance_classes, each definition held against
  // the classes' first members and what their members bring, so that no
  // pair of definitions is kept.
  int haplotype_classes(std::vector<int>& classes);
  // Empties the project for the next run: distance matrix, structure,
  // samples, haplotype list, allele database, the message echo into the
  // result document, and the scratch files this run made. The samples and
  // structure objects, the counters and the flags stay.
  void clean();
  // Set by a program that ends once its one project has run: run() then
  // leaves the samples, haplotype list and allele database of its project
  // for the end of the process to reclaim rather than freeing them record by
  // record (a later run() frees them first). Nothing else changes.
  static inline bool keepDataAtExit = false;
  // Lists the project's samples and groups for a calling program; 1 on success.
  int explore(const std::string& programDirectory);

  // From settings::input_file: the result file (the path without its
  // extension, ".htm"), the backup file (".bac") and the project folder.
  void build_res_bac_names();
  // Writes "error" to vel_pro.txt in the program folder, the marker that
  // tells a calling program the project was not usable.
  void print_error_message();

  // Reads the project file named by settings::input_file (in a run, its
  // cleaned copy) into the profile, the haplotype list, the user distance
  // matrix, the samples, the structure and the Mantel data. The caller has
  // reset the profile and pointed its settings link at runSettings, whose
  // project_dir resolves relative EXTERN names and whose cleaned_copies,
  // when set, stand in for the EXTERN files. 1 when the file was read and
  // nothing mandatory is missing; 0 after the log lines and the numbered
  // message (the project is then abandoned with whatever was read).
  int newOpen();
  // Reads a project file in the older token form the same way (the format
  // translator's reader, driver/project_open.cpp); 1 or 0.
  int open();
  // The reader a run uses: the current form. The older one reads the same
  // objects from the token form and may stand in for it.
  int (Project::*reader)() = &Project::newOpen;
  // Creates the named file empty, or empties it.
  void create_vlp_example(const char* path);

  // Enters the contents of the haplotype definitions into `db`, one allele
  // per locus, in list order.
  void build_all_vectors(TAlleleDB& db);

  // ---- fitting the selected tasks to the data (driver/project_fit.cpp)

  // Prepares what the analyses share (allele database, allele vectors,
  // gametes) and reconciles TaskNumber and a few settings with the data,
  // each change logged. 1 when the run may go on, 0 when it must stop.
  int make_run_possible();
  // Classes of haplotype definitions at distance 0 and the report of the
  // haplotypes shared among samples. 1 after the report, 0 when no matrix
  // could be made or linked.
  int eliminate_redond_haplodef();
  // Whether the structure allows an AMOVA; each failed check logs its WARNING.
  bool IsAmovaStructure();

  // ---- group pass (driver/project_pool.cpp)

  // Fills `pooled` with one sample per group of `structure` (Group1, Group2,
  // ...), each the sum of its group's samples, and `flat` with one group
  // holding them all. The caller made both empty with the profiles of the
  // inputs.
  void poolSamplesInGroups(const Samples& samples, const Structure& structure, Samples& pooled, Structure& flat);

  // ---- analyses between samples (driver/project_structure.cpp)

  // AMOVA, pairwise comparisons, Mantel test and exact test of
  // differentiation of the current samples and structure, as TaskNumber
  // selects them, into `document`.
  void GenStructCalculations(std::ostream& document);
  // Distance matrix between the haplotype definitions into userDistMat by
  // `method` and `gamma`, with the report on usable loci and
  // MissDataPerLocus.txt when AMOVA or pairwise FST will read it (not for the
  // data sets of the selection scan); 1 on success, 0 (userDistMat
  // unchanged) after the numbered message.
  int calc_dist_matrix(int method, double gamma);
  // The same for another list, without the report.
  int calc_dist_matrix(Haplo_DB& haplotypes, int method, double gamma);
  // The distance matrix, the list of haplotypes and the spanning network
  // into the result document, as the settings ask.
  void print_distance_matrix();
  // One global AMOVA (with the pairwise comparisons it starts) of the given
  // samples and structure into `results`: 1 when it ran, 0 when refused or
  // aborted.
  int AMOVA(DistMat& matrix, Haplo_DB& haplotypes, Samples& passSamples, Structure& passStructure,
            TAlleleDB& alleles, amova_results* results);
  // One AMOVA per locus and their report.
  void LocusByLocusAMOVA(std::ostream& document);
  // ---- scan for loci under selection (driver/project_outlier.cpp)

  // Places every locus's FST (locus-by-locus AMOVA) at its between-population
  // heterozygosity in a null distribution of simulated single loci under the
  // finite island model (the groups merged into one) or the hierarchical
  // island model: p-value and quantile-limit tables, fdist2_simOut.txt,
  // fdist2_ObsOut.txt, the batch line; with simParamFile.txt in the project
  // folder, simulated projects instead. The samples, structure pointers,
  // allele database, haplotype list, settings and streams are given back on
  // every way out (a finite-island merge of the structure stays); the
  // analyses it runs write into no other file of the project. A way out
  // before any result records its reason (RefusalRecord).
  void detectSelectedLociFromFSTHetComparison(bool hierarchical);
  // TLocus::hetWithin of every locus of alleleDB: the within-sample
  // heterozygosity over the samples of every group of `structure`, weighted
  // by sample sizes; and the per-group allele frequencies.
  void computeMeanHeterozygosityOverSamplesInStructure(const Samples& samples, const Structure& structure);
  // Walks every pair of samples of the structure's groups; computes nothing.
  void computeAverageGeneDiversityBetweensamples();

  // ---- simulated samples of the structure (driver/project_simulate.cpp)
  // One simulated data set with the samples of `observed` and the groups
  // of `given`: the genealogy of the working samples under the finite
  // island model (F, d demes) or the hierarchical island model (F, Fct, g
  // groups of d demes), one mutation pass of theta / 2, its tips read back
  // into the working samples, and the working structure pointed at them by
  // name. The number of mutations, or -1 (after the log lines) when the
  // genealogy cannot be built, the pass fails or the tips cannot be read;
  // the working structure is then left as it was.
  int simulateSample(const double& theta, const int& nLoci, const Mut_Type& model, const double& a, const double& h,
                     const double& fraction, const double& transProb, const int& intParam, const double& F,
                     Samples* observed, Structure* given, int d, bool genotypic);
  int simulateSample(const double& theta, const int& nLoci, const Mut_Type& model, const double& a, const double& h,
                     const double& fraction, const double& transProb, const int& intParam, const double& F,
                     const double& Fct, Samples* observed, Structure* given, int d, int g, bool genotypic);

  // ---- small members

  // The profile's title.
  const my_string& title() const { return profile.Title; }
  // Back-up copy of the project into backup_file_name when the back-up flag
  // is set (never, here); 1, or 0 after ERROR 133.
  int write();
  // The settings of the run into the project's associated settings file.
  void save_associated_set();
  void convertMicrosatToNumberOfRepeats();

  // ---- result frames and the head and foot of the result document

  void New_print_html_frames_output(bool);
  void New_print_html_results_header(bool xml);
  void New_print_html_results_footer(bool, bool xml);
  void print_js_header() {}
  void New_print_js_header(bool) {}
  void print_html_frames_output();
  void print_html_results_header();
  void print_html_results_footer();

  ProfileSettings profile;
  Haplo_DB haplotypeList;
  DistMat userDistMat;
  std::unique_ptr<Samples> samples;
  std::unique_ptr<Structure> structure;
  Mantel mantel;
  TAlleleDB alleleDB;
  // 1 when a project may be run.
  int isOpen = 0;
  // The settings of the run, read from the settings file before each run.
  settings runSettings;
  // 1 once a distance matrix between the haplotype definitions has been
  // computed for the project read.
  int distMatComputed = 0;

  // Working sample while a distance matrix of the haplotype list is computed.
  std::unique_ptr<PopGenetics> distPopulation;
  // Usable sites (one flag per site) of the last distance matrix between
  // the project's haplotype definitions.
  std::vector<int> distanceUsableSites;
  // The classes of the haplotype key: the one map that every count of
  // haplotypes reads (the samples, the pooled groups, the exact test, the
  // conventional F-statistics); empty without the key in this run.
  HaplotypeClassMap haplotypeClasses;
  // The global AMOVA of the last pass.
  amova_results amovaResults;
  // Processor clock at the start of the current run.
  long startClock = 0;
  // 1 once the allele vectors of the haplotype definitions are built for the
  // current data; 0 again at the start of each population pass.
  int allelesBuilt = 0;
  // 1 once the genotypes have been split into gametes.
  int gametesBuilt = 0;
  // Runs of this object, shown in the run banner.
  int runNumber = 0;
  // Set when the result document of the last run could not be written whole.
  bool resultDocumentFailed = false;
  // Set when the last run stopped because its cleaned copy of the project
  // could not be written in the result folder.
  bool cleanedCopyFailed = false;
  // Why the last run had no analysis to run once its tasks were fitted to
  // the data, or ran none to its end: the refusals, "; "-joined. Set when
  // run() returns 0 for that reason, else empty.
  std::string noAnalysisLeft;
  // Set by the scan for loci under selection once it has tested the loci or
  // written its simulated projects.
  bool selectionScanDone = false;
  // Set when the project is to be backed up by write(); nothing sets it here.
  int backUpFlag = 0;
  // Files of the current directory this run made for its own use (a
  // translation's scratch project and output); clean() deletes them.
  std::vector<std::string> scratchFiles;

private:
  // clean(), freeing the data read only when asked.
  void clean_up(bool releaseData);
  // Frees the samples, haplotype list and allele database.
  void release_data();
  // Set when the last run kept its data (keepDataAtExit).
  bool dataKept_ = false;
};
