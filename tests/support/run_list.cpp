// Runs a list of projects in one process, as a run file with several entries
// does, and writes their values lines (one a project, as each ends) to the
// output file, replacing what it held:
//   run_list [--header-mode N] OUTPUT PROJECT...
// N (default 0) as the header-mode argument of velsumstat.
// Each project reads its associated settings file (the project path without
// its extension, plus ".vls"); the statistics are those of ssdefs.txt in the
// current folder. Exit status 0 when every entry was carried out. Used by
// tools/check-run-lists to set each line of a list beside the project's
// line alone.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "config/names.h"
#include "config/sumstat.h"
#include "driver/project.h"
#include "driver/runfile.h"
#include "driver/velstart.h"

int main(int argc, char** argv) {
  int headerMode = 0;
  if (argc > 2 && std::string(argv[1]) == "--header-mode") {
    headerMode = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::cerr << "usage: run_list [--header-mode N] OUTPUT PROJECT...\n";
    return 2;
  }
  SumStat.ssdefsFileName = "ssdefs.txt";
  SumStat.readDefSSFile(SumStat.ssdefsFileName);
  SumStat.headerMode = headerMode;
  SumStat.outputFileName = argv[1];
  SumStat.appendOutput = false;
  SumStat.summaryMode = true;

  // Stops, file-size limits and readers that go away are met as the
  // program meets them.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  remove_run_file_on_stop_signals();
  std::string list = "\nuse_ass_settings\n";
  for (int i = 2; i < argc; ++i) list += std::string(argv[i]) + "\n0\n0\n";
  if (!make_run_file(list + "end\n")) {
    std::cerr << "run_list: cannot make the run file\n";
    return 1;
  }
  std::vector<RunProblem> problems;
  // Each project writes its line as it ends.
  velstart("", &problems, true);
  remove_vel_run_txt();
  PPP.reset();
  for (const RunProblem& p : problems) std::cerr << problem_line(p) << "\n";
  return problems.empty() ? 0 : 1;
}
