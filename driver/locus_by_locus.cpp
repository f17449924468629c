// The locus-by-locus AMOVA: one silent analysis per polymorphic locus over
// one-locus copies of the samples, their records in an AMOVA_table, the
// per-locus values in the allele database, then the report of all loci and
// the AMOVA averaged over loci.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "amova/amova.h"
#include "amova/amova_table.h"
#include "config/glbobj.h"
#include "config/html_out.h"
#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "driver/project.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "phase/hpopdb.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace {

// Everything the locus-by-locus run changes, given back at every end: the
// settings it switches and the project's distance matrix, which the run
// refills locus by locus.
struct LocusRunKept {
  // The two references must stay first: members are initialised in the order of declaration, and
  // the saved values below are read through them at the moment the object is made.
  settings& s;
  DistMat& matrix;
  long task = s.TaskNumber;
  int keepNull = s.KeepNullDistrib;
  int method = s.DistanceMethodAMOVA;
  Samples* currentSamples = s.current_samples;
  Structure* currentStructure = s.current_structure;
  Haplo_DB* currentList = s.current_haplo_db;
  DistMat* currentMatrix = s.current_dist_mat;
  // A full copy, since the matrix itself is overwritten at each analysed locus.
  DistMat savedMatrix = matrix;
  // The settings a locus's run switches, as they were before the loop.
  void restore_locus_settings() const {
    // Leaves the distance method and the matrix alone, because the method chosen for the run must
    // last from one locus to the next.
    s.TaskNumber = task;
    s.KeepNullDistrib = keepNull;
    s.current_samples = currentSamples;
    s.current_structure = currentStructure;
    s.current_haplo_db = currentList;
    s.current_dist_mat = currentMatrix;
  }
  // On an early return this is what takes the settings' pointers off the local one-locus objects.
  ~LocusRunKept() {
    restore_locus_settings();
    s.DistanceMethodAMOVA = method;
    matrix = savedMatrix;
  }
};

// The one-allele definition of `allele`, appended to the list when new.
HaploDef* one_allele_definition(Haplo_DB& list, TAllele* allele) {
  // Definitions are told apart by allele name, so all carriers of an allele share one definition
  // and one row of the distance matrix.
  if (HaploDef* found = list.find(allele->name)) return found;
  auto def = std::make_unique<HaploDef>();
  def->haplovect.Add(allele);
  // The count before the addition is the new definition's position: the first gets index 0 and the
  // id "h0".
  def->matrixIndex = list.count();
  def->id = my_string(("h" + std::to_string(list.count())).c_str());
  def->content = allele->name;
  HaploDef* raw = def.get();
  // The list takes over the definition here; `raw` was fetched before, as the smart pointer is
  // empty afterwards.
  list.add(def.release());
  return raw;
}

// Makes a new entry at each call, so two lists may refer to the same definition without sharing an
// entry.
void add_entry(PHaploDefList& list, HaploDef* def, int count) {
  auto entry = std::make_unique<PHaploDef>();
  entry->def = def;
  entry->count = count;
  list.Add(entry.release());
}

// The false returned here becomes the 0 with which build_one_loci_sample reports failure.
bool too_few_loci() {
  log_stream() << "\t\tSamples::build_one_loci_sample(..): ERROR the selected loci is too large" << std::endl;
  return false;
}

// Locus numbers from 1 and a blank, a line break after every 30th.
void write_monomorphic_list(std::ostream& out, const std::vector<int>& loci) {
  out << "List of loci with only one allele:\n"
      << "----------------------------------\n\n";
  int written = 0;
  for (const int l : loci) {
    out << l + 1 << " ";
    // Counts the numbers written, not the locus numbers, so lines are full whichever loci are
    // listed.
    if (++written % 30 == 0) out << "\n";
  }
  out << "\n";
}

// Population-specific table of the report: banner, header, rows in absolute
// then relative form.
void write_population_tables(std::ostream& out, const std::vector<Population*>& columns, const char* statistic,
                             void (AMOVA_table::*rows)(std::ostream&, int, bool) const, const AMOVA_table& table) {
  // Columns fit the longest name plus 2 blanks, and are at least 10 wide. A longest name of 12
  // gives 14, and three populations a rule of 3 * 14 + 21 = 63 dashes, the 21 being the 7 + 14 of
  // the two leading columns.
  std::size_t longest = 0;
  for (const Population* p : columns) longest = std::max(longest, p->name.view().size());
  const int w = std::max(10, static_cast<int>(longest) + 2);
  const std::string dashes(columns.size() * static_cast<std::size_t>(w) + 21, '-');
  auto header = [&] {
    out << dashes << "\n" << std::right << std::setw(7) << "Locus" << std::setw(14) << ("Average " + std::string(statistic));
    for (const Population* p : columns) out << std::setw(w) << p->name.text();
    out << "\n" << dashes << "\n";
  };
  out << "\n\n" << std::string(71, '-') << "\nPopulation specific " << statistic
      << " indices per polymorphic locus (absolute values)\n";
  header();
  (table.*rows)(out, w, false);
  out << dashes << "\n";
  out << "\n" << std::string(99, '-') << "\nPopulation specific " << statistic
      << " indices per polymorphic locus (relative values (%) compared to average " << statistic << ")\n";
  header();
  (table.*rows)(out, w, true);
  out << dashes << "\n";
}

// Copies the variance components and fixation indices only, so that they stay with the locus in
// the allele database after the table of records is gone.
void copy_values(TLocus& locus, const amova_results& r) {
  locus.sigmaA = r.sigmaA;
  locus.sigmaB = r.sigmaB;
  locus.sigmaC = r.sigmaC;
  locus.sigmaD = r.sigmaD;
  locus.sigmaTotal = r.sigmaTotal;
  locus.fis = r.fis;
  locus.fst = r.fst;
  locus.fsc = r.fsc;
  locus.fct = r.fct;
  locus.fit = r.fit;
}

}  // namespace

// Fills this object with copies of the source's populations cut down to the allele at `locus`,
// counted from 0, and adds the alleles met to `haplotypes`. Without a structure every population
// is copied. Returns 0 when a haplotype is too short or a population has no data there; the
// populations added so far then remain, so the caller must clean the object before using it again.
int Samples::build_one_loci_sample(int locus, Samples* source, Structure* structure, Haplo_DB* haplotypes) {
  profile = source->profile;
  const char missing = profile.MissingData;
  const std::string missingText(1, missing);
  // An allele counts as missing when it is null or when its name is exactly the one missing-data
  // character.
  auto is_missing = [&](const TAllele* a) { return !a || a->name.view() == missingText; };
  for (int i = 0; i < source->count(); ++i) {
    Population* from = (*source)[i];
    // Populations outside the tested structure are left out, so their lack of data cannot stop the
    // locus.
    if (structure && !structure->has_population(from)) continue;
    auto copy = std::make_unique<Population>(from->name, from->sampleIndex, profile);
    copy->alleleDB = from->alleleDB;
    copy->sampleSize = 0.0;
    if (from->profile.GenotypicData) {
      // Two copies of an individual move together in the individual-level
      // designs and in those of unknown phase: an individual with a missing
      // copy is left out whole there.
      const settings* options = profile.runSettings;
      const bool wholeIndividuals = (options && options->IncludeIndividualLevel) || !profile.GameticPhase;
      for (int g = 0; g < from->phenotypes.count(); ++g) {
        const TPhenotype& genotype = *from->phenotypes.items[g];
        if (!genotype.alleles[0] || !genotype.alleles[1] || locus >= genotype.alleles[0]->num_loci() ||
            locus >= genotype.alleles[1]->num_loci())
          return too_few_loci();
        TAllele* a = genotype.alleles[0]->allele(locus);
        TAllele* b = genotype.alleles[1]->allele(locus);
        const bool aMissing = is_missing(a);
        const bool bMissing = is_missing(b);
        // When individuals may be split, this is passed over and only the missing copy is dropped:
        // the other one still counts 1 in the sample size.
        if (wholeIndividuals && (aMissing || bMissing)) continue;
        HaploDef* da = aMissing ? nullptr : one_allele_definition(*haplotypes, a);
        HaploDef* db = bMissing ? nullptr : one_allele_definition(*haplotypes, b);
        // A genotype with a count is written out one individual at a time. A count of 3 for
        // alleles A and B gives the order A, B, A, B, A, B in both lists and adds 6 to the sample
        // size, each individual's two copies staying side by side.
        const int individuals = static_cast<int>(genotype.count);
        for (int k = 0; k < individuals; ++k) {
          if (da) add_entry(copy->haplotypes, da, 1);
          if (db) add_entry(copy->haplotypes, db, 1);
          if (da) add_entry(copy->geneCopies, da, 1), copy->sampleSize += 1.0;
          if (db) add_entry(copy->geneCopies, db, 1), copy->sampleSize += 1.0;
        }
      }
    } else {
      for (long h = 0; h < from->haplotypes.count(); ++h) {
        const PHaploDef& entry = *from->haplotypes[h];
        if (!entry.def || locus >= entry.def->num_loci()) return too_few_loci();
        TAllele* a = entry.def->haplovect[locus];
        if (is_missing(a)) continue;
        // Haplotypic data keep the entry's count instead of being written out, and fill no gene
        // copy list.
        add_entry(copy->haplotypes, one_allele_definition(*haplotypes, a), entry.count);
        copy->sampleSize += entry.count;
      }
    }
    // Taken before the check below, so it is the number of entries just added.
    copy->numHaplotypes = static_cast<int>(copy->haplotypes.count());
    copy->check_phaplodef_redond();
    // The list takes over the population on the next line; the plain pointer serves the test that
    // follows.
    Population* added = copy.get();
    populations.Add(copy.release());
    // One population without data gives up the whole locus, even if the others have some.
    if (added->sampleSize <= 0.0) {
      E.error(WARNING, "Samples::build_one_loci_sample(..)", 208);
      log_stream() << "\t\tSamples::build_one_loci_sample(..): Population '" << added->name.text()
                   << "' does not contain any data at locus #" << locus + 1
                   << ".\n\t\tIt is therefore impossible to make an AMOVA for this locus" << std::endl;
      return 0;
    }
  }
  return 1;
}

// Runs through the loci of the first haplotype, analyses the polymorphic ones one at a time, and
// prints once all are done. A locus that cannot be analysed is skipped, while a structure unfit
// for AMOVA or a fatal error in an analysis ends the run before any table is printed.
void Project::LocusByLocusAMOVA(std::ostream& document) {
  settings& s = runSettings;
  std::ostream& out = document;
  const bool pooled = samples->pooledGroups;
  out << "\n********************" << "\nLocus by locus AMOVA:" << "\n********************\n" << std::endl;

  LocusRunKept kept{s, userDistMat};
  // Comes after `kept` has saved the method, so that the user's choice can be put back before the
  // report.
  if (ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP) s.DistanceMethodAMOVA = 0;
  if (s.ComputeConventionalFST) {
    out << "Computing conventional F-Statistics from haplotype frequencies" << std::endl;
  } else if (s.ComputeDistanceMatrixAMOVA) {
    out << "Distance method for locus-by-locus analysis: ";
    if (const char* method = amova_distance_method_name(ProfileSettings::DataType, s.DistanceMethodAMOVA, false))
      out << method;
    out << std::endl;
  }
  out << std::endl;

  AMOVA_table table;
  table.columnWidth = 15;
  table.epsilon = 1e-10;
  // Holds references to the project and its settings, which outlast this local table.
  table.anchor = [this, &s](int level, const my_string& tag, const my_string& title) {
    samples->print_computation_anchor(level, s, tag, title);
  };
  std::vector<int> monomorphic;
  // One set of one-locus copies, emptied at each locus: their lists keep
  // the room the previous locus needed.
  Samples oneSamples;
  Haplo_DB oneList;
  Structure oneStructure(profile);
  // With no haplotypes the loop is skipped and the report is printed from an empty table.
  const int L = haplotypeList.count() > 0 ? haplotypeList[0]->num_loci() : 0;
  for (int l = 0; l < L; ++l) {
    TLocus* locus = l < alleleDB.num_loci() ? alleleDB.locus_at(l) : nullptr;
    // A locus absent from the allele database is listed with the monomorphic ones.
    if (!locus || !locus->is_polymorph(profile.MissingData)) {
      monomorphic.push_back(l);
      continue;
    }
    // The structure points into the samples, the samples into the list.
    oneStructure.reset();
    oneSamples.clean();
    oneList.reset();
    if (!oneSamples.build_one_loci_sample(l, samples.get(), structure.get(), &oneList)) {
      // Marks the locus as not analysed. No record is appended, so the table and its averages
      // leave it out.
      locus->set_amova_values(-2.0);
      continue;
    }
    oneSamples.pooledGroups = pooled;
    oneStructure.build_one_loci_str(&oneSamples, structure.get());
    if (!IsAmovaStructure()) {
      E.error(WARNING, "Project::AMOVA()", 134);
      return;
    }
    // Two task bits and the keeping of the null distribution are switched off for this locus; each
    // path that goes on to the next locus after this point restores them.
    s.TaskNumber &= ~(0x400L | 0x10000L);
    s.KeepNullDistrib = 0;
    if (!calc_dist_matrix(oneList, s.DistanceMethodAMOVA, s.GammaAValueAMOVA)) {
      log_stream() << "\t\tNo distance matrix at locus #" << l + 1 << ": no AMOVA for this locus\n";
      // The settings were already switched above, so this path has to restore them, unlike the
      // earlier failure.
      locus->set_amova_values(-2.0);
      kept.restore_locus_settings();
      continue;
    }
    number_samples_in_structure(oneSamples, oneStructure);
    // From here until the restore the settings point to local objects of this function.
    s.current_samples = &oneSamples;
    s.current_structure = &oneStructure;
    s.current_haplo_db = &oneList;
    s.current_dist_mat = &userDistMat;
    auto record = std::make_unique<amova_results>();
    record->locus = l;
    try {
      // The constructor does the whole analysis and fills the record; the object is not used
      // afterwards.
      Amova analysis(s, &oneStructure, &oneSamples, &userDistMat, &oneList, &alleleDB, &mantel, 0, 1, record.get());
    } catch (const Amova::AmovaFatalError&) {
      return;
    }
    // Must come before the append, which moves the record into the table and leaves the pointer
    // empty.
    copy_values(*locus, *record);
    table.append(std::move(record));
    kept.restore_locus_settings();
  }
  log_stream() << "\tEnd of locus-by-locus computations" << std::endl;
  // Put back now and not only at the end of the function, so that the tables are printed under the
  // user's own method.
  s.DistanceMethodAMOVA = kept.method;

  write_monomorphic_list(out, monomorphic);
  if (s.result_stream)
    print_js_doc_entry(s, 2, pooled ? "gr_Loc_by_Loc_AMOVA" : "pop_Loc_by_Loc_AMOVA", "Locus by locus AMOVA");
  out << "\n----------------------------------------" << "\nAMOVA Results for polymorphic loci only:"
      << "\n----------------------------------------\n\n";
  table.print_table_header(out);
  log_stream() << "\tPrinting locus-by_locus AMOVA results in table...";
  table.print_table(out);
  log_stream() << " done!\n";

  // The design is the same for all loci, so the first record tells its type; an empty table gives
  // 0, which matches neither test below.
  const int firstType = table.count() > 0 ? table.locusResults.front()->type : 0;
  if (s.PopSpecificFST && table.count() > 0 && (firstType == 1 || firstType == 7)) {
    std::vector<Population*> columns;
    if (const Structure::GroupList* first = structure->group(0)) {
      // One column for each degree of freedom plus one: dfA = 3 gives 4 populations. The group's
      // size is the upper limit, so the loop cannot read past its end.
      const int n = std::min<int>(table.locusResults.front()->dfA + 1, static_cast<int>(first->count()));
      for (int i = 0; i < n; ++i) columns.push_back((*first)[i]);
    }
    write_population_tables(out, columns, "FST", &AMOVA_table::print_Fst_per_pop_table, table);
  }
  // Averages over loci are left out in simulation mode.
  if (!s.simulation_mode) table.print_average_loci(out, &s);
  if (s.PopSpecificFIS && table.count() > 0 && (firstType == 2 || firstType == 4 || firstType == 6)) {
    samples->print_computation_anchor(2, s, pooled ? "LBL_GR_AMOVA_FIS" : "LBL_POP_AMOVA_FIS",
                                      pooled ? "FIS per group per locus" : "FIS per pop per locus");
    // Unlike the FST table, this one takes the populations of all groups, in the order of the
    // structure.
    std::vector<Population*> columns;
    for (int g = 0; g < structure->nbGroups; ++g)
      if (const Structure::GroupList* group = structure->group(g))
        for (long i = 0; i < group->count(); ++i) columns.push_back((*group)[i]);
    write_population_tables(out, columns, "FIS", &AMOVA_table::print_Fis_per_pop_table, table);
  }
  out << std::endl;
}
