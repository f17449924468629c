// Fitting the selected tasks to the data: the shared preparation of the
// data, the tasks and settings that the data allow, and the haplotype
// definitions that are identical in content.
#include "driver/project_fit.h"

#include <cstddef>
#include <initializer_list>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "config/errors.h"
#include "config/escape.h"
#include "config/html_out.h"
#include "config/refusal.h"
#include "config/settings.h"
#include "core/public.h"
#include "driver/project.h"
#include "population/haplclasses.h"
#include "stats/exact_chain.h"
#include "stats/nucdist.h"

namespace {

constexpr const char* kFit = "Project::make_run_possible()";

std::ostream& log() { return log_stream(); }

// A building step between its two log lines.
template <class Step>
void building_step(const char* text, Step&& step) {
  log() << text;
  const long start = get_sys_clock();
  step();
  log() << "\n\t\tdone in " << elapsed_ms(start) << " ms\n";
}

bool has(const settings& s, long bits) { return (s.TaskNumber & bits) != 0; }
void drop(settings& s, long bits) { s.TaskNumber &= ~bits; }

// Logs why a setting makes an analysis meaningless and which analysis is
// skipped, with a numbered warning, so that a missing section is explained.
template <class Value>
void refuse_setting(const char* key, const Value& value, std::string_view why, Skipped skipped) {
  ::refuse_setting(kFit, 211, key, value, why, skipped);
}

bool is_probability(double level) { return level > 0.0 && level < 1.0; }

// An analysis skipped for its data, whose own log line says so: recorded
// with the refusals, for a run left with no analysis to run.
void note_skipped(std::string_view why, Skipped skipped) { record_refusal(skipped_text(why, skipped)); }

constexpr const char* kNegative = "cannot be negative";

// A count that an asked test needs and that is below 0: refused, and the
// test runs none (the rest of the analysis goes on).
template <class Count>
void refuse_negative_count(bool asked, const char* key, Count& count, Skipped skipped) {
  if (!asked || count >= 0) return;
  refuse_setting(key, count, kNegative, skipped);
  count = 0;
}

template <class Value>
std::string text_of(const Value& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

struct Task {
  long bit;
  Skipped name;
};

// The within-sample tasks that count the usable sites of the samples.
constexpr Task kSiteTasks[] = {
    {settings::TASK_STANDARD_INDICES, several("the standard diversity indices")},
    {settings::TASK_MOLECULAR_DIVERSITY, "the molecular diversity"},
    {settings::TASK_MISMATCH, "the mismatch distribution"},
    {settings::TASK_LINKAGE, "the linkage disequilibrium test"},
    {settings::TASK_TAJIMA, "Tajima's test"},
    {settings::TASK_FU_FS, "Fu's Fs test"},
};
constexpr long kStructureTasks = settings::TASK_AMOVA | settings::TASK_PAIRWISE_FST | settings::TASK_MANTEL;

// Refuses `keys` once for each selected task of the list but `kept`, and
// drops it.
template <class Tasks>
void refuse_tasks(settings& s, const Tasks& tasks, const char* keys, const std::string& value, const char* why,
                  long kept = 0) {
  for (const Task& t : tasks)
    if (has(s, t.bit & ~kept)) {
      refuse_setting(keys, value, why, t.name);
      drop(s, t.bit);
    }
}

// A setting checked for an analysis: its key, its value as logged, whether
// it is refused and why.
struct Check {
  const char* key;
  std::string value;
  bool refused;
  std::string why;
};

// Refuses the first refused setting of `checks` for `skipped`; true when
// one was.
bool refuse_first(std::initializer_list<Check> checks, Skipped skipped) {
  for (const Check& c : checks)
    if (c.refused) {
      refuse_setting(c.key, c.value, c.why, skipped);
      return true;
    }
  return false;
}

bool within(double value, double lo, double hi) { return value >= lo && value <= hi; }

std::string megabytes(long long bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// Whether `bytes` can be allocated now: asked for and given back at once.
bool can_be_had(long long bytes) {
  void* probe = ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
  // Seen from outside, so that the request is made.
  static void* volatile seen = nullptr;
  seen = probe;
  ::operator delete(probe);
  return seen != nullptr;
}

// The values that a count asks a test to keep (its null distributions, its
// bootstrap replicates), against the memory they may take and the memory
// there is: refused here, before the settings summary names the count.
bool refuse_null_stores(const char* key, long count, long long bytes, const char* skipped,
                        const char* kept = "null distributions") {
  std::string why = std::string("its ") + kept + " would take " + megabytes(bytes);
  if (bytes > amova_procedure::kMaxNullStoreBytes)
    why += ", more than the " + megabytes(amova_procedure::kMaxNullStoreBytes) + " they may take";
  else if (!can_be_had(bytes))
    why += ", which cannot be had";
  else
    return false;
  refuse_setting(key, count, why, skipped);
  return true;
}

// A permutation count below 0 or beyond what the null distributions can
// hold: refused, and the test runs none.
bool refuse_permutation_count(const char* key, long& count, const char* skipped) {
  if (count >= 0 && count <= amova_procedure::kMaxPermutationRequest) return false;
  refuse_setting(key, count, count < 0 ? std::string(kNegative) : amova_procedure::permutations_beyond_limit(),
                 skipped);
  count = 0;
  return true;
}

// A distance method key with its gamma shape, and the tasks its distances
// serve.
struct DistanceKeys {
  const char* methodKey;
  int method;
  const char* gammaKey;
  double gamma;
  bool microsat;  // the code is consulted for microsatellites too
  bool selected;
  long tasks;
  Skipped skipped;
};

// A code names a distance where the data type has a list of them.
bool known_code(TDataType type, int method, bool microsat) {
  if (type == DNA || type == RFLP || (microsat && type == MICROSAT))
    return amova_distance_method_name(type, method, false) != nullptr;
  return true;
}

void refuse_distance_keys(settings& s, TDataType type, const DistanceKeys& k) {
  if (!k.selected) return;
  if (!known_code(type, k.method, k.microsat)) {
    refuse_setting(k.methodKey, k.method, "not a distance method of these data", k.skipped);
    drop(s, k.tasks);
  } else if (type == DNA && takes_gamma(k.method) && k.gamma < 0.0) {
    refuse_setting(k.gammaKey, k.gamma, "a gamma shape cannot be negative", k.skipped);
    drop(s, k.tasks);
  }
}

// Settings that a selected analysis depends on and that would make it print
// meaningless values: a missing key reads as 0, so each is checked here and
// the analysis skipped rather than run.
void refuse_meaningless_settings(settings& s, TDataType type, bool unphased, int loci) {
  const bool structureDistances = s.ComputeDistanceMatrixAMOVA && !s.ComputeConventionalFST;
  // Each difference between sequences counts by the weight of its kind,
  // and a kind whose weight is not above 0 leaves S, pi and the distances:
  // a weight below 0 means nothing and would take its kind out silently.
  const bool sequences = type == DNA || type == RFLP;
  const char* negativeWeight = "a weight cannot be negative";
  const Check weights[] = {
      {"TransitionWeight", text_of(s.TransitionWeight), type == DNA && s.TransitionWeight < 0.0, negativeWeight},
      {"TranversionWeight", text_of(s.TranversionWeight), type == DNA && s.TranversionWeight < 0.0, negativeWeight},
      {"DeletionWeight", text_of(s.DeletionWeight), sequences && s.DeletionWeight < 0.0, negativeWeight},
  };
  for (const Check& w : weights) {
    if (!w.refused) continue;
    refuse_tasks(s, kSiteTasks, w.key, w.value, w.why.c_str());
    if (structureDistances && has(s, kStructureTasks)) {
      refuse_setting(w.key, w.value, w.why, several("the AMOVA, pairwise FST and Mantel test on computed distances"));
      drop(s, kStructureTasks);
    }
  }
  // Without a substitution weight above 0, S, pi and the distances are 0.
  if (type == DNA && !(s.TransitionWeight > 0.0) && !(s.TranversionWeight > 0.0)) {
    const std::string weights = std::to_string(s.TransitionWeight) + " and " + std::to_string(s.TranversionWeight);
    const char* keys = "TransitionWeight and TranversionWeight";
    const char* why = "no substitution weight above 0";
    refuse_tasks(s, kSiteTasks, keys, weights, why);
    if (structureDistances && has(s, kStructureTasks)) {
      refuse_setting(keys, weights, why, several("the AMOVA, pairwise FST and Mantel test on DNA distances"));
      drop(s, kStructureTasks);
    }
  }
  // A level is a fraction of the gene copies. Below 0 no site or locus is
  // usable: S, pi and FST would all be 0; above 1 it is no fraction (5 meant
  // as 5 % would let every site in).
  if (!within(s.AllowedLevelOfMissingData, 0.0, 1.0)) {
    const std::string level = text_of(s.AllowedLevelOfMissingData);
    const char* key = "AllowedLevelOfMissingData";
    const char* why = s.AllowedLevelOfMissingData < 0.0 ? "no site or locus can be used with a level below 0"
                                                         : "a level is a fraction of the gene copies, at most 1";
    // The linkage test of unphased genotypes works on the genotypes.
    refuse_tasks(s, kSiteTasks, key, level, why, unphased ? long{settings::TASK_LINKAGE} : 0L);
    if (has(s, kStructureTasks)) {
      refuse_setting(key, level, why, several("the AMOVA, pairwise FST and Mantel test"));
      drop(s, kStructureTasks);
    }
    if (s.DetectSelectedLoci) {
      refuse_setting(key, level, why, kSelectionScan);
      s.DetectSelectedLoci = 0;
    }
  }
  const DistanceKeys distanceKeys[] = {
      {"DistanceMethod", s.DistanceMethod, "GammaAValue", s.GammaAValue, false,
       has(s, settings::TASK_MOLECULAR_DIVERSITY), settings::TASK_MOLECULAR_DIVERSITY, "the molecular diversity"},
      {"MismatchDistanceMethod", s.MismatchDistanceMethod, "MismatchGammaAValue", s.MismatchGammaAValue, true,
       has(s, settings::TASK_MISMATCH), settings::TASK_MISMATCH, "the mismatch distribution"},
      {"DistanceMethodAMOVA", s.DistanceMethodAMOVA, "GammaAValueAMOVA", s.GammaAValueAMOVA, true,
       structureDistances && has(s, kStructureTasks), kStructureTasks,
       several("the AMOVA, pairwise FST and Mantel test on computed distances")},
  };
  for (const DistanceKeys& k : distanceKeys) refuse_distance_keys(s, type, k);
  if (has(s, settings::TASK_LINKAGE) && !is_probability(s.SignificanceLevelLD)) {
    if (unphased) {
      refuse_setting("SignificanceLevelLD", s.SignificanceLevelLD, "not within ]0, 1[", "the linkage disequilibrium test");
      drop(s, settings::TASK_LINKAGE);
    } else if (s.MarkovChainStepsLD > 0) {
      // The disequilibrium coefficients need no level: only the exact test goes.
      refuse_setting("SignificanceLevelLD", s.SignificanceLevelLD, "not within ]0, 1[",
                     "the exact test of linkage disequilibrium");
      s.MarkovChainStepsLD = 0;
    }
  }
  if (has(s, settings::TASK_PAIRWISE_FST))
    refuse_permutation_count("NumPermutationsFST", s.NumPermutationsFST, "the permutation test of pairwise FST");
  // The pairwise FSTs are tested when permutations are asked for.
  if (has(s, settings::TASK_PAIRWISE_FST) && s.NumPermutationsFST >= 1 && !is_probability(s.FSTSignifLevel)) {
    refuse_setting("FSTSignifLevel", s.FSTSignifLevel, "not within ]0, 1[", "the permutation test of pairwise FST");
    s.NumPermutationsFST = 0;
  }
  if (has(s, settings::TASK_AMOVA) && !s.HaplAMOVA && !s.LocByLocAMOVA)
    refuse_setting("HaplAMOVA and LocByLocAMOVA", "0 and 0", "neither form of the AMOVA is asked for", "the AMOVA");
  if (amova_wanted(s) && s.NumPermutationsAMOVA != 0 &&
      !refuse_permutation_count("NumPermutationsAMOVA", s.NumPermutationsAMOVA, amova_procedure::kAmovaTests)) {
    const amova_procedure::PermutationPlan plan = amova_procedure::plan_permutations(s.NumPermutationsAMOVA);
    // The record of the AMOVA over all loci and the record of each locus
    // keep the null distributions of their components.
    const long records = (s.HaplAMOVA ? 1 : 0) + (s.LocByLocAMOVA ? loci : 0);
    if (refuse_null_stores("NumPermutationsAMOVA", s.NumPermutationsAMOVA,
                           amova_procedure::null_store_bytes(plan.permutations, 4, records + 1),
                           amova_procedure::kAmovaTests))
      s.NumPermutationsAMOVA = 0;
  }
  if (s.DetectSelectedLoci) {
    const char* skipped = kSelectionScan;
    // An empty range makes every simulated locus alike (monomorphic at 0).
    // The derived allele of simulated sequences must be carried by a share
    // of the copies: beyond 1 none is, and the mutation falls anywhere.
    if (refuse_first({{"TargetHetHighBound", text_of(s.TargetHetHighBound),
                       !(s.TargetHetHighBound > s.TargetHetLowBound),
                       "not above TargetHetLowBound (" + text_of(s.TargetHetLowBound) + ")"},
                      {"MinDafFreq", text_of(s.MinDafFreq), sequences && !within(s.MinDafFreq, 0.0, 1.0),
                       "a frequency is within [0, 1]"}},
                     skipped))
      s.DetectSelectedLoci = 0;
    else if (s.NumberOfSimsForFDist2 >= 1)
      // The scan keeps four values of every simulated locus.
      s.DetectSelectedLoci = !refuse_null_stores("NumberOfSimsForFDist2", s.NumberOfSimsForFDist2,
                                                 4LL * static_cast<long long>(sizeof(double)) * s.NumberOfSimsForFDist2,
                                                 skipped);
  }
  refuse_negative_count(has(s, settings::TASK_TAJIMA) || has(s, settings::TASK_FU_FS), "NumSimulFuTest",
                        s.NumSimulFuTest, "the simulation of the p-values of Tajima's D and Fu's Fs");
  // A missing key reads 0, which selects no fit: the section would show the
  // spatial title alone.
  const int spatialParams = s.MismatchSpatialExpNumParams;
  if (has(s, settings::TASK_MISMATCH) && s.MismatchSpatialExp && sequences &&
      (spatialParams < 2 || spatialParams > 4)) {
    refuse_setting("MismatchSpatialExpNumParams", spatialParams,
                   "not 2, 3 or 4 (both fits, the 3-parameter fit, the 4-parameter fit)", "the spatial expansion fit");
    s.MismatchSpatialExp = false;
  }
  if (has(s, settings::TASK_MISMATCH) && (s.MismatchDemogExp || s.MismatchSpatialExp)) {
    const char* skipped = "the bootstrap of the expansion fits";
    // Each replicate keeps at least its SSD, raggedness, sites, mean and
    // three parameters.
    const long long bootstrapBytes = 7LL * static_cast<long long>(sizeof(double)) * (s.NumBootExpDem + 1LL);
    if (s.NumBootExpDem < 0)
      refuse_setting("NumBootExpDem", s.NumBootExpDem, kNegative, skipped);
    if (s.NumBootExpDem < 0 ||
        refuse_null_stores("NumBootExpDem", s.NumBootExpDem, bootstrapBytes, skipped, "bootstrap replicates"))
      s.NumBootExpDem = 0;
  }
  refuse_negative_count(s.ComputePopSFS || s.ComputeJointSFS || s.ComputeMultiSFS, "NumBootSFS", s.NumBootSFS,
                        "the bootstrap of the site-frequency spectra");
  if (has(s, settings::TASK_EXACT_DIFFERENTIATION)) {
    const char* skipped = "the exact test of population differentiation";
    if (s.NumPermutPopDiff < 1)
      refuse_setting("NumPermutPopDiff", s.NumPermutPopDiff, "a chain needs at least 1 step", skipped);
    else if (s.NumDememoPopDiff < 0)
      refuse_setting("NumDememoPopDiff", s.NumDememoPopDiff, kNegative, skipped);
    else if (!is_probability(s.SignLevelPopDiff))
      refuse_setting("SignLevelPopDiff", s.SignLevelPopDiff, "not within ]0, 1[", skipped);
    if (s.NumPermutPopDiff < 1 || s.NumDememoPopDiff < 0 || !is_probability(s.SignLevelPopDiff))
      drop(s, settings::TASK_EXACT_DIFFERENTIATION);
  }
  if (has(s, settings::TASK_MANTEL) && s.NumPermMantel < 1) {
    refuse_setting("NumPermMantel", s.NumPermMantel, "a test needs at least 1 permutation", "the Mantel test");
    drop(s, settings::TASK_MANTEL);
  }
  if (has(s, settings::TASK_EWENS_WATTERSON) && s.NumIterationsNeutralityTests < 1) {
    refuse_setting("NumIterationsNeutralityTests", s.NumIterationsNeutralityTests,
                   "a test needs at least 1 simulation", "the Ewens-Watterson test");
    drop(s, settings::TASK_EWENS_WATTERSON);
  }
}

// A selected task whose test is switched off still writes its frame: the
// log says what comes out.
void say_what_untested_tasks_write(const settings& s, bool unphased) {
  if (has(s, settings::TASK_HARDY_WEINBERG) && !s.MakeHWExactTest)
    log() << "   MakeHWExactTest = 0: the Hardy-Weinberg task writes its table without rows, no Hardy-Weinberg test is "
             "computed\n";
  if (has(s, settings::TASK_LINKAGE) && !s.MakeExactTestLD) {
    if (unphased)
      log() << "   MakeExactTestLD = 0: the linkage disequilibrium task writes the chi-square value of each pair of "
               "loci, no permutation test of the pairs is computed\n";
    else
      log() << "   MakeExactTestLD = 0: the linkage disequilibrium task writes the tables of each pair of loci, no "
               "exact test of linkage disequilibrium is computed\n";
  }
}

constexpr const char* kNoEstimate = "an EM needs at least 1 start and 1 iteration";

// An EM of fewer than one start or iteration estimates nothing, and a
// negative stopping value would never stop it nor tell a tie: the passes and
// tasks that would print such an estimate are skipped.
void refuse_em_counts(settings& s, bool unphasedGenotypes) {
  if (!unphasedGenotypes) return;
  auto haplotypeEm = [&s] {
    return has(s, settings::TASK_HAPLOTYPE_FREQUENCIES) && (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM);
  };
  struct EmSetting {
    const char* key;
    std::string value;
    bool refused;
    const char* why;
    bool em, assignment, linkage;  // what the value serves
  };
  const EmSetting settingsOfEm[] = {
      {"InitialConditionsEM", text_of(s.InitialConditionsEM), s.InitialConditionsEM < 1, kNoEstimate, true, true,
       false},
      {"MaximumNumOfIterationsEM", text_of(s.MaximumNumOfIterationsEM), s.MaximumNumOfIterationsEM < 1, kNoEstimate,
       true, true, false},
      {"InitialCondEMLD", text_of(s.InitialCondEMLD), s.InitialCondEMLD < 1, kNoEstimate, false, false, true},
      {"MaximumNumOfIterationsEM", text_of(s.MaximumNumOfIterationsEM), s.MaximumNumOfIterationsEM < 1, kNoEstimate,
       false, false, true},
      {"EpsilonValue", text_of(s.EpsilonValue), s.EpsilonValue < 0.0, kNegative, true, false, true},
  };
  for (const EmSetting& e : settingsOfEm) {
    if (!e.refused) continue;
    if (e.em && haplotypeEm()) {
      refuse_setting(e.key, e.value, e.why, "the EM estimation of haplotype frequencies");
      s.ComputeAllHaplotypesEM = 0;
      s.ComputeAllAllelesEM = 0;
    }
    if (e.assignment && has(s, settings::TASK_ASSIGNMENT)) {
      refuse_setting(e.key, e.value, e.why, "the assignment test");
      drop(s, settings::TASK_ASSIGNMENT);
    }
    if (e.linkage && has(s, settings::TASK_LINKAGE)) {
      refuse_setting(e.key, e.value, e.why, "the linkage disequilibrium test");
      drop(s, settings::TASK_LINKAGE);
    }
  }
  const bool haplotypes = has(s, settings::TASK_HAPLOTYPE_FREQUENCIES) && s.ComputeAllHaplotypesEM;
  // An inbreeding coefficient held fixed is a probability of identity by
  // descent below 1; 0 asks for its estimation.
  const double F = s.EMInbreedingFixedVal;
  if (haplotypes && s.EMEstimateInbreedingCoeff && F != 0.0 && !(F > 0.0 && F < 1.0)) {
    refuse_setting("EMInbreedingFixedVal", F, "a fixed inbreeding coefficient must lie within ]0, 1[",
                   "the EM estimation of haplotype frequencies");
    s.ComputeAllHaplotypesEM = 0;
  }
  if (has(s, settings::TASK_HAPLOTYPE_FREQUENCIES) && s.ComputeAllHaplotypesEM && s.EMUseZipper == 1) {
    const char* skipped = "the zipper EM estimation of haplotype frequencies";
    const bool noWindow = s.EMWinSize < 1;
    if (noWindow)
      refuse_setting("EMWinSize", s.EMWinSize, "a window needs at least 1 locus", skipped);
    else if (s.EMNumZipRandOrders < 0)
      refuse_setting("EMNumZipRandOrders", s.EMNumZipRandOrders, kNegative, skipped);
    // With the one-locus pass asked for, the conventional pass runs as
    // without the zipper.
    if (noWindow || s.EMNumZipRandOrders < 0) {
      if (s.ComputeAllAllelesEM)
        s.EMUseZipper = 0;
      else
        s.ComputeAllHaplotypesEM = 0;
    }
  }
  refuse_negative_count(haplotypeEm(), "NumBootstrapReplicatesEM", s.NumBootstrapReplicatesEM,
                        "the bootstrap of the EM standard deviations");
  if (haplotypeEm() && s.NumBootstrapReplicatesEM > 0 && s.NumInitCondBootstrapEM < 1) {
    refuse_setting("NumInitCondBootstrapEM", s.NumInitCondBootstrapEM, kNoEstimate,
                   "the bootstrap of the EM standard deviations");
    s.NumBootstrapReplicatesEM = 0;
  }
}

}  // namespace

namespace {

// Each fitted setting with its member of the settings, in one list for both
// directions of the copy.
template <class Fitted, class Settings, class Visit>
void fitted_fields(Fitted& f, Settings& s, Visit visit) {
  visit(f.TaskNumber, s.TaskNumber);
  visit(f.MarkovChainDememorisationStepsLD, s.MarkovChainDememorisationStepsLD);
  visit(f.MarkovChainDememorisationStepsHW, s.MarkovChainDememorisationStepsHW);
  visit(f.MarkovChainStepsLD, s.MarkovChainStepsLD);
  visit(f.NumPermutationsFST, s.NumPermutationsFST);
  visit(f.ComputeDistanceMatrixAMOVA, s.ComputeDistanceMatrixAMOVA);
  visit(f.ComputeConventionalFST, s.ComputeConventionalFST);
  visit(f.InferHaplotypeDefinitionFromDistanceMatrix, s.InferHaplotypeDefinitionFromDistanceMatrix);
  visit(f.PrintMinSpannNetworkPop, s.PrintMinSpannNetworkPop);
  visit(f.PrintMinSpannNetworkGlob, s.PrintMinSpannNetworkGlob);
  visit(f.PrintDistanceMatrix, s.PrintDistanceMatrix);
  visit(f.PrintPopDistMat, s.PrintPopDistMat);
  visit(f.PrintHaplDistMat, s.PrintHaplDistMat);
  visit(f.IncludeIndividualLevel, s.IncludeIndividualLevel);
  visit(f.KeepNullDistrib, s.KeepNullDistrib);
  visit(f.ComputeAllHaplotypesEM, s.ComputeAllHaplotypesEM);
  visit(f.ComputeAllAllelesEM, s.ComputeAllAllelesEM);
  visit(f.NumBootstrapReplicatesEM, s.NumBootstrapReplicatesEM);
  visit(f.EMUseZipper, s.EMUseZipper);
  visit(f.GibbsInferGamPhase, s.GibbsInferGamPhase);
  visit(f.NumPermutationsAMOVA, s.NumPermutationsAMOVA);
  visit(f.NumSimulFuTest, s.NumSimulFuTest);
  visit(f.NumBootExpDem, s.NumBootExpDem);
  visit(f.NumBootSFS, s.NumBootSFS);
  visit(f.DetectSelectedLoci, s.DetectSelectedLoci);
  visit(f.MismatchSpatialExp, s.MismatchSpatialExp);
}

}  // namespace

FittedSettings FittedSettings::of(const settings& s) {
  FittedSettings f;
  fitted_fields(f, s, [](auto& mine, const auto& theirs) { mine = theirs; });
  return f;
}

void FittedSettings::apply_to(settings& s) const {
  fitted_fields(*this, s, [](const auto& mine, auto& theirs) { theirs = mine; });
}

int Project::make_run_possible() {
  settings& s = runSettings;
  const TDataType type = ProfileSettings::DataType;
  const bool genotypic = profile.GenotypicData != 0;
  const bool samplesGenotypic = samples->profile.GenotypicData != 0;
  const bool phaseKnown = profile.GameticPhase != 0;
  const bool recessive = profile.RecessiveData != 0;

  log() << "  Checking all selected options..." << std::endl;
  if (!genotypic && has(s, settings::TASK_HARDY_WEINBERG)) {
    log() << "     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
          << "        this task will be skipped." << std::endl;
    note_skipped("the data are haplotypic", "the Hardy-Weinberg test");
    drop(s, settings::TASK_HARDY_WEINBERG);
  }
  s.allele_db = &alleleDB;
  samples->init_all_pointers(&alleleDB);
  if (samples->count() == 0) {
    E.error(ERROR, kFit, 123);
    return 0;
  }
  const char separator = ProfileSettings::LocusSeparator;
  (*samples)[0]->make_all_blanks(separator);
  if (samplesGenotypic)
    building_step("\t\tBuilding vectors of alleles...", [&] { samples->build_all_vectors(separator); });
  if (!genotypic && !allelesBuilt) {
    building_step("\t\tBuilding vectors of alleles...", [&] { build_all_vectors(alleleDB); });
    allelesBuilt = 1;
  }
  if (!samples->verify_data()) return 0;

  if (genotypic) {
    const bool haplotypesNeeded =
        has(s, settings::TASK_STANDARD_INDICES | settings::TASK_MOLECULAR_DIVERSITY) || s.DetectSelectedLoci;
    if (phaseKnown || (s.RecessiveAllelesEM == 0 && haplotypesNeeded)) {
      if (!gametesBuilt) {
        building_step("\t\tProcessing phenotypes into pseudo-haplotypes...",
                      [&] { samples->phen_to_gam(&haplotypeList, &profile, &s); });
        gametesBuilt = 1;
      }
      if (!allelesBuilt) {
        building_step("\t\tBuilding vectors of alleles...", [&] { build_all_vectors(alleleDB); });
        allelesBuilt = 1;
      }
    }
  }
  const bool knownAndRecessive = samplesGenotypic && recessive && phaseKnown;
  if (has(s, settings::TASK_EXACT_DIFFERENTIATION) && knownAndRecessive) {
    E.error(ERROR, kFit, 138);
    return 0;
  }
  if (has(s, settings::TASK_ASSIGNMENT) && !samplesGenotypic) {
    log() << "   !!!The computation of the likelihood of all individuals in each\n"
          << "      population is only possible for Genotypic data \n"
          << "      skipping the task...\n";
    note_skipped("the data are not genotypic", "the genotype assignment test");
    drop(s, settings::TASK_ASSIGNMENT);
  }

  const bool userMatrix = userDistMat.MatrixSize != 0;
  if (has(s, settings::TASKS_AMOVA_OR_FST) || (type == FREQUENCY && s.EliminateRedondHaplodefs)) {
    if (knownAndRecessive) {
      E.error(ERROR, kFit, 138);
      return 0;
    }
    if (s.ComputeConventionalFST) {
      s.ComputeDistanceMatrixAMOVA = 1;
    } else if (!s.ComputeDistanceMatrixAMOVA && !userMatrix) {
      log() << "    !!!No matrix was specified in input file, Velmora will compute it from the data\n";
      s.ComputeDistanceMatrixAMOVA = 1;
    }
    if (type == FREQUENCY && !userMatrix && !s.ComputeConventionalFST) {
      log() << "   !!!No molecular information is available for testing genetic structure,\n"
            << "      haplotype frequencies will be used, and conventional Fst will be computed\n";
      s.ComputeDistanceMatrixAMOVA = 1;
      s.ComputeConventionalFST = 1;
    } else if (type == FREQUENCY && s.ComputeDistanceMatrixAMOVA) {
      s.ComputeConventionalFST = 1;
    }
    if (s.ComputeDistanceMatrixAMOVA && type != DNA && type != RFLP && !genotypic && !allelesBuilt) {
      build_all_vectors(alleleDB);
      allelesBuilt = 1;
    }
  }
  if (has(s, settings::TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA) && !IsAmovaStructure()) {
    drop(s, settings::TASK_AMOVA);
    note_skipped("no genetic structure fit for an AMOVA is defined", "the AMOVA");
    const char* text = "  An AMOVA analysis was selected and no Genetic structure\n  is defined, AMOVA task is skipped.";
    log() << text << std::endl;
    if (s.result_stream) *s.result_stream << text << std::endl;
  }
  log() << "  done!" << std::endl << "  check selected settings..." << std::endl;
  if (s.MarkovChainDememorisationStepsLD < 500) {
    log() << " Too few steps for dememorization (" << s.MarkovChainDememorisationStepsLD
          << " ) in linkage disequilibrium test, setting it to 1000...\n";
    s.MarkovChainDememorisationStepsLD = 1000;
  }
  if (s.MarkovChainDememorisationStepsHW < 500) {
    log() << " Too few steps for dememorization (" << s.MarkovChainDememorisationStepsHW
          << " ) in Hardy-Weinberg disequilibrium test, setting it to 1000...\n";
    s.MarkovChainDememorisationStepsHW = 1000;
  }
  // A chain of fewer than one step has no batch to estimate P from.
  if (has(s, settings::TASK_HARDY_WEINBERG) && s.MarkovChainStepsHW < 1) {
    log() << " MarkovChainStepsHW (" << s.MarkovChainStepsHW
          << ") must be at least 1, the Hardy-Weinberg test is skipped...\n";
    report(WARNING, my_string(kFit), 55);
    record_refusal(refusal_text("MarkovChainStepsHW", text_of(s.MarkovChainStepsHW), "must be at least 1",
                                "the Hardy-Weinberg test"));
    drop(s, settings::TASK_HARDY_WEINBERG);
  }
  // The likelihood-ratio test of unphased genotypes needs at least one batch of permutations.
  if (genotypic && !phaseKnown && has(s, settings::TASK_LINKAGE) && s.MarkovChainStepsLD < 1) {
    log() << " MarkovChainStepsLD (" << s.MarkovChainStepsLD
          << ") must be at least 1, the linkage disequilibrium test is skipped...\n";
    report(WARNING, my_string(kFit), 55);
    record_refusal(refusal_text("MarkovChainStepsLD", text_of(s.MarkovChainStepsLD), "must be at least 1",
                                "the linkage disequilibrium test"));
    drop(s, settings::TASK_LINKAGE);
  }
  refuse_em_counts(s, genotypic && !phaseKnown);
  if ((!genotypic || phaseKnown) && s.MarkovChainStepsLD < 0) {
    log() << " MarkovChainStepsLD (" << s.MarkovChainStepsLD
          << ") is negative, no exact test of linkage disequilibrium...\n";
    report(WARNING, my_string(kFit), 55);
    s.MarkovChainStepsLD = 0;
  }
  // Chains and permutation counts beyond what their batches and counters
  // can hold: the task is skipped, as for a chain without steps.
  struct CountLimit {
    const char* key;
    long settings::*count;
    long task;
    const char* skipped;
  };
  const CountLimit limits[] = {
      {"MarkovChainStepsHW", &settings::MarkovChainStepsHW, settings::TASK_HARDY_WEINBERG,
       "the Hardy-Weinberg test"},
      {"MarkovChainDememorisationStepsHW", &settings::MarkovChainDememorisationStepsHW,
       settings::TASK_HARDY_WEINBERG, "the Hardy-Weinberg test"},
      {"MarkovChainStepsLD", &settings::MarkovChainStepsLD, settings::TASK_LINKAGE,
       "the linkage disequilibrium test"},
      {"MarkovChainDememorisationStepsLD", &settings::MarkovChainDememorisationStepsLD,
       settings::TASK_LINKAGE, "the linkage disequilibrium test"},
      {"NumPermutPopDiff", &settings::NumPermutPopDiff, settings::TASK_EXACT_DIFFERENTIATION,
       "the exact test of differentiation"},
      {"NumDememoPopDiff", &settings::NumDememoPopDiff, settings::TASK_EXACT_DIFFERENTIATION,
       "the exact test of differentiation"},
  };
  const std::string beyond = "beyond the " + std::to_string(kMaxChainSteps) + " steps a chain may take";
  for (const CountLimit& c : limits) {
    if (!has(s, c.task) || s.*c.count <= kMaxChainSteps) continue;
    refuse_setting(c.key, s.*c.count, beyond.c_str(), c.skipped);
    drop(s, c.task);
  }
  // The sampler keeps GibbsNumSamples phase sets, GibbsSamplingInterval steps apart.
  if (has(s, settings::TASK_HAPLOTYPE_FREQUENCIES) && s.GibbsInferGamPhase) {
    const char* skipped = "the estimation of the gametic phase by Gibbs sampling";
    // Alpha, epsilon and gamma are prior counts and weights added to the
    // counts of haplotypes: below 0 they can make a probability negative.
    // The recombination steps are a share: a percentage written as such
    // (60) would make every step one.
    if (refuse_first({{"GibbsNumSamples", text_of(s.GibbsNumSamples), s.GibbsNumSamples < 0, kNegative},
                      {"GibbsSamplingInterval", text_of(s.GibbsSamplingInterval), s.GibbsSamplingInterval < 1,
                       "must be at least 1"},
                      {"GibbsBurnIn", text_of(s.GibbsBurnIn), s.GibbsBurnIn < 0, kNegative},
                      {"GibbsAlphaInitValue", text_of(s.GibbsAlphaInitValue), s.GibbsAlphaInitValue < 0.0, kNegative},
                      {"GibbsEpsilonValue", text_of(s.GibbsEpsilonValue), s.GibbsEpsilonValue < 0.0, kNegative},
                      {"GibbsGamma", text_of(s.GibbsGamma), s.GibbsGamma < 0.0, kNegative},
                      {"GibbsPercentageOfRecSteps", text_of(s.GibbsPercentageOfRecSteps),
                       !within(s.GibbsPercentageOfRecSteps, 0.0, 1.0), "a share of the steps is within [0, 1]"}},
                     skipped))
      s.GibbsInferGamPhase = 0;
  }
  log() << "  done!" << std::endl;

  if (type == FREQUENCY) s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
  if (has(s, settings::TASK_HARDY_WEINBERG) && s.RecessiveAllelesEM) {
    log() << "   !!!Hardy-Weinberg disequilibrium test is not possible with recessive data,\n"
          << "      skipping task...\n";
    note_skipped("the data hold recessive alleles", "the Hardy-Weinberg test");
    drop(s, settings::TASK_HARDY_WEINBERG);
  }
  if ((s.InferHaplotypeDefinitionFromDistanceMatrix || s.EliminateRedondHaplodefs) && (!genotypic || phaseKnown)) {
    eliminate_redond_haplodef();
    if (s.ComputeDistanceMatrixAMOVA) userDistMat.reset();
  }
  if (type == MICROSAT && has(s, settings::TASK_EWENS_WATTERSON | settings::TASK_CHAKRABORTY)) {
    note_skipped("the data are microsatellites", several("the Ewens-Watterson and Chakraborty tests"));
    drop(s, settings::TASK_EWENS_WATTERSON | settings::TASK_CHAKRABORTY);
  }
  if (has(s, settings::TASK_MANTEL) && !(mantel.yMatrixType == "custom")) {
    if (!has(s, settings::TASK_PAIRWISE_FST)) s.TaskNumber |= settings::TASK_PAIRWISE_FST;
    // The pair loop computes FST only when one of these asks for it.
    if (!s.ComputePairwiseFST && !s.PrintMissIntermatchs) {
      log() << "   !!!The Mantel test needs the pairwise FSTs, computing them...\n";
      s.ComputePairwiseFST = 1;
    }
  }
  // The locus-by-locus AMOVA keeps a record for each polymorphic locus.
  int amovaLoci = 0;
  if (s.LocByLocAMOVA)
    for (int l = 0; l < alleleDB.num_loci(); ++l)
      if (alleleDB.locus_at(l)->is_polymorph(profile.MissingData)) ++amovaLoci;
  refuse_meaningless_settings(s, type, genotypic && !phaseKnown, amovaLoci);
  say_what_untested_tasks_write(s, genotypic && !phaseKnown);
  if (genotypic && !phaseKnown) {
    s.PrintMinSpannNetworkPop = 0;
    s.PrintMinSpannNetworkGlob = 0;
    s.PrintDistanceMatrix = 0;
    s.PrintPopDistMat = 0;
    s.PrintHaplDistMat = 0;
  }
  return 1;
}

int Project::eliminate_redond_haplodef() {
  settings& s = runSettings;
  const bool keepUserMatrix = s.ComputeDistanceMatrixAMOVA == 0;
  DistMat kept;
  if (keepUserMatrix) kept = userDistMat;
  const int uniform = userDistMat.matrix.uniform;

  // Under the key the classes are all that is read, and they are found
  // without the pairs at distance 0; otherwise the report lists the pairs.
  const bool key = s.InferHaplotypeDefinitionFromDistanceMatrix && ProfileSettings::DataType != FREQUENCY;
  ZeroDistances zero;
  std::vector<int> classes;
  if (key) {
    if (!haplotype_classes(classes)) return 0;
  } else if (ProfileSettings::DataType != FREQUENCY) {
    // The definitions no locus tells apart.
    if (!haplotype_zero_distances(zero)) return 0;
  } else {
    userDistMat.matrix.uniform = keepUserMatrix ? 0 : 1;
    if (!zero_distances_of_matrix(keepUserMatrix, zero)) return 0;
  }
  const int n = haplotypeList.count();
  log() << "\t\t\tChecking haplotype redundancy from a computed distance matrix:" << std::endl;
  if (key) {
    // The samples keep their entries as read; their haplotypes are counted
    // by these classes, between samples and in the groups too, and so is
    // the report of the haplotypes they share.
    std::vector<const HaploDef*> definitions;
    for (int i = 0; i < n; ++i) definitions.push_back(haplotypeList[i]);
    haplotypeClasses.assign(definitions, classes);
    samples->IdentifyIdenticalHaplotypes(&haplotypeClasses);
  }
  print_js_aux_entry(s, 2, "_shared haplotypes", "Shared haplotypes");
  std::ostream& doc = s.result_stream ? static_cast<std::ostream&>(*s.result_stream) : log_stream();
  const std::string bar66(66, '=');
  doc << "\n" << bar66 << "\n== Checking for haplotypes shared among populations:\n" << bar66 << "\n";
  const bool pooled = samples->pooledGroups;
  for (int r = 0; r < samples->count(); ++r) {
    Population& sample = *(*samples)[r];
    sample.print_population_anchor(2, s, pooled ? "pop_shared" : "gr_shared");
    doc << std::string(69, '=') << "\n== Population : " << esc::xml_text(sample.name.view()) << "\n===============\n";
    for (int other = 0; other < samples->count(); ++other)
      sample.print_out_redondant((*samples)[other], s.result_stream, zero);
    doc << "\n" << std::string(69, '-') << "\n" << std::endl;
  }
  if (key)
    samples->print_out_haplo_cl(&doc, class_lists(classes), &haplotypeList);
  else
    samples->print_out_haplo_cl(&doc, zero, &haplotypeList);

  if (keepUserMatrix) userDistMat = kept;
  userDistMat.matrix.uniform = uniform;
  return 1;
}
