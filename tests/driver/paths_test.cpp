#include "driver/paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(ProjectPath, OnlyCurrentFolderStepsAreDropped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"data/./p.vlp", "data/p.vlp"},
      {"./p.vlp", "./p.vlp"},
      {"a/././b.vlp", "a/./b.vlp"},
      {"../p.vlp", "../p.vlp"},
      {"a/../b.vlp", "a/../b.vlp"},
      {"../../x/./p.vlp", "../../x/p.vlp"},
      {"dir./p.vlp", "dir./p.vlp"},
      {"v1.2/p.vlp", "v1.2/p.vlp"},
      {"p.vlp", "p.vlp"},
      {"", ""},
  };
  for (const auto& [given, opened] : cases) EXPECT_EQ(clean_project_path(given), opened) << given;
}

TEST(ProjectPath, LineBreaks) {
  EXPECT_TRUE(holds_line_break("a\nb.vlp"));
  EXPECT_TRUE(holds_line_break("p.vlp\r"));
  EXPECT_FALSE(holds_line_break("my data/p.vlp"));
}

TEST(ProjectPath, FolderAndStem) {
  struct Case {
    std::string path, folder, stem;
  };
  const std::vector<Case> cases = {
      {"data/p.vlp", "data/", "data/p"},
      {"p.vlp", "", "p"},
      {"x.d/proj", "x.d/", "x.d/proj"},
      {"../d/p.vlp", "../d/", "../d/p"},
      {"C:\\w\\p.vlp", "C:\\w\\", "C:\\w\\p"},
      {"/abs/p.tar.vlp", "/abs/", "/abs/p.tar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(without_extension(c.path), c.stem) << c.path;
  }
}

TEST(NumericOption, LeadingNumberTruncatedTowardZero) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"0", 0},        {"1", 1},         {"0.9", 0},        {"1.7", 1},  {"-1", -1},
      {"-0.5", 0},     {"2", 2},         {"  3", 3},        {"3abc", 3}, {"run_silent", 0},
      {"", 0},         {"1e300", INT_MAX}, {"-1e300", INT_MIN}, {"nan", 0}, {"inf", INT_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(argument_as_int(text), value) << text;
}

}  // namespace
