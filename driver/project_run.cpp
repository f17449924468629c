// The run of one project: cleaned copy, result document, reading and
// checking, then the group pass over pooled samples and the population pass
// over the samples themselves, each adding its part to the summary lines.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "config/errors.h"
#include "config/escape.h"
#include "config/html_out.h"
#include "config/references.h"
#include "config/refusal.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "core/held_text.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/project_fit.h"
#include "driver/project_structure.h"
#include "driver/result_document.h"
#include "input/proj_prep.h"
#include "population/popgen.h"

namespace {

constexpr const char* kRun = "Project::run()";

std::ostream& log() { return log_stream(); }

// What the result document and the echo of the numbered messages receive
// goes to `to` while it lives.
class DocumentDetour {
public:
  DocumentDetour(settings& s, std::ostream& to) : s_(s), document_(s.result_stream), echo_(E.resultEcho) {
    s.result_stream = &to;
    E.resultEcho = &to;
  }
  ~DocumentDetour() {
    s_.result_stream = document_;
    E.resultEcho = echo_;
  }
  DocumentDetour(const DocumentDetour&) = delete;
  DocumentDetour& operator=(const DocumentDetour&) = delete;

private:
  settings& s_;
  std::ostream* document_;
  std::ostream* echo_;
};

my_string text(const std::string& s) { return my_string(std::string_view(s)); }

void to_slashes(my_string& path) {
  std::string s = path.str();
  std::replace(s.begin(), s.end(), '\\', '/');
  path = text(s);
}

const char* data_type_keyword(TDataType type) {
  const char* name = data_type_name(type);
  return name ? name : "STANDARD";
}

// The cleaned copies of the project and of its EXTERN files, which the
// readers open in place of the files themselves; removed at every end of
// the run.
class CleanedCopies {
public:
  explicit CleanedCopies(settings& options) : options_(options) {}
  ~CleanedCopies() {
    // Left when the run is unwound for want of memory: this must not end it.
    try {
      copies.rm_clean_files();
    } catch (const std::bad_alloc&) {
    } catch (ExceptionType) {
    }
    if (options_.cleaned_copies == &copies) options_.cleaned_copies = nullptr;
  }
  CleanedCopies(const CleanedCopies&) = delete;
  CleanedCopies& operator=(const CleanedCopies&) = delete;

  cleaner copies;

private:
  settings& options_;
};

void level_banner(std::ostream& doc, const char* title) {
  const std::string bar(78, '=');
  doc << "\n" << bar << "\n== " << title << "\n" << bar << "\n";
}

bool within_sample_tasks(const settings& s) { return (s.TaskNumber & settings::TASKS_WITHIN_SAMPLE) != 0; }
bool structure_tasks(const settings& s) { return (s.TaskNumber & settings::TASKS_GENETIC_STRUCTURE) != 0; }
bool analysis_tasks(const settings& s) { return (s.TaskNumber & settings::TASKS_ANALYSES) != 0; }

// Why the scan for loci under selection cannot run on a project: the line
// the run writes in its place, and the reason recorded for a run that has
// nothing else to run.
struct ScanObstacle {
  const char* line;
  const char* why;
  std::string reason() const { return skipped_text(why, kSelectionScan); }
};

const ScanObstacle* scan_obstacle(const Structure& structure, TDataType type) {
  static constexpr ScanObstacle noGroups{
      "Impossible to detect outlier loci when no genetic structure is defined", "no genetic structure is defined"};
  static constexpr ScanObstacle frequencies{
      "Impossible to detect outlier loci with relative frequency data", "the data are relative frequencies"};
  if (structure.nbGroups == 0) return &noGroups;
  if (type == FREQUENCY) return &frequencies;
  return nullptr;
}

// Every pass starts from empty value slots and an empty pooled allele
// database, so that nothing of an earlier pass or project is counted again.
void start_pass() {
  SumStat.clearValueSlots();
  PopGenetics::globalAllelicDB.destroy();
  PopGenetics::globalSubstPolymSites.Reallocate(0);
}

// This pass's parts of the summary lines; the header only until a project
// of the run has given it. Samples without data give nothing to compute: the
// values the analyses fell back on are dropped and the line reads nan.
void end_pass(const Samples& samples) {
  if (!samples.hold_data()) SumStat.clearValueSlots();
  if (SumStat.headerWanted) SumStat.outputHeader(ProfileSettings::DataType);
  SumStat.outputStats(ProfileSettings::DataType);
}

}  // namespace

int Project::run() {
  if (dataKept_) release_data();
  settings& s = runSettings;
  xmlOutput = s.XMLOutput != 0;
  if (!isOpen) {
    log() << "\n No valid project is opened...." << std::endl;
    return 0;
  }
  const std::string projectPath = settings::input_file.str();
  {
    std::ifstream probe;
    if (!open_regular_file(projectPath.c_str(), probe)) {
      E.error(ERROR, kRun, 126);
      return 0;
    }
  }

  CleanedCopies cleaned(s);
  cleanedCopyFailed = false;
  if (cleaned.copies.execute(ProfileSettings::LocusSeparator, projectPath.c_str())) {
    const std::string copy = cleaned.copies.get_clean_proj();
    settings::input_file = text(copy);
    s.result_file_name = text(without_extension(copy) + (xmlOutput ? ".xml" : ".htm"));
    s.result_dir = my_string(cleaned.copies.get_proj_dir());
    s.project_dir = cleaned.copies.projectDir;
    s.cleaned_copies = &cleaned.copies;
  } else {
    // Without the copy the results would land beside the project: results
    // go nowhere but the result folder.
    log() << "\nAn error has occurred while cleaning-up the project...\n"
          << "The cleaned copy of the project cannot be written in its result folder: the project is not analysed\n"
          << std::endl;
    cleanedCopyFailed = true;
    return 0;
  }
  s.ld_histogram_file = s.result_dir + "ld_dis.xl";
  profile.runSettings = &s;
  for (my_string* path : {&settings::input_file, &s.result_file_name, &s.result_dir, &s.backup_file_name,
                          &s.project_dir})
    to_slashes(*path);

  startClock = get_sys_clock();
  RunDocument document(*this);
  document.open();
  std::ostream& doc = document.out();
  // The warnings of the settings, logged before the document existed.
  doc << E.take_held_echo();

  // The title is not known before the project is read: the project is named
  // by its file.
  log() << "\nReading Project: " << projectPath << std::endl;
  profile.initialize();
  profile.runSettings = &s;
  settings::message = "Opening Project...";
  settings::print_message();
  PopGenetics::globalAllelicDB.destroy();

  if (!(this->*reader)()) {
    log() << "Error opening project... " << settings::input_file << std::endl;
    clean();
    print_error_message();
    document.release();
    return 0;
  }
  print_js_doc_entry(s, 1, "_run_information", "Settings");
  samples->convert_dna_upper();
  const TDataType type = ProfileSettings::DataType;
  if ((type == DNA || type == RFLP) && ProfileSettings::LocusSeparator != '\0') {
    samples->rm_separators();
    doc << "\nWarning: The locus separator has been removed\n-------\n\n";
    ProfileSettings::LocusSeparator = '\0';
    log() << "\nWarning: The locus separator has been removed\n\n";
  }

  doc << "\nProject information:"
      << "\n--------------------\n"
      << "\tNbSamples      =  " << samples->count() << "\n"
      << "\tDataType       =  " << data_type_keyword(type) << "\n"
      << "\tGenotypicData  =  " << profile.GenotypicData << "\n";
  if (profile.GenotypicData)
    doc << "\tGameticPhase   =  " << profile.GameticPhase << "\n"
        << "\tRecessiveData  =  " << s.RecessiveAllelesEM << "\n";
  doc << std::endl;
  s.genotypic_data = profile.GenotypicData;
  s.gametic_phase = profile.GameticPhase;
  log() << "\n" << std::string(72, '-') << std::endl;

  const char separator = ProfileSettings::LocusSeparator;
  isOpen = 0;
  // The summary shows the settings as read, but no count of a test that the
  // fitting refuses: it is written once the tasks are fitted, before what
  // the fitting writes into the document.
  const settings asRead = s;
  // What the fitting and the passes refuse, to say why when nothing runs.
  RefusalRecord refusals;
  noAnalysisLeft.clear();
  selectionScanDone = false;
  // No analysis to run, or none that ran: the run ends as a failure, its
  // reasons in the document and, through the caller, the log and standard
  // error.
  auto nothing_runs = [&] {
    noAnalysisLeft = refusals.joined();
    if (noAnalysisLeft.empty()) noAnalysisLeft = "the selected analyses stopped before any result";
    doc << "\nNo analysis of these settings can run on these data: " << esc::xml_text(noAnalysisLeft) << std::endl;
  };
  // What the fitting writes waits beside the document (the sequences of the
  // class list held by reference: the haplotype list outlives the summary),
  // and the document goes on in the number format it ended in.
  HeldStream fitting(doc, s.result_dir.str());
  auto write_summary = [&] {
    asRead.print_pretty_settings(doc, &s);
    fitting.release();
  };
  bool possible = false;
  try {
    const DocumentDetour detour(s, fitting);
    possible = make_run_possible() != 0;
  } catch (...) {
    write_summary();
    throw;
  }
  write_summary();
  if (!possible) {
    doc << "\nOne of the scheduled task is not possible with these data," << std::endl
        << "for more details look into 'Velmora_log.txt'" << std::endl;
    clean();
    document.release();
    return 0;
  }
  const bool populationPass = SumStat.runsPopulationPass();
  // Decided on what the fitting left: an analysis bit, or the scan where it
  // can run (in the population pass, on groups of samples).
  const ScanObstacle* obstacle = s.DetectSelectedLoci ? scan_obstacle(*structure, type) : nullptr;
  if (!analysis_tasks(s) && !(s.DetectSelectedLoci && populationPass && !obstacle)) {
    if (s.DetectSelectedLoci && obstacle) record_refusal(obstacle->reason());
    if (s.DetectSelectedLoci && !populationPass)
      record_refusal("the detection of loci under selection runs at the population level, which \"" +
                     SumStat.ssdefsFileName + "\" does not select (POP_LEVEL)");
    nothing_runs();
    clean();
    document.release();
    return 0;
  }
  isOpen = 1;
  samples->evaluate_work(s);
  if (!profile.GenotypicData || (profile.GameticPhase == 0 && s.ComputeConventionalFST)) s.IncludeIndividualLevel = 0;
  const FittedSettings fitted = FittedSettings::of(s);
  const bool groupPass = SumStat.summaryMode ? SumStat.wantGroupLevel : s.ComputeSumStatsWithinGroups != 0;
  // Tasks that a pass drops in its turn run no more than refused ones.
  bool analysisRan = false;

  if (groupPass) {
    start_pass();
    std::unique_ptr<Samples> ownSamples = std::move(samples);
    std::unique_ptr<Structure> ownStructure = std::move(structure);
    const ProfileSettings ownProfile = profile;
    const int ownGametesBuilt = gametesBuilt;

    auto pooled = std::make_unique<Samples>();
    pooled->profile = ownSamples->profile;
    auto flat = std::make_unique<Structure>(ownStructure->profile);
    poolSamplesInGroups(*ownSamples, *ownStructure, *pooled, *flat);
    samples = std::move(pooled);
    structure = std::move(flat);
    SumStat.groupPass = true;
    samples->pooledGroups = true;
    s.current_samples = samples.get();

    run_assignment_test(s, *samples);
    if (within_sample_tasks(s)) {
      print_js_folder_entry(s, 2, "Groups");
      level_banner(doc, "ANALYSES AT THE INTRA-GROUP LEVEL");
      std::ostringstream printed;
      printed << *ownStructure;
      doc << "\n" << esc::xml_text(printed.str()) << std::endl;
    }
    samples->compute_stuff(this, s);
    if (structure_tasks(s)) GenStructCalculations(doc);
    analysisRan = analysisRan || analysis_tasks(s);

    std::unique_ptr<Samples> pooledSamples = std::move(samples);
    std::unique_ptr<Structure> flatStructure = std::move(structure);
    samples = std::move(ownSamples);
    structure = std::move(ownStructure);
    s.current_samples = samples.get();
    profile = ownProfile;
    s.reapply_settings_file();
    // The file's values would bring back what the data cannot support.
    fitted.apply_to(s);
    flatStructure.reset();
    pooledSamples.reset();
    end_pass(*samples);
    gametesBuilt = ownGametesBuilt;
  }

  if (populationPass) {
    start_pass();
    SumStat.groupPass = false;
    samples->pooledGroups = false;
    s.current_samples = samples.get();
    allelesBuilt = 0;
    run_assignment_test(s, *samples);
    if (within_sample_tasks(s)) {
      print_js_folder_entry(s, 2, "Samples");
      level_banner(doc, "ANALYSES AT THE INTRA-POPULATION LEVEL");
    }
    samples->compute_stuff(this, s);
    if (structure_tasks(s)) GenStructCalculations(doc);
    if (s.DetectSelectedLoci) {
      level_banner(doc, "DETECTION OF LOCI UNDER SELECTION FROM GENOME SCANS BASED ON F-STATISTICS");
      write_references(doc, RefKeys::SelectionScan);
      print_js_aux_entry(s, 2, "_fdist2_", "Loci under selection");
      const long start = get_sys_clock();
      log() << "Detecting loci under selection based on F-statistics\n";
      if (obstacle) {
        doc << obstacle->line << "\n";
        log() << "\t" << obstacle->line << "\n";
        record_refusal(obstacle->reason());
      } else {
        detectSelectedLociFromFSTHetComparison(s.UseHierarchicalIslandModel != 0);
      }
      log() << "done with detection of loci under selection! (" << elapsed_ms(start) << " ms)\n";
    }
    analysisRan = analysisRan || analysis_tasks(s) || selectionScanDone;
    end_pass(*samples);
  }
  if (!analysisRan) nothing_runs();

  const std::string endStamp = run_time_stamp(std::time(nullptr));
  ProfileSettings::LocusSeparator = separator;
  clean_up(!keepDataAtExit);
  cleaned.copies.rm_clean_files();
  settings::global_work_to_do = 0;
  if (s.stop_requested) {
    const char* stopped = " WARNING !!! Process stopped by user. The results may be incorrect";
    log() << stopped << std::endl;
    settings::message = stopped;
  } else {
    settings::message = " Computations are over";
  }
  settings::print_message();
  document.write_end_lines(endStamp, elapsed_ms(startClock));
  document.release();
  return noAnalysisLeft.empty() ? 1 : 0;
}
