/*
 * Runs one analysis of molecular variance from start to finish inside the constructor, and holds
 * the helpers it relies on. Settings and sample structure are reduced to an AmovaDesignInput,
 * choose_amova_design() turns that into a design code, and a switch calls the matching design
 * method, which works on the vectors initialize() filled. Samples must already carry their
 * structure-order numbers, because initialize() uses sampleIndex as the position in populations
 * and throws when a place is out of range or taken. Working data live from initialize() to
 * clean(), and the pairwise comparisons run between the two.
 */
#include "amova/amova.h"

#include <ctime>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>

#include "config/escape.h"
#include "config/glbobj.h"
#include "config/html_out.h"
#include "config/settings.h"
#include "core/public.h"
#include "core/random.h"
#include "core/report.h"
#include "input/dmat.h"
#include "input/profile.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

void not_available(const char* what) { log_stream() << "\t" << what << " is not available in this build\n"; }

}  // namespace

// Translates a method number, whose meaning depends on the data type, into an entry of
// DistanceNames: RFLP method 1 is entry 3, microsatellite method 1 is entry 8. Numbers outside the
// type's range give null, so the table is not read past the accepted entries, and callers must
// test the result before printing it.
const char* amova_distance_method_name(int type, int method, bool listing) {
  switch (type) {
    case DNA:
      return method >= 0 && method <= 6 ? DistanceNames[method].text() : nullptr;
    case RFLP:
      return method == 0 ? DistanceNames[0].text() : method == 1 ? DistanceNames[3].text() : nullptr;
    case MICROSAT:
      return method == 0 ? DistanceNames[7].text() : method == 1 ? DistanceNames[8].text() : nullptr;
    case STANDARD:
      return listing ? DistanceNames[0].text() : "Pairwise differences";
    case FREQUENCY:
      return listing ? DistanceNames[0].text() : nullptr;
    default:
      return nullptr;
  }
}

bool amova_wanted(const settings& s) {
  return (s.TaskNumber & settings::TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA);
}

// The tests run from the most specific data situation to the general one, so their order is part
// of the rule. With one group and no population in it, or with no group, none of the three shape
// flags holds and the answer is AMOVA_NONE.
int choose_amova_design(const AmovaDesignInput& in) {
  const int g = in.groups;
  const int p1 = in.popsInFirstGroup;
  const bool oneGroupMany = g == 1 && p1 > 1;
  const bool oneGroupOne = g == 1 && p1 == 1;
  const bool manyGroups = g > 1;
  // Haplotypic data, or known phase without the individual level, are analysed on gene copies. A
  // single population in a single group leaves nothing to compare, hence no oneGroupOne case here.
  if (!in.genotypic || (in.phaseKnown && !in.individualLevel)) {
    if (oneGroupMany) return AMOVA_DESIGN_1G_P_H;
    if (manyGroups) return AMOVA_DESIGN_G_P_H;
    return AMOVA_NONE;
  }
  // Known phase reaching this point implies individualLevel, since the test above took the other
  // case. The recessive and conventionalFst flags have no effect on it.
  if (in.phaseKnown) {
    if (oneGroupOne) return AMOVA_DESIGN_1G_1P_I;
    if (oneGroupMany) return AMOVA_DESIGN_1G_P_I;
    if (manyGroups) return AMOVA_DESIGN_G_P_I;
    return AMOVA_NONE;
  }
  // From here the phase is unknown. Recessive data are taken before the individual level is looked
  // at, so with both flags set the RIH designs win.
  if (in.recessive) {
    if (oneGroupMany) return AMOVA_DESIGN_1G_P_RIH;
    if (manyGroups) return AMOVA_DESIGN_G_P_RIH;
    return AMOVA_NONE;
  }
  // Conventional FST replaces the individual-level designs by the IH ones: three groups give
  // AMOVA_DESIGN_G_P_IH with it and AMOVA_DESIGN_G_P_I without. A lone population has no IH
  // counterpart and yields AMOVA_NONE.
  if (in.individualLevel) {
    if (oneGroupMany) return in.conventionalFst ? AMOVA_DESIGN_1G_P_IH : AMOVA_DESIGN_1G_P_I;
    if (oneGroupOne) return in.conventionalFst ? AMOVA_NONE : AMOVA_DESIGN_1G_1P_I;
    if (manyGroups) return in.conventionalFst ? AMOVA_DESIGN_G_P_IH : AMOVA_DESIGN_G_P_I;
    return AMOVA_NONE;
  }
  if (oneGroupMany) return AMOVA_DESIGN_1G_P_IH;
  if (manyGroups) return AMOVA_DESIGN_G_P_IH;
  return AMOVA_NONE;
}

int amova_result_type(int design) {
  switch (design) {
    case AMOVA_DESIGN_1G_1P_I: return AMOVA_RESULT_1G_1P_I;
    case AMOVA_DESIGN_1G_P_H: return AMOVA_RESULT_1G_P_H;
    case AMOVA_DESIGN_1G_P_I: return AMOVA_RESULT_1G_P_I;
    case AMOVA_DESIGN_G_P_H: return AMOVA_RESULT_G_P_H;
    case AMOVA_DESIGN_G_P_I: return AMOVA_RESULT_G_P_I;
    case AMOVA_DESIGN_1G_P_IH: return AMOVA_RESULT_1G_P_IH;
    case AMOVA_DESIGN_G_P_IH: return AMOVA_RESULT_G_P_IH;
    case AMOVA_DESIGN_1G_P_RIH: return AMOVA_RESULT_1G_P_RIH;
    case AMOVA_DESIGN_G_P_RIH: return AMOVA_RESULT_G_P_RIH;
    default: return AMOVA_RESULT_NONE;
  }
}

// The value -1 marks a sample as not yet numbered, so the reset must come first or numbers from an
// earlier structure would survive. Example: samples A, B, C, D with groups {C, A} and {A, D} give
// C=0, A=1, D=2, and then B=3.
void number_samples_in_structure(Samples& samples, Structure& structure) {
  for (int i = 0; i < samples.count(); ++i) samples[i]->sampleIndex = -1;
  int next = 0;
  for (int g = 0; g < structure.nbGroups; ++g) {
    const Structure::GroupList* members = structure.group(g);
    if (!members) continue;
    for (long m = 0; m < members->count(); ++m) {
      Population* p = (*members)[m];
      if (p && p->sampleIndex == -1) p->sampleIndex = next++;
    }
  }
  // Samples outside the structure come last, which leaves the low numbers to group members.
  // initialize() depends on this, as it accepts only places below nbPopulations.
  for (int i = 0; i < samples.count(); ++i)
    if (samples[i]->sampleIndex == -1) samples[i]->sampleIndex = next++;
}

// ---------------------------------------------------------------- the object

Amova::Amova(settings& s, Structure* structure_, Samples* samples_, DistMat* matrix, Haplo_DB* haplotypes,
             TAlleleDB* alleles, Mantel* mantel_, int printResults_, int locusMode_, amova_results* results_)
    : runSettings(&s),
      structure(structure_),
      samples(samples_),
      distMat(matrix),
      haplotypeList(haplotypes),
      alleleDB(alleles),
      mantel(mantel_),
      printResults(printResults_),
      locusMode(locusMode_),
      results(results_) {
  groupPairSums.diagonalValue = popPairSums.diagonalValue = 0.0;
  groupPairSums.offDiagonalValue = popPairSums.offDiagonalValue = 1.0;
  const bool wanted = amova_wanted(s);
  const bool prepare = wanted || s.ComputePairwiseFST || s.PrintMissIntermatchs;
  // The working data also serve the pairwise output, so they can be built when no AMOVA is wanted.
  if (prepare) {
    const bool genotypic = samples->profile.GenotypicData != 0;
    for (int i = 0; i < samples->count(); ++i) {
      Population* p = (*samples)[i];
      // The pointer refers to a list inside the population itself, so no ownership passes. It is
      // set before initialize(), which loads the index vector.
      p->currentList = genotypic ? &p->geneCopies : &p->haplotypes;
    }
    initialize();
  }
  if (wanted) {
    s.build_sigm_histo_f_name();
    if (printResults && s.result_stream) {
      std::ostream& doc = *s.result_stream;
      structure->print_structure(doc);
      if (s.ComputeConventionalFST) {
        doc << "\nComputing conventional F-Statistics from haplotype frequencies" << std::endl;
      } else if (s.ComputeDistanceMatrixAMOVA) {
        if (const char* method = amova_distance_method_name(ProfileSettings::DataType, s.DistanceMethodAMOVA, false))
          doc << "\nDistance method: " << method << std::endl;
      }
    }
    AmovaDesignInput in;
    in.genotypic = samples->profile.GenotypicData != 0;
    in.phaseKnown = samples->profile.GameticPhase != 0;
    in.individualLevel = s.IncludeIndividualLevel != 0;
    in.recessive = s.RecessiveAllelesEM != 0;
    in.conventionalFst = s.ComputeConventionalFST != 0;
    in.groups = structure->nbGroups;
    const Structure::GroupList* first = structure->group(0);
    // A missing first group counts as zero populations, which makes a one-group structure end in
    // AMOVA_NONE.
    in.popsInFirstGroup = first ? static_cast<int>(first->count()) : 0;
    design = choose_amova_design(in);
    // A record reused by a later analysis (the project's, in both passes)
    // holds only that analysis' per-population values.
    if (results && design >= AMOVA_DESIGN_1G_1P_I && design <= AMOVA_DESIGN_G_P_IH)
      results->clear_population_values();
    start_batch_line();
    switch (design) {
      case AMOVA_DESIGN_1G_1P_I: AMOVA_1G_1P_I(); break;
      case AMOVA_DESIGN_1G_P_H: AMOVA_1G_P_H(); break;
      case AMOVA_DESIGN_1G_P_I: AMOVA_1G_P_I(); break;
      case AMOVA_DESIGN_G_P_H: AMOVA_G_P_H(); break;
      case AMOVA_DESIGN_G_P_I: AMOVA_G_P_I(); break;
      case AMOVA_DESIGN_1G_P_IH: AMOVA_1G_P_IH(); break;
      case AMOVA_DESIGN_G_P_IH: AMOVA_G_P_IH(); break;
      case AMOVA_DESIGN_1G_P_RIH: AMOVA_1G_P_RIH(); break;
      case AMOVA_DESIGN_G_P_RIH: AMOVA_G_P_RIH(); break;
      default: break;
    }
    if (design >= AMOVA_DESIGN_1G_1P_I && results) results->type = amova_result_type(design);
    // A line that no design completed must not run into the next one.
    end_batch_line();
  }
  // This has to precede clean(), which empties populations and would leave nothing to walk
  // through. Places that no sample took are still null.
  if (prepare)
    for (Population* p : populations)
      if (p) p->DeletePermutationVectors();
  if ((s.TaskNumber & (settings::TASK_PAIRWISE_FST | settings::TASK_MANTEL)) || s.ComputeDeltaMuSqr) {
    if ((s.TaskNumber & settings::TASK_PAIRWISE_FST) || s.ComputeDeltaMuSqr) {
      // The first sample stands for the whole set when choosing between the group and the
      // population anchor.
      const bool pooled = samples->count() > 0 && (*samples)[0]->isPooledGroup;
      print_js_doc_entry(s, 2, pooled ? "_gr_pairw_diff" : "_pop_pairw_diff", "Pairwise distances");
    }
    const long start = get_sys_clock();
    log_stream() << "\tComputing pairwise Fst's ... \n";
    CalcPairDist();
    log_stream() << "\tdone ! (" << elapsed_ms(start) << " ms)\n";
  }
  // Without an AMOVA the working data stay until the destructor. After this call the destructor's
  // own clean() finds prepared_ false and does nothing.
  if (wanted) clean();
}

Amova::~Amova() { clean(); }

double Amova::draw() {
  long seed = 1;
  return ran3(&seed);
}

void Amova::start_batch_line() {
  // Without an open summary file the flag stays false, which turns the later end_batch_line() into
  // a no-op.
  if (!_AMOVA_RES_ || !ofs_amova_res) return;
  *ofs_amova_res << esc::batch_field(settings::input_file.view(), false) << "\t";
  batchLineOpen = true;
}

void Amova::end_batch_line() {
  if (!batchLineOpen) return;
  if (ofs_amova_res) *ofs_amova_res << std::endl;
  batchLineOpen = false;
}

// Sizes the working vectors from the structure, then walks the groups once to place each member by
// its sampleIndex and add up gene copies. The index vector can only be sized after that walk,
// because its length depends on the total.
void Amova::initialize() {
  const settings& s = *runSettings;
  individualLevel = s.IncludeIndividualLevel;
  numPermutations = s.NumPermutationsAMOVA;
  {
    char buffer[80];
    const std::time_t now = std::time(nullptr);
    // strftime returns the number of characters written, or 0 if they do not fit, so the stamp is
    // built from exactly that many.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%d/%m/%y at %H:%M:%S)", std::localtime(&now));
    timeStamp = std::string(buffer, n).c_str();
  }
  const int G = structure->nbGroups;
  const int P = structure->nbPopulations;
  try {
    groupPairSums.create(G);
    popPairSums.create(P);
    groupSizes.assign(static_cast<std::size_t>(G), 0.0);
    groupSSD.assign(static_cast<std::size_t>(G), 0.0);
    populations.assign(static_cast<std::size_t>(P), nullptr);
    groupPopulations.assign(static_cast<std::size_t>(G), {});
    popFST.assign(static_cast<std::size_t>(P), 0.0);
    popFIS.assign(static_cast<std::size_t>(P), 0.0);
    popFISTest.assign(static_cast<std::size_t>(P), 0.0);
    totalGeneCopies = 0.0;
    totalPairSum = 0.0;
    prepared_ = true;
    const int matrixSize = distMat ? distMat->MatrixSize : 0;
    for (int g = 0; g < G; ++g) {
      const Structure::GroupList* members = structure->group(g);
      if (!members) continue;
      for (long m = 0; m < members->count(); ++m) {
        Population* p = (*members)[m];
        // A null member gets place -1 and so fails the same check as a bad number. With P = 3 the
        // valid places are 0 to 2, and a second sample claiming place 1 is refused, since it would
        // overwrite the first.
        const int at = p ? p->sampleIndex : -1;
        if (at < 0 || at >= P || populations[static_cast<std::size_t>(at)]) {
          // A sample listed twice, or not numbered in structure order.
          log_stream() << "\tAmova::initialize(): sample \"" << (p ? p->name : my_string("")) << "\" of group "
                       << g + 1 << " cannot take a place of its own in the structure\n";
          report(ERROR, "Amova::initialize()", 134);
          // This exception is not a std::bad_alloc, so it passes the handler below and reaches the
          // caller.
          throw AmovaFatalError();
        }
        groupPopulations[static_cast<std::size_t>(g)].push_back(p);
        groupSizes[static_cast<std::size_t>(g)] += p->sampleSize;
        totalGeneCopies += p->sampleSize;
        populations[static_cast<std::size_t>(at)] = p;
        p->CreatePermutationVectors(matrixSize);
      }
    }
    // With 3 populations and 60 gene copies the vector has 64 entries.
    haplotypeIndexVector.assign(static_cast<std::size_t>(P + static_cast<int>(totalGeneCopies) + 1), 0);
    // At the individual level the unit is a diploid individual, two gene copies, so 60 copies make
    // 30 units with one individualSSD entry each. Otherwise each copy is a unit. The designs take
    // their degrees of freedom from numUnits.
    if (individualLevel) {
      numUnits = 0.5 * totalGeneCopies;
      individualSSD.assign(static_cast<std::size_t>(numUnits), 0.0);
    } else {
      numUnits = totalGeneCopies;
      individualSSD.clear();
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Amova::initialize()");
  }
  load_HaplotypeIndexVector();
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
// The prepared_ flag makes repeated calls harmless.
void Amova::clean() {
  if (!prepared_) return;
  std::vector<double>().swap(groupSizes);
  std::vector<double>().swap(groupSSD);
  std::vector<Population*>().swap(populations);
  std::vector<std::vector<Population*>>().swap(groupPopulations);
  std::vector<int>().swap(haplotypeIndexVector);
  std::vector<double>().swap(individualSSD);
  std::vector<double>().swap(popFST);
  std::vector<double>().swap(popFIS);
  std::vector<double>().swap(popFISTest);
  popPairSums.destroy();
  groupPairSums.destroy();
  prepared_ = false;
}

void Amova::print_amova_anchor(int level, settings& s, const my_string& suffix, const my_string& title) {
  const std::string anchor = std::string("_amova_") + suffix.text();
  write_js_entry(s.result_stream, s.tree_script_name, s.run_stamp, s.result_file_name, level, anchor.c_str(),
                 title.text(), false);
}

// ---------------------------------------------------------------- call sites

Amova::PairDistHook Amova::pairDistHook = nullptr;

// The hook is static, so one assignment serves every Amova object. While it is null the call only
// logs a line and returns 0, and the constructor carries on without looking at the result.
int Amova::CalcPairDist() {
  if (pairDistHook) return pairDistHook(*this);
  not_available("The pairwise comparisons between samples");
  return 0;
}

void Amova::Calc_new_EM_haplo() {
  // WAITS FOR THE EM HAPLOTYPE DRIVER (phase library): per population, the
  // estimated haplotypes of its genotypes as its current list, then the
  // distances between the new definitions.
  not_available("The AMOVA on estimated haplotypes");
}
