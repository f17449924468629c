// The velsumstat program as a pipeline calls it: command line, console,
// exit status, run file and output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The rfind call with position 0 matches the prefix at the start of the name and nowhere else. The
// trailing underscore matters: the settings file vel_run.vls, which several tests put in the
// folder, does not count as a leftover run file.
bool run_file_left(const fs::path& dir) {
  for (const std::string& name : entries(dir))
    if (name.rfind("vel_run_", 0) == 0) return true;
  return false;
}

// Counts newline characters, so a last line without its newline would not be counted.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Compared byte for byte with the console output, so spelling slips and trailing blanks in the
// text are part of the expectation. A change to the wording has to be made here and in the program
// together, and a change in the number of lines also in the count of 47 below.
const std::string kUsage =
    "\n"
    "                        VELSUMSTAT version 1.0 (December 2026)\n"
    "                        ======================================\n"
    "\n"
    "  VELSUMSTAT is a modified version of Velmora for computing summary statistics\n"
    "  listed in the file named \"ssdefs.txt\", and reporting them in an output file.\n"
    "\n"
    "  Usage:\n"
    "     velsumstat <project file name> <sum. stat. output file>\n"
    "                <[int] append output file> <[int] write header>\n"
    "                | run_silent\n"
    "\n"
    "\n"
    "  The parameter <project file name> needs to be put within quotes if \n"
    "  it contains whitepaces\n"
    "\n"
    "  The parameter <[int] append output file> controls if the output file needs\n"
    "  to be overwritten (0) or appended (1).\n"
    "  A value of 0 will reset the output file.\n"
    "  Default value is 1.\n"
    "\n"
    "  The parameter <[int] write header> controls if a header with \n"
    "  the names of the sum. stats. needs to be written\n"
    "    Possible values:\n"
    "      0: no, only computed summary statistics will be output\n"
    "      1: yes, header and statistics will be output\n"
    "      2, yes, only header will be output\n"
    "    Default value is 0.\n"
    "\n"
    "  run_silent: if present on the command line, velsumstat will not output\n"
    "              computation progress in the console\n"
    "\n"
    "  Examples (replace velsumstat by your executable version):\n"
    "    ./velsumstat_32bit test.vlp outSS.txt 0 1\n"
    "       This will analyse the file 'test.vlp' and and write the summary\n"
    "       statistics in the file outSS.txt, which will be reset, and which will\n"
    "        beginwith a header line with the names of the summary statistics\n"
    "\n"
    "    velsumstat test1.vlp outSS.txt 1 0\n"
    "       This will append summary statistics computed on the file test1.vlp\n"
    "       to the same output file outSS.txt, without writing a header line\n"
    "\n"
    "    velsumstat test2.vlp outSS.txt 1 1\n"
    "       This will append summary statistics computed on the file test2.vlp\n"
    "       to the same output file outSS.txt, but this time including a\n"
    "        header line, with the names of the summary stats\n"
    "\n";

// Holds one printed line with its newline, so that two requests for silence can be expected as the
// string added to itself.
const std::string kSilent = "Running velsumstat in silent mode ...\n";

// A folder whose statistics file asks for the population level.
class RunFolder : public TempDir {
public:
  // The file is written on construction, so a RunFolder is never empty at the start of a test: a
  // check of the whole folder listing has to include ssdefs.txt.
  RunFolder() { write_text(file("ssdefs.txt"), "POP_LEVEL\n"); }
};

TEST(Velsumstat, NoArgumentPrintsTheUsageText) {
  TempDir dir;
  const Outcome o = run_velsumstat(dir.path(), {});
  // A call without arguments counts as a request for help, not as an error: status 0, text on
  // standard output and nothing on standard error.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kUsage);
  EXPECT_EQ(count_lines(o.out), 47);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(Velsumstat, HelpOptionAnywhereEndsTheRunBeforeAnyFileIsWritten) {
  // The option is accepted with one or two dashes, in mixed case and in any of the positions tried
  // here, even after arguments that would otherwise start a run.
  const std::vector<std::vector<std::string>> cases = {
      {"-help"},
      {"p.vlp", "out.txt", "0", "-HELP"},
      {"p.vlp", "out.txt", "--hElP", "run_silent"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    // The project file exists, so a run that went ahead would have something to open. That it is
    // still the sole entry afterwards shows that help is acted on before a log, result folder or
    // output file is made.
    write_text(dir.file("p.vlp"), "[Profile]\n");
    const Outcome o = run_velsumstat(dir.path(), args);
    EXPECT_EQ(o.status, 0) << args[0];
    EXPECT_EQ(o.out, kUsage) << args[0];
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"p.vlp"}) << args[0];
  }
}

TEST(Velsumstat, SilentModeLineOncePerArgumentThatAsksForIt) {
  RunFolder dir;
  // The argument holds both option texts. It is taken as a request for silence because that text
  // may stand anywhere in an argument, while the help text at its end does not bring up the usage.
  Outcome o = run_velsumstat(dir.path(), {"missing.vlp", "out.txt", "run_silent-help"});
  EXPECT_EQ(o.out, kSilent);  // silent only: the run goes on
  // Case is ignored and a prefix such as "x_" does no harm. Both arguments match, and the line is
  // printed for each of them, hence twice.
  o = run_velsumstat(dir.path(), {"missing.vlp", "out.txt", "RUN_SILENT", "x_Run_Silent"});
  EXPECT_EQ(o.out, kSilent + kSilent);
  o = run_velsumstat(dir.path(), {"missing.vlp", "out.txt"});
  EXPECT_EQ(o.out, "");
}

TEST(Velsumstat, UnreadableProjectFailsAndLeavesTheOutputAsItWas) {
  RunFolder dir;
  // The earlier row makes a lost or truncated file visible; an empty output file could not show
  // the difference.
  write_text(dir.file("out.txt"), "earlier row\n");
  Outcome o = run_velsumstat(dir.path(), {"missing.vlp", "out.txt", "1", "1"});
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err, "velsumstat: cannot open the project file \"missing.vlp\"\n");
  EXPECT_EQ(read_text(dir.file("out.txt")), "earlier row\n");
  // A failed run still leaves vel_pro.txt behind with the word "error", so the folder is not
  // untouched after a failure, unlike after a refused path.
  EXPECT_EQ(read_text(dir.file("vel_pro.txt")), "error\n");
  EXPECT_FALSE(run_file_left(dir.path()));

  // Nor does one that would have replaced it.
  o = run_velsumstat(dir.path(), {"missing.vlp", "out.txt", "0"});
  // With flag 0 a successful run resets the output file. The row surviving here means that the
  // reset must not happen before the project has been opened.
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(read_text(dir.file("out.txt")), "earlier row\n");
  EXPECT_FALSE(run_file_left(dir.path()));
}

// A run that fails leaves the output file as it was, whatever the append
// flag, and makes none where there was none.
TEST(Velsumstat, FailedRunLeavesTheOutputWhateverTheAppendFlag) {
  // The third value stands where the append flag would be but gives no number, so it covers a run
  // whose append flag is left at its default.
  for (const std::string flag : {"0", "1", "run_silent"}) {
    RunFolder dir;
    write_text(dir.file("out.txt"), "earlier row\n");
    EXPECT_EQ(run_velsumstat(dir.path(), {"missing.vlp", "out.txt", flag}).status, 1);
    EXPECT_EQ(read_text(dir.file("out.txt")), "earlier row\n") << flag;
    // The second run starts without an output file, to catch one being created early and left
    // behind empty.
    fs::remove(dir / "out.txt");
    EXPECT_EQ(run_velsumstat(dir.path(), {"missing.vlp", "out.txt", flag}).status, 1);
    EXPECT_FALSE(fs::exists(dir / "out.txt")) << flag;
  }
}

TEST(Velsumstat, MissingSettingsFileNamesTheLog) {
  RunFolder dir;
  // The project can be opened but the folder has no vel_run.vls, so the run gets past the project
  // check and fails at the settings.
  write_text(dir.file("p.vlp"), "[Profile]\n");
  const Outcome o = run_velsumstat(dir.path(), {"p.vlp", "out.txt"});
  EXPECT_NE(o.status, 0);
  // The settings file is named with the full path of the working folder, whereas the log is named
  // relative to it, in the result folder p.res derived from the project name.
  EXPECT_EQ(o.err, "velsumstat: settings file \"" + dir.path().string() +
                       "/vel_run.vls\" not found (see p.res/Velmora_log.txt)\n");
  EXPECT_NE(read_text(dir.file("p.res/Velmora_log.txt")).find("Core Routine did not find its settings in:\n"),
            std::string::npos);
  EXPECT_FALSE(run_file_left(dir.path()));
}

TEST(Velsumstat, TheProjectNamedIsTheProjectOpened) {
  RunFolder dir;
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "data");
  write_text(dir.file("p.vlp"), "[Profile]\n");
  write_text(dir.file("data/q.vlp"), "[Profile]\n");
  // The working folder gets its own settings and statistics files, since the run is started there
  // and the ssdefs.txt made by RunFolder lies one level up.
  write_text(dir.file("work/vel_run.vls"), "TaskNumber=1\n");
  write_text(dir.file("work/ssdefs.txt"), "POP_LEVEL\n");
  const fs::path work = dir / "work";

  run_velsumstat(work, {"../p.vlp", "out.txt"});
  // The result folder sits beside the project, not in the working folder, so the log is looked for
  // one level above work.
  const std::string log = read_text(dir.file("p.res/Velmora_log.txt"));
  EXPECT_NE(log.find("Opening next project...\n../p.vlp\n"), std::string::npos);
  EXPECT_FALSE(run_file_left(work));

  // The "./" step is dropped from the path before it is logged, while the leading "../" stays:
  // "../data/./q.vlp" becomes "../data/q.vlp".
  run_velsumstat(work, {"../data/./q.vlp", "out.txt"});
  EXPECT_NE(read_text(dir.file("data/q.res/Velmora_log.txt")).find("Opening next project...\n../data/q.vlp\n"),
            std::string::npos);
}

TEST(Velsumstat, LineBreakInTheProjectPathIsRefused) {
  RunFolder dir;
  // An empty settings file is present, so the failure cannot come from a missing one.
  write_text(dir.file("vel_run.vls"), "");
  const Outcome o = run_velsumstat(dir.path(), {"p.vlp\nother.vlp", "out.txt", "1"});
  EXPECT_NE(o.status, 0);
  EXPECT_EQ(o.err, "velsumstat: the project path holds a line break; refused\n");
  // The listing is unchanged, without even vel_pro.txt: the path is refused before anything is
  // written.
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"ssdefs.txt", "vel_run.vls"}));
}

// The output file that cannot be written is named in the log, which ends
// with the failure, and the run adds nothing anywhere.
TEST(Velsumstat, OutputThatCannotBeWrittenIsAFailureNamedInTheLog) {
  RunFolder dir;
  fs::create_directories(dir / "folder");
  // A real project with its settings lets the run get as far as writing its results, which is
  // where it has to fail here.
  fs::copy_file(kRuns / "coves.vlp", dir / "coves.vlp");
  fs::copy_file(kRuns / "vel_run.vls", dir / "vel_run.vls");
  // The switch is set so that the later check on gen_div.sum means something: the file must stay
  // absent even when gene diversity is switched on.
  write_text(dir.file("glbstreams.txt"), "batch switches\n_GENE_DIVERSITY_\n");
  struct Case {
    std::vector<std::string> args;
    // The err text is the middle of the console message, between the program name and the hint to
    // the log; named is the line expected in the log itself.
    std::string err, named;
  };
  const Case cases[] = {
      {{"coves.vlp", "folder"},
       "cannot write the output file \"folder\"",
       "\tThe file \"folder\" cannot be written (Is a directory): it is left as it was\n"},
      {{"coves.vlp"}, "no output file given", "\tNo output file is given: the summary line is written nowhere\n"},
  };
  // Both cases run in the same folder, so the second also shows that the first left nothing that
  // changes the outcome.
  for (const Case& c : cases) {
    const Outcome o = run_velsumstat(dir.path(), c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "velsumstat: " + c.err + " (see coves.res/Velmora_log.txt)\n");
    const std::string log = read_text(dir.file("coves.res/Velmora_log.txt"));
    EXPECT_NE(log.find(c.named), std::string::npos) << log;
    EXPECT_NE(log.find("from function \"TSumStat::writeToFile()\" : invalid stream\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Successful run"), std::string::npos) << log;
    // The failure has to be the last line, not merely present, because a reader of the log looks
    // at its end for the result of the run.
    EXPECT_TRUE(log.ends_with("Error during run of coves.vlp: files of the run could not be written whole (see "
                              "above)\n"))
        << log;
    EXPECT_FALSE(fs::exists(dir / "gen_div.sum"));
    EXPECT_FALSE(run_file_left(dir.path()));
  }
}

}  // namespace
