// The summary-statistics table of a run: one flag per keyword of the
// statistics definition file (ssdefs.txt), the value slots that the analyses
// fill while a pass runs, and the header and values lines gathered pass by
// pass and written to the output file at the end of the run.
#pragma once

#include <string>
#include <vector>

#include "config/datatype.h"
#include "core/arrays.h"
#include "core/cstring.h"

class TSumStat {
public:
  using ValueList = MY_TArrayAsVector<double>;

  // The global F-statistics that an AMOVA design may store.
  enum FStatistic { FIS, FST, FCT, FSC, FIT };

  TSumStat();
  ~TSumStat() = default;
  TSumStat(const TSumStat&) = delete;
  TSumStat& operator=(const TSumStat&) = delete;

  // Keeps `name`, empties both lines, clears every flag, then selects the
  // keywords found in the file (a missing file selects nothing, silently)
  // and notes its words that are no keyword in definitionNotes.
  void readDefSSFile(const std::string& name);
  // Sets the flags of the keywords found in one line of the definition file.
  void checkForStat(const my_string& line);
  // Empties both lines and clears every flag, as readDefSSFile does first.
  void resetComputationFlags();
  // Empties every value list, makes every value undefined (NaN) and clears
  // the presence flags, so that a pass never reports what an earlier pass
  // stored, nor 0 for what it did not compute.
  void clearValueSlots();

  // The value slots (lists, values, presence flags and the running sample)
  // as they stand, to be put back once work whose analyses must not reach
  // the line is done: the simulated data sets of the selection scan.
  class KeptSlots {
    friend class TSumStat;
    std::vector<ValueList> lists_;
    std::vector<double> values_;
    std::vector<bool> present_;
    int passSample_ = 0;
  };
  KeptSlots keepValueSlots() const;
  void restoreValueSlots(const KeptSlots& kept);

  // This pass's column names, appended to headerText.
  void outputHeader(TDataType type);
  // This pass's values, appended to valuesText (updates meanNGW and sdNGW
  // for microsatellite data).
  void outputStats(TDataType type);
  // Writes the lines that the header mode asks for (0 values, 1 header and
  // values, 2 header; any other mode nothing) to outputFileName, appending or
  // replacing its bytes by appendOutput (OutputText), under the file's lock
  // so that concurrent runs writing to one file never interleave. A text
  // that cannot be written whole leaves the file as it was. False when the
  // file cannot be opened or written.
  bool writeToFile(int headerMode) const;

  // The layout of the pass that starts: its samples (or pooled groups) and
  // the loci of the project. The columns of the line follow from it and
  // from the keywords alone, never from what the data allow to compute, so
  // that lines of data sets of one layout line up under one header.
  void setLayout(int samples, int loci);
  // Columns of a row of `kind` (the list rows' own length while no layout
  // is set).
  long columnCount(int kind, long listLength) const;

  // Fillers' entry points.
  // Stores `value` at `index` of `list`; entries before it that nothing
  // stored are undefined (NaN).
  static void place(ValueList& list, long index, double value);
  // Stores the value of the adjacent loci firstLocus, firstLocus + 1 (from
  // 0) of the running sample into a per-adjacent-pair list.
  void placeAdjacent(ValueList& list, int firstLocus, double value);
  // Stores a global F-statistic and marks its column present.
  void storeFStatistic(FStatistic which, double value);
  // Replaces the contents of `list` with `values`, in order.
  static void setValues(ValueList& list, const std::vector<double>& values);

  std::string outputFileName;
  std::string ssdefsFileName;
  // What readDefSSFile found amiss (words that are no keyword), one text
  // each, for the log of the project.
  std::vector<std::string> definitionNotes;
  std::string headerText;
  std::string valuesText;
  bool appendOutput = false;
  bool summaryMode = false;
  // The header mode of the output file (see writeToFile), for the run loop
  // that writes each project's lines as the project ends.
  int headerMode = 0;
  // The passes of the project under way add their column names to
  // headerText: no earlier project of the run has given them.
  bool headerWanted = true;

  bool wantAllK = false, wantAllSdK = false, wantMeanK = false, wantSdK = false, wantTotK = false;
  bool wantAllH = false, wantAllSdH = false, wantMeanH = false, wantSdH = false, wantTotH = false;
  bool wantAllS = false, wantPrivateS = false, wantMeanS = false, wantSdS = false, wantTotS = false;
  bool wantAllTajimaD = false, wantMeanTajimaD = false, wantSdTajimaD = false;
  bool wantAllFuFs = false, wantMeanFuFs = false, wantSdFuFs = false;
  bool wantAllPi = false, wantMeanPi = false, wantSdPi = false;
  bool wantAllGW = false, wantAllSdGW = false, wantMeanGW = false, wantSdGW = false, wantTotGW = false;
  bool wantAllNGW = false, wantAllSdNGW = false, wantMeanNGW = false, wantSdNGW = false;
  bool wantAllRange = false, wantAllSdRange = false, wantMeanRange = false, wantSdRange = false,
       wantTotRange = false;

  // Set by the AMOVA designs with the value of their F-statistic.
  bool hasFis = false, hasFst = false, hasFct = false, hasFsc = false, hasFit = false;

  bool wantGlobalFstat = false;
  bool wantPairwiseFst = false, wantPairwisePi = false, wantPairwiseDmusqr = false;
  bool wantMeanAllDprime = false, wantMeanAllR2 = false;
  bool wantAllAdjDprime = false, wantAllAdjR2 = false;
  bool wantMeanAdjDprime = false, wantMeanAdjR2 = false;
  bool wantFlankDprime = false, wantFlankR2 = false;

  bool wantPopLevel = false;
  bool wantGroupLevel = false;
  // Whether a project's run has a population pass: always outside the
  // summary mode, else when POP_LEVEL asks for it.
  bool runsPopulationPass() const { return !summaryMode || wantPopLevel; }
  // True while the group pass runs: column names then carry "gr_".
  bool groupPass = false;
  // Layout of the pass (-1: none given); the sample whose analyses run.
  int passSamples = -1;
  int passLoci = 0;
  int passSample = 0;

  // Value slots: lists hold one value per sample (or pair, or locus pair) in
  // the order appended; pairwise lists hold the lower triangle by rows.
  ValueList allK{0, 10}, allSdK{0, 10};
  double meanK = 0, sdK = 0, totK = 0;
  ValueList allH{0, 10}, allSdH{0, 10};
  double meanH = 0, sdH = 0, totH = 0;
  ValueList allS{0, 10}, privateS{0, 10};
  double meanS = 0, sdS = 0, totS = 0;
  ValueList allTajimaD{0, 10};
  double meanTajimaD = 0, sdTajimaD = 0;
  ValueList allFuFs{0, 10};
  double meanFuFs = 0, sdFuFs = 0;
  ValueList allPi{0, 10};
  double meanPi = 0, sdPi = 0;
  ValueList allGW{0, 10}, allSdGW{0, 10};
  double meanGW = 0, sdGW = 0, totGW = 0;
  ValueList allNGW{0, 10}, allSdNGW{0, 10};
  double meanNGW = 0, sdNGW = 0;
  ValueList allRange{0, 10}, allSdRange{0, 10};
  double meanRange = 0, sdRange = 0, totRange = 0;
  double fis = 0, fst = 0, fct = 0, fsc = 0, fit = 0;
  ValueList pairwiseFst{0, 20}, pairwisePi{0, 20}, pairwiseDmusqr{0, 20};
  ValueList meanAllDprime{10, 10}, meanAllR2{10, 10};
  ValueList allAdjDprime{10, 10}, allAdjR2{10, 10};
  ValueList meanAdjDprime{10, 10}, meanAdjR2{10, 10};
  ValueList flankDprime{10, 10}, flankR2{10, 10};
};

// The run-wide table (defined with the other run-wide objects).
extern TSumStat SumStat;

// Number of samples behind a lower-triangle list of `pairCount` values:
// floor(sqrt(8c + 1) + 1) / 2 (1 for an empty list).
int samples_of_pair_count(long pairCount);

// Mean and standard deviation of the m defined (not NaN) values among n, as
// the summary line updates them: mean = sum/m when m >= 1; sd = sqrt(m/(m-1)
// * (sumsq/m - mean^2)) when m >= 2, 0 when the term under the root is not
// above 0. Outputs that the count does not reach are left unchanged.
void update_mean_and_sd(const double* values, long n, double& mean, double& sd);

// The text a run writes for `headerMode` (see TSumStat::writeToFile).
std::string summary_lines(int headerMode, const std::string& header, const std::string& values);
