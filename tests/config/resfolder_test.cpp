/*
 * Checks that create_log_dir makes the result folder beside a project file, with .res in place of
 * the file name's extension, and hands back its path with a trailing slash. It returns 1 on
 * success, also when the folder exists, and 0 on failure. An unreadable project also leaves
 * vel_pro.txt in the program folder. The tests work in temporary directories of their own and
 * share no state.
 */
#include "config/resfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/names.h"
#include "config/settings.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(ResultFolder, MadeNextToTheProjectAndAcceptedWhenItExists) {
  TempDir dir;
  fs::create_directories(dir.path() / "data");
  const std::string project = dir.file("data/run1.vlp");
  write_text(project, "[Profile]\n");
  // The program folder differs from the project's, so the checks show which of the two the result
  // folder follows.
  const std::string programDir = dir.file("");

  my_string folder;
  EXPECT_EQ(create_log_dir(programDir.c_str(), project.c_str(), folder), 1);
  EXPECT_EQ(folder.str(), dir.file("data/run1.res/"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "run1.res"));

  my_string again;
  EXPECT_EQ(create_log_dir(programDir.c_str(), project.c_str(), again), 1);
  EXPECT_EQ(again.str(), folder.str());
  EXPECT_FALSE(fs::exists(dir.path() / "vel_pro.txt"));
}

// Only the file name loses its extension: a dot in a folder name is none,
// and every name of the result folder agrees with the folder made.
TEST(ResultFolder, ExtensionOfTheFileNameOnly) {
  struct Case {
    const char* project;  // relative to a temporary folder
    const char* folder;
    const char* base;
  };
  // Cutting at the last dot of the whole path would turn v1.2/proj into v1.res; a dot counts only
  // after the last slash. A leading dot, as in .proj, starts no extension, which gives .proj.res.
  const Case cases[] = {
      {"data/run1.vlp", "data/run1.res/", "run1"},
      {"./proj", "./proj.res/", "proj"},
      {"up/../d/proj", "up/../d/proj.res/", "proj"},
      {"x.d/proj", "x.d/proj.res/", "proj"},
      {"v1.2/proj", "v1.2/proj.res/", "proj"},
      {"v1.2/run.vlp", "v1.2/run.res/", "run"},
      {"hidden/.proj", "hidden/.proj.res/", ".proj"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // On POSIX systems up/../d resolves only while up exists.
    fs::create_directories(dir.path() / "up");
    const fs::path project = dir.path() / c.project;
    fs::create_directories(project.parent_path());
    write_text(project.string(), "[Profile]\n");
    const std::string expected = dir.file(c.folder);

    my_string folder;
    ASSERT_EQ(create_log_dir(dir.file("").c_str(), project.string().c_str(), folder), 1) << c.project;
    EXPECT_EQ(folder.str(), expected) << c.project;
    EXPECT_TRUE(fs::is_directory(expected)) << c.project;

    const my_string path(project.string().c_str());
    EXPECT_EQ(project_base_name(path).str(), c.base) << c.project;
    EXPECT_EQ(buildVelmoraLogFileName(path).str(), expected + "Velmora_log.txt") << c.project;
    EXPECT_EQ(buildVelmoraResultFileName(path).str(), expected + c.base + "_main.htm") << c.project;
    // The settings object must arrive at the same paths, or its main page would be named outside
    // the folder made.
    settings s;
    s.buildFilenamesFromCurrentProjectName(path);
    EXPECT_EQ(s.result_dir.str(), expected) << c.project;
    EXPECT_EQ(s.main_page_name.str(), expected + c.base + "_main.htm") << c.project;
  }

  // Two projects without extension in different folders keep apart.
  EXPECT_NE(project_result_folder("a.d/proj").str(), project_result_folder("b.d/proj").str());
}

TEST(ResultFolder, UnreadableProjectLeavesTheMarkerFile) {
  TempDir dir;
  const std::string programDir = dir.file("");
  write_text(dir.file("vel_pro.txt"), "[Profile]\nTitle=\"old listing\"\n");
  // The preset value shows that failure leaves the caller's string alone, while the old listing is
  // replaced by the single line "error".
  my_string folder("unchanged");
  EXPECT_EQ(create_log_dir(programDir.c_str(), dir.file("missing.vlp").c_str(), folder), 0);
  EXPECT_EQ(folder, "unchanged");
  EXPECT_EQ(read_text(dir.file("vel_pro.txt")), "error\n");
  EXPECT_FALSE(fs::exists(dir.path() / "missing.res"));
}

TEST(ResultFolder, FailureToMakeTheFolderIsReported) {
  TempDir dir;
  const std::string project = dir.file("run1.vlp");
  write_text(project, "[Profile]\n");
  // A plain file already holding the folder's name makes creation fail although the project itself
  // can be read.
  write_text(dir.file("run1.res"), "a file where the folder should go");
  my_string folder;
  EXPECT_EQ(create_log_dir(dir.file("").c_str(), project.c_str(), folder), 0);
  EXPECT_FALSE(fs::is_directory(dir.path() / "run1.res"));
}

TEST(ResultFolder, ProjectPathOfOverAThousandCharacters) {
  TempDir dir;
  const fs::path deep = dir.long_folder(1000);
  const std::string project = (deep / "run1.vlp").string();
  // Guards the test's own premise: a shorter path would pass without trying the length.
  ASSERT_GT(project.size(), 1000u);
  write_text(project, "[Profile]\n");
  my_string folder;
  EXPECT_EQ(create_log_dir(dir.file("").c_str(), project.c_str(), folder), 1);
  EXPECT_EQ(folder.str(), (deep / "run1.res").string() + "/");
  EXPECT_TRUE(fs::is_directory(deep / "run1.res"));
}

}  // namespace
