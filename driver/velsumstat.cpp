// Entry point of velsumstat.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/names.h"
#include "config/settings_print.h"
#include "config/sumstat.h"
#include "core/report.h"
#include "core/version.h"
#include "driver/paths.h"
#include "driver/project.h"
#include "driver/runfile.h"
#include "driver/velstart.h"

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
  ~RunFileCleanup() {
    if (created) ::unlink(getVelRunString().text());
  }
  bool created = false;
};

int run(int argc, char** argv) {
  if (argc < 2) {
    showHelp();
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    my_string upper(argv[i]);
    upper.to_upper();
    if (upper.contains("RUN_SILENT")) {
      silentVelmora = true;
      std::cout << "Running velsumstat in silent mode ..." << std::endl;
    } else if (upper.contains("-HELP")) {
      showHelp();
      return 0;
    }
  }
  SumStat.ssdefsFileName = "ssdefs.txt";

  std::vector<RunProblem> problems;
  RunFileCleanup runFile;
  const std::string project = clean_project_path(argv[1]);
  if (holds_line_break(project))
    problems.push_back({"the project path holds a line break; refused", ""});
  else if (!(runFile.created = make_vel_run_txt(project)))
    problems.push_back({"cannot create the run file " + getVelRunString().str() + " in the current directory", ""});

  SumStat.outputFileName = argc > 2 ? argv[2] : "";
  const bool append = argc > 3 ? argument_as_int(argv[3]) != 0 : true;
  const int headerMode = argc > 4 ? argument_as_int(argv[4]) : 0;
  SumStat.appendOutput = append;
  SumStat.readDefSSFile(SumStat.ssdefsFileName);
  SumStat.summaryMode = true;

  if (runFile.created) velstart("", &problems);
  if (!SumStat.writeToFile(headerMode))
    problems.push_back({SumStat.outputFileName.empty() ? "no output file given"
                                                        : "cannot write the output file \"" + SumStat.outputFileName + "\"",
                        ""});
  PPP.reset();

  for (const RunProblem& p : problems) std::cerr << problem_line(p) << "\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (ExceptionType) {
    std::fputs("velsumstat: out of memory, run abandoned\n", stderr);
  } catch (const std::bad_alloc&) {
    std::fputs("velsumstat: out of memory, run abandoned\n", stderr);
  }
  return 2;
}
