// The analyses between the samples of a pass, which the run calls once the
// per-sample analyses are done: the genetic-structure section (gametes,
// distance matrix between haplotype definitions, global and locus-by-locus
// AMOVA, pairwise comparisons, exact test of differentiation), the
// outlier-locus scan and the assignment test. Analyses of the
// between-population and simulation libraries that have not landed say in
// the log that they did not run.
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "amova/amova.h"
#include "config/escape.h"
#include "config/glbobj.h"
#include "config/html_out.h"
#include "config/references.h"
#include "config/refusal.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/report.h"
#include "driver/project.h"
#include "driver/project_structure.h"
#include "distances/diffpop.h"
#include "distances/indlik.h"
#include "distances/minspanet.h"
#include "distances/pairdist.h"
#include "input/hapdef.h"
#include "population/popkind.h"
#include "population/samples.h"

namespace {

// True when at least one of the bits is set, so a mask of several tasks asks for one or another of
// them, not for all together.
bool has(const settings& s, long bits) { return (s.TaskNumber & bits) != 0; }

// Drops the AMOVA and pairwise FST for `why`, recorded for a run left with
// no analysis that ran.
void skip_amova_and_fst(settings& s, const char* why) {
  // The test must come before the bits are cleared: a refusal is recorded only for a task that was
  // still selected, and a second call adds none.
  if (has(s, settings::TASK_AMOVA | settings::TASK_PAIRWISE_FST))
    record_refusal(skipped_text(why, several("the AMOVA and pairwise FST")));
  s.TaskNumber &= ~(settings::TASK_AMOVA | settings::TASK_PAIRWISE_FST);
}

// The settings that the distance computation of a working sample changes,
// given back when it ends.
struct DistanceSettingsKept {
  // The reference has to stay the first member, because the initialisers below read through it in
  // the order of declaration. The destructor gives the values back even when the distance
  // computation leaves by an exception.
  settings& s;
  long task = s.TaskNumber;
  int method = s.DistanceMethodAMOVA;
  double gamma = s.GammaAValueAMOVA;
  int infer = s.InferHaplotypeDefinitionFromDistanceMatrix;
  ~DistanceSettingsKept() {
    s.TaskNumber = task;
    s.DistanceMethodAMOVA = method;
    s.GammaAValueAMOVA = gamma;
    s.InferHaplotypeDefinitionFromDistanceMatrix = infer;
  }
};

// Locus numbers from 1, right-aligned in 4 columns and two blanks, a line
// break after every 15th; "NONE" for an empty list.
void write_locus_list(std::ostream& os, const std::vector<int>& loci) {
  if (loci.empty()) {
    os << "NONE";
    return;
  }
  int printed = 0;
  for (const int l : loci) {
    os << std::setw(4) << l + 1 << "  ";
    // The break depends on how many numbers were printed, not on the locus number: a list of 16
    // loci puts the last one alone on a second line, whatever its number.
    if (++printed % 15 == 0) os << "\n";
  }
}

}  // namespace

// ---------------------------------------------------------------- section driver

void Project::GenStructCalculations(std::ostream& document) {
  settings& s = runSettings;
  const bool pooled = samples->pooledGroups;
  const bool genotypic = profile.GenotypicData != 0;
  const bool recessiveData = profile.RecessiveData != 0;
  // The AMOVA object reaches the pairwise comparisons through its hook.
  pairdist::install();

  if (genotypic && !recessiveData) {
    if (!profile.GameticPhase && s.ComputeConventionalFST) {
      const char* const text =
          "\n\nThe computation of AMOVA with the option \"CONVENTIONAL FST\" is"
          "\nnot possible with unknown gametic phase data.\n"
          "SKIPPING COMPUTATION OF GENETIC STRUCTURE\n";
      document << text << std::endl;
      log_stream() << text << std::endl;
      E.error(WARNING, "GenStructCalculations()", 202);
      // Clearing the two task bits stops these analyses further down, while the conversion to
      // gametes below still takes place and the exact test can still run.
      skip_amova_and_fst(s, "the conventional FST needs genotypes of known gametic phase");
    }
    const long start = get_sys_clock();
    log_stream() << "\tConverting phenotypic to haplotypic data ...\n";
    // Gametes and allele vectors have separate flags because they are renewed at different times.
    // The run sets allelesBuilt to 0 before the population pass, so vectors filled from pooled
    // groups are built again from the samples themselves.
    if (!gametesBuilt) {
      samples->phen_to_gam(&haplotypeList, &profile, &s);
      gametesBuilt = 1;
    }
    if (!allelesBuilt) {
      build_all_vectors(alleleDB);
      allelesBuilt = 1;
    }
    log_stream() << "\tdone ! (" << elapsed_ms(start) << " ms)\n";
  }
  if (ProfileSettings::DataType == MICROSAT) log_stream() << "\nSkipping microsat repeat length detection\n";
  if (genotypic && recessiveData) {
    skip_amova_and_fst(s, "the data are genotypes with recessive alleles");
    document << "\n\nThe computation of AMOVA and PAIRWISE FST is"
             << "\nnot implemented yet with recessive data, sorry\n"
             << std::endl;
  }

  // Asked after the two skips above, so that the answer takes account of the task bits they
  // cleared.
  const bool wanted = amova_wanted(s);
  if (has(s, 0x12600)) {
    if (htmlOutput && (wanted || has(s, 0x2400)))
      print_js_aux_entry(s, 2, pooled ? "_gr_gen_struct" : "_pop_gen_struct",
                         pooled ? "Genetic structure (samp=group)" : "Genetic structure (samp=pop)");
    if ((wanted || has(s, settings::TASK_PAIRWISE_FST)) && s.result_stream) {
      const std::string bar(79, '=');
      *s.result_stream << bar << "\n== GENETIC STRUCTURE ANALYSIS\n" << bar << "\n" << std::endl;
    }
  }

  // Starts as true because an analysis that needs no haplotype matrix must not be held back; it
  // turns false only when a matrix was asked for and failed or has no usable site.
  bool matrixReady = true;
  // A matrix is computed for the haplotype AMOVA, for pairwise comparisons that use distances and
  // for the Mantel test. Locus-by-locus AMOVA does not ask for one by itself.
  if ((s.ComputeDistanceMatrixAMOVA || s.ComputeConventionalFST) &&
      ((has(s, settings::TASK_AMOVA) && s.HaplAMOVA) ||
       (has(s, settings::TASK_PAIRWISE_FST) && (s.ComputePairwiseFST || s.UnequalPopSizeDiv || s.PrintMissIntermatchs)) ||
       has(s, settings::TASK_MANTEL))) {
    matrixReady = calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA) != 0;
    // The conventional FST is exempt from the check on sites, since it compares haplotypes by
    // definition and not by their sequence differences.
    if (matrixReady && !s.ComputeConventionalFST && !sequence_sites_usable()) {
      // Every distance would be 0: the analyses would read a structure the data do not hold.
      log_stream() << "\t\tNo site is usable for the distances between sequences: every site has more "
                      "missing data than allowed\n";
      E.error(WARNING, "Project::GenStructCalculations()", 136);
      matrixReady = false;
    }
    if (matrixReady && (s.PrintDistanceMatrix || s.PrintMinSpannNetworkGlob)) print_distance_matrix();
  }

  if (!matrixReady) {
    // An earlier matrix would not match these haplotypes.
    log_stream() << "\t\tNo distance matrix between haplotypes: AMOVA and pairwise comparisons skipped\n";
  } else if (has(s, 0x10600)) {
    if ((s.HaplAMOVA || s.LocByLocAMOVA) && !s.simulation_mode) log_stream() << "\t\tComputing F statistics ...\n";
    const long start = get_sys_clock();
    if (!s.simulation_mode) settings::message = "Computing population genetic structure...";
    // One call serves both the haplotype AMOVA and the pairwise comparisons. The second branch
    // exists for pairwise FST or the Mantel test without a haplotype AMOVA.
    if (s.HaplAMOVA) {
      if (htmlOutput) print_js_doc_entry(s, 2, pooled ? "_gr_amova" : "_pop_amova", "AMOVA");
      AMOVA(userDistMat, haplotypeList, *samples, *structure, alleleDB, &amovaResults);
    } else if (has(s, settings::TASK_PAIRWISE_FST | settings::TASK_MANTEL)) {
      // The pairwise comparisons are started by the AMOVA object; without
      // the Mantel test no design runs there.
      const bool hideAmova = !has(s, settings::TASK_MANTEL) && has(s, settings::TASK_AMOVA);
      // The bit is taken away just for this call and put back after it, because the locus-by-locus
      // AMOVA and later readers of the settings still need to see the task as selected.
      if (hideAmova) s.TaskNumber &= ~settings::TASK_AMOVA;
      AMOVA(userDistMat, haplotypeList, *samples, *structure, alleleDB, &amovaResults);
      if (hideAmova) s.TaskNumber |= settings::TASK_AMOVA;
    }
    if (s.LocByLocAMOVA) {
      const long task = s.TaskNumber;
      const int pairwise = s.ComputePairwiseFST;
      const int deltaMu = s.ComputeDeltaMuSqr;
      // The locus-by-locus pass runs with AMOVA as its sole task and the pairwise switches off.
      // The saved values must return before the end of the section: the exact test below looks for
      // its own bit in TaskNumber and would otherwise be passed over.
      s.TaskNumber = settings::TASK_AMOVA;
      s.ComputePairwiseFST = 0;
      s.ComputeDeltaMuSqr = 0;
      LocusByLocusAMOVA(document);
      s.TaskNumber = task;
      s.ComputePairwiseFST = pairwise;
      s.ComputeDeltaMuSqr = deltaMu;
    }
    if (!s.simulation_mode) log_stream() << "\t\tdone ! (" << elapsed_ms(start) << " ms)\n";
  }

  // Placed outside the matrix branches, so the exact test runs even when the distance matrix could
  // not be made.
  if (has(s, settings::TASK_EXACT_DIFFERENTIATION)) {
    print_js_doc_entry(s, 2, pooled ? "_gr_exct_tests" : "_pop_exct_tests", "Exact tests");
    DiffInterPop test(&s, samples.get());
    // The definition classes must be handed over before the tests start, as make_all_tests() does
    // its work at once.
    test.countedAs = &haplotypeClasses.by_definition();
    test.make_all_tests();
  }
}

// ---------------------------------------------------------------- global AMOVA

int Project::AMOVA(DistMat& matrix, Haplo_DB& haplotypes, Samples& passSamples, Structure& passStructure,
                   TAlleleDB& alleles, amova_results* results) {
  settings& s = runSettings;
  const bool wanted = amova_wanted(s);
  // A structure unfit for AMOVA ends the call unless pairwise FST is selected, as those
  // comparisons are started by the same object created below.
  if (wanted && !IsAmovaStructure()) {
    E.error(WARNING, "Project::AMOVA()", 134);
    if (!has(s, settings::TASK_PAIRWISE_FST)) return 0;
  }
  if (has(s, settings::TASK_AMOVA | settings::TASK_PAIRWISE_FST) &&
      (wanted || s.ComputePairwiseFST || s.PrintMissIntermatchs)) {
    // A computed matrix is tied to the haplotypes by associate_with2() and gets its labels anew
    // from their ids, in list order. Otherwise associate_with1() makes the tie and the labels stay
    // as they are. If either fails, nothing is analysed.
    if (s.ComputeDistanceMatrixAMOVA) {
      if (!haplotypes.associate_with2(matrix)) {
        E.error(ERROR, "Project::AMOVA()", 135);
        return 0;
      }
      matrix.labels.clear();
      for (int i = 0; i < haplotypes.count(); ++i) matrix.labels.push_back(haplotypes[i]->id);
    } else if (!haplotypes.associate_with1(matrix)) {
      E.error(WARNING, "Project::AMOVA()", 135);
      return 0;
    }
    number_samples_in_structure(passSamples, passStructure);
  }
  // The settings hold plain pointers to these objects and keep them after the return, so they must
  // be set again before use once a pass replaces its samples or structure.
  s.current_samples = &passSamples;
  s.current_structure = &passStructure;
  s.current_dist_mat = &matrix;
  s.current_haplo_db = &haplotypes;
  s.current_allele_db = &alleleDB;
  (void)alleles;
  try {
    // The constructor carries out the whole analysis, which is why the object is never used
    // afterwards. Its fatal error is turned into a return of 0 here and does not end the run.
    Amova analysis(s, &passStructure, &passSamples, &matrix, &haplotypes, &alleleDB, &mantel, 1, 0, results);
  } catch (const Amova::AmovaFatalError&) {
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- distance matrix

int Project::calc_dist_matrix(int method, double gamma) { return distance_matrix_of(haplotypeList, method, gamma, true); }

int Project::calc_dist_matrix(Haplo_DB& haplotypes, int method, double gamma) {
  return distance_matrix_of(haplotypes, method, gamma, false);
}

// The haplotypes are loaded into a temporary sample, whose own distance method fills a square
// matrix; its lower triangle is then copied to userDistMat. With `ownList` false the usable sites
// are not recorded, the class distances not applied and the loci not reported, but userDistMat is
// overwritten all the same.
int Project::distance_matrix_of(Haplo_DB& haplotypes, int method, double gamma, bool ownList) {
  settings& s = runSettings;
  const char* const where = "Project::calc_dist_matrix()";
  // Cleared before anything can fail, so that sites of an earlier matrix are not taken for those
  // of this one.
  if (ownList) distanceUsableSites.clear();
  try {
    distPopulation = new_sample_of_type(ProfileSettings::DataType);
  } catch (const std::bad_alloc&) {
    report(MEMORY, where, 0);
    return 0;
  }
  PopGenetics& sample = *distPopulation;
  sample.profile = profile;
  sample.profile.runSettings = &s;
  sample.name = profile.Title;
  sample.alleleDB = &alleleDB;
  sample.haplotypesFromGenotypes = gametesBuilt;
  sample.haplotype_transf(haplotypes);
  // The size is summed again from the haplotype counts: counts of 3, 5 and 2 give a sample of 10.
  sample.sampleSize = 0.0;
  for (long i = 0; i < sample.haplotypes.count(); ++i) sample.sampleSize += sample.haplotypes[i]->count;
  {
    DistanceSettingsKept kept{s};
    // The task number is replaced, not added to, so that test_methods() sees the distance matrix
    // as its one task. The block ends right after the call, and the code below reads the project's
    // own settings again.
    s.TaskNumber = settings::TASK_DISTANCE_MATRIX;
    s.DistanceMethodAMOVA = method;
    s.GammaAValueAMOVA = gamma;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    sample.test_methods(s);
  }
  auto drop_sample = [this] {
    distPopulation->clean();
    distPopulation.reset();
  };
  // Without a matrix the function leaves before userDistMat is touched, so an older matrix may
  // still be there; callers have to go by the return value.
  if (!sample.distMatrix) {
    drop_sample();
    E.error(ERROR, where, 136);
    return 0;
  }
  const RectMat& computed = *sample.distMatrix;
  const int n = static_cast<int>(sample.haplotypes.count());
  TriMat& target = userDistMat.matrix;
  target.uniform = computed.uniform;
  // A uniform matrix keeps its flag and a store of dimension 2 instead of one value for each pair,
  // while MatrixSize still gives the true number of haplotypes. For 500 haplotypes this spares
  // 124750 entries.
  if (computed.uniform) {
    target.create(2);
  } else {
    target.create(n);
    // Only the part below the diagonal is copied: for n = 3 these are (1,0), (2,0) and (2,1).
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) target(i, j) = computed(i, j);
    // Conventional F-statistics tell haplotypes apart by definition, by
    // the classes of the key where it is on.
    if (ownList && s.ComputeConventionalFST) class_distances(target, haplotypes);
  }
  userDistMat.MatrixSize = n;
  userDistMat.labels.clear();
  for (int i = 0; i < haplotypes.count(); ++i) userDistMat.labels.push_back(haplotypes[i]->id);

  if (ownList && !computed.uniform && (amova_wanted(s) || has(s, settings::TASK_PAIRWISE_FST)))
    report_usable_loci(sample);
  // The sites are copied before drop_sample(), which destroys the sample that owns them and the
  // matrix behind `computed`.
  if (ownList) distanceUsableSites = sample.usableSites;
  drop_sample();
  distMatComputed = 1;
  return 1;
}

void Project::class_distances(TriMat& m, const Haplo_DB& haplotypes) const {
  // Without assigned classes the distances stay as the sample computed them.
  if (!haplotypeClasses.assigned()) return;
  const int n = std::min(haplotypes.count(), m.dim);
  std::vector<const HaploDef*> cls(static_cast<std::size_t>(n));
  // Each class is looked up once and kept, as the loop below compares pairs. Equal pointers mean
  // the same class: for classes A, A, B, entry (1,0) becomes 0 while (2,0) and (2,1) become 1.
  for (int i = 0; i < n; ++i) cls[static_cast<std::size_t>(i)] = haplotypeClasses.class_of(haplotypes[i]);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j)
      m(i, j) = cls[static_cast<std::size_t>(i)] == cls[static_cast<std::size_t>(j)] ? 0.0 : 1.0;
}

bool Project::sequence_sites_usable() const {
  const TDataType type = ProfileSettings::DataType;
  if (type != DNA && type != RFLP) return true;
  // An empty list means that no sites were recorded, which must not block the analyses; any_of()
  // alone would give false for it.
  return distanceUsableSites.empty() ||
         std::any_of(distanceUsableSites.begin(), distanceUsableSites.end(), [](int u) { return u != 0; });
}

void Project::report_usable_loci(const PopGenetics& sample) {
  settings& s = runSettings;
  // The data sets of the selection scan are not the project's: its files
  // stay as the project's analyses left them.
  if (s.simulation_mode) return;
  const int L = sample.first_haplotype_loci();
  std::vector<int> usable;
  std::vector<int> unusable;
  for (int l = 0; l < L; ++l) {
    // A locus beyond the end of the sample's list counts as unusable. The file written below
    // treats a short list of missing fractions differently and gives 0 for such a locus.
    const bool ok = static_cast<std::size_t>(l) < sample.usableSites.size() && sample.usableSites[static_cast<std::size_t>(l)];
    (ok ? usable : unusable).push_back(l);
  }
  if (s.result_stream) {
    std::ostream& doc = *s.result_stream;
    doc << "\nNumber of usable loci for distance computation : " << sample.numUsableSites
        << "\nAllowed level of missing data                  : " << s.AllowedLevelOfMissingData
        << "\n\nList of usable loci :\n"
        << "---------------------\n";
    write_locus_list(doc, usable);
    doc << "\n\nList of loci with too much missing data :"
        << "\n-----------------------------------------\n\n";
    write_locus_list(doc, unusable);
    doc << "\n" << std::endl;
  }
  // The file name is appended directly, so the extracted folder has to end with its separator. The
  // file is written even when there is no result document.
  my_string folder = s.result_file_name;
  folder.extract_path();
  const std::string path = std::string(folder.text()) + "MissDataPerLocus.txt";
  // Truncation means that a later report in the same folder replaces this one: after a group pass
  // and a population pass, the latter's values remain.
  PlainOFStream out(path, std::ios::trunc);
  if (!out) {
    log_stream() << "\tCannot write " << path << "\n";
    return;
  }
  out << "Locus#\tFreq. missing data\n";
  for (int l = 0; l < L; ++l) {
    const double missing = static_cast<std::size_t>(l) < sample.missingFraction.size()
                               ? sample.missingFraction[static_cast<std::size_t>(l)]
                               : 0.0;
    out << l + 1 << "\t" << missing << "\n";
  }
}

void Project::print_distance_matrix() {
  settings& s = runSettings;
  if (!s.result_stream) return;
  std::ostream& doc = *s.result_stream;
  const bool pooled = samples && samples->pooledGroups;
  if (s.PrintDistanceMatrix) {
    print_js_doc_entry(s, 2, pooled ? "_gr_amova_dm" : "_pop_amova_dm", "Euclidean distances");
    const std::string bar75(75, '-');
    doc << bar75 << "\nMatrix of Euclidian square distances used in the genetic structure section:\n"
        << bar75 << "\n" << std::endl;
    write_references(doc, RefKeys::DistanceMethods);
    doc << "\nEuclidean square distance matrix used for AMOVA computations: " << esc::xml_text(profile.Title.view())
        << "\n\n"
        << "     Distance method: ";
    // The name can be null for a method without one; the label is then left with nothing after it.
    if (const char* method = amova_distance_method_name(ProfileSettings::DataType, s.DistanceMethodAMOVA, true))
      doc << method;
    doc << "\n\n" << userDistMat << "\n\n" << std::string(66, '=') << "\n\n";
    doc << "Corresponding list of Haplotypes: " << esc::xml_text(profile.Title.view()) << "\n\n\n";
    const TXmlTag tag("hapDistMatrixLabels");
    if (xmlOutput) doc << tag.open() << "\n";
    doc << "Ext_Id  \tFreq." << std::endl;
    // The haplotypes are listed in the order of the matrix rows, which is what lets a reader match
    // a row with its id and content.
    for (int i = 0; i < haplotypeList.count(); ++i) {
      const HaploDef& h = *haplotypeList[i];
      doc << esc::xml_text(h.id.view()) << "\t" << h.totalCount << "\t" << esc::xml_text(h.content.view()) << "\n";
    }
    if (xmlOutput) doc << tag.close() << "\n";
    doc << std::string(66, '=') << "\n\n";
  }
  if (s.PrintMinSpannNetworkGlob) {
    print_js_doc_entry(s, 2, pooled ? "_gr_glob_spann" : "_pop_glob_spann", "Minimum Spanning Network");
    // Labels come from the haplotype list: a matrix larger than the list
    // keeps only the labelled OTUs.
    const int size = std::min(userDistMat.matrix.dim, haplotypeList.count());
    RectMat square(size, size);
    square.allocate_matrix();
    // The network takes a full square, so both halves and the diagonal are read through the
    // triangular matrix.
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j) square(i, j) = userDistMat.matrix(i, j);
    TMinSpaNet net(&square);
    net.MakeNetwork();
    std::size_t longest = 0;
    for (int i = 0; i < haplotypeList.count(); ++i)
      longest = std::max(longest, static_cast<std::size_t>(haplotypeList[i]->id.len()));
    // Four columns are added to the longest id, with a minimum of 8: a longest id of 3 characters
    // gives 8, one of 10 gives 14.
    const int w = std::max(8, static_cast<int>(longest) + 4);
    auto id = [this](int i) {
      std::ostringstream s;
      s << haplotypeList[i]->id;
      return s.str();
    };
    doc.setf(std::ios::right, std::ios::adjustfield);
    write_spanning_network(
        doc, net, w, id, [&](std::ostream& o) { net.printMST(o, "MST_AMOVA", haplotypeList); }, false);
  }
}

// ---------------------------------------------------------------- other analyses

void run_assignment_test(settings& options, Samples& passSamples) {
  if (!(options.TaskNumber & settings::TASK_ASSIGNMENT)) return;
  const int phase = options.gametic_phase;
  const bool phaseSet = options.genotypic_data != 0 && phase != 0;
  if (phaseSet) {
    // The assignment test treats genotypes as being of unknown phase. The phase is held in the
    // options and in the samples' profile, so both are switched off together and both get the old
    // value back, which the later analyses of the pass rely on.
    options.gametic_phase = 0;
    passSamples.profile.GameticPhase = 0;
  }
  IndLikelihood(options, passSamples, 1e-10).run();
  if (phaseSet) {
    options.gametic_phase = phase;
    passSamples.profile.GameticPhase = phase;
  }
}
