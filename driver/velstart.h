// The project loop: reads a run file and carries out what it asks, once per
// project entry (result folder, log, fresh random seed, settings, run), or a
// translation between data formats.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Project;

// Program folder (run-file line 1, ending in '/' unless empty), current
// project path, settings-file path and run-file path.
extern std::string VelmoraExeDirectory;
extern std::string proj_file;
extern std::string set_file;
extern std::string run_file;
// The one project object of the process; made by velstart, released by the
// entry point.
extern std::unique_ptr<Project> PPP;

// A run-file entry that could not be carried out, for the console: what went
// wrong and the log that tells more (empty when there is none).
struct RunProblem {
  std::string what;
  std::string logFile;
};

// "velsumstat: <what>", and " (see <log>)" when there is a log.
std::string problem_line(const RunProblem& problem);

// Runs the run file "vel_run_<pid>.txt" of `programDirectory` (empty: the
// current directory). Returns 1 when every entry was carried out, 0
// otherwise; each failure is added to `problems` when given. Each project
// settles as it ends: one that ran without fault appends its blocks to the
// batch files (the first such project the header blocks too) and, with
// `writeLines`, its summary text to SumStat's output file (in SumStat's
// header mode; the first project's replaces the file's bytes unless
// SumStat appends), all or none; one that fails adds nothing, and the list
// goes on with the next entry.
int velstart(const char* programDirectory, std::vector<RunProblem>* problems = nullptr, bool writeLines = false);
