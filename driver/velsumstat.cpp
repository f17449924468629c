// Entry point of velsumstat.
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "config/glbobj.h"
#include "core/report.h"
#include "core/version.h"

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

int run(int argc, char** /*argv*/) {
  if (argc < 2) {
    showHelp();
    return 0;
  }
  // The project run lands with the run driver; until then only the usage text.
  showHelp();
  return 0;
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
