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

TEST(NumericOption, OnlyTheListedIntegersHaveAValue) {
  for (int v = 0; v <= 2; ++v) EXPECT_EQ(option_integer(std::to_string(v), 2), v);
  EXPECT_EQ(option_integer("1", 1), 1);
  for (const char* text : {"2", "abc", "7", "nan", "0.9", "1.7", "-1", " 1", "1 ", "01", "", "10", "inf"})
    EXPECT_FALSE(option_integer(text, 1).has_value()) << text;
  EXPECT_FALSE(option_integer("3", 2).has_value());
}

TEST(CommandWords, HelpOnlyWhenTheWholeArgumentAsksForIt) {
  for (const char* word : {"-help", "--help", "-HELP", "--hElP"}) EXPECT_TRUE(is_help_option(word)) << word;
  for (const char* word : {"my-help.vlp", "x-Help.vlp", "-help-", "help", "run_silent-help", ""})
    EXPECT_FALSE(is_help_option(word)) << word;
  EXPECT_TRUE(asks_for_silent_mode("x_Run_Silent"));
  EXPECT_FALSE(asks_for_silent_mode("silent"));
}

}  // namespace
