/*
 * Checks how a Project derives its output names, writes its error marker and removes its scratch
 * files. The project path and program folder are globals, so each test that sets one restores it
 * afterwards.
 */
#include "driver/project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_support.h"
#include "driver/velstart.h"

namespace {

TEST(ProjectNames, ResultBackupAndFolderFromTheProjectPath) {
  struct Case {
    std::string input, result, backup, folder;
  };
  // Only a dot in the last path component starts an extension: x.d/proj has none there, so it
  // becomes x.d/proj.htm.
  const std::vector<Case> cases = {
      {"data/p.vlp", "data/p.htm", "data/p.bac", "data/"},
      {"p.vlp", "p.htm", "p.bac", ""},
      {"x.d/proj", "x.d/proj.htm", "x.d/proj.bac", "x.d/"},
      {"../p.vlp", "../p.htm", "../p.bac", "../"},
  };
  const my_string saved = settings::input_file;
  Project project;
  // One Project serves all cases, so a folder left over from data/p.vlp would show at p.vlp, which
  // expects an empty one.
  for (const Case& c : cases) {
    settings::input_file = my_string(std::string_view(c.input));
    project.build_res_bac_names();
    EXPECT_EQ(project.runSettings.result_file_name.str(), c.result) << c.input;
    EXPECT_EQ(project.runSettings.backup_file_name.str(), c.backup) << c.input;
    EXPECT_EQ(project.runSettings.project_dir.str(), c.folder) << c.input;
  }
  settings::input_file = saved;
}

using ProjectMarker = InTempDir;

TEST_F(ProjectMarker, ErrorMarkerInTheProgramFolder) {
  const std::string saved = VelmoraExeDirectory;
  VelmoraExeDirectory = dir_.path().string() + "/";
  // The old text is longer than the marker, so appending or a missing truncation would leave some
  // behind.
  write_text(here("vel_pro.txt"), "old text\nmore\n");
  Project project;
  project.print_error_message();
  EXPECT_EQ(read_text(here("vel_pro.txt")), "error\n");
  VelmoraExeDirectory = saved;
}

using ProjectClean = InTempDir;

TEST_F(ProjectClean, DeletesOnlyTheScratchFilesOfTheRun) {
  // Never listed in scratchFiles, so clean() must leave it.
  write_text(here("trans_out.txt"), "not ours\n");
  write_text(here("dum_vel.vlp"), "ours\n");
  Project project;
  project.scratchFiles.push_back(here("dum_vel.vlp"));
  project.clean();
  EXPECT_EQ(read_text(here("trans_out.txt")), "not ours\n");
  EXPECT_FALSE(std::filesystem::exists(here("dum_vel.vlp")));
  EXPECT_TRUE(project.scratchFiles.empty());
}

}  // namespace
