// The result pages of a run find their scripts and style sheets wherever
// the program ran and wherever the result folder is moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceTree = fs::path(VS_TEST_DATA_DIR) / ".." / "..";

// The local files a page names in its src and href attributes (anchors,
// web addresses and the fragment of a link left out), %20 as a blank.
std::vector<std::string> local_references(const std::string& page) {
  std::vector<std::string> refs;
  static const std::regex attr(R"re((?:src|SRC|href)="([^"]*)")re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), attr); it != std::sregex_iterator(); ++it) {
    std::string ref = (*it)[1];
    if (ref.empty() || ref[0] == '#' || ref.rfind("http", 0) == 0) continue;
    ref = ref.substr(0, ref.find('#'));
    for (std::size_t p; (p = ref.find("%20")) != std::string::npos;) ref.replace(p, 3, " ");
    refs.push_back(ref);
  }
  return refs;
}

// A run in a folder that holds no browser assets, its result folder then
// moved elsewhere: every file the pages and the XML document name is found
// beside them, and the scripts are the program's own.
TEST(ResultPagesOfARun, FindTheirFilesWhereverTheResultFolderIs) {
  for (const char* xml : {"0", "1"}) {
    SCOPED_TRACE(std::string("XMLOutput=") + xml);
    TempDir run;
    fs::copy_file(kSourceTree / "examples" / "example.vlp", run.path() / "example.vlp");
    fs::copy_file(kSourceTree / "examples" / "ssdefs.txt", run.path() / "ssdefs.txt");
    write_text(run.file("vel_run.vls"),
               std::string("TaskNumber=1\nTransitionWeight=1\nTranversionWeight=1\nXMLOutput=") + xml + "\n");
    const Outcome o = run_velsumstat(run.path(), {"example.vlp", "out.txt", "0", "1"});
    ASSERT_EQ(o.status, 0) << o.err;

    TempDir elsewhere;
    const fs::path moved = elsewhere.path() / "kept results" / "example.res";
    fs::create_directories(moved.parent_path());
    fs::rename(run.path() / "example.res", moved);

    const std::string document = std::string("example.") + (xml[0] == '1' ? "xml" : "htm");
    std::vector<std::string> named;
    for (const std::string page : {"example_main.htm", "example_tree.htm", document.c_str()}) {
      const std::string text = read_text((moved / page).string());
      ASSERT_FALSE(text.empty()) << page;
      for (const std::string& ref : local_references(text)) {
        EXPECT_EQ(ref.find('/'), std::string::npos) << page << " names " << ref << " outside its folder";
        EXPECT_TRUE(fs::is_regular_file(moved / ref)) << page << " names " << ref;
        named.push_back(ref);
      }
    }
    for (const char* asset : {"ftiens4.js", "ua.js", "ftie4style.css", "VelmoraStyleSheet.xsl"}) {
      SCOPED_TRACE(asset);
      EXPECT_TRUE(read_text((moved / asset).string()) == read_text((kSourceTree / "webassets" / asset).string()))
          << "not the file of webassets/";
      // The tree style is loaded by the tree-menu script, the XML style
      // sheet only by an XML document.
      const bool named_by_a_page = std::string(asset) != "ftie4style.css" &&
                                   (xml[0] == '1' || std::string(asset) != "VelmoraStyleSheet.xsl");
      EXPECT_EQ(std::count(named.begin(), named.end(), asset) > 0, named_by_a_page);
    }
  }
}

}  // namespace
