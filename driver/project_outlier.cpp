// The scan for loci under selection: each locus's FST and between-population
// heterozygosity placed in a null distribution of simulated single loci
// under the finite or hierarchical island model.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/escape.h"
#include "config/glbobj.h"
#include "config/refusal.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "core/fst_kernel.h"
#include "core/plainfile.h"
#include "core/random.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "stats/outlier_scan.h"
#include "population/popgen.h"

namespace {

// Compares each locus's differentiation with what coalescent simulations give at a similar
// heterozygosity. The observed data are reduced to an FST and a heterozygosity per locus and to
// mean F-statistics, which set up the simulations. Simulated loci pass through an AMOVA and the
// same heterozygosity step, and their values form the null distribution behind the p-values and
// limits. This work uses the project's own members and settings, so a guard object saves them,
// swaps in working data and restores them when it goes out of scope. With a parameter file,
// simulated projects are written and no test is made.
constexpr double kFstBandwidth = 0.025;
constexpr double kHetBandwidth = 0.04;

// Accepts and drops everything, so that inner analyses print nothing and
// their streams stay good.
class NullBuffer : public std::streambuf {
protected:
  // not_eof gives a value other than end-of-file even when c is end-of-file itself, so the stream
  // takes the call as a success and sets no error bit.
  int overflow(int c) override { return traits_type::not_eof(c); }
  // Claiming all n characters as written keeps the stream from seeing a short write.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class DiscardStream : public std::ostream {
public:
  // The base is built before buffer_ and only stores its address here, so nothing may be written
  // until the constructor has ended.
  DiscardStream() : std::ostream(&buffer_) {}

private:
  NullBuffer buffer_;
};

// Picks the mutation model handed to simulateSample; a type without its own case, standard data
// among them, gets NEW_STATE.
Mut_Type model_of(TDataType type) {
  switch (type) {
    case DNA:
      return FOUR_STATES;
    case RFLP:
      return TWO_STATES;
    case MICROSAT:
      return STEPWISE;
    default:
      return NEW_STATE;
  }
}

// Merges every group into the first: each later group's samples from its
// last to its first.
void merge_into_first_group(Structure& structure) {
  if (structure.nbGroups < 2) return;
  Structure::GroupList* first = structure.group(0);
  if (!first) return;
  // Groups {A, B} and {C, D} become {A, B, D, C}, since each later group is walked backwards.
  for (int g = 1; g < structure.nbGroups; ++g) {
    Structure::GroupList* members = structure.group(g);
    if (!members) continue;
    for (long j = members->count() - 1; j >= 0; --j) first->Add((*members)[j]);
  }
  structure.groups.resize(1);
  // The counts are kept beside the lists and have to follow the merge: two groups of two samples
  // end as one group, four populations and groupSizes {4}.
  structure.nbGroups = 1;
  structure.nbPopulations = static_cast<int>(first->count());
  structure.groupSizes.assign(1, static_cast<int>(first->count()));
}

// Why the scan stops, recorded for a run that has no other analysis: `why`
// as the scan's own line gives it, without its tab and line end.
void record_scan_refusal(std::string why) {
  while (!why.empty() && (why.front() == '\t' || why.front() == ' ')) why.erase(0, 1);
  while (!why.empty() && why.back() == '\n') why.pop_back();
  // The text can be empty by now, and tolower is not defined for negative char values, hence the
  // test and the inner cast.
  if (!why.empty()) why.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(why.front())));
  record_refusal(skipped_text(why, kSelectionScan));
}

// A null group is passed over, and a structure without groups gives 0.
int largest_group(const Structure& structure) {
  long largest = 0;
  for (int g = 0; g < structure.nbGroups; ++g)
    if (const Structure::GroupList* members = structure.group(g)) largest = std::max(largest, members->count());
  return static_cast<int>(largest);
}

}  // namespace

// Everything the scan borrows from the project, given back on every way out.
class OutlierScanState {
public:
  // Copies what the scan will change before changing any of it, then turns the log, the result
  // document and the message echo to the discard stream. It has to be built before the first
  // setting is altered, or the altered value would be taken for the project's own.
  explicit OutlierScanState(Project& p)
      : p_(p),
        s_(p.runSettings),
        task_(s_.TaskNumber),
        conventional_(s_.ComputeConventionalFST),
        distance_(s_.ComputeDistanceMatrixAMOVA),
        permutations_(s_.NumPermutationsAMOVA),
        haplAmova_(s_.HaplAMOVA),
        locByLoc_(s_.LocByLocAMOVA),
        targetHigh_(s_.TargetHetHighBound),
        currentSamples_(s_.current_samples),
        currentStructure_(s_.current_structure),
        allelesBuilt_(p.allelesBuilt),
        gametesBuilt_(p.gametesBuilt),
        genotypic_(p.samples ? p.samples->profile.GenotypicData : 0),
        savedAlleles_(p.alleleDB),
        summary_(SumStat.keepValueSlots()),
        result_(s_.result_stream),
        echo_(E.resultEcho),
        log_(_AOS_) {
    s_.simulation_mode = true;
    s_.result_stream = &discard_;
    E.resultEcho = &discard_;
    _AOS_ = &discard_;
    htmlOutput = false;
  }

  // The observed data go back first, so that the allele values and the genotypic flag below are
  // written to the project's own objects and not to the working ones. The streams are turned back
  // in this body, before discard_ is destroyed with the other members, so that no global pointer
  // is left on a dead stream.
  ~OutlierScanState() {
    if (borrowed_) {
      p_.samples = std::move(observedSamples_);
      p_.structure = std::move(observedStructure_);
      p_.alleleDB.swap(observedAlleles_);
      p_.haplotypeList.swap_definitions(observedList_);
      std::swap(p_.haplotypeList.listName, observedList_.listName);
    }
    // The records stay where the samples point; their values as at entry.
    if (!p_.alleleDB.assign_values(savedAlleles_)) p_.alleleDB = savedAlleles_;
    if (p_.samples) p_.samples->profile.GenotypicData = genotypic_;
    // The analyses of the merged structure and of every simulated data set
    // store their values too; the line reports the observed samples.
    SumStat.restoreValueSlots(summary_);
    p_.allelesBuilt = allelesBuilt_;
    p_.gametesBuilt = gametesBuilt_;
    s_.TaskNumber = task_;
    s_.ComputeConventionalFST = conventional_;
    s_.ComputeDistanceMatrixAMOVA = distance_;
    s_.NumPermutationsAMOVA = permutations_;
    s_.HaplAMOVA = haplAmova_;
    s_.LocByLocAMOVA = locByLoc_;
    s_.TargetHetHighBound = targetHigh_;
    s_.current_samples = currentSamples_;
    s_.current_structure = currentStructure_;
    s_.simulation_mode = false;
    htmlOutput = true;
    s_.result_stream = result_;
    E.resultEcho = echo_;
    _AOS_ = log_;
    // Needed here as well as in the simulation loop, because a failed simulation leaves the scan
    // before the loop's own clearing.
    PopGenetics::globalAllelicDB.destroy();
  }
  OutlierScanState(const OutlierScanState&) = delete;
  OutlierScanState& operator=(const OutlierScanState&) = delete;

  // The project works on simulated data from here on: its samples and
  // structure are the working ones, and its allele database and haplotype
  // list start empty. The observed ones are kept aside, untouched, so that
  // nothing the observed samples point at is deleted.
  void borrow(std::unique_ptr<Samples> working, std::unique_ptr<Structure> workingStructure) {
    observedSamples_ = std::move(p_.samples);
    observedStructure_ = std::move(p_.structure);
    p_.samples = std::move(working);
    p_.structure = std::move(workingStructure);
    p_.alleleDB.swap(observedAlleles_);
    p_.haplotypeList.swap_definitions(observedList_);
    std::swap(p_.haplotypeList.listName, observedList_.listName);
    // The destructor swaps back only when this is set; a scan that stops before borrowing still
    // has the observed data in place.
    borrowed_ = true;
  }

  Samples* observedSamples() const { return observedSamples_.get(); }
  Structure* observedStructure() const { return observedStructure_.get(); }
  std::ostream& discard() { return discard_; }
  // Falls back on the discard stream when the project had no log at entry, so that callers can
  // write without a test.
  std::ostream& log() { return log_ ? *log_ : discard_; }
  std::ostream& doc() { return result_ ? *result_ : discard_; }
  // A line to the kept log, then to the kept result document.
  void say(const std::string& text) {
    log() << text;
    doc() << text;
  }
  // A numbered message through the kept log and its echo.
  void report(int msgNo) {
    // The globals hold their kept values for this one message only and then point to the discard
    // stream again, so that later analyses stay silent.
    _AOS_ = log_;
    E.resultEcho = echo_;
    E.error(WARNING, "Project::detectSelectedLociFromFSTHetComparison()", msgNo);
    _AOS_ = &discard_;
    E.resultEcho = &discard_;
  }
  long task() const { return task_; }
  int haplAmova() const { return haplAmova_; }
  int locByLoc() const { return locByLoc_; }

private:
  Project& p_;
  // Members are built in the order of this list, so s_ has to stay ahead of the copies that are
  // read through it.
  settings& s_;
  long task_;
  int conventional_, distance_;
  long permutations_;
  int haplAmova_, locByLoc_;
  double targetHigh_;
  Samples* currentSamples_;
  Structure* currentStructure_;
  int allelesBuilt_, gametesBuilt_, genotypic_;
  TAlleleDB savedAlleles_;
  TSumStat::KeptSlots summary_;
  std::ostream* result_;
  std::ostream* echo_;
  std::ostream* log_;
  DiscardStream discard_;
  // The analyses the scan runs add nothing to the project's batch files; its
  // own line goes to its own file.
  HeldBatchStreams batches_{&ofs_selection_res};
  bool borrowed_ = false;
  std::unique_ptr<Samples> observedSamples_;
  std::unique_ptr<Structure> observedStructure_;
  TAlleleDB observedAlleles_;
  Haplo_DB observedList_;
};

// Sets hetWithin of each locus from the samples' sizes and expected heterozygosities, and
// groupFreq of each allele from the sizes and popFreq of the group's samples. Both frequency
// vectors have to be made beforehand: an allele whose groupFreq is empty gets no group frequency.
void Project::computeMeanHeterozygosityOverSamplesInStructure(const Samples& /*samples*/,
                                                               const Structure& structure) {
  settings& s = runSettings;
  std::vector<PopGenetics*> members;
  // Runs beside members: groupOf[k] is the group of members[k].
  std::vector<int> groupOf;
  for (int g = 0; g < structure.nbGroups; ++g) {
    const Structure::GroupList* list = structure.group(g);
    if (!list) continue;
    for (long j = 0; j < list->count(); ++j)
      if (auto* sample = dynamic_cast<PopGenetics*>((*list)[j])) {
        members.push_back(sample);
        groupOf.push_back(g);
      }
  }
  // What the calls below print is dropped; they are made for the per-sample values that are read
  // afterwards.
  DiscardStream discard;
  for (PopGenetics* sample : members) {
    sample->evaluate_polymorphism(s);
    if (s.genotypic_data)
      sample->OutputAllelelNumberAndHetPerLocusDipl(sample->phenotypes, discard, s, false, false, false);
    else
      sample->OutputAllelelNumberAndHetPerLocusHapl(discard, s, false, false, false);
  }
  std::vector<double> sizes;
  for (const PopGenetics* sample : members) sizes.push_back(sample->sampleSize);
  for (int l = 0; l < alleleDB.num_loci(); ++l) {
    TLocus& locus = *alleleDB.locus_at(l);
    // One entry per sample, in the order of sizes. A sample whose heterozygosity list does not
    // reach this locus enters as 0 but keeps its size.
    std::vector<double> hets;
    for (const PopGenetics* sample : members)
      hets.push_back(l < sample->locusExpHet.count() ? sample->locusExpHet[l] : 0.0);
    locus.hetWithin = outlier::mean_within_het(sizes, hets);
    for (long a = 0; a < locus.alleles.count(); ++a) {
      TAllele& allele = *locus.alleles[a];
      for (int g = 0; g < structure.nbGroups && g < static_cast<int>(allele.groupFreq.size()); ++g) {
        std::vector<double> groupSizes, freqs;
        for (std::size_t k = 0; k < members.size(); ++k) {
          if (groupOf[k] != g) continue;
          // popFreq is indexed by the sample's own sampleIndex and not by k, which follows the
          // order of the groups. An index outside the vector gives frequency 0.
          const int at = members[k]->sampleIndex;
          groupSizes.push_back(sizes[k]);
          freqs.push_back(at >= 0 && at < static_cast<int>(allele.popFreq.size()) ? allele.popFreq[at] : 0.0);
        }
        allele.groupFreq[g] = outlier::group_frequency(groupSizes, freqs);
      }
    }
  }
}

void Project::computeAverageGeneDiversityBetweensamples() {
  if (!structure) return;
  for (int g = 0; g < structure->nbGroups; ++g)
    for (int h = 0; h < structure->nbGroups; ++h) {
      const Structure::GroupList* a = structure->group(g);
      const Structure::GroupList* b = structure->group(h);
      if (!a || !b) continue;
      for (long i = 0; i < a->count(); ++i)
        for (long j = 0; j < b->count(); ++j) {
        }
    }
}

// With `hierarchical` false the groups are merged and one level is simulated. Each return after
// the guard is built goes through its destructor, and selectionScanDone is set only at the two
// ends where the work is finished, so a refused or stopped scan leaves it alone.
void Project::detectSelectedLociFromFSTHetComparison(bool hierarchical) {
  settings& s = runSettings;
  settings::message = "Detecting loci under selection ...";
  settings::print_message();
  if (!samples || !structure) return;
  OutlierScanState state(*this);
  std::ostream& discard = state.discard();

  // Observed data.
  alleleDB.create_pop_freq_vector(samples->count());
  alleleDB.create_group_freq_vector(structure->nbGroups);
  computeMeanHeterozygosityOverSamplesInStructure(*samples, *structure);
  const int L = alleleDB.num_loci();
  // Ten loci are the least accepted: 10 go on, while 9 are refused in the log, the result document
  // and the record of the run.
  if (L <= 9) {
    state.say("\tThe input file contains information on only " + std::to_string(L) + " loci!\n");
    state.say("\tDetecting outlier loci is not possible when fewer than 10 loci are available\n");
    record_scan_refusal("the project has " + std::to_string(L) + (L == 1 ? " locus" : " loci") + ", fewer than 10");
    return;
  }
  settings::global_work_done += L;
  const double workAtStart = settings::global_work_done;
  settings::print_message();
  if (s.stop_requested) return;

  // The observed data go through the locus-by-locus AMOVA alone, without permutations, as only the
  // fst and fct of each locus are read from it.
  s.LocByLocAMOVA = 1;
  s.HaplAMOVA = 0;
  s.TaskNumber = settings::TASK_AMOVA;
  s.NumPermutationsAMOVA = 0;
  s.ComputeDistanceMatrixAMOVA = 1;
  s.ComputeConventionalFST = 0;
  // The merge comes before the AMOVA and before the copy, so that the observed statistics and the
  // working structure both see a single group.
  if (!hierarchical) merge_into_first_group(*structure);
  auto workingStructure = std::make_unique<Structure>(*structure);
  // A locus the locus-by-locus AMOVA does not reach counts as monomorphic.
  for (int l = 0; l < L; ++l) alleleDB.locus_at(l)->fst = alleleDB.locus_at(l)->fct = 0.0;
  GenStructCalculations(discard);
  s.LocByLocAMOVA = state.locByLoc();
  s.HaplAMOVA = state.haplAmova();
  s.TaskNumber = state.task();

  // Read from the structure as it now stands: a hierarchical scan of a structure with one group
  // runs as one level.
  const bool twoLevels = structure->nbGroups > 1;
  std::vector<outlier::LocusValues> values;
  for (int l = 0; l < L; ++l) {
    const TLocus& locus = *alleleDB.locus_at(l);
    values.push_back({locus.fst, locus.fct, locus.hetWithin});
    // Each tenth locus reports progress and looks for a stop: at l = 19 the work stands at
    // workAtStart + 20.
    if ((l + 1) % 10 == 0) {
      settings::global_work_done = workAtStart + l + 1;
      settings::print_message();
      if (s.stop_requested) return;
    }
  }
  const outlier::ObservedLoci observed = outlier::observed_loci(values, twoLevels);
  double meanF = observed.meanFst;
  double meanFc = observed.meanFct;
  // Used twice: for the observed means, and later for the means from the parameter file that
  // replace them.
  auto invalid = [&](double F, double Fc) { return !outlier::valid_mean_statistics(F, Fc, twoLevels); };
  auto refuse_statistics = [&] {
    state.say("\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot be performed.\n");
    state.say("Perform a simple AMOVA to check that all F-statistics are within the interval ]0..1[\n");
    record_scan_refusal("the mean F-statistics lead to invalid migration rates");
  };
  if (invalid(meanF, meanFc)) {
    refuse_statistics();
    return;
  }

  // Simulations.
  samples->profile.GenotypicData = 0;
  auto working = std::make_unique<Samples>();
  // The profile is copied after its GenotypicData was set to 0, so the working samples start as
  // haplotypic.
  working->profile = samples->profile;
  workingStructure->profile = structure->profile;
  // From here on samples, structure, alleleDB and haplotypeList are the working ones. The observed
  // samples and structure are reached through the two pointers below, which the guard owns.
  state.borrow(std::move(working), std::move(workingStructure));
  Samples* observedSamples = state.observedSamples();
  Structure* observedStructure = state.observedStructure();
  s.current_samples = samples.get();
  const TDataType type = ProfileSettings::DataType;
  const Mut_Type model = model_of(type);
  // The task has to be set again, since the project's own was put back after the observed AMOVA. A
  // simulation gives a single locus, so the haplotype AMOVA yields its FST and the locus-by-locus
  // pass is off.
  s.TaskNumber = settings::TASK_AMOVA;
  s.HaplAMOVA = 1;
  s.LocByLocAMOVA = 0;
  s.NumPermutationsAMOVA = 0;

  const std::string resultDir = s.result_dir.str();
  const std::string projectStem = without_extension(settings::input_file.str());
  // Kept in 64 bits until refused_plan has accepted them; only then are the counts narrowed to
  // int.
  std::int64_t demes = s.NumberOfDemesForFDist2;
  // At least as many groups are simulated as the structure has: 3 groups with a setting of 10 give
  // 10, and 12 groups give 12.
  std::int64_t groups = std::max(structure->nbGroups, s.NumberOfGroupsForFDist2);

  outlier::SimulationPlan plan;
  plan.hierarchical = twoLevels;
  plan.structureGroups = structure->nbGroups;
  plan.largestGroup = largest_group(*structure);
  std::ifstream paramFile((s.project_dir.str() + "simParamFile.txt").c_str());
  // Being able to open the file is what switches the mode. Its loci per file then replace the
  // setting as the number of simulations, while its groups and demes count only with two levels.
  plan.parameterFile = paramFile.is_open();
  plan.simulations = s.NumberOfSimsForFDist2;
  if (plan.parameterFile) {
    plan.file = outlier::read_scan_parameters(paramFile);
    if (twoLevels) {
      groups = plan.file.groups;
      demes = plan.file.demesPerGroup;
    }
    plan.simulations = plan.file.lociPerFile;
  }
  plan.demes = demes;
  plan.groups = groups;
  plan.hetLow = s.TargetHetLowBound;
  plan.hetHigh = s.TargetHetHighBound;
  const std::string refusal = outlier::refused_plan(plan);
  if (!refusal.empty()) {
    state.say(refusal);
    state.say("\tCoalescent simulations cannot be performed\n");
    state.report(202);
    record_scan_refusal(refusal);
    return;
  }
  // Within the bounds of the plan: the counts fit int.
  const int N = static_cast<int>(plan.simulations);
  const int d = static_cast<int>(demes);
  const int G = static_cast<int>(groups);
  // Without a parameter file the file loop runs once, and a lociPerFile of 0 keeps loci from being
  // collected.
  const int files = plan.parameterFile ? static_cast<int>(plan.file.files) : 1;
  const int lociPerFile = plan.parameterFile ? static_cast<int>(plan.file.lociPerFile) : 0;
  PlainOFStream simsList;
  if (plan.parameterFile) {
    // The two levels combine through their complements: fct 0.1 and fsc 0.2 give 1 - 0.9 * 0.8 =
    // 0.28. The earlier check saw only the observed means, so these are tested again.
    meanF = 1.0 - (1.0 - plan.file.fct) * (1.0 - plan.file.fsc);
    meanFc = plan.file.fct;
    if (invalid(meanF, meanFc)) {
      refuse_statistics();
      return;
    }
    simsList.open((resultDir + "sims.vlb").c_str(), std::ios::trunc);
  }
  // Taken after the parameter file may have replaced meanF, so that the cap belongs to the FST
  // that is simulated.
  const double cap = outlier::theta_cap(meanF);
  const bool genotypic = s.genotypic_data != 0;
  const bool sequences = type == DNA || type == RFLP;
  double work = settings::global_work_done;
  outlier::NullDistribution null(N, s.UseSimFileForFDist2 ? 5000 : 0);
  long simulated = 0;
  // ran3 gets a fresh 1 at each call, so no state of the sequence is kept here. H and
  // theta_for_het draw through this same function, so a change in the order or number of draws
  // changes the simulated values.
  auto draw = [] {
    long next = 1;
    return ran3(&next);
  };

  for (int file = 1; file <= files; ++file) {
    // New in each round, so that a file holds only the loci of its own round.
    Samples collected;
    PlainOFStream simOut;
    if (files == 1) {
      simOut.open((resultDir + "fdist2_simOut.txt").c_str(), std::ios::trunc);
      outlier::write_sim_header(simOut, twoLevels, meanF);
    }
    long earlier = 0;
    // Rows of an earlier run stand in for new simulations: a count other than 0 ends the loop
    // below before its first round. A file that cannot be opened, or a count of 0, leads to new
    // simulations.
    if (s.UseSimFileForFDist2 && !s.SimFileNameForFDist2.str().empty()) {
      std::ifstream in(s.SimFileNameForFDist2.str().c_str());
      if (in.is_open()) earlier = outlier::read_earlier_simulations(in, twoLevels, null);
    }
    // Lowers the setting itself for these two data types; the guard puts the project's bound back.
    if (sequences && s.TargetHetHighBound > 0.5) s.TargetHetHighBound = 0.5;
    for (int k = 1; k <= N && earlier == 0; ++k) {
      // H is spread evenly over the target range: bounds of 0 and 0.5 with a draw of 0.3 give
      // 0.15.
      const double H = s.TargetHetLowBound + draw() * (s.TargetHetHighBound - s.TargetHetLowBound);
      const double theta = outlier::theta_for_het(type, H, draw);
      // With two levels d counts the demes of one group, so d = 100 and G = 10 make 1000 in all.
      const int D = structure->nbGroups < 2 ? d : d * G;
      const double thetaPerDeme = outlier::theta_per_deme(theta, D, cap);
      // Each simulation is worth 10 units of work, but the shared counter, the message and the
      // stop test are reached only at each tenth.
      work += 10;
      if (k % 10 == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Detecting loci under selection: %i/%i simulations done ... ", k, N);
        settings::message = text;
        settings::global_work_done = work;
        settings::print_message();
        if (s.stop_requested) return;
      }
      // The previous simulation's haplotypes go first, and the two flags say that neither alleles
      // nor gametes are built yet for the new data.
      haplotypeList.reset();
      allelesBuilt = 0;
      gametesBuilt = 0;
      int mutations;
      if (structure->nbGroups > 1) {
        mutations = simulateSample(thetaPerDeme, 1, model, 0.0, 1.0, 1.0, 1.0 / 3, 0, meanF, meanFc, observedSamples,
                                   observedStructure, d, G, genotypic);
      } else {
        observedStructure->profile = samples->profile;
        mutations = simulateSample(thetaPerDeme, 1, model, 0.0, 1.0, 1.0, 1.0 / 3, 0, meanF, observedSamples,
                                   observedStructure, D, genotypic);
      }
      if (mutations < 0) {
        // Later steps need one simulated population per sample.
        state.say("\tCoalescent simulation " + std::to_string(k) +
                  " failed: the detection of loci under selection is stopped, no p-value is computed\n");
        record_scan_refusal("coalescent simulation " + std::to_string(k) + " failed");
        return;
      }
      samples->profile.GenotypicData = s.genotypic_data;
      PopGenetics::globalAllelicDB.destroy();
      if (profile.GenotypicData) {
        samples->phen_to_gam(&haplotypeList, &profile, &s);
        gametesBuilt = 1;
      }
      // alleleDB has been the working database since borrow, so clearing it does not delete
      // records that the observed samples point at.
      alleleDB.destroy();
      if (genotypic) {
        samples->build_all_vectors(ProfileSettings::LocusSeparator);
      } else {
        build_all_vectors(alleleDB);
        allelesBuilt = 1;
      }
      // With a parameter file the single simulated loci are gathered here into one data set, and
      // the FST step below is skipped.
      if (lociPerFile > 0) collected.addLocus(*samples, 0, lociPerFile, genotypic);
      alleleDB.create_pop_freq_vector(samples->count());
      alleleDB.create_group_freq_vector(structure->nbGroups);
      if (!plan.parameterFile) {
        // NaN marks a result not yet given. If the AMOVA leaves fst alone, the simulation is
        // counted as having none; without the mark, the value of the simulation before would be
        // taken a second time.
        amovaResults.fst = std::numeric_limits<double>::quiet_NaN();
        GenStructCalculations(discard);
        const double fst = amovaResults.fst;
        if (std::isnan(fst)) {
          ++null.withoutFst;
        } else {
          computeMeanHeterozygosityOverSamplesInStructure(*samples, *structure);
          double hw = alleleDB.num_loci() > 0 ? alleleDB.locus_at(0)->hetWithin : 0.0;
          // An FST of exactly 0 stores 0 for both heterozygosities and skips the conversion, but
          // the pair still joins the null distribution.
          double hbp = 0.0;
          if (fst == 0.0)
            hw = 0.0;
          else
            hbp = outlier::between_population_het(fst, hw);
          outlier::write_sim_row(simOut, fst, !sequences, H, hbp, hw, mutations);
          null.add(fst, hbp);
          ++simulated;
        }
      }
      // The same working Samples object serves the next simulation, so its populations are emptied
      // here.
      samples->populations.Flush();
    }
    simOut.close();
    {
      // The observed structure names the same samples as the working one,
      // whose populations are already gone.
      PlainOFStream project((projectStem + "_sim" + std::to_string(file) + ".vlp").c_str(), std::ios::trunc);
      if (project.is_open()) project << profile << "\n" << collected << "\n" << *observedStructure << "\n";
    }
    if (files > 1) {
      char text[160];
      std::snprintf(text, sizeof text, "Detecting loci under selection: File %i/%i with %i simulated loci done ... ",
                    file, files, N);
      settings::message = text;
      settings::print_message();
      simsList << "_sim" << file << ".vlp\n";
    }
  }
  // A run with a parameter file ends here: it has made data and no null distribution, so no table
  // can follow.
  if (plan.parameterFile) {
    selectionScanDone = true;
    return;
  }
  if (null.withoutFst > 0)
    state.log() << "\t" << null.withoutFst << " simulations without an FST left out of the null distribution\n";

  // Tables.
  std::ostream& doc = state.doc();
  PlainOFStream obsOut((resultDir + "fdist2_ObsOut.txt").c_str(), std::ios::trunc);
  outlier::write_obs_header(obsOut);
  // Written to a string first, because the XML form needs the text escaped before it reaches the
  // document.
  std::ostringstream structureText;
  structureText << *observedStructure;
  doc << "-------------------------\nTested Genetic Structure:\n-------------------------\n\n"
      << "No. of groups : " << structure->nbGroups << "\n\n"
      << (xmlOutput ? esc::xml_text(structureText.str()) : structureText.str()) << "\n-------------------------\n\n";
  const TXmlTag pvalueTag("detSel_FStat_Pval");
  if (xmlOutput) doc << pvalueTag.open();
  outlier::write_pvalue_head(doc, twoLevels, G, d, N);
  // Built once and used for all p-values and limits together with null.fst, so null must not gain
  // entries after this point.
  const HetIndex index(null.het);
  outlier::BatchCounts counts;
  bool widened = false;
  double locusWork = settings::global_work_done;
  for (int l = 0; l < L; ++l) {
    const int m = l + 1;
    double F = observed.fst[static_cast<std::size_t>(l)];
    const double hbp = observed.hbp[static_cast<std::size_t>(l)];
    locusWork += 1;
    if (m % 10 == 0) {
      settings::global_work_done = locusWork;
      settings::print_message();
      if (s.stop_requested) return;
    }
    // Both stay at -1 for a locus whose hbp is 0, where nothing is computed; its row is still
    // written if the locus has data.
    double p = -1.0, q = -1.0;
    if (hbp != 0.0) {
      // The p-value is the return value, and q comes back through the last argument. A p of
      // exactly 0 with simulations near hbp is then raised to 1e-7.
      p = calcFSTpvalue4(F, index, null.fst, kFstBandwidth, hbp, kHetBandwidth, 200, q);
      // A zero tail with no simulation near this heterozygosity is no result.
      if (p == 0.0) p = index.within(hbp, kHetBandwidth).empty() ? outlier::kUncomputed : 1e-7;
    }
    if (F != outlier::kNoLocusData && _DETECT_SELECTION_ && hbp != 0.0) counts.count(F, meanF, p);
    // A locus without data gets no row but uses up its number m, so the rows after it keep the
    // number of their locus.
    if (F != outlier::kNoLocusData) {
      outlier::write_pvalue_row(doc, twoLevels, m, hbp, F, p, q);
      outlier::write_obs_row(obsOut, twoLevels, m, hbp, F, p, q, widened);
    }
    char text[128];
    std::snprintf(text, sizeof text, "Detecting loci under selection: Calculating pValue of %i/%i locus ... ", m, L);
    settings::message = text;
    settings::print_message();
  }
  outlier::write_pvalue_foot(doc, twoLevels);
  if (xmlOutput) doc << pvalueTag.close();

  const TXmlTag limitsTag("detSel_FST_CI");
  if (xmlOutput) doc << limitsTag.open();
  outlier::write_limits_head(doc);
  MY_TArrayAsVector<double> levels(7, 1);
  for (const double level : {0.01, 0.05, 0.10, 0.50, 0.90, 0.95, 0.99}) levels.Add(level);
  // Nineteen steps make 20 rows with both ends included: heterozygosities from 0 to 0.38 give a
  // step of 0.02, and row 19 falls on 0.38.
  const double step = (null.maxHet - null.minHet) / 19.0;
  for (int row = 0; row < 20; ++row) {
    const double h = null.minHet + row * step;
    MY_TArrayAsVector<double> limits(7, 1);
    calcCILimits(index, null.fst, kFstBandwidth, h, kHetBandwidth, 400, levels, limits);
    outlier::write_limits_row(doc, h, limits);
  }
  outlier::write_limits_foot(doc);
  if (xmlOutput) doc << limitsTag.close();
  doc << "Additional results can be found in files \"fdist2_ObsOut.txt\" and  \"fdist2_simOut.txt\"\n"
      << "File \"fdist2_ObsOut.txt\" contains observed F-statistics and their associated p-values\n"
      << "File \"fdist2_simOut.txt\" contains all simulated heterozygosities and F-statistics\n"
      << "These files can be used to produce graphical representations of observed  vs. simulated data\n\n";

  settings::message = "Detecting loci under selection: done ... ";
  settings::print_message();
  obsOut.close();
  selectionScanDone = true;
  // This stream is the one named to the guard's held batch streams, so the scan can write its own
  // line while the guard still stands.
  if (_DETECT_SELECTION_ && ofs_selection_res)
    outlier::write_batch_line(*ofs_selection_res, esc::batch_field(settings::input_file.view(), false), N,
                              counts);
}
