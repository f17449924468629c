/*
 * Drives velstart through hand-written run files and checks what it leaves behind: the global
 * project PPP, settings::num_proj_done, the logs and results beside each project, and the reported
 * problems. A run file gives the program folder, a mode, in one mode a settings path, then entries
 * of a project path and two integers up to an end line; translate mode has its own layout.
 * ProjectLoop supplies the folder and helpers: a test writes its inputs, calls run, then reads the
 * globals and files. ProjectPasses adds whole projects and the statistics held in the global
 * SumStat.
 */
#include "driver/velstart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/names.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "driver/driver_support.h"
#include "driver/program_run.h"
#include "driver/project.h"

namespace {

namespace fs = std::filesystem;

// Each test writes the run file by hand into its private current directory,
// which is also the program folder handed to velstart.
class ProjectLoop : public InTempDir {
protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The trailing slash matters: the tests build paths by plain concatenation, such as program_ +
    // "vel_run.vls", and compare VelmoraExeDirectory with this string.
    program_ = dir_.path().string() + "/";
    // A bare profile header is enough for an entry to start, read its settings and open its log,
    // which is as far as the ProjectLoop tests look.
    write_text(here("p.vlp"), "[Profile]\n");
    write_text(here("q.vlp"), "[Profile]\n");
  }
  void TearDown() override {
    // The log file lies inside the test folder, so it is closed, and the project released, before
    // the base class finishes with that folder. PPP is global and would otherwise carry its state
    // into the next test.
    E.CloseLog_file();
    PPP.reset();
    InTempDir::TearDown();
  }

  // The file name comes from getVelRunString, the same source the tests use to delete the file, so
  // the two cannot drift apart.
  void write_run_file(const std::string& text) { write_text(here(getVelRunString().str()), text); }

  // Problems are collected in problems_, which this helper does not empty; a test that runs twice
  // and inspects them has to clear the list itself.
  int run() { return velstart(program_.c_str(), &problems_); }

  // Results go to a folder named after the project file, next to it: p.vlp logs to
  // p.res/Velmora_log.txt.
  std::string log_of(const std::string& stem) { return read_text(here(stem + ".res/Velmora_log.txt")); }

  // A case-sensitive search for a fragment, so tests do not depend on the full wording of a
  // message.
  bool has_problem(const std::string& part) const {
    for (const RunProblem& p : problems_)
      if (p.what.find(part) != std::string::npos) return true;
    return false;
  }

  std::string program_;
  std::vector<RunProblem> problems_;
};

// After the project path come append_results and then KeepNullDistrib. The settings file asks for
// KeepNullDistrib=1 and the entry says 0, so a 0 afterwards shows that the integers are applied on
// top of the settings, while TaskNumber, which the run file does not mention, keeps its 5.
TEST_F(ProjectLoop, RunFileIntegersOverrideTheSettingsFile) {
  write_text(here("vel_run.vls"), "TaskNumber=5\nKeepNullDistrib=1\n");
  write_run_file(program_ + "\nuse_interf_settings\n" + here("p.vlp") + "\n0\n0\nend\n");
  run();
  ASSERT_TRUE(PPP);
  EXPECT_EQ(PPP->runSettings.TaskNumber, 5);
  EXPECT_EQ(PPP->runSettings.KeepNullDistrib, 0);
  EXPECT_EQ(PPP->runSettings.append_results, 0);
  EXPECT_EQ(PPP->runSettings.settings_file_name.str(), program_ + "vel_run.vls");
  EXPECT_EQ(settings::num_proj_done, 1);
  const std::string log = log_of("p");
  EXPECT_NE(log.find("Log file path: " + here("p.res/Velmora_log.txt") + "\n"), std::string::npos);
  EXPECT_NE(log.find("Core Program Directory: " + program_ + "\n"), std::string::npos);
  EXPECT_NE(log.find("Reading project profile section...\ndone !\n"), std::string::npos);
  EXPECT_NE(log.find("Opening next project...\n" + here("p.vlp") + "\n"), std::string::npos);
}

TEST_F(ProjectLoop, EveryEntryRunsWithItsOwnLog) {
  write_text(here("vel_run.vls"), "TaskNumber=1\n");
  // The two entries carry opposite integers, 1 and 0 against 0 and 1, so the checks on PPP below
  // can only hold for the last entry. The capital END closes the list just as the lower-case form
  // does.
  write_run_file(program_ + "\nuse_interf_settings\n" + here("p.vlp") + "\n1\n0\n" + here("q.vlp") + "\n0\n1\nEND\n");
  run();
  EXPECT_EQ(settings::num_proj_done, 2);
  EXPECT_NE(log_of("p").find("Opening next project...\n" + here("p.vlp")), std::string::npos);
  EXPECT_NE(log_of("q").find("Opening next project...\n" + here("q.vlp")), std::string::npos);
  EXPECT_EQ(PPP->runSettings.append_results, 0);
  EXPECT_EQ(PPP->runSettings.KeepNullDistrib, 1);
}

// The line "end" is consumed as the first integer and gives 0, and nothing is left for the second,
// which is 0 as well. That 0 still replaces the KeepNullDistrib=1 of the settings file, and the
// list stops after one project although its end line has been used up.
TEST_F(ProjectLoop, MissingIntegerLinesReadTheEndLineAsZero) {
  write_text(here("vel_run.vls"), "KeepNullDistrib=1\n");
  write_run_file(program_ + "\nuse_interf_settings\n" + here("p.vlp") + "\nend\n");
  run();
  EXPECT_EQ(settings::num_proj_done, 1);
  EXPECT_EQ(PPP->runSettings.append_results, 0);
  EXPECT_EQ(PPP->runSettings.KeepNullDistrib, 0);
}

TEST_F(ProjectLoop, ModeInCapitalsIsNotRecognised) {
  write_text(here("vel_run.vls"), "TaskNumber=3\n");
  // Had the mode been recognised, the p.vlp line would have been taken as the path of the settings
  // file. Instead it is read as the project, and TaskNumber 3 comes from vel_run.vls in the
  // program folder.
  write_run_file(program_ + "\nUSE_SPE_SETTINGS\n" + here("p.vlp") + "\n0\n0\nend\n");
  run();
  EXPECT_EQ(PPP->runSettings.TaskNumber, 3);
  EXPECT_TRUE(fs::exists(here("p.res/Velmora_log.txt")));
}

TEST_F(ProjectLoop, SpecificAndAssociatedSettingsFiles) {
  write_text(here("special.vls"), "TaskNumber=9\n");
  // This mode has one more line, the settings path, ahead of the first project. No vel_run.vls
  // exists at this point, so the absence of a settings problem shows that the mode does without
  // it.
  write_run_file(program_ + "\nuse_spe_settings\n" + here("special.vls") + "\n" + here("p.vlp") + "\n0\n0\nend\n");
  run();
  EXPECT_EQ(PPP->runSettings.TaskNumber, 9);
  EXPECT_FALSE(has_problem("settings"));

  // The settings file of the program folder must exist in this mode too.
  fs::remove(here(getVelRunString().str()));
  write_text(here("vel_run.vls"), "TaskNumber=1\n");
  // The associated file has the project's name with the extension .vls. The values 1 and 12 differ
  // so that the result tells which of the two files was applied.
  write_text(here("q.vls"), "TaskNumber=12\n");
  write_run_file(program_ + "\nuse_ass_settings\n" + here("q.vlp") + "\n0\n0\nend\n");
  run();
  EXPECT_EQ(PPP->runSettings.TaskNumber, 12);
  EXPECT_EQ(PPP->runSettings.settings_file_name.str(), here("q.vls"));
}

TEST_F(ProjectLoop, MissingSettingsEndTheLoopWithAMessageInTheLog) {
  write_run_file(program_ + "\nuse_interf_settings\n" + here("p.vlp") + "\n0\n0\n" + here("q.vlp") + "\n0\n0\nend\n");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(log_of("p").find("Core Routine did not find its settings in:\n    " + program_ + "vel_run.vls\n"),
            std::string::npos);
  // The second entry is never started: settings shared by the whole list are missing, so its
  // result folder must not appear.
  EXPECT_FALSE(fs::exists(here("q.res")));
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_EQ(problems_[0].logFile, here("p.res/Velmora_log.txt"));

  fs::remove(here(getVelRunString().str()));
  // Emptied so that the last check cannot be met by the problem the first half reported.
  problems_.clear();
  // An empty file satisfies the demand for settings in the program folder, which leaves the
  // missing p.vls as the only cause of failure.
  write_text(here("vel_run.vls"), "");
  write_run_file(program_ + "\nuse_ass_settings\n" + here("p.vlp") + "\n0\n0\nend\n");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(log_of("p").find("The Core Routine did not find the associated settings:\n    " + here("p.vls") + "\n"),
            std::string::npos);
  EXPECT_TRUE(has_problem("settings file"));
}

// The entry fails alone: the list goes on with the next one.
TEST_F(ProjectLoop, UnreadableProjectLeavesTheMarkerAndTheListGoesOn) {
  write_text(here("vel_run.vls"), "TaskNumber=4\n");
  // "End" in mixed case is not an end line, unlike "end" and "END", so it is taken as a project
  // path that cannot be opened. Its integers are 1 and 1 and those of p.vlp are 0 and 0, which
  // makes a shift between entries visible in KeepNullDistrib.
  write_run_file(program_ + "\nuse_interf_settings\nEnd\n1\n1\n" + here("p.vlp") + "\n0\n0\nend\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_text(here("vel_pro.txt")), "error\n");
  EXPECT_TRUE(has_problem("cannot open the project file \"End\""));
  // The missing entry's integers are not taken for the next one's.
  EXPECT_NE(log_of("p").find("Opening next project...\n" + here("p.vlp")), std::string::npos);
  EXPECT_EQ(PPP->runSettings.KeepNullDistrib, 0);
  // The failed entry is counted too, so the total is 2.
  EXPECT_EQ(settings::num_proj_done, 2);
}

TEST_F(ProjectLoop, EmptyFirstLineMeansTheCurrentDirectory) {
  write_text(here("vel_run.vls"), "TaskNumber=4\n");
  // The relative p.vlp and the settings file are found because the test folder is the current
  // directory. The program folder must stay an empty string: a slash added to it would point at
  // the file system root.
  write_run_file("\nuse_interf_settings\np.vlp\n0\n0\nend\n");
  run();
  EXPECT_EQ(VelmoraExeDirectory, "");
  EXPECT_EQ(PPP->runSettings.TaskNumber, 4);
  EXPECT_TRUE(fs::exists(here("p.res/Velmora_log.txt")));
}

TEST_F(ProjectLoop, CarriageReturnsOfTheFirstEntryAreDropped) {
  write_text(here("vel_run.vls"), "TaskNumber=6\n");
  // The first line also lacks the closing slash, so the comparison with program_ checks both that
  // the carriage return goes and that the slash is added.
  write_run_file(dir_.path().string() + "\r\nuse_interf_settings\r\n" + here("p.vlp") + "\r\n0\r\n0\r\nend\r\n");
  run();
  EXPECT_EQ(VelmoraExeDirectory, program_);
  EXPECT_TRUE(fs::exists(here("p.res/Velmora_log.txt")));
}

TEST_F(ProjectLoop, PathsHaveNoLengthLimit) {
  const fs::path deep = dir_.long_folder(600);
  write_text((deep / "p.vlp").string(), "[Profile]\n");
  // Empty settings suffice, since the test only needs the entry to start and write its log in the
  // deep folder.
  write_text(here("vel_run.vls"), "");
  write_run_file(program_ + "\nuse_interf_settings\n" + (deep / "p.vlp").string() + "\n0\n0\nend\n");
  run();
  EXPECT_EQ(settings::num_proj_done, 1);
  EXPECT_TRUE(fs::exists(deep / "p.res" / "Velmora_log.txt"));
}

TEST_F(ProjectLoop, MissingRunFile) {
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(has_problem("cannot read the run file"));
  // The project object exists even though no entry could be read, so code after velstart may find
  // a PPP that has opened nothing.
  EXPECT_TRUE(PPP != nullptr);
}

TEST_F(ProjectLoop, TranslationBetweenTheSameFormatWritesOnlyTheLog) {
  fs::create_directories(here("in"));
  write_text(here("in/data.phy"), "2 3\n");
  // Translate mode takes the two format names, then the input and output files, and needs no end
  // line. The log goes straight into the folder of the input file, not into a .res folder.
  write_run_file(program_ + "\ntranslate\nPhylip\nPhylip\n" + here("in/data.phy") + "\n" + here("out.meg") + "\n");
  EXPECT_EQ(run(), 1);
  EXPECT_FALSE(fs::exists(here("out.meg")));
  EXPECT_FALSE(fs::exists(here("dum_vel.vlp")));
  const std::string log = read_text(here("in/Velmora_log.txt"));
  EXPECT_NE(log.find("Log file path: " + here("in/Velmora_log.txt") + "\n"), std::string::npos);
  EXPECT_NE(log.find("Core Program Directory: " + program_ + "\n"), std::string::npos);
}

// Runs of whole projects with the summary statistics of `ssdefs`.
class ProjectPasses : public ProjectLoop {
protected:
  void SetUp() override {
    // The base class comes first because here() needs the test folder. The projects are copied
    // into it so that their results, written beside them, stay out of the shared test data.
    ProjectLoop::SetUp();
    const fs::path runs = fs::path(VS_TEST_DATA_DIR) / "driver" / "runs";
    fs::copy_file(runs / "coves.vlp", here("coves.vlp"));
    fs::copy_file(runs / "edges.vlp", here("edges.vlp"));
  }
  void TearDown() override {
    // SumStat outlives the test, so a selection or a summaryMode left behind would change what
    // later tests compute.
    SumStat.readDefSSFile("");
    SumStat.summaryMode = false;
    ProjectLoop::TearDown();
  }
  // Has to be called before run(), as the statistics are gathered while the projects are
  // processed.
  void select(const std::string& ssdefs) {
    write_text(here("ssdefs.txt"), ssdefs);
    SumStat.readDefSSFile(here("ssdefs.txt"));
    SumStat.summaryMode = true;
  }
};

TEST_F(ProjectPasses, PopulationPassKeepsWhatTheFittingDecided) {
  // Haploid data: no Hardy-Weinberg test; too few dememorisation steps are
  // raised; the run file keeps no null distributions. Reading the settings
  // file again after the group pass must not bring any of this back.
  write_text(here("vel_run.vls"),
             "TaskNumber=35\nMarkovChainDememorisationStepsLD=100\nMarkovChainDememorisationStepsHW=499\n"
             "KeepNullDistrib=1\nXMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\n");
  select("GROUP_LEVEL\nPOP_LEVEL\nMEAN_K\n");
  write_run_file(program_ + "\nuse_interf_settings\n" + here("coves.vlp") + "\n0\n0\nend\n");
  EXPECT_EQ(run(), 1);
  const settings& s = PPP->runSettings;
  // 35 is 32 + 3. The 32 is dropped along with the Hardy-Weinberg message checked below, and the
  // other tasks, 3, stay selected.
  EXPECT_EQ(s.TaskNumber, 3);
  EXPECT_EQ(s.MarkovChainDememorisationStepsLD, 1000);
  EXPECT_EQ(s.MarkovChainDememorisationStepsHW, 1000);
  EXPECT_EQ(s.KeepNullDistrib, 0);
  // One column per level: 2.5 is the mean over the groups and 2 the mean over the populations.
  EXPECT_EQ(SumStat.valuesText, "2.5\t2\t\n");
  const std::string log = log_of("coves");
  EXPECT_NE(log.find("     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
                     "        this task will be skipped.\n"),
            std::string::npos);
  EXPECT_NE(log.find(" Too few steps for dememorization (100 ) in linkage disequilibrium test, setting it to "
                     "1000...\n Too few steps for dememorization (499 ) in Hardy-Weinberg disequilibrium test, "
                     "setting it to 1000...\n"),
            std::string::npos);
}

TEST_F(ProjectPasses, EveryPassStartsWithEmptySlots) {
  // The second project has no group: its group pass has no sample and must
  // not report the first project's values.
  write_text(here("vel_run.vls"), "TaskNumber=3\nXMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\n");
  write_text(here("flat.vlp"),
             "[Profile]\n NbSamples=1\n DataType=DNA\n GenotypicData=0\n LocusSeparator=NONE\n"
             "[Data]\n [[Samples]]\n SampleName=\"only\"\n SampleSize=2\n SampleData={\n x1 2 ACGT\n }\n");
  select("GROUP_LEVEL\nALL_K\nMEAN_K\n");
  write_run_file(program_ + "\nuse_interf_settings\n" + here("coves.vlp") + "\n0\n0\n" + here("flat.vlp") +
                 "\n0\n0\nend\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(SumStat.headerText, "gr_K_1\tgr_K_2\tgr_mean_K\t\n");
  // Nothing stored in that pass: its mean is undefined, not 0.
  EXPECT_EQ(SumStat.valuesText, "4\t1\t2.5\t\nnan\t\n");
  EXPECT_EQ(settings::num_proj_done, 2);
}

TEST_F(ProjectPasses, SecondRunOfTheProjectObjectStartsOrContinuesTheDocument) {
  write_text(here("vel_run.vls"), "TaskNumber=1\nXMLOutput=1\nTransitionWeight=1\nTranversionWeight=1\n");
  select("POP_LEVEL\nMEAN_K\n");
  // The search resumes one character after each hit. The line break in front of "RUN NUMBER" in
  // the patterns below keeps the "END OF RUN NUMBER" lines from being counted as headings.
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  // Results not appended: the second run makes the document anew.
  write_run_file(program_ + "\nuse_interf_settings\n" + here("coves.vlp") + "\n0\n0\n" + here("coves.vlp") +
                 "\n0\n0\nend\n");
  EXPECT_EQ(run(), 1);
  std::string doc = read_text(here("coves.res/coves.xml"));
  // The run number goes on counting in the project object even though the document is made anew,
  // so the only heading left is that of run 2.
  EXPECT_EQ(count(doc, "\nRUN NUMBER 1 ("), 0);
  EXPECT_EQ(count(doc, "\nRUN NUMBER 2 ("), 1);

  // Appended: the second run goes on inside the root of the first.
  fs::remove(here(getVelRunString().str()));
  // A new project object starts numbering at 1 again, which the checks for runs 1 and 2 rely on.
  PPP.reset();
  write_run_file(program_ + "\nuse_interf_settings\n" + here("coves.vlp") + "\n0\n0\n" + here("coves.vlp") +
                 "\n1\n0\nend\n");
  EXPECT_EQ(run(), 1);
  doc = read_text(here("coves.res/coves.xml"));
  EXPECT_EQ(count(doc, "<?xml version"), 1);
  EXPECT_EQ(count(doc, "<Velmora>"), 1);
  // A single closing tag, at the very end, shows that the second run removed the one written by
  // the first before adding its data.
  EXPECT_EQ(count(doc, "</Velmora>"), 1);
  EXPECT_EQ(count(doc, "END OF RUN NUMBER 1 ("), 1);
  EXPECT_EQ(count(doc, "END OF RUN NUMBER 2 ("), 1);
  EXPECT_NE(doc.find("</data>\n<data>\n\n"), std::string::npos);
  EXPECT_TRUE(doc.ends_with("</data>\n\n</Velmora>\n\n"));
  const std::string tree = read_text(here("coves.res/coves.js"));
  EXPECT_EQ(count(tree, "foldersTree = gFld("), 1);
  EXPECT_EQ(count(tree, "gFld(\"Run of "), 2);
}

TEST_F(ProjectPasses, EachProjectOfAListGivesTheLineItGivesAlone) {
  // The genotypic example builds gametes and allele vectors and leaves its
  // kind of data and locus separator behind: neither a copy of it nor the
  // sequence example after it may take any of that for its own.
  const fs::path examples = fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "examples";
  const fs::path genotypes = examples / "genotypes" / "genotypes.vlp";
  const fs::path genotypesSettings = examples / "genotypes" / "vel_run.vls";
  const fs::path sequences = examples / "example.vlp";
  const fs::path sequencesSettings = examples / "vel_run.vls";
  // The same definitions serve the separate runs and the list, otherwise the lines would differ in
  // their columns.
  const std::string ssdefs = read_text((examples / "ssdefs.txt").string());

  // Each project alone: the program run on it in a folder of its own.
  auto alone = [&](const fs::path& project, const fs::path& settingsFile) {
    const fs::path folder = dir_.path() / ("alone_" + project.stem().string());
    fs::create_directories(folder);
    fs::copy_file(project, folder / project.filename());
    fs::copy_file(settingsFile, folder / "vel_run.vls");
    write_text((folder / "ssdefs.txt").string(), ssdefs);
    const Outcome o = run_velsumstat(folder, {project.filename().string(), "out.txt", "0", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    return read_text((folder / "out.txt").string());
  };
  const std::string genotypesLine = alone(genotypes, genotypesSettings);
  const std::string sequencesLine = alone(sequences, sequencesSettings);
  // Two empty results would make the final comparison succeed without proving anything.
  ASSERT_FALSE(genotypesLine.empty());
  ASSERT_FALSE(sequencesLine.empty());

  // The list: the genotypic project, a copy of it, the sequences, each under
  // its own settings.
  for (const char* stem : {"g1", "g2"}) {
    // Each copy needs settings under its own stem, g1.vls beside g1.vlp, because the list runs
    // with associated settings.
    fs::copy_file(genotypes, here(std::string(stem) + ".vlp"));
    fs::copy_file(genotypesSettings, here(std::string(stem) + ".vls"));
  }
  fs::copy_file(sequences, here("d.vlp"));
  fs::copy_file(sequencesSettings, here("d.vls"));
  // Only has to exist for this mode; the values used come from the .vls file next to each project.
  write_text(here("vel_run.vls"), "TaskNumber=1\n");
  select(ssdefs);
  write_run_file(program_ + "\nuse_ass_settings\n" + here("g1.vlp") + "\n0\n0\n" + here("g2.vlp") + "\n0\n0\n" +
                 here("d.vlp") + "\n0\n0\nend\n");
  EXPECT_EQ(run(), 1);
  // The copy must repeat the first line exactly, and the sequences must match their separate run
  // although two genotypic projects came before them in the same process.
  EXPECT_EQ(SumStat.valuesText, genotypesLine + genotypesLine + sequencesLine);
}

}  // namespace
