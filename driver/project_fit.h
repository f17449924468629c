// Fitting the selected tasks to the data of a project: what the fitting may
// change in the settings.
#pragma once

class settings;

// The settings that the fitting of the tasks, and the run right after it,
// set for the data of the project. A later read of the settings file gives
// every key its file value again; these are put back after it so that the
// population pass runs only what the data allow.
struct FittedSettings {
  long TaskNumber = 0;
  long MarkovChainDememorisationStepsLD = 0;
  long MarkovChainDememorisationStepsHW = 0;
  long MarkovChainStepsLD = 0;
  long NumPermutationsFST = 0;
  int ComputeDistanceMatrixAMOVA = 0;
  int ComputeConventionalFST = 0;
  int InferHaplotypeDefinitionFromDistanceMatrix = 0;
  int PrintMinSpannNetworkPop = 0;
  int PrintMinSpannNetworkGlob = 0;
  int PrintDistanceMatrix = 0;
  int PrintPopDistMat = 0;
  int PrintHaplDistMat = 0;
  int IncludeIndividualLevel = 0;
  // The run file's value, which overrides the settings file's.
  int KeepNullDistrib = 0;
  // The EM passes, off when their counts cannot give an estimate.
  int ComputeAllHaplotypesEM = 0;
  int ComputeAllAllelesEM = 0;
  int NumBootstrapReplicatesEM = 0;
  // Counts refused as out of range, and the passes and scan they skip.
  int EMUseZipper = 0;
  int GibbsInferGamPhase = 0;
  long NumPermutationsAMOVA = 0;
  int NumSimulFuTest = 0;
  int NumBootExpDem = 0;
  int NumBootSFS = 0;
  int DetectSelectedLoci = 0;
  bool MismatchSpatialExp = false;

  static FittedSettings of(const settings& s);
  void apply_to(settings& s) const;
};

