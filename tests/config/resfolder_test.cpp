#include "config/resfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(ResultFolder, MadeNextToTheProjectAndAcceptedWhenItExists) {
  TempDir dir;
  fs::create_directories(dir.path() / "data");
  const std::string project = dir.file("data/run1.vlp");
  write_text(project, "[Profile]\n");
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

TEST(ResultFolder, UnreadableProjectLeavesTheMarkerFile) {
  TempDir dir;
  const std::string programDir = dir.file("");
  write_text(dir.file("vel_pro.txt"), "[Profile]\nTitle=\"old listing\"\n");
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
  write_text(dir.file("run1.res"), "a file where the folder should go");
  my_string folder;
  EXPECT_EQ(create_log_dir(dir.file("").c_str(), project.c_str(), folder), 0);
  EXPECT_FALSE(fs::is_directory(dir.path() / "run1.res"));
}

TEST(ResultFolder, ProjectPathOfOverAThousandCharacters) {
  TempDir dir;
  const fs::path deep = dir.long_folder(1000);
  const std::string project = (deep / "run1.vlp").string();
  ASSERT_GT(project.size(), 1000u);
  write_text(project, "[Profile]\n");
  my_string folder;
  EXPECT_EQ(create_log_dir(dir.file("").c_str(), project.c_str(), folder), 1);
  EXPECT_EQ(folder.str(), (deep / "run1.res").string() + "/");
  EXPECT_TRUE(fs::is_directory(deep / "run1.res"));
}

}  // namespace
