#include "config/webassets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "webassets";

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The program carries the four files of webassets/ byte for byte.
TEST(WebAssets, AreTheFilesOfTheSourceTree) {
  std::set<std::string> names;
  for (const WebAsset& a : web_assets()) {
    names.insert(std::string(a.name));
    EXPECT_EQ(std::string(a.content), read_text((kSources / a.name).string())) << a.name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"VelmoraStyleSheet.xsl", "ftie4style.css", "ftiens4.js", "ua.js"}));
}

// Written where missing; left alone when the same bytes are there, so a run
// mostly only reads them; replaced when they differ, and a link at a name is
// replaced, never written through.
TEST(WebAssets, InstalledWhereMissingOrDifferent) {
  TempDir dir;
  const std::string folder = dir.file("");
  ASSERT_TRUE(install_web_assets(folder));
  for (const WebAsset& a : web_assets()) EXPECT_EQ(read_text(dir.file(std::string(a.name))), a.content) << a.name;

  const std::string same = dir.file("ftiens4.js");
  const ino_t sameInode = inode_of(same);
  const fs::file_time_type sameTime = fs::last_write_time(same) - std::chrono::hours(1);
  fs::last_write_time(same, sameTime);
  write_text(dir.file("ua.js"), "// someone's older script\n");
  const std::string outside = dir.file("outside.css");
  write_text(outside, "kept\n");
  fs::remove(dir.file("ftie4style.css"));
  fs::create_symlink(outside, dir.file("ftie4style.css"));

  ASSERT_TRUE(install_web_assets(folder));
  EXPECT_EQ(inode_of(same), sameInode);
  EXPECT_EQ(fs::last_write_time(same), sameTime) << "an asset of the same bytes is not written again";
  EXPECT_FALSE(fs::is_symlink(dir.file("ftie4style.css")));
  EXPECT_EQ(read_text(outside), "kept\n");
  for (const WebAsset& a : web_assets()) EXPECT_EQ(read_text(dir.file(std::string(a.name))), a.content) << a.name;
}

TEST(WebAssets, AFolderThatCannotHoldThemIsReported) {
  TempDir dir;
  EXPECT_FALSE(install_web_assets(dir.file("missing") + "/"));
  write_text(dir.file("file"), "");
  EXPECT_FALSE(install_web_assets(dir.file("file") + "/"));
}

}  // namespace
