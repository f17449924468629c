// The options of a run: one member per key of the settings file (vel_run.vls),
// among them the analysis bit mask TaskNumber, and the state that the
// analyses of a project share (stop flag, result stream, result-file names,
// links to the data under analysis). One object lives in the run-wide
// project; it is refilled from the settings file for every project.
#pragma once

#include <array>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/cstring.h"
#include "core/plainfile.h"

class Samples;
class Structure;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class TriMat;
class cleaner;

class settings {
public:
  // Analysis bits of TaskNumber.
  enum : long {
    TASK_STANDARD_INDICES = 0x1,
    TASK_MOLECULAR_DIVERSITY = 0x2,
    TASK_MISMATCH = 0x4,
    TASK_HAPLOTYPE_FREQUENCIES = 0x8,
    TASK_LINKAGE = 0x10,
    TASK_HARDY_WEINBERG = 0x20,
    TASK_TAJIMA = 0x40,
    TASK_EWENS_WATTERSON = 0x80,
    TASK_CHAKRABORTY = 0x100,
    TASK_AMOVA = 0x200,
    TASK_PAIRWISE_FST = 0x400,
    TASK_DISTANCE_MATRIX = 0x800,
    TASK_PREPARE_AMOVA_PERMUTATIONS = 0x1000,
    TASK_EXACT_DIFFERENTIATION = 0x2000,
    TASK_FU_FS = 0x4000,
    TASK_ASSIGNMENT = 0x8000,
    TASK_MANTEL = 0x10000,
    // Combinations the drivers test as one.
    TASKS_WITHIN_SAMPLE = 0x41FF,
    TASKS_AMOVA_OR_FST = 0x600,
    TASKS_FST_OR_MANTEL = 0x10400,
    TASKS_AMOVA_FST_OR_MANTEL = 0x10600,
    TASKS_GENETIC_STRUCTURE = 0x12600,
    // Every bit that selects an analysis: all but the two set internally.
    TASKS_ANALYSES = 0x1E7FF,
  };

  // Capacity of a file name read from the settings file (its column limit).
  static constexpr int MAX_FILE_NAME = 400;

  settings();
  // A copy takes what operator= copies; the rest starts at its initial value.
  settings(const settings& other);
  ~settings() = default;

  // Copies the keys, the project values, the working values, flags and names
  // (all but graphics_dir) and the links. Not copied: the stop flag, the
  // result stream, graphics_dir, simulation_mode and the phase output, which
  // stays with the object that opened it.
  settings& operator=(const settings& other);

  // Every member with an initial value gets it back (see the member list).
  // Leaves genotypic_data, gametic_phase, the phase output, the four
  // always-read members without an initial value, and the statics.
  void reset_initial_values();

  // Derives the project folder, the result folder, the cleaned-copy path and
  // the result-document and navigation names from a project path.
  void buildFilenamesFromCurrentProjectName(const my_string& path);

  // Names the files of the null distributions of the variance components a..d:
  // result_file_name cut at its last '.', then ".va" .. ".vd".
  void build_sigm_histo_f_name();

  // Fills the key members from a settings file (vel_run.vls). Keys 1-107 of
  // the key list become 0 / false / empty when absent; the last twenty keep
  // their values. A value that is not a plain number of the key's kind is
  // refused (the key keeps its value; a refused TaskNumber selects nothing),
  // and lines that set no key, set a key again, lend a comment's value or
  // stand past the lines read are warned of, each in the log with a
  // numbered warning. A folder or other non-regular file reads as missing.
  void read_settings(const my_string& fileName);
  // read_settings(settings_file_name) from the lines kept when this object
  // last read that file, without warning again of what the reading warned
  // of; the file is read again only when none were kept.
  void reapply_settings_file();
  // Why the settings last read select no analysis (neither an analysis bit
  // of TaskNumber nor DetectSelectedLoci: TaskNumber 0, missing, refused or
  // of internal bits alone; an empty file, one that is no plain text, ...),
  // or empty.
  const std::string& no_analysis_reason() const { return noAnalysisReason_; }

  // Writes a complete, commented settings file that reads back to the same keys.
  void print_settings(const my_string& fileName) const;

  // Settings in words (settings_print.cpp).
  // The summary "Settings used for Calculations" of the result document.
  // With `fitted`, the settings once the tasks are fitted to the data: a
  // permutation test asked for here that they do not run shows no count.
  void print_pretty_settings(std::ostream& out, const settings* fitted = nullptr) const;
  // Name of distance `code` for the run's data type and a line end; nothing
  // when it has no name.
  void print_distance_method(std::ostream& out, int code) const;
  // Table of significant linkage disequilibrium into the result stream; mode
  // PrintFlagHistogramLD, level SignificanceLevelLD. Returns 1.
  int print_diseq_table(TriMat& pValues, int numLoci, int* loci);
  // Progress hook of long computations: composes the progress line (nothing
  // is shown by this program).
  static void print_message();
  // `text` and a line end to the log stream.
  static void print_info(const char* text);

  // Members in the order of the settings layout; their initial values are set
  // by reset_initial_values().

  // 1. Stop flag: non-zero makes every long computation return at once.
  int stop_requested;
  // 2. The open result document (not owned).
  std::ostream* result_stream;
  // 3. The project's GenotypicData and GameticPhase.
  int genotypic_data = 0;
  int gametic_phase = 0;

  // 4. Hardy-Weinberg test.
  int HardyWeinbergTestType;
  int MakeHWExactTest;
  long MarkovChainStepsHW;
  long MarkovChainDememorisationStepsHW;
  double hw_p_value;  // last p-value estimate of the test
  double PrecisionOnPValueHW;
  int SignificanceLevelHW;
  int TypeOfTestHW;

  // 5. Linkage tests.
  int LinkageDisequilibriumTestType;
  int MakeExactTestLD;
  long MarkovChainStepsLD;
  long MarkovChainDememorisationStepsLD;
  double ld_p_value;  // last p-value estimate of a linkage test
  double PrecisionOnPValueLD;
  double SignificanceLevelLD;
  int PrintFlagHistogramLD;
  int InitialCondEMLD;
  int ComputeDvalues;

  // 6. Diversity, distances and mismatch.
  int ComputeStandardDiversityIndices;
  int DistanceMethod;
  double GammaAValue;
  int ComputeTheta;
  bool ComputeAllAlleleFreqs = false;
  bool ComputeMissDataFreq = false;
  int MismatchDistanceMethod;
  double MismatchGammaAValue;
  int NumBootExpDem;
  bool MismatchDemogExp;
  bool MismatchSpatialExp;
  int MismatchSpatialExpNumParams = 0;
  int PrintHaplDistMat;
  int PrintPopDistMat;

  // 7. EM estimation of haplotype frequencies.
  int InitialConditionsEM;
  int MaximumNumOfIterationsEM;
  int RecessiveAllelesEM;
  int CompactHaplotypeDataBaseEM;
  int NumBootstrapReplicatesEM;
  int NumInitCondBootstrapEM;
  // 1 when ComputeAllAllelesEM, ComputeAllHaplotypesEM or GibbsInferGamPhase is set.
  int infer_phase;
  int ComputeAllSubHaplotypesEM;
  double EpsilonValue;
  double FrequencyThreshold;
  // Non-zero: the per-sample drivers write the sample's anchor and banner.
  int sample_header_flag;

  // 8. The data under analysis (not owned).
  Samples* current_samples;
  Structure* current_structure;
  DistMat* current_dist_mat;
  Haplo_DB* current_haplo_db;
  TAlleleDB* current_allele_db;

  // 9. Null-distribution files of the variance components a, b, c and d.
  std::array<my_string, 4> sigma_histo_file_names;
  // 10. Histogram file of the linkage report.
  my_string ld_histogram_file;

  // 11. AMOVA and distances between samples.
  int ComputeConventionalFST;
  int IncludeIndividualLevel;
  int ComputeDistanceMatrixAMOVA;
  int DistanceMethodAMOVA;
  double GammaAValueAMOVA;
  int PrintDistanceMatrix;
  int PrintMinSpannNetworkPop;
  int PrintMinSpannNetworkGlob;
  int TestSignificancePairewiseFST;
  long NumPermutationsFST;
  int ComputePairwiseFST;
  int ComputeDeltaMuSqr;
  double FSTSignifLevel;
  long NumPermMantel;
  int PrintFstVals;
  int PrintConcestryCoeff;
  int PrintSlatkinsDist;
  int PrintMissIntermatchs;
  int UnequalPopSizeDiv;
  int TestSignificanceAMOVA;
  long NumPermutationsAMOVA;
  int KeepNullDistrib;
  int LocByLocAMOVA;
  int HaplAMOVA;
  int PopSpecificFST;
  int PopSpecificFIS;

  // 12. Exact test of differentiation and the outlier-locus scan.
  long NumPermutPopDiff;
  long NumDememoPopDiff;
  double PrecProbPopDiff;
  int PrintHistoPopDiff;
  double SignLevelPopDiff;
  int DetectSelectedLoci;
  int UseHierarchicalIslandModel;
  int NumberOfDemesForFDist2;
  int NumberOfGroupsForFDist2;
  int NumberOfSimsForFDist2;
  int UseSimFileForFDist2;
  my_string SimFileNameForFDist2;
  double TargetHetLowBound;
  double TargetHetHighBound;
  double MinDafFreq;
  int IterativeProcForFDist2;
  int EwensWattersonHomozygosityTest;
  int NumIterationsNeutralityTests;
  int NumSimulFuTest;

  // 13. Kept for old settings files; not consulted.
  int IsFontKnown;
  int NbFrontSegments;
  double SegmentLength;
  int NumOfGroups;
  int DiffusionMode;
  int NbFrontPerm;

  // 14. EM variants, site-frequency spectra, Gibbs sampler switches.
  int ComputeAllHaplotypesEM;  // also the key EMEstimHaplFreqs
  int ComputeAllAllelesEM;
  int EMEstimateInbreedingCoeff;
  double EMInbreedingFixedVal;
  int EMUseZipper;
  int EMWinSize;
  int EMLociRandOrder;
  int EMInbreedingEachLocus;
  int EMCheckPhenRedundancy;
  int EMCompGamPhaseForAllInitConds;
  int EMNumZipRandOrders = 0;
  int ComputePopSFS;
  int ComputeJointSFS;
  int ComputeMultiSFS;
  int NumBootSFS;
  int GibbsInferGamPhase;
  int GibbsOutputGamPhase;

  // 15. Phase output of the Gibbs sampler: one project file per phase set,
  // entry 0 the modal phases. Owned here and never shared with a copy.
  std::vector<PlainOFStream> phase_streams;
  std::vector<my_string> phase_file_names;

  // 16. Gibbs sampler.
  int GibbsBurnIn;
  int GibbsSamplingInterval;
  int GibbsNumSamples;
  double GibbsAlphaInitValue;
  double GibbsEpsilonValue;
  double GibbsGamma;
  int GibbsHetSiteInfluenceZone;
  double GibbsPercentageOfRecSteps;

  // 17. File names of the run.
  my_string result_dir;         // result folder, ending in '/'
  my_string result_file_name;   // result document (.xml or .htm)
  my_string backup_file_name;   // project path without extension + ".bac"
  my_string project_dir;        // folder of the project file
  // The cleaned copies of the data files that the project names with
  // EXTERN, which the readers open in place of the files themselves (not
  // owned; null: the files are read as they stand).
  const cleaner* cleaned_copies;
  my_string settings_file_name; // settings file of the run
  my_string program_dir;        // program folder, with '/' separators
  my_string result_link_name;   // result document name before the navigation names
  my_string tree_page_name;     // <stem>_tree.htm
  my_string tree_script_name;   // <stem>.js
  my_string main_page_name;     // <stem>_main.htm
  my_string style_sheet_name;   // the result folder + "ftie4style.css"
  my_string menu_script_name;   // the result folder + "ftiens4.js"
  my_string run_stamp;          // start time of the run without blanks
  my_string graphics_dir;       // result folder + "Graphics/"

  // 18. Task mask, project allele database, general keys.
  long TaskNumber;
  TAlleleDB* allele_db;  // not owned
  double DeletionWeight;
  double TransitionWeight;
  double TranversionWeight;
  double AllowedLevelOfMissingData;
  int GameticPhaseIsKnown;
  // 1: append to result files that exist, 0: start them afresh.
  int append_results;
  int XMLOutput;
  int velcore64;
  int ComputeSumStatsWithinGroups;
  int InferHaplotypeDefinitionFromDistanceMatrix;
  int EliminateRedondHaplodefs;

  // 19. True while the outlier-locus scan analyses its simulated data sets.
  bool simulation_mode;

  // Run-wide state.
  static my_string input_file;        // path of the project being run
  static my_string message;           // text of the current task
  static double global_work_done;     // work done so far
  static double global_work_to_do;    // work expected in total
  static int num_proj_done;           // projects finished in this run
  static my_string gibbs_BatchFilename;  // list of the phase-output projects

private:
  // The lines of the settings file this object last read, and its name.
  std::string keptFile_;
  std::vector<std::string> keptLines_;
  std::string noAnalysisReason_;
  // Stores every key from `lines`; with `notes` the refused values are
  // described there, with `from` the line that supplied each key (-1: none).
  void apply_settings_lines(const std::vector<std::string>& lines, std::vector<std::string>* notes,
                            std::vector<int>* from);
};

// Settings-file access: looks `key` up in the first 2000 lines of `fileName`
// (substring match; the first line whose '=' stands before column size-1 and
// has text after it wins) and copies the value, cut before column `size`,
// into `buffer`. Returns 1 when found, else 0 with `buffer` empty. `section`
// and `defaultValue` are accepted for compatibility and ignored.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, my_string& buffer,
                            const int& size, const char* fileName);
// Sections are not honoured; returns 1.
int GetPrivateProfileSection(const char* section, my_string& buffer, const int& size, const char* fileName);
// Writes "key=value" and a line end, then flushes; a null key or value sets
// the stream's bad state instead. Returns 0.
int aWritePrivateProfileString(const char* key, const char* value, std::ostream& out);
