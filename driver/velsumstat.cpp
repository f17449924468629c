// Entry point of velsumstat.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/names.h"
#include "config/settings_print.h"
#include "config/sumstat.h"
#include "core/block_pool.h"  // VS_POOL_PASSTHROUGH: built with AddressSanitizer
#include "core/plainfile.h"
#include "core/public.h"
#include "core/report.h"
#include "core/stop_removal.h"
#include "core/version.h"
#include "distances/minspanet.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/runfile.h"
#include "driver/velstart.h"
#include "population/popgen.h"

namespace {

void showHelp() {
  const std::string title = "VELSUMSTAT version " VELSUMSTAT_VERSION " (" VELSUMSTAT_DATE ")";
  const std::string indent(24, ' ');
  std::ostream& out = std::cout;
  out << "\n";
  out << indent << title << "\n";
  out << indent << std::string(title.size(), '=') << "\n";
  out << "\n";
  out << "  VELSUMSTAT is a modified version of Velmora for computing summary statistics\n";
  out << "  listed in the file named \"ssdefs.txt\", and reporting them in an output file.\n";
  out << "\n";
  out << "  Usage:\n";
  out << "     velsumstat <project file name> <sum. stat. output file>\n";
  out << "                <[int] append output file> <[int] write header>\n";
  out << std::string(16, ' ') << "| run_silent\n";
  out << "\n";
  out << "\n";
  out << "  The parameter <project file name> needs to be put within quotes if \n";
  out << "  it contains whitepaces\n";
  out << "\n";
  out << "  The parameter <[int] append output file> controls if the output file needs\n";
  out << "  to be overwritten (0) or appended (1).\n";
  out << "  A value of 0 will reset the output file.\n";
  out << "  Default value is 1.\n";
  out << "\n";
  out << "  The parameter <[int] write header> controls if a header with \n";
  out << "  the names of the sum. stats. needs to be written\n";
  out << "    Possible values:\n";
  out << "      0: no, only computed summary statistics will be output\n";
  out << "      1: yes, header and statistics will be output\n";
  out << "      2, yes, only header will be output\n";
  out << "    Default value is 0.\n";
  out << "\n";
  out << "  run_silent: if present on the command line, velsumstat will not output\n";
  out << "              computation progress in the console\n";
  out << "\n";
  out << "  Examples (replace velsumstat by your executable version):\n";
  out << "    ./velsumstat_32bit test.vlp outSS.txt 0 1\n";
  out << "       This will analyse the file 'test.vlp' and and write the summary\n";
  out << "       statistics in the file outSS.txt, which will be reset, and which will\n";
  out << "        beginwith a header line with the names of the summary statistics\n";
  out << "\n";
  out << "    velsumstat test1.vlp outSS.txt 1 0\n";
  out << "       This will append summary statistics computed on the file test1.vlp\n";
  out << "       to the same output file outSS.txt, without writing a header line\n";
  out << "\n";
  out << "    velsumstat test2.vlp outSS.txt 1 1\n";
  out << "       This will append summary statistics computed on the file test2.vlp\n";
  out << "       to the same output file outSS.txt, but this time including a\n";
  out << "        header line, with the names of the summary stats\n";
  out << "\n";
  out.flush();
}

// Removes the run file at every end of the run, if this run created it.
class RunFileCleanup {
public:
  ~RunFileCleanup() { remove_vel_run_txt(); }
  bool created = false;
};

// An integer option of the command line, or its default when it is not
// given or the argument asks for silent mode instead.
struct IntegerOption {
  const char* what;
  int highest;
  int value;
};

// Reads argument `index` into `option`; false, with the usage text and a
// line on standard error, when it is none of the option's integers.
bool read_option(int argc, char** argv, int index, IntegerOption& option) {
  if (argc <= index || asks_for_silent_mode(argv[index])) return true;
  if (const std::optional<int> v = option_integer(argv[index], option.highest)) {
    option.value = *v;
    return true;
  }
  showHelp();
  std::cerr << problem_line({std::string("the ") + option.what + " argument \"" + argv[index] + "\" is not " +
                                 (option.highest == 1 ? "0 or 1" : "0, 1 or 2") + "; nothing was written",
                             ""})
            << "\n";
  return false;
}

// True when the statistics definition file can be read and names a level of
// analysis; otherwise says why on standard error.
bool statistics_defined() {
  std::ifstream probe;
  if (!open_regular_file(SumStat.ssdefsFileName.c_str(), probe)) {
    std::cerr << problem_line({"cannot read \"" + SumStat.ssdefsFileName + "\" in the current directory", ""}) << "\n";
    return false;
  }
  probe.close();
  SumStat.readDefSSFile(SumStat.ssdefsFileName);
  if (SumStat.wantPopLevel || SumStat.wantGroupLevel) return true;
  std::cerr << problem_line({"\"" + SumStat.ssdefsFileName +
                                 "\" names neither POP_LEVEL nor GROUP_LEVEL, so nothing would be computed",
                             ""})
            << "\n";
  return false;
}

int run(int argc, char** argv) {
  // Past a file-size limit a write fails and is cut back, instead of the
  // signal ending the run with a half-written line.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that goes away fails the output file's write, which the log
  // names, instead of ending the run unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  install_spanning_tree_writer();
  if (argc < 2) {
    showHelp();
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (asks_for_silent_mode(argv[i])) {
      silentVelmora = true;
      std::cout << "Running velsumstat in silent mode ..." << std::endl;
    } else if (is_help_option(argv[i])) {
      showHelp();
      return 0;
    }
  }
  IntegerOption append{"append", 1, 1};
  IntegerOption headerMode{"header-mode", 2, 0};
  if (!read_option(argc, argv, 3, append) || !read_option(argc, argv, 4, headerMode)) return 1;
  SumStat.ssdefsFileName = "ssdefs.txt";
  if (!statistics_defined()) return 1;

  std::vector<RunProblem> problems;
  RunFileCleanup runFile;
  remove_run_file_on_stop_signals();
  const std::string project = clean_project_path(argv[1]);
  if (holds_line_break(project))
    problems.push_back({"the project path holds a line break; refused", ""});
  else if (!(runFile.created = make_vel_run_txt(project)))
    problems.push_back({"cannot create the run file " + getVelRunString().str() + " in the current directory", ""});

  SumStat.outputFileName = argc > 2 ? argv[2] : "";
  SumStat.appendOutput = append.value != 0;
  SumStat.headerMode = headerMode.value;
  SumStat.summaryMode = true;

  // One project per process: its data go with the process (freed under
  // AddressSanitizer, which would report them).
  Project::keepDataAtExit = !VS_POOL_PASSTHROUGH;
  // The project writes its blocks and its line as it ends, all or none
  // (a run that fails writes neither); a stop after that ends nothing.
  if (runFile.created) velstart("", &problems, true);
  if (Project::keepDataAtExit) {
    (void)PPP.release();
    PopGenetics::globalAllelicDB.leave_to_exit();
  } else {
    PPP.reset();
  }

  for (const RunProblem& p : problems) std::cerr << problem_line(p) << "\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace

namespace {

// The reason a run ends for want of memory, in the project's log when one is
// open and on standard error.
int out_of_memory() {
  if (_AOS_) {
    *_AOS_ << "\nOut of memory: run abandoned" << std::endl;
  }
  std::fputs("velsumstat: out of memory, run abandoned\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (ExceptionType) {
    return out_of_memory();
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}
