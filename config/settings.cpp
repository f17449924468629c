/*
 * Gives the options and shared state of a run their starting values, copies them between objects
 * and derives the file names of a project. Construction goes through the reset, and a copy is a
 * reset followed by an assignment, so what the assignment leaves out still has a defined value.
 * The names come in two steps: the project path gives the result document's name, and that name
 * gives those of the null-distribution files, so the second step has to follow the first. A new
 * option needs a line in both the reset and the assignment, since neither picks up members by
 * itself.
 */
#include "config/settings.h"

#include "config/resfolder.h"
#include "config/xml.h"

// The static members are shared by every settings object. Neither the reset nor the assignment
// touches them, so the work counters and the project count carry on when an object is refilled for
// the next project.
my_string settings::input_file;
my_string settings::message;
double settings::global_work_done = 0.0;
double settings::global_work_to_do = 0.0;
int settings::num_proj_done = 0;
my_string settings::gibbs_BatchFilename("none");

// The in-class initial values are set before this body runs, so the reset finds genotypic_data and
// gametic_phase at 0 and a new object starts with 100000 linkage steps.
settings::settings() { reset_initial_values(); }

// Runs the default constructor first because many members have no in-class initial value: those
// that operator= skips, such as result_stream, would otherwise be indeterminate in the copy.
settings::settings(const settings& other) : settings() { *this = other; }

// Reads genotypic_data and gametic_phase without setting them, so the project's values must be in
// place before the call if the linkage step count is to fit the data: 1 and 0 give 1000 steps, 1
// and 1 give 100000, and 0 gives 100000 whatever the phase.
void settings::reset_initial_values() {
  // A stop asked for before the reset is forgotten here.
  stop_requested = 0;
  // Only the link is dropped: the stream is neither flushed nor closed, which stays with its
  // owner.
  result_stream = nullptr;

  HardyWeinbergTestType = 0;
  MakeHWExactTest = 0;
  MarkovChainStepsHW = 1000000;
  MarkovChainDememorisationStepsHW = 100000;
  hw_p_value = 1.0;
  PrecisionOnPValueHW = 0.0;
  // An int, unlike SignificanceLevelLD below: a fraction such as 0.05 stored here would become 0.
  SignificanceLevelHW = 2;
  TypeOfTestHW = 0;

  LinkageDisequilibriumTestType = 0;
  MakeExactTestLD = 0;
  // Genotypic data of unknown phase run a permutation test, which needs far
  // fewer steps than the exact test on known phases.
  MarkovChainStepsLD = (genotypic_data && !gametic_phase) ? 1000 : 100000;
  MarkovChainDememorisationStepsLD = 1000;
  ld_p_value = 1.0;
  PrecisionOnPValueLD = 0.0;
  SignificanceLevelLD = 0.05;
  PrintFlagHistogramLD = 0;
  InitialCondEMLD = 2;
  ComputeDvalues = 0;

  ComputeStandardDiversityIndices = 0;
  DistanceMethod = 0;
  GammaAValue = 0.0;
  ComputeTheta = 0;
  MismatchDistanceMethod = 0;
  MismatchGammaAValue = 0.0;
  NumBootExpDem = 100;
  MismatchDemogExp = false;
  MismatchSpatialExp = false;
  PrintHaplDistMat = 0;
  PrintPopDistMat = 0;

  InitialConditionsEM = 50;
  MaximumNumOfIterationsEM = 1000;
  RecessiveAllelesEM = 0;
  CompactHaplotypeDataBaseEM = 0;
  NumBootstrapReplicatesEM = 0;
  NumInitCondBootstrapEM = 10;
  infer_phase = 1;
  ComputeAllSubHaplotypesEM = 0;
  EpsilonValue = 1e-7;
  FrequencyThreshold = 1e-5;
  sample_header_flag = 1;

  // The links are cleared without deleting anything, as the objects belong to others. They have to
  // be set again before an analysis follows them.
  current_samples = nullptr;
  current_structure = nullptr;
  current_dist_mat = nullptr;
  current_haplo_db = nullptr;
  current_allele_db = nullptr;
  cleaned_copies = nullptr;

  // The names stay empty until build_sigm_histo_f_name is called again. The loop variable is a
  // reference because a copy would leave the array unchanged.
  for (my_string& name : sigma_histo_file_names) name = "";
  // The one file name here with a default that is not empty, which is why it is missing from the
  // list of names blanked further down. It carries no folder.
  ld_histogram_file = "ld_dis.xl";

  ComputeConventionalFST = 0;
  IncludeIndividualLevel = 0;
  ComputeDistanceMatrixAMOVA = 1;
  DistanceMethodAMOVA = 0;
  GammaAValueAMOVA = 0.0;
  PrintDistanceMatrix = 0;
  PrintMinSpannNetworkPop = 0;
  PrintMinSpannNetworkGlob = 0;
  TestSignificancePairewiseFST = 0;
  NumPermutationsFST = 100;
  ComputePairwiseFST = 0;
  ComputeDeltaMuSqr = 0;
  FSTSignifLevel = 0.05;
  NumPermMantel = 1000;
  PrintFstVals = 0;
  PrintConcestryCoeff = 0;
  PrintSlatkinsDist = 0;
  PrintMissIntermatchs = 0;
  UnequalPopSizeDiv = 0;
  TestSignificanceAMOVA = 0;
  NumPermutationsAMOVA = 1000;
  KeepNullDistrib = 0;
  LocByLocAMOVA = 0;
  HaplAMOVA = 0;
  PopSpecificFST = 0;
  PopSpecificFIS = 0;

  NumPermutPopDiff = 100000;
  NumDememoPopDiff = 10000;
  PrecProbPopDiff = 0.0;
  PrintHistoPopDiff = 1;
  SignLevelPopDiff = 0.05;
  DetectSelectedLoci = 0;
  UseHierarchicalIslandModel = 0;
  NumberOfDemesForFDist2 = 100;
  NumberOfGroupsForFDist2 = 10;
  NumberOfSimsForFDist2 = 20000;
  UseSimFileForFDist2 = 0;
  SimFileNameForFDist2 = "";
  // With the bound below, the interval starts as 0 to 1, the full range of a proportion.
  TargetHetLowBound = 0.0;
  TargetHetHighBound = 1.0;
  MinDafFreq = 0.0;
  IterativeProcForFDist2 = 0;
  EwensWattersonHomozygosityTest = 0;
  NumIterationsNeutralityTests = 1000;
  NumSimulFuTest = 1000;

  IsFontKnown = 0;
  NbFrontSegments = 0;
  SegmentLength = 0.0;
  NumOfGroups = 1;
  DiffusionMode = 2;
  NbFrontPerm = 0;

  ComputeAllHaplotypesEM = 0;
  ComputeAllAllelesEM = 0;
  EMEstimateInbreedingCoeff = 0;
  EMInbreedingFixedVal = 0.0;
  EMUseZipper = 0;
  EMWinSize = 1;
  EMLociRandOrder = 0;
  EMInbreedingEachLocus = 0;
  EMCheckPhenRedundancy = 0;
  EMCompGamPhaseForAllInitConds = 0;
  ComputePopSFS = 0;
  ComputeJointSFS = 0;
  ComputeMultiSFS = 0;
  NumBootSFS = 0;
  GibbsInferGamPhase = 0;
  GibbsOutputGamPhase = 0;

  GibbsBurnIn = 100000;
  GibbsSamplingInterval = 500;
  GibbsNumSamples = 2000;
  GibbsAlphaInitValue = 0.01;
  GibbsEpsilonValue = 0.01;
  GibbsGamma = 0.0;
  GibbsHetSiteInfluenceZone = 5;
  GibbsPercentageOfRecSteps = 0.0;

  // The list holds addresses so that the loop clears the members themselves. A name member left
  // out of it would keep the previous project's value through a reset.
  for (my_string* name : {&result_dir, &result_file_name, &backup_file_name, &project_dir, &settings_file_name,
                          &program_dir, &result_link_name, &tree_page_name, &tree_script_name, &main_page_name,
                          &style_sheet_name, &menu_script_name, &run_stamp, &graphics_dir})
    *name = "";

  TaskNumber = 0;
  allele_db = nullptr;
  DeletionWeight = 1.0;
  TransitionWeight = 1.0;
  TranversionWeight = 1.0;
  AllowedLevelOfMissingData = 0.05;
  GameticPhaseIsKnown = 0;
  append_results = 1;
  XMLOutput = 1;
  velcore64 = 1;
  ComputeSumStatsWithinGroups = 0;
  InferHaplotypeDefinitionFromDistanceMatrix = 0;
  EliminateRedondHaplodefs = 0;

  // Since operator= does not copy this flag, a copy constructed while the scan is running gets its
  // false from here.
  simulation_mode = false;
}

// Copies member by member. The links are copied as pointers, so both objects then refer to the
// same data, which must outlive the use of either.
settings& settings::operator=(const settings& o) {
  if (this == &o) return *this;
  genotypic_data = o.genotypic_data;
  gametic_phase = o.gametic_phase;

  HardyWeinbergTestType = o.HardyWeinbergTestType;
  MakeHWExactTest = o.MakeHWExactTest;
  MarkovChainStepsHW = o.MarkovChainStepsHW;
  MarkovChainDememorisationStepsHW = o.MarkovChainDememorisationStepsHW;
  // A result rather than an option, yet copied as well: the target loses its own last estimate.
  // The same holds for ld_p_value.
  hw_p_value = o.hw_p_value;
  PrecisionOnPValueHW = o.PrecisionOnPValueHW;
  SignificanceLevelHW = o.SignificanceLevelHW;
  TypeOfTestHW = o.TypeOfTestHW;

  LinkageDisequilibriumTestType = o.LinkageDisequilibriumTestType;
  MakeExactTestLD = o.MakeExactTestLD;
  // Takes the stored number and does not derive it again from the data type, so a step count read
  // from a settings file survives the copy.
  MarkovChainStepsLD = o.MarkovChainStepsLD;
  MarkovChainDememorisationStepsLD = o.MarkovChainDememorisationStepsLD;
  ld_p_value = o.ld_p_value;
  PrecisionOnPValueLD = o.PrecisionOnPValueLD;
  SignificanceLevelLD = o.SignificanceLevelLD;
  PrintFlagHistogramLD = o.PrintFlagHistogramLD;
  InitialCondEMLD = o.InitialCondEMLD;
  ComputeDvalues = o.ComputeDvalues;

  ComputeStandardDiversityIndices = o.ComputeStandardDiversityIndices;
  DistanceMethod = o.DistanceMethod;
  GammaAValue = o.GammaAValue;
  ComputeTheta = o.ComputeTheta;
  // This member, the next one, MismatchSpatialExpNumParams and EMNumZipRandOrders are not set by
  // the reset. Without their lines here a new copy would hold the in-class false or 0 instead of
  // the source's value.
  ComputeAllAlleleFreqs = o.ComputeAllAlleleFreqs;
  ComputeMissDataFreq = o.ComputeMissDataFreq;
  MismatchDistanceMethod = o.MismatchDistanceMethod;
  MismatchGammaAValue = o.MismatchGammaAValue;
  NumBootExpDem = o.NumBootExpDem;
  MismatchDemogExp = o.MismatchDemogExp;
  MismatchSpatialExp = o.MismatchSpatialExp;
  MismatchSpatialExpNumParams = o.MismatchSpatialExpNumParams;
  PrintHaplDistMat = o.PrintHaplDistMat;
  PrintPopDistMat = o.PrintPopDistMat;

  InitialConditionsEM = o.InitialConditionsEM;
  MaximumNumOfIterationsEM = o.MaximumNumOfIterationsEM;
  RecessiveAllelesEM = o.RecessiveAllelesEM;
  CompactHaplotypeDataBaseEM = o.CompactHaplotypeDataBaseEM;
  NumBootstrapReplicatesEM = o.NumBootstrapReplicatesEM;
  NumInitCondBootstrapEM = o.NumInitCondBootstrapEM;
  infer_phase = o.infer_phase;
  ComputeAllSubHaplotypesEM = o.ComputeAllSubHaplotypesEM;
  EpsilonValue = o.EpsilonValue;
  FrequencyThreshold = o.FrequencyThreshold;
  sample_header_flag = o.sample_header_flag;

  current_samples = o.current_samples;
  current_structure = o.current_structure;
  current_dist_mat = o.current_dist_mat;
  current_haplo_db = o.current_haplo_db;
  current_allele_db = o.current_allele_db;
  cleaned_copies = o.cleaned_copies;

  // After this both objects name the same files, so output written through either goes to the same
  // places.
  sigma_histo_file_names = o.sigma_histo_file_names;
  ld_histogram_file = o.ld_histogram_file;

  ComputeConventionalFST = o.ComputeConventionalFST;
  IncludeIndividualLevel = o.IncludeIndividualLevel;
  ComputeDistanceMatrixAMOVA = o.ComputeDistanceMatrixAMOVA;
  DistanceMethodAMOVA = o.DistanceMethodAMOVA;
  GammaAValueAMOVA = o.GammaAValueAMOVA;
  PrintDistanceMatrix = o.PrintDistanceMatrix;
  PrintMinSpannNetworkPop = o.PrintMinSpannNetworkPop;
  PrintMinSpannNetworkGlob = o.PrintMinSpannNetworkGlob;
  TestSignificancePairewiseFST = o.TestSignificancePairewiseFST;
  NumPermutationsFST = o.NumPermutationsFST;
  ComputePairwiseFST = o.ComputePairwiseFST;
  ComputeDeltaMuSqr = o.ComputeDeltaMuSqr;
  FSTSignifLevel = o.FSTSignifLevel;
  NumPermMantel = o.NumPermMantel;
  PrintFstVals = o.PrintFstVals;
  PrintConcestryCoeff = o.PrintConcestryCoeff;
  PrintSlatkinsDist = o.PrintSlatkinsDist;
  PrintMissIntermatchs = o.PrintMissIntermatchs;
  UnequalPopSizeDiv = o.UnequalPopSizeDiv;
  TestSignificanceAMOVA = o.TestSignificanceAMOVA;
  NumPermutationsAMOVA = o.NumPermutationsAMOVA;
  KeepNullDistrib = o.KeepNullDistrib;
  LocByLocAMOVA = o.LocByLocAMOVA;
  HaplAMOVA = o.HaplAMOVA;
  PopSpecificFST = o.PopSpecificFST;
  PopSpecificFIS = o.PopSpecificFIS;

  NumPermutPopDiff = o.NumPermutPopDiff;
  NumDememoPopDiff = o.NumDememoPopDiff;
  PrecProbPopDiff = o.PrecProbPopDiff;
  PrintHistoPopDiff = o.PrintHistoPopDiff;
  SignLevelPopDiff = o.SignLevelPopDiff;
  DetectSelectedLoci = o.DetectSelectedLoci;
  UseHierarchicalIslandModel = o.UseHierarchicalIslandModel;
  NumberOfDemesForFDist2 = o.NumberOfDemesForFDist2;
  NumberOfGroupsForFDist2 = o.NumberOfGroupsForFDist2;
  NumberOfSimsForFDist2 = o.NumberOfSimsForFDist2;
  UseSimFileForFDist2 = o.UseSimFileForFDist2;
  SimFileNameForFDist2 = o.SimFileNameForFDist2;
  TargetHetLowBound = o.TargetHetLowBound;
  TargetHetHighBound = o.TargetHetHighBound;
  MinDafFreq = o.MinDafFreq;
  IterativeProcForFDist2 = o.IterativeProcForFDist2;
  EwensWattersonHomozygosityTest = o.EwensWattersonHomozygosityTest;
  NumIterationsNeutralityTests = o.NumIterationsNeutralityTests;
  NumSimulFuTest = o.NumSimulFuTest;

  IsFontKnown = o.IsFontKnown;
  NbFrontSegments = o.NbFrontSegments;
  SegmentLength = o.SegmentLength;
  NumOfGroups = o.NumOfGroups;
  DiffusionMode = o.DiffusionMode;
  NbFrontPerm = o.NbFrontPerm;

  ComputeAllHaplotypesEM = o.ComputeAllHaplotypesEM;
  ComputeAllAllelesEM = o.ComputeAllAllelesEM;
  EMEstimateInbreedingCoeff = o.EMEstimateInbreedingCoeff;
  EMInbreedingFixedVal = o.EMInbreedingFixedVal;
  EMUseZipper = o.EMUseZipper;
  EMWinSize = o.EMWinSize;
  EMLociRandOrder = o.EMLociRandOrder;
  EMInbreedingEachLocus = o.EMInbreedingEachLocus;
  EMCheckPhenRedundancy = o.EMCheckPhenRedundancy;
  EMCompGamPhaseForAllInitConds = o.EMCompGamPhaseForAllInitConds;
  EMNumZipRandOrders = o.EMNumZipRandOrders;
  ComputePopSFS = o.ComputePopSFS;
  ComputeJointSFS = o.ComputeJointSFS;
  ComputeMultiSFS = o.ComputeMultiSFS;
  NumBootSFS = o.NumBootSFS;
  GibbsInferGamPhase = o.GibbsInferGamPhase;
  GibbsOutputGamPhase = o.GibbsOutputGamPhase;

  GibbsBurnIn = o.GibbsBurnIn;
  GibbsSamplingInterval = o.GibbsSamplingInterval;
  GibbsNumSamples = o.GibbsNumSamples;
  GibbsAlphaInitValue = o.GibbsAlphaInitValue;
  GibbsEpsilonValue = o.GibbsEpsilonValue;
  GibbsGamma = o.GibbsGamma;
  GibbsHetSiteInfluenceZone = o.GibbsHetSiteInfluenceZone;
  GibbsPercentageOfRecSteps = o.GibbsPercentageOfRecSteps;

  // The names are taken as they stand, not derived again. A newly constructed copy has an empty
  // graphics_dir until buildFilenamesFromCurrentProjectName is called on it.
  result_dir = o.result_dir;
  result_file_name = o.result_file_name;
  backup_file_name = o.backup_file_name;
  project_dir = o.project_dir;
  settings_file_name = o.settings_file_name;
  program_dir = o.program_dir;
  result_link_name = o.result_link_name;
  tree_page_name = o.tree_page_name;
  tree_script_name = o.tree_script_name;
  main_page_name = o.main_page_name;
  style_sheet_name = o.style_sheet_name;
  menu_script_name = o.menu_script_name;
  run_stamp = o.run_stamp;

  TaskNumber = o.TaskNumber;
  // Shared like the links above: the copy points to the same allele database and does not
  // duplicate it.
  allele_db = o.allele_db;
  DeletionWeight = o.DeletionWeight;
  TransitionWeight = o.TransitionWeight;
  TranversionWeight = o.TranversionWeight;
  AllowedLevelOfMissingData = o.AllowedLevelOfMissingData;
  GameticPhaseIsKnown = o.GameticPhaseIsKnown;
  append_results = o.append_results;
  XMLOutput = o.XMLOutput;
  velcore64 = o.velcore64;
  ComputeSumStatsWithinGroups = o.ComputeSumStatsWithinGroups;
  InferHaplotypeDefinitionFromDistanceMatrix = o.InferHaplotypeDefinitionFromDistanceMatrix;
  EliminateRedondHaplodefs = o.EliminateRedondHaplodefs;
  return *this;
}

// Works on text alone and creates no folder or file. For "data/run1.vlp" with XML output,
// project_dir is "data/", result_dir "data/run1.res/" and result_file_name
// "data/run1.res/run1.xml". Names not assigned here, such as backup_file_name, style_sheet_name
// and run_stamp, keep their values.
void settings::buildFilenamesFromCurrentProjectName(const my_string& path) {
  // extract_path and rm_path change the string they are called on, so the folder and the file name
  // are each cut from a copy of their own.
  my_string folder = path;
  folder.extract_path();
  my_string file = path;
  file.rm_path();
  const my_string base = project_base_name(path);

  project_dir = folder;
  // Uses the same function as create_log_dir, so the names below fall in the folder that it makes.
  result_dir = project_result_folder(path);
  // Needs result_dir from the line above. The file keeps its full name, as in
  // "data/run1.res/run1.vlp". This static changes for all settings objects, and it must not be
  // passed back in as the project path: the result folder would then nest as
  // "data/run1.res/run1.res/".
  input_file = result_dir + file;
  const my_string stem = result_dir + base;
  // The extension follows xmlOutput, not the member XMLOutput, so xmlOutput must have its final
  // value before this call. A later change would leave the old extension in both this name and
  // result_link_name.
  result_file_name = stem + (xmlOutput ? ".xml" : ".htm");
  result_link_name = result_file_name;
  tree_page_name = stem + "_tree.htm";
  tree_script_name = stem + ".js";
  main_page_name = stem + "_main.htm";
  graphics_dir = result_dir + "Graphics/";
}

// Call it after result_file_name is set, and again whenever that name changes.
// "data/run1.res/run1.xml" gives "data/run1.res/run1.va" to "data/run1.res/run1.vd".
void settings::build_sigm_histo_f_name() {
  static constexpr const char* extensions[4] = {".va", ".vb", ".vc", ".vd"};
  my_string stem = result_file_name;
  // The last dot is the one wanted: the folder part has a dot of its own in ".res/", and cutting
  // there would lose the file name. Without a cut the names would end in ".xml.va".
  const int dot = stem.find_last_of('.');
  if (dot < stem.len()) stem.truncate(dot);
  for (int i = 0; i < 4; ++i) sigma_histo_file_names[static_cast<std::size_t>(i)] = stem + extensions[i];
}
