#include "driver/velstart.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "config/errors.h"
#include "config/glbobj.h"
#include "config/names.h"
#include "config/resfolder.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/random.h"
#include "core/stop_removal.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/translate.h"
#include "population/popgen.h"
#include "simulation/genealogy/genealgy.h"

std::string VelmoraExeDirectory;
std::string proj_file;
std::string set_file;
std::string run_file;
std::unique_ptr<Project> PPP;

std::string problem_line(const RunProblem& problem) {
  std::string line = "velsumstat: " + problem.what;
  if (!problem.logFile.empty()) line += " (see " + problem.logFile + ")";
  return line;
}

namespace {

constexpr int kInvalidStream = 9;  // message "invalid stream"

void log_text(const std::string& text) {
  if (_AOS_) *_AOS_ << text;
}

// The failures of one velstart call, passed on to the caller's list.
class Problems {
public:
  explicit Problems(std::vector<RunProblem>* list) : list_(list) {}
  void add(const std::string& what, const std::string& logFile) {
    ++count_;
    if (list_) list_->push_back({what, logFile});
  }
  bool none() const { return count_ == 0; }
  int count() const { return count_; }

private:
  std::vector<RunProblem>* list_;
  int count_ = 0;
};

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

// True when something, a dangling link included, stands at `path` ("x/" is x).
bool names_something(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// Run-file lines are read whole, whatever their length.
std::string next_line(std::istream& in) {
  std::string line;
  std::getline(in, line);
  return line;
}

void remove_line_breaks(std::string& text) { std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; }); }

// Opens the log of a project or translation, truncating it, and heads it.
void open_log(const std::string& path) {
  E.init_log_file(my_string(std::string_view(path)), false);
  log_text("Log file path: " + path + "\n");
  log_text("Core Program Directory: " + VelmoraExeDirectory + "\n");
}

// Each entry of the list starts as the first of a process would: a new
// project object (only its count of runs, which the run banner shows, goes
// on) and the run-wide values of a process that has read no project. What
// a project leaves behind (the gametes and allele vectors it built, its
// settings, its data type and locus separator, the tables of its
// simulations) would otherwise be taken for the next project's.
// The first entry takes the project object made at the start of the run.
void start_entry_afresh(bool first) {
  if (!first) {
    const int runs = PPP->runNumber;
    PPP = std::make_unique<Project>();
    PPP->runNumber = runs;
  }
  ProjectDataKind::forget_last_project();
  PopGenetics::globalAllelicDB.destroy();
  PopGenetics::globalSubstPolymSites.Reallocate(0);
  TNode::reset_tables();
  settings::global_work_done = 0;
  settings::global_work_to_do = 0;
}

// The files of the run that could not be written, in words: the first and
// how many others.
std::string unwritten_problem(const std::vector<std::string>& files) {
  const std::size_t others = files.size() - 1;
  return "cannot write the file \"" + files.front() + "\"" +
         (others == 0   ? std::string()
          : others == 1 ? std::string(" and 1 other file")
                        : " and " + std::to_string(others) + " other files");
}

// Where the summary texts of the run stood when a project began: a project
// that fails takes its part back.
struct TextMarks {
  std::size_t header = SumStat.headerText.size();
  std::size_t values = SumStat.valuesText.size();
  void take_back() const {
    SumStat.headerText.resize(header);
    SumStat.valuesText.resize(values);
  }
};

// The output file of the run, as the projects of a list reach it: the
// first project's text replaces its bytes when the run does not append, the
// later ones' are appended.
struct OutputState {
  bool wanted = false;  // the projects' lines go to SumStat's output file
  bool started = false;
};

// Settles a project that ran without fault: its blocks in the batch files
// and its summary text in the output file, all or none, and its log's last
// line. Nothing waits on another run or a reader while a lock is held: a
// FIFO or terminal takes the text first (a stop meanwhile ends the run with
// nothing written), the files are then locked and written, and the log,
// last, says the run succeeded; past that point a stop waits for the run to
// end (defer_stops). False, with the file that failed named in the log,
// when something could not be written whole: nothing of the project is
// kept then (a FIFO's text excepted).
bool settle_project(const std::string& ran, const TextMarks& marks, OutputState& output, Problems& problems,
                    const std::string& log) {
  OutputText line;
  // The output file is named in the log; nothing of the project is kept.
  auto output_failed = [&](int cause) {
    note_unwritten_file(SumStat.outputFileName,
                        std::string("cannot be written (") + std::strerror(cause) + "): it is left as it was",
                        "TSumStat::writeToFile()");
    problems.add("cannot write the output file " + in_quotes(SumStat.outputFileName), log);
    return false;
  };
  if (output.wanted) {
    const std::string text = summary_lines(SumStat.headerMode, SumStat.headerText.substr(marks.header),
                                           SumStat.valuesText.substr(marks.values));
    if (SumStat.outputFileName.empty()) {
      log_text("\tNo output file is given: the summary line is written nowhere\n");
      E.error(WARNING, "TSumStat::writeToFile()", kInvalidStream);
      problems.add("no output file given", log);
      return false;
    }
    if (!line.prepare(SumStat.outputFileName, text, SumStat.appendOutput || output.started))
      return output_failed(errno);
    // The text has reached its reader (who holds it: stops now wait).
    if (line.sent()) output.started = true;
  }
  std::vector<AppendPart> parts = waiting_batch_parts();
  if (AppendPart part = line.part(); !part.path.empty()) parts.push_back(std::move(part));
  AppendTogether files;
  if (!(files.lock(parts) && files.append())) {
    if (output.wanted && files.failed_path() == line.part().path) return output_failed(files.cause());
    note_unwritten_file(files.failed_path(),
                        std::string("could not be written whole (") + std::strerror(files.cause()) +
                            "): the project's blocks are taken back from every batch file",
                        "LineAppendStream::write()");
    problems.add(unwritten_problem({files.failed_path()}), log);
    return false;
  }
  // The log ends with the outcome before the project's files are kept: a log
  // that cannot take it fails the project.
  PlainOFStream& logFile = *E.log;
  const std::uint64_t logMark = static_cast<std::uint64_t>(logFile.tellp());
  if (!ran.empty()) log_text("Successful run of " + ran + "\n");
  if (!logFile.flush()) {
    files.take_back();
    return false;
  }
  if (!line.replace()) {
    const int cause = errno;
    files.take_back();
    logFile.cut_at(logMark);
    return output_failed(cause);
  }
  defer_stops(true);
  batch_blocks_written();
  if (output.wanted) output.started = true;
  return true;
}

// The end of every road through the run file: what no project settled is
// dropped.
void close_run(std::ifstream& runFile, const Problems&) {
  close_all_global_streams();
  my_string::release_line_buffer();
  runFile.close();
}

// Translate mode: lines 3 to 6 (and 7, 8 for some input formats) describe
// one translation.
void run_translation(std::istream& in, Problems& problems) {
  const std::string inFormat = next_line(in);
  const std::string outFormat = next_line(in);
  Translation job;
  job.inFile = next_line(in);
  job.outFile = next_line(in);
  std::string log = folder_of(job.inFile) + "Velmora_log.txt";
  open_log(log);
  // Without a log the reasons cannot be read anywhere: say so, and name no log.
  if (!E.logOpen) {
    problems.add("cannot write the log " + in_quotes(log) + " of the translation", "");
    log.clear();
  }
  initialize_ran3(1);
  if (inFormat == "Genepop") job.genotypicData = my_atoi(next_line(in).c_str());
  if (inFormat == "Quelvar") {
    job.matrixFile = next_line(in);
    job.popFilePrefix = next_line(in);
  }
  job.inCode = translator_format_code(inFormat);
  job.outCode = translator_format_code(outFormat);
  for (const std::string* name : {&inFormat, &outFormat}) {
    if (translator_format_code(*name) != 0) continue;
    log_text("\tUnknown format name " + in_quotes(*name) + "; the names are " + translator_format_names() +
             ", written as here. Nothing is converted.\n");
    E.error(ERROR, "velstart()", 59);
    job.inCode = job.outCode = 0;
  }
  if (job.inCode == 0)
    problems.add("unknown format name in the translation of " + in_quotes(job.inFile), log);
  else if (job.inCode != job.outCode && !translate_data(job))
    problems.add("translation of " + in_quotes(job.inFile) + " failed", log);
  // A translation that succeeded writes the header blocks, as a project does.
  if (problems.none() && !write_waiting_batch_lines()) problems.add("cannot write the batch files whole", log);
  E.CloseLog_file();
}

}  // namespace

int velstart(const char* programDirectory, std::vector<RunProblem>* problemList, bool writeLines) {
  Problems problems(problemList);
  defer_stops(false);
  clear_stop_mark();

  PPP = std::make_unique<Project>();
  VelmoraExeDirectory = programDirectory ? programDirectory : "";
  read_global_flags(VelmoraExeDirectory.c_str());
  initialize_velmora_global_objects();
  PopGenetics::globalAllelicDB.destroy();
  proj_file.clear();
  set_file.clear();
  run_file = VelmoraExeDirectory + getVelRunString().str();

  std::ifstream in(run_file);
  if (!in) {
    problems.add("cannot read the run file " + in_quotes(run_file), "");
    close_run(in, problems);
    return 0;
  }

  VelmoraExeDirectory = next_line(in);
  if (!VelmoraExeDirectory.empty() && VelmoraExeDirectory.back() != '/' && VelmoraExeDirectory.back() != '\\')
    VelmoraExeDirectory += '/';
  settings::num_proj_done = 0;

  const std::string mode = next_line(in);
  if (mode == "translate") {
    run_translation(in, problems);
    close_run(in, problems);
    return problems.none() ? 1 : 0;
  }
  const bool specificSettings = mode == "use_spe_settings";
  if (specificSettings)
    set_file = next_line(in);
  else
    set_file = VelmoraExeDirectory + "vel_run.vls";

  proj_file = next_line(in);
  remove_line_breaks(proj_file);
  remove_line_breaks(VelmoraExeDirectory);
  remove_line_breaks(set_file);

  const bool explore = mode == "explore";
  // The settings file of the run; an entry with a settings file of its own
  // reads that one instead.
  const std::string runSettings = set_file;
  OutputState output;
  output.wanted = writeLines && !explore;
  bool headerGiven = false;
  // The two integer lines of an entry that is not carried out.
  auto skip_integers = [&] {
    if (in.good()) next_line(in);
    if (in.good()) next_line(in);
  };

  // One entry of the list; false when it ends the list. An entry that fails
  // adds nothing and the list goes on, but for a settings file missing in
  // every entry alike.
  auto run_entry = [&](bool first) -> bool {
    // Whatever this entry adds to the problems fails it: it then settles
    // nothing, whichever step found the fault.
    const int problemsBefore = problems.count();
    start_entry_afresh(first);
    // A batch file refused at the start fails every project alike, and each
    // project's log names it.
    const std::vector<std::string> refused = refused_batch_files();
    forget_named_unwritten_files(refused);
    const std::size_t unwrittenBefore = unwritten_files().size();
    set_file = runSettings;
    const TextMarks marks;
    SumStat.headerWanted = !headerGiven;
    if (!specificSettings) PPP->runSettings.settings_file_name = my_string(std::string_view(set_file));
    settings::input_file = my_string(std::string_view(proj_file));
    PPP->build_res_bac_names();

    my_string folder;
    if (!create_log_dir(VelmoraExeDirectory.c_str(), proj_file.c_str(), folder)) {
      std::ifstream project;
      if (!open_regular_file(proj_file.c_str(), project))
        problems.add("cannot open the project file " + in_quotes(proj_file), "");
      else if (names_something(folder.str()))
        problems.add("the result folder " + in_quotes(folder.str()) + " is a link or a file, not a folder; refused", "");
      else
        problems.add("cannot create the result folder of project " + in_quotes(proj_file), "");
      skip_integers();
      return true;
    }
    // Runs of one project take turns on its result folder, from before the
    // log is opened until its last file there is written.
    ResultFolderLock hold;
    if (!hold.acquire(folder.str())) {
      problems.add("cannot write in the result folder " + in_quotes(folder.str()), "");
      skip_integers();
      return true;
    }
    const std::string log = folder.str() + "Velmora_log.txt";
    open_log(log);
    if (!E.logOpen) {
      problems.add("cannot write the log " + in_quotes(log), "");
      skip_integers();
      return true;
    }

    // Every mode but explore needs its settings file. A folder or a FIFO is
    // no settings file: it would read as empty.
    auto settings_missing = [&](const char* message) {
      std::ifstream probe;
      if (explore || open_regular_file(set_file.c_str(), probe)) return false;
      if (names_something(set_file) && !std::filesystem::is_regular_file(set_file)) {
        log_text("The settings file is not a regular file:\n    " + set_file + "\n");
        problems.add("settings file " + in_quotes(set_file) + " is not a regular file; refused", log);
      } else {
        log_text(std::string(message) + ":\n    " + set_file + "\n");
        problems.add("settings file " + in_quotes(set_file) + " not found", log);
      }
      E.CloseLog_file();
      return true;
    };
    // The settings file of every entry: the list ends.
    if (settings_missing("Core Routine did not find its settings in")) return false;

    initialize_ran3(1);
    log_text("Reading project profile section...\n");
    log_text("done !\n");

    if (mode == "use_ass_settings") {
      set_file = without_extension(proj_file) + ".vls";
      PPP->runSettings.settings_file_name = my_string(std::string_view(set_file));
      // The project's own settings file: that entry alone fails.
      if (settings_missing("The Core Routine did not find the associated settings")) {
        skip_integers();
        return true;
      }
    }
    // What the statistics and settings files are warned of goes to the log
    // now and to the result document once it opens.
    E.hold_echo(true);
    for (const std::string& note : SumStat.definitionNotes) {
      log_text("\t" + note + "\n");
      E.error(WARNING, "TSumStat::readDefSSFile()", 55, note);
    }
    PPP->runSettings.read_settings(my_string(std::string_view(set_file)));
    E.hold_echo(false);
    // The run file's two integers override the settings file.
    if (in.good()) PPP->runSettings.append_results = my_atoi(next_line(in).c_str());
    if (in.good()) PPP->runSettings.KeepNullDistrib = my_atoi(next_line(in).c_str());
    // Nothing to analyse is said, not run into a line of undefined values.
    std::string nothing = PPP->runSettings.no_analysis_reason();
    // The scan for loci under selection runs in the population pass alone.
    if (nothing.empty() && !(PPP->runSettings.TaskNumber & settings::TASKS_ANALYSES) &&
        !SumStat.runsPopulationPass())
      nothing = "its only analysis, the detection of loci under selection, runs at the population level, which " +
                in_quotes(SumStat.ssdefsFileName) + " does not select (POP_LEVEL)";
    const bool selected = explore || nothing.empty();
    if (!selected) {
      const std::string what = "no analysis selected by settings file " + in_quotes(set_file) + ": " + nothing;
      log_text(what + "\n");
      problems.add(what, log);
    }

    settings::input_file = my_string(std::string_view(proj_file));
    PPP->build_res_bac_names();

    std::string ran;  // the project, when its analyses ran to their end
    if (!selected) {
      // The project is not opened: nothing would be computed from it.
    } else if (explore) {
      log_text("Exploring  " + proj_file + " ...\n");
      if (!PPP->explore(VelmoraExeDirectory)) {
        PPP->print_error_message();
        problems.add("project " + in_quotes(proj_file) + " could not be explored", log);
      }
      log_text("done!\n");
    } else {
      PPP->isOpen = 1;
      log_text("Opening next project...\n" + proj_file + "\n");
      if (PPP->run()) {
        ran = proj_file;
      } else if (!PPP->noAnalysisLeft.empty()) {
        const std::string what = "no analysis of settings file " + in_quotes(set_file) + " can run on project " +
                                 in_quotes(proj_file) + ": " + PPP->noAnalysisLeft;
        log_text(what + "\n");
        problems.add(what, log);
      } else {
        log_text("Error during run of " + proj_file + "\n");
        if (PPP->cleanedCopyFailed)
          problems.add("cannot write the cleaned copy of project " + in_quotes(proj_file) + " in the result folder " +
                           in_quotes(folder.str()),
                       log);
        else
          problems.add("project " + in_quotes(proj_file) + " could not be analysed", log);
      }
      if (PPP->resultDocumentFailed)
        problems.add("cannot write the result document " + in_quotes(PPP->runSettings.result_file_name.str()), log);
    }

    // A project that failed, a file of it unwritten included, adds nothing
    // outside its result folder; the others' blocks and line go out while
    // the log can name a file they miss, and the log ends with the
    // project's outcome.
    bool settled = false;
    if (problems.count() != problemsBefore) {
    } else if (const std::vector<std::string> unwritten = unwritten_files();
               unwritten.size() != unwrittenBefore || !refused.empty()) {
      problems.add(unwritten_problem(unwritten), log);
    } else {
      settled = settle_project(ran, marks, output, problems, log);
    }
    if (settled) {
      headerGiven = true;
    } else {
      drop_waiting_batch_lines();
      marks.take_back();
      if (!ran.empty())
        log_text("Error during run of " + ran + ": files of the run could not be written whole (see above)\n");
    }
    E.CloseLog_file();
    if (E.logWriteFailed && !settled) problems.add("cannot write the log " + in_quotes(log) + " whole", "");
    return true;
  };

  bool first = true;
  while (!(proj_file == "end" || proj_file == "END" || in.fail())) {
    // A stop that came once the last project was settled ends the list
    // there, by its signal: the entries left are not run.
    take_deferred_stop();
    const bool goesOn = run_entry(first);
    first = false;
    if (!goesOn) {
      close_run(in, problems);
      SumStat.headerWanted = true;
      return 0;
    }
    proj_file = next_line(in);
    if (PPP->runSettings.stop_requested) proj_file = "end";
    ++settings::num_proj_done;
  }
  // A stop from now on finds every project settled.
  defer_stops(true);
  close_run(in, problems);
  SumStat.headerWanted = true;
  return problems.none() ? 1 : 0;
}
